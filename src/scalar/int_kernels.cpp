// Integer and boolean element kernels.
#include "scalar/int_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/errors.h"
#include "core/primitives.h"
#include "scalar/flt80_arith.h"
#include "scalar/int_step.h"

namespace kova {

const int32_t the_answer[16] = {1,     1,      2,       6,        24,        120,       720, 5040,
                                40320, 362880, 3628800, 39916800, 479001600, 0, 0, 0};

namespace {

constexpr int32_t int_min = std::numeric_limits<int32_t>::min();

// acc <- acc × v; true when the product does not fit (acc then wraps).
inline bool mul_overflows(int32_t& acc, int32_t v) { return int_step<int_op::times>(acc, v, acc); }

// n! / k! by the falling product n × (n-1) × ... × (m+1) divided by k!, for
// 0 < k <= 12, m = n - k; the binomial m+k choose k; int_overflow when it does not fit.
uint32_t binomial_nonneg(int32_t a, int32_t b, int32_t& out) {
  if (a > b) { out = 0; return 0; }
  if (a == b || a == 0) { out = 1; return 0; }
  const int32_t k = std::min(a, b - a);
  const int32_t m = std::max(a, b - a);
  if (k > 12) return int_overflow;
  int32_t p = b;
  for (int32_t f = b - 1; f > m; --f)
    if (mul_overflows(p, f)) return int_overflow;
  out = p / the_answer[k];
  return 0;
}

}  // namespace

// --- Dyadic integer kernels ----------------------------------------------------

uint32_t sfillfi(int32_t* a, int32_t, ws*) { *a = 0; return 0; }

uint32_t multfd(int32_t* a, int32_t b, ws*) { return int_step<int_op::times>(*a, b, *a) ? int_overflow : 0; }

uint32_t plusdf(int32_t* a, int32_t b, ws*) { return int_step<int_op::plus>(*a, b, *a) ? int_overflow : 0; }

uint32_t minusf(int32_t* a, int32_t b, ws*) { return int_step<int_op::minus>(*a, b, *a) ? int_overflow : 0; }

uint32_t maxfd(int32_t* a, int32_t b, ws*) { if (b > *a) *a = b; return 0; }

uint32_t minfd(int32_t* a, int32_t b, ws*) { if (b < *a) *a = b; return 0; }

// b | a: the residue of b modulo a, with the sign of a (or 0).
uint32_t resfd(int32_t* a, int32_t b, ws*) {
  const int32_t m = *a;
  if (m == 0) { *a = b; return 0; }
  if (m == int_min) return int_overflow;
  if (b == 0) { *a = 0; return 0; }
  if (b == int_min) return int_overflow;
  const uint32_t am = static_cast<uint32_t>(m < 0 ? -m : m);
  const uint32_t bm = static_cast<uint32_t>(b < 0 ? -b : b);
  int32_t q = static_cast<int32_t>(bm / am);
  const uint32_t r = bm % am;
  if ((m < 0) != (b < 0)) q = r != 0 ? -(q + 1) : -q;
  int32_t p = q;
  if (mul_overflows(p, m)) return int_overflow;
  *a = static_cast<int32_t>(static_cast<int64_t>(b) - p);
  return 0;
}

// a * b for integers; negative exponents and results beyond 32 bits give 4.
uint32_t starfd(int32_t* a, int32_t b, ws*) {
  const int32_t base = *a;
  if (b < 2) {
    if (b == 0) { *a = 1; return 0; }
    if (b == 1) return 0;
    return int_overflow;
  }
  if (base == 0 || base == 1) return 0;
  if (b >= 31) return int_overflow;
  int shift = 0;
  switch (base) {
    case 2: shift = 1; break;
    case 4: shift = 2; break;
    case 8: shift = 3; break;
    case 16: shift = 4; break;
    case 32: shift = 5; break;
    default: break;
  }
  if (shift != 0) {
    const int32_t e = shift * b;
    if (e > 30) return int_overflow;
    *a = int32_t{1} << e;
    return 0;
  }
  int32_t result = 1;
  int32_t sq = base;
  for (uint32_t n = static_cast<uint32_t>(b);;) {
    if ((n & 1) && mul_overflows(result, sq)) return int_overflow;
    n >>= 1;
    if (n == 0) break;
    if (mul_overflows(sq, sq)) return int_overflow;
  }
  *a = result;
  return 0;
}

// a ! b, the binomial coefficient, for integers of any sign.
uint32_t factfd(int32_t* a, int32_t b, ws*) {
  const int32_t x = *a;
  int32_t r = 0;
  if (x >= 0 && b >= 0) {
    if (binomial_nonneg(x, b, r)) return int_overflow;
  } else if (x >= 0) {
    const int64_t n = int64_t{x} - b - 1;
    if (n > std::numeric_limits<int32_t>::max()) return int_overflow;
    if (binomial_nonneg(x, static_cast<int32_t>(n), r)) return int_overflow;
    if (x & 1) r = -r;
  } else if (b >= 0) {
    r = 0;
  } else if (x > b) {
    r = 0;
  } else {
    // |b+1| ! |a+1|, negated when b - a is odd.
    if (binomial_nonneg(-(b + 1), -(x + 1), r)) return int_overflow;
    if ((static_cast<int64_t>(b) - x) & 1) r = -r;
  }
  *a = r;
  return 0;
}

int_dyadic_kernel int_dyadic_kernel_for(uint32_t code) {
  switch (code) {
    case eop::sfillfi: return sfillfi;
    case eop::multfd: return multfd;
    case eop::plusdf: return plusdf;
    case eop::minusf: return minusf;
    case eop::maxfd: return maxfd;
    case eop::minfd: return minfd;
    case eop::resfd: return resfd;
    case eop::starfd: return starfd;
    case eop::factfd: return factfd;
    default: return nullptr;
  }
}

// --- Monadic integer kernels ---------------------------------------------------

uint32_t sfillfim(int32_t* a, ws*) { *a = 0; return 0; }
uint32_t multfm(int32_t* a, ws*) { *a = (*a > 0) - (*a < 0); return 0; }
uint32_t plusmf(int32_t*, ws*) { return 0; }
uint32_t minusfm(int32_t* a, ws*) {
  if (*a == int_min) return int_overflow;
  *a = -*a;
  return 0;
}
uint32_t maxfm(int32_t*, ws*) { return 0; }
uint32_t minfm(int32_t*, ws*) { return 0; }
uint32_t resfm(int32_t* a, ws*) {
  if (*a == int_min) return int_overflow;
  if (*a < 0) *a = -*a;
  return 0;
}
uint32_t factfm(int32_t* a, ws* w) {
  if (*a > 12) return int_overflow;
  if (*a < 0) domner(w);
  *a = the_answer[*a];
  return 0;
}

// --- Z <- 1 --------------------------------------------------------------------

void set_z_one(ws* w) { wrx80(w, wv::result, x80{flt80_bias, uint64_t{1} << 63}); }

// --- Word-parallel relational loops --------------------------------------------

namespace {

// One result word from n <= 32 comparisons, the first in bit 31. The left and
// right element of comparison i are l[i * ls] and r[i * rs] (a step of 0 reuses
// one value).
template <class Rel>
inline uint32_t gather(const int32_t* l, uint32_t ls, const int32_t* r, uint32_t rs, uint32_t n) {
  uint32_t word = 0;
  for (uint32_t i = 0; i < n; ++i)
    word |= static_cast<uint32_t>(Rel{}(l[i * ls], r[i * rs])) << (31 - i);
  return word;
}

// Full words are built 32 comparisons at a time with the step pattern fixed,
// so that each of the three cases compiles to its own straight loop.
template <class Rel, uint32_t LS, uint32_t RS>
inline void compare_run(uint32_t*& res, const int32_t*& l, const int32_t*& r, uint32_t count) {
  uint32_t* out = res;
  const int32_t* lp = l;
  const int32_t* rp = r;
  for (; count >= 32; count -= 32) {
    *out++ = gather<Rel>(lp, LS, rp, RS, 32);
    lp += 32 * LS;
    rp += 32 * RS;
  }
  if (count != 0) {
    *out = gather<Rel>(lp, LS, rp, RS, count);
    lp += count * LS;
    rp += count * RS;
  }
  res = out;
  l = lp;
  r = rp;
}

// Full words 32 comparisons at a time in four vectors of eight (AVX2); the
// elements of each vector are reversed before their signs are gathered, so
// that element k lands in bit 31 - k. The rest is left to compare_run.
template <class Rel, uint32_t LS, uint32_t RS>
[[gnu::target("avx2")]] void compare_avx2(uint32_t*& res, const int32_t*& l, const int32_t*& r, uint32_t& count) {
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i one_l = _mm256_set1_epi32(*l);
  const __m256i one_r = _mm256_set1_epi32(*r);
  uint32_t* out = res;
  for (; count >= 32; count -= 32) {
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
      const __m256i a = LS ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + 8 * k)) : one_l;
      const __m256i b = RS ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 8 * k)) : one_r;
      const __m256i m = _mm256_permutevar8x32_epi32(Rel::v(a, b), reverse);
      word |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m))) << (24 - 8 * k);
    }
    *out++ = Rel::invert ? ~word : word;
    l += 32 * LS;
    r += 32 * RS;
  }
  res = out;
}

bool avx2_here() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

template <class Rel>
int32_t compare_loop(uint32_t** res, const int32_t** left, const int32_t** right, int32_t lsteps,
                     int32_t rsteps, uint32_t count) {
  if (lsteps == 0) {
    if (avx2_here()) compare_avx2<Rel, 0, 1>(*res, *left, *right, count);
    compare_run<Rel, 0, 1>(*res, *left, *right, count);
  } else if (rsteps == 0) {
    if (avx2_here()) compare_avx2<Rel, 1, 0>(*res, *left, *right, count);
    compare_run<Rel, 1, 0>(*res, *left, *right, count);
  } else {
    if (avx2_here()) compare_avx2<Rel, 1, 1>(*res, *left, *right, count);
    compare_run<Rel, 1, 1>(*res, *left, *right, count);
  }
  return 0;
}

// Each relation, element by element and as eight at once (a mask, to be
// complemented when `invert`).
struct rel_eq {
  bool operator()(int32_t a, int32_t b) const { return a == b; }
  [[gnu::target("avx2")]] static __m256i v(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(a, b); }
  static constexpr bool invert = false;
};
struct rel_ne {
  bool operator()(int32_t a, int32_t b) const { return a != b; }
  [[gnu::target("avx2")]] static __m256i v(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(a, b); }
  static constexpr bool invert = true;
};
struct rel_ge {
  bool operator()(int32_t a, int32_t b) const { return a >= b; }
  [[gnu::target("avx2")]] static __m256i v(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(b, a); }
  static constexpr bool invert = true;
};
struct rel_lt {
  bool operator()(int32_t a, int32_t b) const { return a < b; }
  [[gnu::target("avx2")]] static __m256i v(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(b, a); }
  static constexpr bool invert = false;
};
struct rel_gt {
  bool operator()(int32_t a, int32_t b) const { return a > b; }
  [[gnu::target("avx2")]] static __m256i v(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }
  static constexpr bool invert = false;
};
struct rel_le {
  bool operator()(int32_t a, int32_t b) const { return a <= b; }
  [[gnu::target("avx2")]] static __m256i v(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }
  static constexpr bool invert = true;
};

}  // namespace

// The six named loops.
#define KOVA_B_II(name, rel)                                                                \
  int32_t name(uint32_t** res, const int32_t** left, const int32_t** right, int32_t lsteps, \
               int32_t rsteps, uint32_t count, ws*) {                                       \
    return compare_loop<rel>(res, left, right, lsteps, rsteps, count);                      \
  }
KOVA_B_II(equal_b_ii, rel_eq)
KOVA_B_II(nequal_b_ii, rel_ne)
KOVA_B_II(gte_b_ii, rel_ge)
KOVA_B_II(lt_b_ii, rel_lt)
KOVA_B_II(gt_b_ii, rel_gt)
KOVA_B_II(lte_b_ii, rel_le)
#undef KOVA_B_II

b_ii_loop b_ii_loop_for(uint32_t code) {
  switch (code) {
    case eop::equal_b_ii: return equal_b_ii;
    case eop::nequal_b_ii: return nequal_b_ii;
    case eop::gte_b_ii: return gte_b_ii;
    case eop::lt_b_ii: return lt_b_ii;
    case eop::gt_b_ii: return gt_b_ii;
    case eop::lte_b_ii: return lte_b_ii;
    default: return nullptr;
  }
}

// --- Boolean functions on the working values -----------------------------------

namespace {

constexpr uint16_t one_se = flt80_bias;
constexpr uint32_t one_hi = 0x80000000u;

// true for 1, false for 0; DOMAIN ERROR for anything else.
bool binary_value(const uint8_t* x, ws* w) {
  const uint16_t se = rd16(x);
  const uint32_t hi = rd32(x + 2);
  const uint32_t lo = rd32(x + 6);
  if (se == 0 && hi == 0 && lo == 0) return false;
  if (se == one_se && hi == one_hi && lo == 0) return true;
  domner(w);
}

void set_z_bool(bool v, ws* w) { wrx80(w, wv::result, v ? x80{one_se, uint64_t{1} << 63} : x80{}); }

}  // namespace

void ckbin(const uint8_t* x, ws* w) { binary_value(x, w); }

void ando(ws* w) {
  const bool l = binary_value(w->at(wv::left), w);
  const bool r = binary_value(w->at(wv::right), w);
  set_z_bool(l && r, w);
}
void oro(ws* w) {
  const bool l = binary_value(w->at(wv::left), w);
  const bool r = binary_value(w->at(wv::right), w);
  set_z_bool(l || r, w);
}
void nando(ws* w) {
  const bool l = binary_value(w->at(wv::left), w);
  const bool r = binary_value(w->at(wv::right), w);
  set_z_bool(!(l && r), w);
}
void noro(ws* w) {
  const bool l = binary_value(w->at(wv::left), w);
  const bool r = binary_value(w->at(wv::right), w);
  set_z_bool(!(l || r), w);
}
void noto(ws* w) {
  ckbin(w->at(wv::right), w);
  std::memcpy(w->at(wv::result), w->at(wv::right), 10);
  rnot(w);
}

void rnot(ws* w) { set_z_bool((rd32(w->at(wv::result + 2)) & one_hi) == 0, w); }

int32_t tolint(double d, double* out) {
  const double n = std::trunc(d);
  *out = n;
  // The double just below 2^-41.
  static const double limit = std::nextafter(0x1p-41, 0.0);
  return std::fabs(d - n) <= limit ? 1 : 0;
}

}  // namespace kova
