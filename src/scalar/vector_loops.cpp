// Integer vector loops with overflow exits, and the overflow-checked helpers.
#include "scalar/vector_loops.h"

#include <cstring>

#include <immintrin.h>

#include "scalar/int_step.h"

namespace kova {

namespace {

// Each operation computes z = a f b and returns non-zero when the true
// result does not fit in 32 signed bits (z then holds its low 32 bits). The
// flags are ORed over a block, so that a block of elements is computed side
// by side without a branch.
template <int_op op>
struct op_checked {
  static uint32_t f(int32_t a, int32_t b, int32_t& z) { return int_step<op>(a, b, z); }
};
using op_plus = op_checked<int_op::plus>;
using op_minus = op_checked<int_op::minus>;
using op_mult = op_checked<int_op::times>;
struct op_max {
  static uint32_t f(int32_t a, int32_t b, int32_t& z) {
    z = a > b ? a : b;
    return 0;
  }
};
struct op_min {
  static uint32_t f(int32_t a, int32_t b, int32_t& z) {
    z = a < b ? a : b;
    return 0;
  }
};

inline int32_t load(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline void store(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

constexpr uint32_t block = 8;               // elements per block
constexpr uint32_t blocks_per_pass = 8;     // blocks computed side by side
constexpr uint32_t blocks_per_hook = 100000;

// One variant: LW / RW say whether the left / right argument walks; a
// non-walking argument is read once.
//
// The elements go in blocks of eight while more than eight remain, then one
// at a time. Several blocks are computed together into a local copy, with
// their overflow bits ORed, and stored only when none overflowed; otherwise
// the elements before the first one that does not fit are stored from it.
template <class Op, bool LW, bool RW>
[[gnu::always_inline]] inline int32_t vector_run(int32_t** res, int32_t** left, int32_t** right, uint32_t count) {
  uint8_t* z = reinterpret_cast<uint8_t*>(*res);
  const uint8_t* a = reinterpret_cast<const uint8_t*>(*left);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(*right);
  const int32_t as = LW ? 0 : load(a);
  const int32_t bs = RW ? 0 : load(b);
  auto lhs = [&](size_t i) { return LW ? load(a + 4 * i) : as; };
  auto rhs = [&](size_t i) { return RW ? load(b + 4 * i) : bs; };
  uint32_t blocks = count > block ? (count - 1) / block : 0;
  const uint32_t tail = count - block * blocks;
  uint32_t countdown = blocks_per_hook;
  while (blocks > 0) {
    const uint32_t nb = blocks < blocks_per_pass ? blocks : blocks_per_pass;
    const size_t k = size_t{block} * nb;
    int32_t v[block * blocks_per_pass];
    uint32_t over = 0;
    for (size_t i = 0; i < k; ++i) over |= Op::f(lhs(i), rhs(i), v[i]);
    if (over) {
      for (size_t i = 0; Op::f(lhs(i), rhs(i), v[i]) == 0; ++i) store(z + 4 * i, v[i]);
      return int_overflow;
    }
    if (nb == blocks_per_pass) std::memcpy(z, v, sizeof v);
    else std::memcpy(z, v, 4 * k);
    z += 4 * k;
    if (LW) a += 4 * k;
    if (RW) b += 4 * k;
    blocks -= nb;
    if (countdown <= nb) {
      opt_check_atn();
      countdown += blocks_per_hook;
    }
    countdown -= nb;
  }
  for (size_t i = 0; i < tail; ++i) {
    int32_t v;
    if (Op::f(lhs(i), rhs(i), v)) return int_overflow;
    store(z + 4 * i, v);
  }
  *res = reinterpret_cast<int32_t*>(z + 4 * tail);
  if (LW) *left = reinterpret_cast<int32_t*>(const_cast<uint8_t*>(a) + 4 * tail);
  if (RW) *right = reinterpret_cast<int32_t*>(const_cast<uint8_t*>(b) + 4 * tail);
  return 0;
}

template <class Op>
[[gnu::always_inline]] inline int32_t vector_loop(int32_t** res, int32_t** left, int32_t** right,
                                                  uint32_t lstride, uint32_t rstride, uint32_t count) {
  if (lstride == 0) return vector_run<Op, false, true>(res, left, right, count);
  if (rstride == 0) return vector_run<Op, true, false>(res, left, right, count);
  return vector_run<Op, true, true>(res, left, right, count);
}

// + − × on AVX2, eight elements at a time. `v` gives the eight results and
// leaves in `over` a vector whose bits under `mask` are all 0 when every
// result fits; `one` is the element on its own, false when it does not fit.
//
// Sum and difference: the overflow test of op_plus / op_minus, on the sign
// bits of the words.
struct avx_plus {
  static bool one(int32_t a, int32_t b, int32_t& z) { return !int_step<int_op::plus>(a, b, z); }
  [[gnu::target("avx2")]] static __m256i mask() { return _mm256_set1_epi32(INT32_MIN); }
  [[gnu::target("avx2")]] static __m256i v(__m256i x, __m256i y, __m256i& over) {
    const __m256i s = _mm256_add_epi32(x, y);
    over = _mm256_and_si256(_mm256_xor_si256(x, s), _mm256_xor_si256(y, s));
    return s;
  }
};
struct avx_minus {
  static bool one(int32_t a, int32_t b, int32_t& z) { return !int_step<int_op::minus>(a, b, z); }
  [[gnu::target("avx2")]] static __m256i mask() { return _mm256_set1_epi32(INT32_MIN); }
  [[gnu::target("avx2")]] static __m256i v(__m256i x, __m256i y, __m256i& over) {
    const __m256i d = _mm256_sub_epi32(x, y);
    over = _mm256_and_si256(_mm256_xor_si256(x, y), _mm256_xor_si256(x, d));
    return d;
  }
};
// Product: the signed 64-bit products of the even and of the odd words; one
// fits in 32 bits when adding 2^31 leaves its upper half 0.
struct avx_mult {
  static bool one(int32_t a, int32_t b, int32_t& z) { return !int_step<int_op::times>(a, b, z); }
  [[gnu::target("avx2")]] static __m256i mask() {
    return _mm256_set1_epi64x(static_cast<int64_t>(0xFFFFFFFF00000000ull));
  }
  [[gnu::target("avx2")]] static __m256i v(__m256i x, __m256i y, __m256i& over) {
    const __m256i bias = _mm256_set1_epi64x(int64_t{1} << 31);
    const __m256i even = _mm256_mul_epi32(x, y);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32));
    over = _mm256_or_si256(_mm256_add_epi64(even, bias), _mm256_add_epi64(odd, bias));
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
  }
};

// A block is stored straight into the result only when all eight fit;
// otherwise the elements before the one that does not are stored one at a
// time. Single elements run first up to a 32-byte boundary of the result,
// so that the block stores do not straddle cache lines, and after the last
// whole block.
template <class Op, bool LW, bool RW>
[[gnu::target("avx2")]] int32_t avx2_run(int32_t** res, int32_t** left, int32_t** right, uint32_t count) {
  uint8_t* z = reinterpret_cast<uint8_t*>(*res);
  const uint8_t* a = reinterpret_cast<const uint8_t*>(*left);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(*right);
  const int32_t as = LW ? 0 : load(a);
  const int32_t bs = RW ? 0 : load(b);
  auto one = [&](size_t i) {
    int32_t v;
    if (!Op::one(LW ? load(a + 4 * i) : as, RW ? load(b + 4 * i) : bs, v)) return false;
    store(z + 4 * i, v);
    return true;
  };
  const size_t n = count;
  size_t head = (reinterpret_cast<uintptr_t>(z) & 3) == 0 ? ((0 - reinterpret_cast<uintptr_t>(z)) & 31) / 4 : 0;
  if (head > n) head = n;
  size_t i = 0;
  for (; i < head; ++i)
    if (!one(i)) return int_overflow;
  const __m256i xs = _mm256_set1_epi32(as);
  const __m256i ys = _mm256_set1_epi32(bs);
  const __m256i mask = Op::mask();
  uint32_t countdown = blocks_per_hook;
  for (; i + block <= n; i += block) {
    const __m256i x = LW ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * i)) : xs;
    const __m256i y = RW ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * i)) : ys;
    __m256i over;
    const __m256i v = Op::v(x, y, over);
    if (!_mm256_testz_si256(over, mask)) {
      while (one(i)) ++i;
      return int_overflow;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + 4 * i), v);
    if (--countdown == 0) {
      opt_check_atn();
      countdown = blocks_per_hook;
    }
  }
  for (; i < n; ++i)
    if (!one(i)) return int_overflow;
  *res = reinterpret_cast<int32_t*>(z + 4 * n);
  if (LW) *left = reinterpret_cast<int32_t*>(const_cast<uint8_t*>(a) + 4 * n);
  if (RW) *right = reinterpret_cast<int32_t*>(const_cast<uint8_t*>(b) + 4 * n);
  return 0;
}

}  // namespace

// + − × take the AVX2 loop where the processor has it, else the portable one.
#define KOVA_AVX2_I_II(name, op, avx_op)                                                              \
  int32_t name(int32_t** res, int32_t** left, int32_t** right, uint32_t lstride, uint32_t rstride,   \
               uint32_t count, ws*) {                                                                \
    static const bool avx2 = __builtin_cpu_supports("avx2");                                         \
    if (!avx2) return vector_loop<op>(res, left, right, lstride, rstride, count);                    \
    if (lstride == 0) return avx2_run<avx_op, false, true>(res, left, right, count);                 \
    if (rstride == 0) return avx2_run<avx_op, true, false>(res, left, right, count);                 \
    return avx2_run<avx_op, true, true>(res, left, right, count);                                    \
  }
KOVA_AVX2_I_II(mult_i_ii, op_mult, avx_mult)
KOVA_AVX2_I_II(plus_i_ii, op_plus, avx_plus)
KOVA_AVX2_I_II(minus_i_ii, op_minus, avx_minus)
#undef KOVA_AVX2_I_II

// ⌈ and ⌊ are also built for AVX2 by the compiler, taken at run time where
// the processor has it.
#define KOVA_VECTOR_I_II(name, op)                                                                   \
  [[gnu::target_clones("avx2", "default")]] int32_t name(int32_t** res, int32_t** left, int32_t** right, uint32_t lstride, uint32_t rstride,   \
               uint32_t count, ws*) {                                                                \
    return vector_loop<op>(res, left, right, lstride, rstride, count);                               \
  }
KOVA_VECTOR_I_II(max_i_ii, op_max)
KOVA_VECTOR_I_II(min_i_ii, op_min)
#undef KOVA_VECTOR_I_II

uint32_t mul32(int32_t* p, int32_t v) { return int_step<int_op::times>(*p, v, *p) ? int_overflow : 0; }

uint32_t add32(int32_t* p, int32_t v) { return int_step<int_op::plus>(*p, v, *p) ? int_overflow : 0; }

void opt_check_atn() {}

}  // namespace kova
