#include "scalar/dyadic_loops.h"

#include <immintrin.h>

#include <bit>
#include <functional>

#include "core/runtime_helpers.h"
#include "scalar/loop_support.h"

namespace kova {

using namespace loops;

namespace {

bool avx2_here() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// --- Element sources of the integer loops -----------------------------------

struct int_source {
  const uint8_t* p;
  uint32_t step;
  int32_t next() {
    const int32_t v = load_int(p);
    p += step;
    return v;
  }
  const uint8_t* end() const { return p; }
};

struct bit_source {
  bit_reader r;
  bit_source(const uint8_t* p, bool single) : r(p, single) {}
  int32_t next() { return static_cast<int32_t>(r.next()); }
  const uint8_t* end() const { return r.p; }
};

// Runs op(a, b, &z) (true on overflow) over count elements.
template <class L, class R, class Op>
int32_t integer_elements(L& l, R& r, uint8_t*& out, uint32_t count, ws* w, Op op) {
  element_poll poll(count);
  uint8_t* z = out;
  for (uint32_t i = 0; i < count; ++i) {
    poll.step(w);
    const int32_t a = l.next();
    const int32_t b = r.next();
    int32_t v;
    if (op(a, b, v)) return int_overflow;
    store_int(z, v);
    z += 4;
  }
  out = z;
  return 0;
}

template <int_op op>
struct checked_step {
  bool operator()(int32_t a, int32_t b, int32_t& z) const { return int_step<op>(a, b, z); }
};

// The integer step for the element-op code of _prims_scalar_dyadic_i_ii:
// the five common functions in line, the others through their kernels.
template <class L, class R>
int32_t integer_step_loop(uint32_t code, L& l, R& r, uint8_t*& out, uint32_t count, ws* w) {
  switch (code) {
    case eop::multfd: return integer_elements(l, r, out, count, w, checked_step<int_op::times>{});
    case eop::plusdf: return integer_elements(l, r, out, count, w, checked_step<int_op::plus>{});
    case eop::minusf: return integer_elements(l, r, out, count, w, checked_step<int_op::minus>{});
    case eop::maxfd:
      return integer_elements(l, r, out, count, w, [](int32_t a, int32_t b, int32_t& z) { z = a > b ? a : b; return false; });
    case eop::minfd:
      return integer_elements(l, r, out, count, w, [](int32_t a, int32_t b, int32_t& z) { z = a < b ? a : b; return false; });
    default: break;
  }
  int_kernel* k = find_integer_kernel(code);
  if (!k) _tmk_flow_error_trap(w);
  return integer_elements(l, r, out, count, w, [k, w](int32_t a, int32_t b, int32_t& z) {
    z = a;
    return k(&z, b, w) != 0;
  });
}

vector_i_ii* hand_written_loop(uint32_t code, ws* w) {
  switch (code) {
    case eop::mult_i_ii: return mult_i_ii;
    case eop::plus_i_ii: return plus_i_ii;
    case eop::minus_i_ii: return minus_i_ii;
    case eop::max_i_ii: return max_i_ii;
    case eop::min_i_ii: return min_i_ii;
    default: _tmk_flow_error_trap(w);
  }
}

b_ii_loop hand_written_compare(uint32_t code, ws* w) {
  const b_ii_loop f = b_ii_loop_for(code);
  if (!f) _tmk_flow_error_trap(w);
  return f;
}

int32_t run_hand_written(vector_i_ii* f, uint8_t** res, uint8_t** left, uint8_t** right,
                         uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  int32_t* z = reinterpret_cast<int32_t*>(*res);
  int32_t* a = reinterpret_cast<int32_t*>(*left);
  int32_t* b = reinterpret_cast<int32_t*>(*right);
  const int32_t rc = f(&z, &a, &b, lstep, rstep, count, w);
  *res = reinterpret_cast<uint8_t*>(z);
  *left = reinterpret_cast<uint8_t*>(a);
  *right = reinterpret_cast<uint8_t*>(b);
  return rc;
}

// Integer and boolean arguments with an integer result. `bits_word` is
// the cursor word that carries a single boolean item to the hand-written
// loops as the integer 0 or 1.
template <bool left_bits, bool right_bits>
int32_t integer_result(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
                       uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  const uint32_t prim = offset / 4;
  const bool lsingle = lstep == 0 || (left_bits && (flags & left_single));
  const bool rsingle = rstep == 0 || (right_bits && (flags & right_single));
  if (const uint32_t fast = _prims_superopt_i_ii[prim]; fast != 0 && left_bits != right_bits) {
    // A single boolean item with an integer array runs the hand-written loop.
    if (right_bits && rsingle) {
      uint8_t* item = reinterpret_cast<uint8_t*>(&w->right.bits_word);
      wr32(item, load_word(*right) >> 31);
      *right = item;
      return run_hand_written(hand_written_loop(fast, w), res, left, right, lstep, 0, count, w);
    }
    if (left_bits && lsingle) {
      uint8_t* item = reinterpret_cast<uint8_t*>(&w->left.bits_word);
      wr32(item, load_word(*left) >> 31);
      *left = item;
      return run_hand_written(hand_written_loop(fast, w), res, left, right, 0, rstep, count, w);
    }
  }
  const uint32_t code = _prims_scalar_dyadic_i_ii[prim];
  auto make = [](uint8_t* p, uint32_t step, bool single, auto bits) {
    if constexpr (decltype(bits)::value) return bit_source(p, single);
    else return int_source{p, step};
  };
  auto l = make(*left, lstep, lsingle, std::bool_constant<left_bits>{});
  auto r = make(*right, rstep, rsingle, std::bool_constant<right_bits>{});
  const int32_t rc = integer_step_loop(code, l, r, *res, count, w);
  if (rc == 0) {
    if (!lsingle) *left = const_cast<uint8_t*>(l.end());
    if (!rsingle) *right = const_cast<uint8_t*>(r.end());
  }
  return rc;
}

// --- Boolean words --------------------------------------------------------------

// Each boolean function on one word and on eight (AVX2).
#define KOVA_WORD_OP(name, expr, vexpr)                                                     \
  struct name {                                                                              \
    static uint32_t s(uint32_t x, uint32_t y) { return expr; }                               \
    [[gnu::target("avx2")]] static __m256i v(__m256i x, __m256i y) {                         \
      const __m256i ones = _mm256_set1_epi32(-1);                                            \
      (void)ones;                                                                            \
      return vexpr;                                                                          \
    }                                                                                        \
  };
KOVA_WORD_OP(word_or, x | y, _mm256_or_si256(x, y))
KOVA_WORD_OP(word_nand, ~(x & y), _mm256_xor_si256(_mm256_and_si256(x, y), ones))
KOVA_WORD_OP(word_and, x & y, _mm256_and_si256(x, y))
KOVA_WORD_OP(word_nor, ~(x | y), _mm256_xor_si256(_mm256_or_si256(x, y), ones))
KOVA_WORD_OP(word_equal, ~(x ^ y), _mm256_xor_si256(_mm256_xor_si256(x, y), ones))
KOVA_WORD_OP(word_nequal, x ^ y, _mm256_xor_si256(x, y))
KOVA_WORD_OP(word_gte, x | ~y, _mm256_or_si256(x, _mm256_xor_si256(y, ones)))
KOVA_WORD_OP(word_lt, ~x & y, _mm256_andnot_si256(x, y))
KOVA_WORD_OP(word_gt, x & ~y, _mm256_andnot_si256(y, x))
KOVA_WORD_OP(word_lte, ~x | y, _mm256_or_si256(_mm256_xor_si256(x, ones), y))
#undef KOVA_WORD_OP

// Eight words at a time while eight remain; `i` is left at the first word
// not done. A single side (LS / RS false) is its first bit spread.
template <class Op, bool LS, bool RS>
[[gnu::target("avx2")]] void word_vectors(uint8_t* z, const uint8_t* a, const uint8_t* b, uint32_t sa, uint32_t sb,
                                          uint32_t words, uint32_t& i) {
  const __m256i va = _mm256_set1_epi32(static_cast<int32_t>(sa));
  const __m256i vb = _mm256_set1_epi32(static_cast<int32_t>(sb));
  // The index in a local: the stores could reach `i`, so it would be
  // reloaded after every one.
  size_t k = i;
  for (; k + 8 <= words; k += 8) {
    const __m256i x = LS ? va : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * k));
    const __m256i y = RS ? vb : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + 4 * k), Op::v(x, y));
  }
  i = static_cast<uint32_t>(k);
}

template <class Op>
void word_loop(uint8_t*& res, uint8_t*& left, uint8_t*& right, bool lsingle, bool rsingle, uint32_t words) {
  uint8_t* z = res;
  const uint8_t* a = left;
  const uint8_t* b = right;
  const uint32_t sa = lsingle ? spread_first_bit(a) : 0;
  const uint32_t sb = rsingle ? spread_first_bit(b) : 0;
  uint32_t i = 0;
  if (avx2_here()) {
    if (lsingle && rsingle) word_vectors<Op, true, true>(z, a, b, sa, sb, words, i);
    else if (lsingle) word_vectors<Op, true, false>(z, a, b, sa, sb, words, i);
    else if (rsingle) word_vectors<Op, false, true>(z, a, b, sa, sb, words, i);
    else word_vectors<Op, false, false>(z, a, b, sa, sb, words, i);
  }
  for (; i < words; ++i)
    store_word(z + 4 * i, Op::s(lsingle ? sa : load_word(a + 4 * i), rsingle ? sb : load_word(b + 4 * i)));
  if (!lsingle) left += 4 * words;
  if (!rsingle) right += 4 * words;
  res += 4 * words;
}

// --- Integers against booleans ----------------------------------------------------

// Boolean words compared with integers. `bits_left` says on which side the
// booleans are.
template <class Rel, bool bits_left>
int32_t mixed_compare(uint8_t*& res, uint8_t*& ints, uint8_t*& bits, uint32_t istep, bool bsingle,
                      uint32_t count, ws* w) {
  auto rel_of = [](int32_t v, int32_t bit) { return bits_left ? Rel{}(bit, v) : Rel{}(v, bit); };
  const uint32_t words = words_for(count);
  if (istep == 0) {
    // One integer: every result word is 0, all ones, the boolean word or its
    // complement, by the relation's value at a bit of 0 and of 1.
    const int32_t v = load_int(ints);
    const uint32_t m0 = rel_of(v, 0) ? ~0u : 0u;
    const uint32_t m1 = rel_of(v, 1) ? ~0u : 0u;
    uint8_t* z = res;
    if (bsingle) {
      const uint32_t b = spread_first_bit(bits);
      for (uint32_t i = 0; i < words; ++i) store_word(z + 4 * i, (b & m1) | (~b & m0));
    } else {
      const uint8_t* p = bits;
      for (uint32_t i = 0; i < words; ++i) {
        const uint32_t b = load_word(p + 4 * i);
        store_word(z + 4 * i, (b & m1) | (~b & m0));
      }
      bits += 4 * words;
    }
    res += 4 * words;
    return 0;
  }
  int_source in{ints, istep};
  bit_reader br(bits, bsingle);
  bit_writer out(res);
  element_poll poll(count);
  for (uint32_t i = 0; i < count; ++i) {
    poll.step(w);
    const int32_t v = in.next();
    out.put(rel_of(v, static_cast<int32_t>(br.next())) ? 1u : 0u);
  }
  out.finish();
  res = out.p;
  ints = const_cast<uint8_t*>(in.p);
  if (!bsingle) bits = const_cast<uint8_t*>(br.p);
  return 0;
}

template <bool bits_left>
int32_t integers_with_booleans(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
                               uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  uint8_t*& ints = bits_left ? *right : *left;
  uint8_t*& bits = bits_left ? *left : *right;
  const uint32_t istep = bits_left ? rstep : lstep;
  const bool bsingle = bits_left ? (lstep == 0 || (flags & left_single)) : (rstep == 0 || (flags & right_single));
  switch (_prims_superopt_b_ii[offset / 4]) {
    case eop::equal_b_ii: return mixed_compare<std::equal_to<>, bits_left>(*res, ints, bits, istep, bsingle, count, w);
    case eop::nequal_b_ii: return mixed_compare<std::not_equal_to<>, bits_left>(*res, ints, bits, istep, bsingle, count, w);
    case eop::gte_b_ii: return mixed_compare<std::greater_equal<>, bits_left>(*res, ints, bits, istep, bsingle, count, w);
    case eop::lt_b_ii: return mixed_compare<std::less<>, bits_left>(*res, ints, bits, istep, bsingle, count, w);
    case eop::gt_b_ii: return mixed_compare<std::greater<>, bits_left>(*res, ints, bits, istep, bsingle, count, w);
    case eop::lte_b_ii: return mixed_compare<std::less_equal<>, bits_left>(*res, ints, bits, istep, bsingle, count, w);
    default: return xdyxxb(flags, offset, res, left, right, lstep, rstep, count, w);
  }
}

// --- Tolerant comparison ---------------------------------------------------------

using tolerant_relation = int32_t(double, double, double);

template <class L, class R>
int32_t tolerant_loop(tolerant_relation* f, uint8_t** res, uint8_t** left, uint8_t** right, uint32_t lstep,
                      uint32_t rstep, bool lsingle, bool rsingle, uint32_t count, ws* w) {
  const double ct = get_qct(w);
  L l(*left, lstep, lsingle);
  R r(*right, rstep, rsingle);
  bit_writer out(*res);
  element_poll poll(count);
  for (uint32_t i = 0; i < count; ++i) {
    poll.step(w);
    const double a = l.next();
    const double b = r.next();
    out.put(f(a, b, ct) ? 1u : 0u);
  }
  out.finish();
  *res = out.p;
  *left = const_cast<uint8_t*>(l.end());
  *right = const_cast<uint8_t*>(r.end());
  return 0;
}

template <class L>
int32_t tolerant_right(uint8_t rtype, tolerant_relation* f, uint8_t** res, uint8_t** left, uint8_t** right,
                       uint32_t lstep, uint32_t rstep, bool lsingle, bool rsingle, uint32_t count, ws* w) {
  switch (rtype) {
    case ty::boolean: return tolerant_loop<L, bits_as_double>(f, res, left, right, lstep, rstep, lsingle, rsingle, count, w);
    case ty::integer: return tolerant_loop<L, ints_as_double>(f, res, left, right, lstep, rstep, lsingle, rsingle, count, w);
    case ty::floating: return tolerant_loop<L, doubles>(f, res, left, right, lstep, rstep, lsingle, rsingle, count, w);
    default: return -1;
  }
}

// The tolerant relations a vector of four at a time (AVX2), with the very
// operations of the element kernels: a = b when a == b or
// max(|a|, |b|) × ⎕CT ≥ |b - a|. For doubles that are not NaN, max gives
// what fmax gives (both zeros are +0 once their signs are cleared), and the
// product, the difference and the comparisons round and order as the scalar
// ones do, so every bit agrees with the element path.
enum class trel { eq, ne, gt, lt, ge, le };

template <trel R>
[[gnu::target("avx2")]] inline __m256d tolerant_mask(__m256d a, __m256d b, __m256d ct) {
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffll));
  const __m256d big = _mm256_max_pd(_mm256_and_pd(a, magnitude), _mm256_and_pd(b, magnitude));
  const __m256d near = _mm256_cmp_pd(_mm256_mul_pd(big, ct), _mm256_and_pd(_mm256_sub_pd(b, a), magnitude), _CMP_GE_OQ);
  // The ordered relations need no a == b of their own: b > a leaves it
  // false, and a >= b holds wherever it is true.
  if constexpr (R == trel::gt) return _mm256_andnot_pd(near, _mm256_cmp_pd(a, b, _CMP_GT_OQ));
  if constexpr (R == trel::lt) return _mm256_andnot_pd(near, _mm256_cmp_pd(b, a, _CMP_GT_OQ));
  if constexpr (R == trel::ge) return _mm256_or_pd(_mm256_cmp_pd(a, b, _CMP_GE_OQ), near);
  if constexpr (R == trel::le) return _mm256_or_pd(_mm256_cmp_pd(b, a, _CMP_GE_OQ), near);
  // Equal infinities are equal though their difference is not a number.
  return _mm256_or_pd(_mm256_cmp_pd(a, b, _CMP_EQ_OQ), near);  // ≠ is complemented by the caller
}

// Four elements k .. k + 3 of an integer or double argument as doubles; a
// side that does not step gives its one element four times.
template <class T, bool Step>
struct quad_source {
  [[gnu::target("avx2")]] explicit quad_source(const uint8_t* p) : p(p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    one = _mm256_set1_pd(static_cast<double>(v));
  }
  [[gnu::target("avx2")]] __m256d at(uint32_t k) const {
    if constexpr (!Step) return one;
    else if constexpr (sizeof(T) == 8) return _mm256_loadu_pd(reinterpret_cast<const double*>(p + 8 * k));
    else return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k)));
  }
  const uint8_t* p;
  __m256d one;
};

// The 32 lane masks of eight vectors of four (all ones or all zeros in each
// 64-bit lane, element k of the word in lane k % 4 of vector k / 4) as one
// word, element k in bit 31 - k. Each half of a lane holds the whole mask,
// so a blend puts two vectors' masks in one vector of eight; two narrowing
// packs bring 32 masks into bytes, and a move of whole dwords across the
// halves and a byte shuffle within them put element k in byte 31 - k for
// the byte sign gather.
[[gnu::target("avx2")]] inline uint32_t pack_masks(const __m256d (&m)[8]) {
  __m256i pair[4];
  for (int h = 0; h < 4; ++h)
    pair[h] = _mm256_castps_si256(_mm256_blend_ps(_mm256_castpd_ps(m[2 * h]), _mm256_castpd_ps(m[2 * h + 1]), 0xAA));
  const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(pair[0], pair[1]), _mm256_packs_epi32(pair[2], pair[3]));
  const __m256i halves = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(2, 6, 3, 7, 0, 4, 1, 5));
  const __m256i order = _mm256_setr_epi8(15, 13, 11, 9, 14, 12, 10, 8, 7, 5, 3, 1, 6, 4, 2, 0,
                                         15, 13, 11, 9, 14, 12, 10, 8, 7, 5, 3, 1, 6, 4, 2, 0);
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(halves, order)));
}

// `words` whole result words, element k of a word in bit 31 - k.
template <trel R, class LT, bool LS, class RT, bool RS>
[[gnu::target("avx2")]] void tolerant_words(uint8_t* z, const uint8_t* a, const uint8_t* b, uint32_t words,
                                            double ct, ws* w) {
  const quad_source<LT, LS> l(a);
  const quad_source<RT, RS> r(b);
  const __m256d t = _mm256_set1_pd(ct);
  word_poll poll(32 * words);
  for (uint32_t i = 0; i < words; ++i) {
    poll.step(w);
    __m256d m[8];
    for (uint32_t g = 0; g < 8; ++g) m[g] = tolerant_mask<R>(l.at(32 * i + 4 * g), r.at(32 * i + 4 * g), t);
    const uint32_t word = pack_masks(m);
    store_word(z + 4 * i, R == trel::ne ? ~word : word);
  }
}

template <trel R, class LT, class RT>
void tolerant_words_by_step(uint8_t* z, const uint8_t* a, const uint8_t* b, bool ls, bool rs, uint32_t words,
                            double ct, ws* w) {
  if (ls && rs) tolerant_words<R, LT, true, RT, true>(z, a, b, words, ct, w);
  else if (ls) tolerant_words<R, LT, true, RT, false>(z, a, b, words, ct, w);
  else if (rs) tolerant_words<R, LT, false, RT, true>(z, a, b, words, ct, w);
  else tolerant_words<R, LT, false, RT, false>(z, a, b, words, ct, w);
}

template <trel R>
void tolerant_words_by_type(uint8_t ltype, uint8_t rtype, uint8_t* z, const uint8_t* a, const uint8_t* b, bool ls,
                            bool rs, uint32_t words, double ct, ws* w) {
  const bool lf = ltype == ty::floating, rf = rtype == ty::floating;
  if (lf && rf) tolerant_words_by_step<R, double, double>(z, a, b, ls, rs, words, ct, w);
  else if (lf) tolerant_words_by_step<R, double, int32_t>(z, a, b, ls, rs, words, ct, w);
  else if (rf) tolerant_words_by_step<R, int32_t, double>(z, a, b, ls, rs, words, ct, w);
  else tolerant_words_by_step<R, int32_t, int32_t>(z, a, b, ls, rs, words, ct, w);
}

// The whole words of a tolerant comparison of integers and doubles (each
// side stepping one element or not at all) on AVX2; the pointers are moved
// past them and the count of elements left for the element loop returned.
uint32_t tolerant_vectors(tolerant_relation* f, uint8_t** res, uint8_t** left, uint8_t** right, uint32_t lstep,
                          uint32_t rstep, uint32_t count, ws* w) {
  const uint8_t lt = w->left.type, rt = w->right.type;
  auto numeric = [](uint8_t t, uint32_t step) {
    return (t == ty::floating && (step == 0 || step == 8)) || (t == ty::integer && (step == 0 || step == 4));
  };
  const uint32_t words = count / 32;
  if (words == 0 || !avx2_here() || !numeric(lt, lstep) || !numeric(rt, rstep)) return count;
  const double ct = get_qct(w);
  const bool ls = lstep != 0, rs = rstep != 0;
  uint8_t* z = *res;
  if (f == equalff) tolerant_words_by_type<trel::eq>(lt, rt, z, *left, *right, ls, rs, words, ct, w);
  else if (f == nequalff) tolerant_words_by_type<trel::ne>(lt, rt, z, *left, *right, ls, rs, words, ct, w);
  else if (f == gtff) tolerant_words_by_type<trel::gt>(lt, rt, z, *left, *right, ls, rs, words, ct, w);
  else if (f == ltff) tolerant_words_by_type<trel::lt>(lt, rt, z, *left, *right, ls, rs, words, ct, w);
  else if (f == gteff) tolerant_words_by_type<trel::ge>(lt, rt, z, *left, *right, ls, rs, words, ct, w);
  else if (f == lteff) tolerant_words_by_type<trel::le>(lt, rt, z, *left, *right, ls, rs, words, ct, w);
  else return count;
  *res = z + 4 * words;
  *left += 32 * words * lstep;
  *right += 32 * words * rstep;
  return count - 32 * words;
}

// --- Characters ------------------------------------------------------------------

// Bit 7 - k of the result is set when byte k of x and y differ (byte 0 is
// the first character in memory).
inline uint32_t differing_bytes(uint64_t x, uint64_t y) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t t = x ^ y;
  const uint64_t top = (((t & low7) + low7) | t) & ~low7;
  return static_cast<uint32_t>(((top >> 7) * 0x8040201008040201ull) >> 56);
}
inline uint64_t load8(const uint8_t* p) { uint64_t v; std::memcpy(&v, p, 8); return v; }

// One result word of 32 characters, bit set where they differ.
inline uint32_t differing_word(const uint8_t* a, const uint8_t* b, uint32_t astep, uint32_t bstep) {
  uint32_t v = 0;
  for (int g = 0; g < 4; ++g) {
    const uint64_t x = astep ? load8(a + 8 * g) : 0x0101010101010101ull * a[0];
    const uint64_t y = bstep ? load8(b + 8 * g) : 0x0101010101010101ull * b[0];
    v = (v << 8) | differing_bytes(x, y);
  }
  return v;
}

// Result words of 32 characters compared a vector at a time (AVX2): bit
// 31 - k set where character k of the two sides is equal, complemented when
// `flip` is 0 (for ≠). A side of step 0 is one character against all.
template <bool LS, bool RS>
[[gnu::target("avx2")]] void equal_words_avx2(uint8_t*& z, const uint8_t*& a, const uint8_t*& b, uint32_t& full,
                                              uint32_t flip, word_poll& poll, ws* w) {
  // Byte k of a lane goes to byte 15 - k, then the lanes change places, so
  // that the mask's bit 31 - k comes from character k.
  const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i one_a = _mm256_set1_epi8(static_cast<char>(*a));
  const __m256i one_b = _mm256_set1_epi8(static_cast<char>(*b));
  const uint32_t invert = ~flip;
  // Locals: a store through a byte pointer could reach the references, which
  // would then be reloaded after every word.
  uint8_t* zp = z;
  const uint8_t* ap = a;
  const uint8_t* bp = b;
  word_poll p = poll;
  for (uint32_t k = full; k > 0; --k) {
    p.step(w);
    const __m256i x = LS ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ap)) : one_a;
    const __m256i y = RS ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bp)) : one_b;
    __m256i e = _mm256_shuffle_epi8(_mm256_cmpeq_epi8(x, y), reverse);
    e = _mm256_permute4x64_epi64(e, 0x4E);
    store_word(zp, static_cast<uint32_t>(_mm256_movemask_epi8(e)) ^ invert);
    zp += 4;
    if (LS) ap += 32;
    if (RS) bp += 32;
  }
  z = zp;
  a = ap;
  b = bp;
  poll = p;
  full = 0;
}

}  // namespace

// ---------------------------------------------------------------------------

int32_t xdybbb(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
               uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  const bool ls = lstep == 0 || (flags & left_single);
  const bool rs = rstep == 0 || (flags & right_single);
  const uint32_t n = words_for(count);
  uint8_t*& z = *res;
  uint8_t*& a = *left;
  uint8_t*& b = *right;
  switch (_prims_scalar_dyadic_b_bb[offset / 4]) {
    case eop::orb: word_loop<word_or>(z, a, b, ls, rs, n); break;
    case eop::nandb: word_loop<word_nand>(z, a, b, ls, rs, n); break;
    case eop::andb: word_loop<word_and>(z, a, b, ls, rs, n); break;
    case eop::norb: word_loop<word_nor>(z, a, b, ls, rs, n); break;
    case eop::equalb: word_loop<word_equal>(z, a, b, ls, rs, n); break;
    case eop::nequalb: word_loop<word_nequal>(z, a, b, ls, rs, n); break;
    case eop::gteb: word_loop<word_gte>(z, a, b, ls, rs, n); break;
    case eop::ltb: word_loop<word_lt>(z, a, b, ls, rs, n); break;
    case eop::gtb: word_loop<word_gt>(z, a, b, ls, rs, n); break;
    case eop::lteb: word_loop<word_lte>(z, a, b, ls, rs, n); break;
    default: _tmk_flow_error_trap(w);
  }
  return 0;
}

int32_t xdybbi(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
               uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  return integer_result<true, true>(flags, offset, res, left, right, lstep, rstep, count, w);
}

int32_t xdyibi(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
               uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  return integer_result<true, false>(flags, offset, res, left, right, lstep, rstep, count, w);
}

int32_t xdybii(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
               uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  return integer_result<false, true>(flags, offset, res, left, right, lstep, rstep, count, w);
}

int32_t xdyiii(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
               uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  if (const uint32_t fast = _prims_superopt_i_ii[offset / 4])
    return run_hand_written(hand_written_loop(fast, w), res, left, right, lstep, rstep, count, w);
  return integer_result<false, false>(flags, offset, res, left, right, lstep, rstep, count, w);
}

int32_t xdyiib(uint32_t, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
               uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  const uint32_t code = _prims_superopt_b_ii[offset / 4];
  // The logical functions have no integer form here: the element path gives
  // their boolean result (or DOMAIN ERROR for a value other than 0 or 1).
  if (code == 0) return -1;
  const b_ii_loop f = hand_written_compare(code, w);
  uint32_t* z = reinterpret_cast<uint32_t*>(*res);
  const int32_t* a = reinterpret_cast<const int32_t*>(*left);
  const int32_t* b = reinterpret_cast<const int32_t*>(*right);
  const int32_t rc = f(&z, &a, &b, lstep != 0, rstep != 0, count, w);
  *res = reinterpret_cast<uint8_t*>(z);
  *left = reinterpret_cast<uint8_t*>(const_cast<int32_t*>(a));
  *right = reinterpret_cast<uint8_t*>(const_cast<int32_t*>(b));
  return rc;
}

int32_t xdybib(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
               uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  return integers_with_booleans<false>(flags, offset, res, left, right, lstep, rstep, count, w);
}

int32_t xdyibb(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
               uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  return integers_with_booleans<true>(flags, offset, res, left, right, lstep, rstep, count, w);
}

int32_t xdyxxb(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
               uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  if (flags & booleans_only) return -1;
  tolerant_relation* f = rel_ff_kernel_for(_prims_scalar_dyadic_i_ff[offset / 4]);
  if (!f) return -1;
  count = tolerant_vectors(f, res, left, right, lstep, rstep, count, w);
  if (count == 0) return 0;
  const bool ls = (flags & left_single) != 0;
  const bool rs = (flags & right_single) != 0;
  const uint8_t rtype = w->right.type;
  switch (w->left.type) {
    case ty::boolean: return tolerant_right<bits_as_double>(rtype, f, res, left, right, lstep, rstep, ls, rs, count, w);
    case ty::integer: return tolerant_right<ints_as_double>(rtype, f, res, left, right, lstep, rstep, ls, rs, count, w);
    case ty::floating: return tolerant_right<doubles>(rtype, f, res, left, right, lstep, rstep, ls, rs, count, w);
    default: return -1;
  }
}

int32_t xdyfalse(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t**, uint8_t**, uint32_t, uint32_t,
                 uint32_t count, ws* w) {
  if (flags & booleans_only) domner(w);
  const uint32_t v = offset == 4 * prim::not_equal ? ~0u : 0u;
  const uint32_t n = words_for(count);
  for (uint32_t i = 0; i < n; ++i) store_word(*res + 4 * i, v);
  *res += 4 * n;
  return 0;
}

int32_t xdyccb(uint32_t, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
               uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  const uint32_t flip = _prims_scalar_relational_integer[offset / 4] == eop::nequali ? 0u : ~0u;
  const uint8_t* a = *left;
  const uint8_t* b = *right;
  uint8_t* z = *res;
  word_poll poll(count);
  uint32_t full = count / 32;
  if (avx2_here() && lstep <= 1 && rstep <= 1 && (lstep | rstep)) {
    if (lstep && rstep) equal_words_avx2<true, true>(z, a, b, full, flip, poll, w);
    else if (lstep) equal_words_avx2<true, false>(z, a, b, full, flip, poll, w);
    else equal_words_avx2<false, true>(z, a, b, full, flip, poll, w);
  }
  if constexpr (std::endian::native == std::endian::little) {
    for (; full > 0; --full) {
      poll.step(w);
      store_word(z, differing_word(a, b, lstep, rstep) ^ flip);
      z += 4;
      a += 32 * lstep;
      b += 32 * rstep;
    }
  }
  // The rest (and every word on a big-endian machine) a character at a time:
  // bits set where equal, complemented for ≠.
  for (uint32_t rest = count - 32 * (count / 32) + 32 * full; rest > 0;) {
    poll.step(w);
    const uint32_t k = rest < 32 ? rest : 32;
    uint32_t v = 0;
    for (uint32_t i = 0; i < k; ++i) {
      v = (v << 1) | (*a == *b ? 1u : 0u);
      a += lstep;
      b += rstep;
    }
    v <<= 32 - k;
    store_word(z, flip ? v : ~v);
    z += 4;
    rest -= k;
  }
  *res = z;
  *left = const_cast<uint8_t*>(a);
  *right = const_cast<uint8_t*>(b);
  return 0;
}

}  // namespace kova
