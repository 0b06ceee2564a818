// Floating-point kernels.
#include "scalar/float_kernels.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/cursors.h"
#include "core/primitives.h"
#include "core/errors.h"
#include "core/flt80.h"
#include "scalar/ext_power.h"
#include "scalar/int_kernels.h"

namespace kova {

namespace {

constexpr uint64_t exp_bits = 0x7ff0000000000000ull;

inline uint64_t bits_of(double d) { uint64_t b; std::memcpy(&b, &d, 8); return b; }
inline bool not_finite(double d) { return (bits_of(d) & exp_bits) == exp_bits; }

// Adding +0 turns -0 into +0 and leaves every other value as it is.
inline double no_negative_zero(double d) { return d + 0.0; }

// A library result: -0 to +0; errno set or a non-finite value is DOMAIN ERROR.
inline double library_result(double r, ws* w) {
  if (errno != 0 || not_finite(r)) domner(w);
  return no_negative_zero(r);
}

// --- Vector kernels -----------------------------------------------------------

// × + − also have a form on four doubles at once (`v`), for the AVX2 loop.
struct op_mult {
  static double f(double a, double b, ws*) { return a * b; }
#if defined(__x86_64__)
  [[gnu::target("avx2")]] static __m256d v(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
#endif
};
struct op_plus {
  static double f(double a, double b, ws*) { return a + b; }
#if defined(__x86_64__)
  [[gnu::target("avx2")]] static __m256d v(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }
#endif
};
struct op_minus {
  static double f(double a, double b, ws*) { return a - b; }
#if defined(__x86_64__)
  [[gnu::target("avx2")]] static __m256d v(__m256d a, __m256d b) { return _mm256_sub_pd(a, b); }
#endif
};
struct op_max { static double f(double a, double b, ws*) { return a > b ? a : b; } };
struct op_min { static double f(double a, double b, ws*) { return a < b ? a : b; } };
// 0÷0 is 1; any other number divided by zero is DOMAIN ERROR.
struct op_divide {
  static double f(double a, double b, ws* w) {
    if (b != 0) return a / b;
    if (a != 0) domner(w);
    return 1.0;
  }
};

// Blocks of eight are computed into a local buffer and checked together
// before anything is stored, so a failing block stores nothing past the
// element before the failure; the tail goes one at a time.
// The three data pointers of a loop as bytes, each argument's first value,
// and element i of the operation (a non-stepping argument gives its first
// value every time).
template <class Op, uint32_t LS, uint32_t RS>
struct float_args {
  float_args(double* res, const double* left, const double* right, ws* w)
      : z(reinterpret_cast<uint8_t*>(res)),
        l(reinterpret_cast<const uint8_t*>(left)),
        r(reinterpret_cast<const uint8_t*>(right)),
        ls(rdf64(l)),
        rs(rdf64(r)),
        w(w) {}
  double element(size_t i) const { return Op::f(LS ? rdf64(l + 8 * i) : ls, RS ? rdf64(r + 8 * i) : rs, w); }
  uint8_t* z;
  const uint8_t* l;
  const uint8_t* r;
  double ls, rs;
  ws* w;
};

template <class Op, bool Check, uint32_t LS, uint32_t RS>
void vector_run(double*& res, const double*& left, const double*& right, uint32_t count, ws* w) {
  if (count == 0) return;
  float_args<Op, LS, RS> args(res, left, right, w);
  uint8_t*& z = args.z;
  const uint8_t*& l = args.l;
  const uint8_t*& r = args.r;
  auto one = [&](uint32_t i) { return args.element(i); };
  while (count > 8) {
    double block[8];
    bool bad = false;
    for (uint32_t i = 0; i < 8; ++i) {
      block[i] = Check ? no_negative_zero(one(i)) : one(i);
      if (Check) bad |= not_finite(block[i]);
    }
    if (Check && bad) {
      // Store the elements before the failing one, then fail.
      for (uint32_t i = 0; !not_finite(block[i]); ++i) wrf64(z + 8 * i, block[i]);
      domner(w);
    }
    std::memcpy(z, block, sizeof block);
    z += sizeof block;
    l += 64 * LS;
    r += 64 * RS;
    count -= 8;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const double v = one(i);
    wrf64(z, Check ? checked_double(v, w) : v);
    z += 8;
  }
  l += 8 * LS * count;
  r += 8 * RS * count;
  res = reinterpret_cast<double*>(z);
  left = reinterpret_cast<const double*>(l);
  right = reinterpret_cast<const double*>(r);
}

#if defined(__x86_64__)
// The checked loop of an operation with a vector form, on AVX2: eight
// results at a time, -0 made +0 by adding +0, and stored straight into the
// result only when all eight are finite; otherwise the elements before the
// first non-finite one are stored one at a time and DOMAIN ERROR is raised.
// Single elements run first up to a 32-byte boundary of the result (when it
// is 8-byte aligned), so that the block stores do not straddle cache lines,
// and after the last whole block.
[[gnu::target("avx2")]] inline __m256d at(const uint8_t* p) {
  return _mm256_loadu_pd(reinterpret_cast<const double*>(p));
}

template <class Op, uint32_t LS, uint32_t RS>
[[gnu::target("avx2")]] void checked_avx2(double*& res, const double*& left, const double*& right, uint32_t count,
                                          ws* w) {
  if (count == 0) return;
  const float_args<Op, LS, RS> args(res, left, right, w);
  uint8_t* const z = args.z;
  const uint8_t* const l = args.l;
  const uint8_t* const r = args.r;
  auto one = [&](size_t i) { wrf64(z + 8 * i, checked_double(args.element(i), w)); };
  const size_t n = count;
  size_t head = (reinterpret_cast<uintptr_t>(z) & 7) == 0 ? ((0 - reinterpret_cast<uintptr_t>(z)) & 31) / 8 : 0;
  if (head > n) head = n;
  size_t i = 0;
  for (; i < head; ++i) one(i);
  const __m256d lv = _mm256_set1_pd(args.ls);
  const __m256d rv = _mm256_set1_pd(args.rs);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffll));
  const __m256d inf = _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<int64_t>(exp_bits)));
  for (; i + 8 <= n; i += 8) {
    const __m256d p0 = _mm256_add_pd(Op::v(LS ? at(l + 8 * i) : lv, RS ? at(r + 8 * i) : rv), zero);
    const __m256d p1 = _mm256_add_pd(Op::v(LS ? at(l + 8 * i + 32) : lv, RS ? at(r + 8 * i + 32) : rv), zero);
    // Not less than infinity in magnitude: an infinity or a NaN.
    const __m256d bad = _mm256_or_pd(_mm256_cmp_pd(_mm256_and_pd(p0, magnitude), inf, _CMP_NLT_UQ),
                                     _mm256_cmp_pd(_mm256_and_pd(p1, magnitude), inf, _CMP_NLT_UQ));
    if (!_mm256_testz_pd(bad, bad)) {
      for (size_t j = i; j < i + 8; ++j) one(j);  // raises DOMAIN ERROR at the first non-finite one
      domner(w);
    }
    _mm256_storeu_pd(reinterpret_cast<double*>(z + 8 * i), p0);
    _mm256_storeu_pd(reinterpret_cast<double*>(z + 8 * i + 32), p1);
  }
  for (; i < n; ++i) one(i);
  res = reinterpret_cast<double*>(z + 8 * n);
  left = reinterpret_cast<const double*>(l + 8 * LS * n);
  right = reinterpret_cast<const double*>(r + 8 * RS * n);
}

bool has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif

template <class Op, bool Check>
int32_t vector_kernel(double** res, const double** left, const double** right, int32_t lsteps,
                      int32_t rsteps, uint32_t count, ws* w) {
#if defined(__x86_64__)
  if constexpr (Check && requires { Op::v; }) {
    if (has_avx2()) {
      if (lsteps == 0)
        checked_avx2<Op, 0, 1>(*res, *left, *right, count, w);
      else if (rsteps == 0)
        checked_avx2<Op, 1, 0>(*res, *left, *right, count, w);
      else
        checked_avx2<Op, 1, 1>(*res, *left, *right, count, w);
      return 0;
    }
  }
#endif
  if (lsteps == 0)
    vector_run<Op, Check, 0, 1>(*res, *left, *right, count, w);
  else if (rsteps == 0)
    vector_run<Op, Check, 1, 0>(*res, *left, *right, count, w);
  else
    vector_run<Op, Check, 1, 1>(*res, *left, *right, count, w);
  return 0;
}

}  // namespace

double checked_double(double d, ws* w) {
  if (not_finite(d)) domner(w);
  return no_negative_zero(d);
}

// The six named kernels.
#define KOVA_F_FF(name, op, check)                                                          \
  int32_t name(double** res, const double** left, const double** right, int32_t lsteps,     \
               int32_t rsteps, uint32_t count, ws* w) {                                     \
    return vector_kernel<op, check>(res, left, right, lsteps, rsteps, count, w);            \
  }
KOVA_F_FF(mult_f_ff, op_mult, true)
KOVA_F_FF(plus_f_ff, op_plus, true)
KOVA_F_FF(minus_f_ff, op_minus, true)
KOVA_F_FF(max_f_ff, op_max, false)
KOVA_F_FF(min_f_ff, op_min, false)
KOVA_F_FF(divd_f_ff, op_divide, true)
#undef KOVA_F_FF

f_ff_loop f_ff_loop_for(uint32_t code) {
  switch (code) {
    case eop::mult_f_ff: return mult_f_ff;
    case eop::plus_f_ff: return plus_f_ff;
    case eop::minus_f_ff: return minus_f_ff;
    case eop::max_f_ff: return max_f_ff;
    case eop::min_f_ff: return min_f_ff;
    case eop::divd_f_ff: return divd_f_ff;
    default: return nullptr;
  }
}

// --- Tolerant comparisons -------------------------------------------------------

int32_t equalff(double a, double b, double ct) {
  return a == b || std::fmax(std::fabs(a), std::fabs(b)) * ct >= std::fabs(b - a);
}
int32_t nequalff(double a, double b, double ct) { return !equalff(a, b, ct); }
int32_t gtff(double a, double b, double ct) { return a > b && !equalff(a, b, ct); }
int32_t ltff(double a, double b, double ct) { return b > a && !equalff(a, b, ct); }
int32_t gteff(double a, double b, double ct) { return a >= b || equalff(a, b, ct); }
int32_t lteff(double a, double b, double ct) { return b >= a || equalff(a, b, ct); }

rel_ff_kernel rel_ff_kernel_for(uint32_t code) {
  switch (code) {
    case eop::equalff: return equalff;
    case eop::nequalff: return nequalff;
    case eop::gtff: return gtff;
    case eop::ltff: return ltff;
    case eop::gteff: return gteff;
    case eop::lteff: return lteff;
    default: return nullptr;
  }
}

// --- Per-element kernels --------------------------------------------------------

double tolerant_ceiling(double x, double ct) {
  const double f = std::floor(x);
  if (x == f) return x;
  if (ct >= std::fabs(x)) return 0.0;
  const double d = x - f;
  return std::fabs(f) * ct > d && d < 0.1 ? f : f + 1;
}

double tolerant_floor(double x, double ct) {
  const double c = std::ceil(x);
  if (x == c) return x;
  if (ct >= std::fabs(x)) return 0.0;
  const double d = c - x;
  return std::fabs(c) * ct > d && d < 0.1 ? c : c - 1;
}

double maxffm(double x, ws* w) { return tolerant_ceiling(x, get_qct(w)); }
double minffm(double x, ws* w) { return tolerant_floor(x, get_qct(w)); }

double logffm(double x, ws* w) {
  if (!(x > 0)) domner(w);
  errno = 0;
  return library_result(std::log(x), w);
}

double starffm(double x, ws* w) {
  const double r = no_negative_zero(std::exp(x));
  if (not_finite(r)) domner(w);
  return r;
}

double circlffm(double x, ws*) { return 3.141592653589793 * x; }

double logffd(double a, double b, ws* w) {
  if (!(a > 0) || !(b > 0)) domner(w);
  const double lb = logffm(b, w);
  const double la = logffm(a, w);
  // A base of 1 takes only the argument 1, as 0÷0 is 1 (both paths agree).
  if (la == 0) {
    if (lb != 0) domner(w);
    return 1.0;
  }
  return lb / la;
}

double starffd(double a, double b, ws* w) {
  if (b == std::ceil(b) && b >= 0 && b < 100) {
    double result = 1;
    for (int n = static_cast<int>(b); n != 0; n /= 2) {
      if (n & 1) result *= a;
      a *= a;
    }
    return result;
  }
  errno = 0;
  const double r = no_negative_zero(std::pow(a, b));
  if (!not_finite(r) && errno != EDOM) return r;
  // The extended power decides what the library could not (a negative base
  // with a fractional exponent, a result near the edge of the range).
  fltdb(w->left.value, a);
  fltdb(w->right.value, b);
  stard(w);
  uint32_t hi = w->rslt.value.hi, lo = w->rslt.value.lo;
  dblflt(w->rslt.value.se, hi, lo, w);
  uint8_t d[8];
  wr32(d, lo);
  wr32(d + 4, hi);
  return rdf64(d);
}

double resffd(double a, double b, ws* w) {
  if (a == 0) return b;
  if (b == 0) return 0.0;
  const double ct = get_qct(w);
  const double q = checked_double(b / a, w);
  // Zero for a quotient that is tolerantly whole, a quotient within ⎕CT of
  // zero included (1E20|1 is 0).
  if (tolerant_floor(q, ct) == tolerant_ceiling(q, ct)) return 0.0;
  const double p = a * std::floor(q);
  if (not_finite(p)) domner(w);
  double r = checked_double(b - p, w);
  // The result keeps the sign of A and stays short of it (this matters with
  // a small ⎕CT). A quotient that underflowed to zero floors one too high,
  // so r has the other sign; and a B of the other sign too small to show
  // beside A leaves A itself: the exact difference rounds to A, and the
  // residue is 0.
  if (a > 0 ? r < 0 : r > 0) r += a;
  if (a > 0 ? r >= a : r <= a) r = 0.0;
  return r;
}

double circlffd(double a, double b, ws* w) {
  double nd;
  if (!tolint(a, &nd) || nd < -7 || nd > 7) domner(w);
  const int n = static_cast<int>(nd);
  // Intermediate values are checked like results.
  auto chk = [w](double v) { return checked_double(v, w); };
  errno = 0;
  double r = 0;
  switch (n) {
    case 0: r = std::sqrt(chk(1 - chk(b * b))); break;
    case 1:
    case 2:
    case 3:
      if (std::fabs(b) > 2.251799814E15) domner(w);
      r = n == 1 ? std::sin(b) : n == 2 ? std::cos(b) : std::tan(b);
      break;
    case 4: r = std::sqrt(chk(1 + chk(b * b))); break;
    case 5: r = std::sinh(b); break;
    case 6: r = std::cosh(b); break;
    case 7: r = std::tanh(b); break;
    case -1: r = std::asin(b); break;
    case -2: r = std::acos(b); break;
    case -3: r = std::atan(b); break;
    case -4: r = std::sqrt(chk(chk(b * b) - 1)); break;
    case -5:
    case -6: {
      const double s = chk(std::sqrt(chk(n == -5 ? 1 + chk(b * b) : chk(b * b) - 1)));
      if (errno != 0) domner(w);
      r = std::log(chk(b + s));
      break;
    }
    case -7: {
      const double s = chk(std::sqrt(chk(1 - chk(b * b))));
      if (errno != 0) domner(w);
      r = std::log(chk((1 + b) / s));
      break;
    }
    default: domner(w);
  }
  return library_result(r, w);
}

}  // namespace kova
