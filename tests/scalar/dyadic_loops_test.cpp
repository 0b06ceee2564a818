// Dyadic loops over integers, booleans and characters, run through the
// array dispatch as the primitive call runs them. Boolean results are
// checked against the element-by-element path for lengths around a word.

#include "scalar/dyadic_loops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/flt80.h"
#include "scalar/float_kernels.h"
#include "support/scalar_call.h"

namespace kova::test {
namespace {

// The lengths sit just below, at and just above one 32-bit result word. 1000 items fill 31 words
// and leave 8 bits in the 32nd, so one call runs through many full words and a partial last one.
constexpr uint32_t lengths[] = {1, 31, 32, 33, 1000};

// Makes 0s and 1s that differ from word to word: the first term has period 5 and i >> 3 flips the
// parity after every eight items, so the whole repeats after 80 items, not after 32. Seed 1 starts
// 1 1 0 0 0 1 and seed 3 starts 1 0 0 0 1, so operands built from the two seeds meet in unlike
// pairs as well as like ones.
std::vector<int> pattern(uint32_t n, uint32_t seed) {
  std::vector<int> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = ((i * 7 + seed) % 5 + (i >> 3)) % 2;
  return v;
}

class dyadic_loops : public scalar_call {
 protected:
  // The same call through the typed loop and element by element.
  void expect_same_bits(uint32_t p, uint32_t left, uint32_t right, const char* what) {
    // Agreement of the two paths is all this shows; an error common to both would pass, so the
    // literal expectations in the other tests carry weight of their own.
    const uint32_t fast = dyadic(p, left, right);
    // A failed ASSERT leaves this helper, not the calling test: the bits of a result of another
    // type are not compared, and the caller goes on with its next pair.
    ASSERT_EQ(type_of(fast), ty::boolean) << what;
    const uint32_t slow = dyadic(p, left, right, true);
    EXPECT_EQ(bits(fast), bits(slow)) << what << " prim " << p << " n " << count_of(fast);
  }
};

TEST_F(dyadic_loops, boolean_words_match_the_element_path) {
  const uint32_t ops[] = {prim::or_, prim::nand, prim::and_, prim::nor, prim::equal,
                          prim::not_equal,  prim::greater_equal,   prim::less,   prim::greater,  prim::less_equal};
  for (uint32_t n : lengths) {
    const uint32_t a = bools(pattern(n, 1)), b = bools(pattern(n, 3));
    // A single item has to act on each bit of the other side, so both its values are tried: with
    // and_, a 1 gives the other side back and a 0 clears it.
    const uint32_t one = bools({1}, true), zero = bools({0}, true);
    for (uint32_t p : ops) {
      expect_same_bits(p, a, b, "vectors");
      expect_same_bits(p, one, b, "left single 1");
      expect_same_bits(p, zero, b, "left single 0");
      expect_same_bits(p, a, one, "right single 1");
      expect_same_bits(p, a, zero, "right single 0");
    }
  }
  // The four possible bit pairs with a literal answer, which does not depend on the element path
  // being right.
  const uint32_t z = dyadic(prim::and_, bools({0, 1, 0, 1}), bools({0, 0, 1, 1}));
  EXPECT_EQ(bits(z), (std::vector<int>{0, 0, 0, 1}));
}

TEST_F(dyadic_loops, comparisons_match_the_element_path) {
  const uint32_t ops[] = {prim::equal, prim::not_equal, prim::greater_equal, prim::less, prim::greater, prim::less_equal};
  for (uint32_t n : lengths) {
    std::vector<int32_t> iv(n), jv(n);
    std::vector<double> fv(n);
    std::string cv(n, 'a'), dv(n, 'a');
    // Fifteen successive items pair each of -2 to 2 with each of -1 to 1, so less, equal and
    // greater all turn up from n = 31 on. The casts come before the subtraction so that it is done
    // on signed numbers.
    for (uint32_t i = 0; i < n; ++i) {
      iv[i] = static_cast<int32_t>(i % 5) - 2;
      jv[i] = static_cast<int32_t>(i % 3) - 1;
      // Multiples of 0.5 are exact in binary: 0 and 1 can equal a bit or an integer exactly, while
      // 0.5 and 1.5 fall between integers.
      fv[i] = (i % 4) * 0.5;
      cv[i] = static_cast<char>('a' + i % 3);
      dv[i] = static_cast<char>('a' + i % 2);
    }
    const uint32_t is = ints(iv), js = ints(jv), fs = floats(fv), bs = bools(pattern(n, 2));
    const uint32_t i1 = int_scalar(1), i0 = int_scalar(0), i2 = int_scalar(2), im = int_scalar(-1);
    const uint32_t b1 = bools({1}, true), f1 = float_scalar(0.5);
    for (uint32_t p : ops) {
      expect_same_bits(p, is, js, "int int");
      expect_same_bits(p, i1, js, "int scalar, ints");
      expect_same_bits(p, is, bs, "ints, bools");
      expect_same_bits(p, bs, is, "bools, ints");
      // 0 and 1 can equal a bit, but 2 lies above both bit values and -1 below them, so there the
      // answer is the same for the whole vector: 2 greater than the bits gives ones throughout, -1
      // gives zeros.
      for (uint32_t s : {i0, i1, i2, im}) {
        expect_same_bits(p, s, bs, "int scalar, bools");
        expect_same_bits(p, bs, s, "bools, int scalar");
      }
      expect_same_bits(p, b1, is, "bool scalar, ints");
      expect_same_bits(p, is, b1, "ints, bool scalar");
      expect_same_bits(p, fs, is, "floats, ints");
      expect_same_bits(p, bs, fs, "bools, floats");
      expect_same_bits(p, f1, bs, "float scalar, bools");
    }
    // Characters go through the two equality functions alone, against characters and also against
    // integers and floats.
    for (uint32_t p : {prim::equal, prim::not_equal}) {
      const uint32_t c = chars(cv), d = chars(dv);
      expect_same_bits(p, c, d, "chars");
      // d alternates a and b, so 'a' matches it at the even positions; 'b' on the next line
      // matches c at positions 1, 4, 7 and so on.
      expect_same_bits(p, char_scalar('a'), d, "char scalar, chars");
      expect_same_bits(p, c, char_scalar('b'), "chars, char scalar");
      expect_same_bits(p, c, is, "chars, ints");
      expect_same_bits(p, fs, c, "floats, chars");
    }
  }
}

TEST_F(dyadic_loops, logical_functions_on_integer_zeros_and_ones_give_booleans) {
  for (uint32_t p : {prim::and_, prim::or_, prim::nand, prim::nor}) {
    for (uint32_t n : lengths) {
      std::vector<int32_t> a(n), b(n);
      // The pair (a, b) runs through 0 0, 0 1, 1 0, 1 1 and starts again, so four successive items
      // hold the full truth table.
      for (uint32_t i = 0; i < n; ++i) { a[i] = (i / 2) % 2; b[i] = i % 2; }
      const uint32_t z = dyadic(p, ints(a), ints(b));
      // The count speaks of the latest call alone, so it has to be read before the boolean call
      // below, which serves as the reference.
      EXPECT_EQ(redos, 0) << "no float redo";
      ASSERT_EQ(type_of(z), ty::boolean);
      EXPECT_EQ(bits(z), bits(dyadic(p, bools(std::vector<int>(a.begin(), a.end())),
                                     bools(std::vector<int>(b.begin(), b.end())))));
    }
    // A single boolean item with integers goes the same way.
    EXPECT_EQ(bits(dyadic(p, ints({0, 1, 1}), bools({1}, true))), bits(dyadic(p, bools({0, 1, 1}), bools({1}, true))));
  }
  // The loop itself declines.
  uint8_t* r = w->at(2000);
  uint8_t* l = w->at(2100);
  uint8_t* rt = w->at(2200);
  // Called directly on three four-byte items a side, the loop answers -1, where the loops called
  // directly further down answer 0 once their words are stored. The three addresses lie 100 bytes
  // apart, so the 12-byte operands do not overlap.
  EXPECT_EQ(xdyiib(0x20000, 4 * prim::and_, &r, &l, &rt, 4, 4, 3, w), -1);
  // The boolean result depends on the items being 0 or 1; a 2 on either side of a logical function
  // is an error, not a nonzero truth value.
  EXPECT_THROW(dyadic(prim::and_, int_scalar(2), ints({1, 0})), apl_error);
}

TEST_F(dyadic_loops, integer_results_and_overflow_redo) {
  // The wanted values are doubles whichever type comes out, and redos is the number of float
  // reruns expected for the call.
  struct row { uint32_t p; std::vector<int32_t> a, b; std::vector<double> want; int redos; };
  // The rows sit on both sides of the 32-bit limit: 46340 squared is 2147395600 and fits, 46341
  // squared is 2147488281 and does not. In the power row 2 to the 30 fits but 2 to the 31 does
  // not, and one redo covers the whole vector. Residue takes the sign of its left argument, so 3
  // with -7 gives 2 and -3 with 7 gives -2. The smallest integer is written as a subtraction
  // because 2147483648 is no int literal.
  const row rows[] = {
      {prim::plus, {2147483647}, {1}, {2147483648.0}, 1},
      {prim::minus, {-2147483647 - 1}, {1}, {-2147483649.0}, 1},
      {prim::times, {46340}, {46340}, {2147395600}, 0},
      {prim::times, {46341}, {46341}, {2147488281.0}, 1},
      {prim::power, {2, 2}, {30, 31}, {1073741824, 2147483648.0}, 1},
      {prim::stile, {3, -3}, {-7, 7}, {2, -2}, 0},
      {prim::factorial, {2}, {5}, {10}, 0},
      {prim::ceiling, {-2147483647 - 1}, {5}, {5}, 0},
      {prim::floor, {-2147483647 - 1}, {5}, {-2147483648.0}, 0},
  };
  for (const row& r : rows) {
    const uint32_t z = dyadic(r.p, ints(r.a), ints(r.b));
    EXPECT_EQ(redos, r.redos) << "prim " << r.p;
    std::vector<double> got;
    // Integers are widened to double, which holds any 32-bit value exactly, so one comparison
    // serves both result types.
    if (type_of(z) == ty::integer) for (int32_t v : int_values(z)) got.push_back(v);
    else got = float_values(z);
    EXPECT_EQ(got, r.want) << "prim " << r.p;
  }
}

TEST_F(dyadic_loops, integers_with_booleans) {
  // A single boolean item runs the hand-written loop with the bit as 0 or 1;
  // an integer item with booleans runs element by element; both agree.
  for (uint32_t p : {prim::plus, prim::minus, prim::times, prim::ceiling, prim::floor}) {
    const uint32_t one = bools({1}, true);
    const uint32_t iv = ints({5, -2, 7});
    // The reference spells the single 1 out as an integer vector, so the same sums run without a
    // boolean operand; minus shows whether the two sides have been swapped.
    const uint32_t z1 = dyadic(p, iv, one);
    EXPECT_EQ(int_values(z1), int_values(dyadic(p, iv, ints({1, 1, 1})))) << p;
    const uint32_t z2 = dyadic(p, one, iv);
    EXPECT_EQ(int_values(z2), int_values(dyadic(p, ints({1, 1, 1}), iv))) << p;
    const uint32_t z3 = dyadic(p, int_scalar(4), bools({1, 0, 1}));
    EXPECT_EQ(int_values(z3), int_values(dyadic(p, int_scalar(4), ints({1, 0, 1})))) << p;
    const uint32_t z4 = dyadic(p, bools({0, 1, 1}), bools({1, 1, 0}));
    EXPECT_EQ(int_values(z4), int_values(dyadic(p, ints({0, 1, 1}), ints({1, 1, 0})))) << p;
  }
  // 2147483647 + 0 fits and 2147483647 + 1 does not. The second item forces the redo, and the
  // first then comes back as a float too, since a result has one type.
  const uint32_t big = dyadic(prim::plus, int_scalar(2147483647), bools({0, 1}));
  EXPECT_EQ(redos, 1);
  EXPECT_EQ(float_values(big), (std::vector<double>{2147483647.0, 2147483648.0}));
}

TEST_F(dyadic_loops, characters) {
  EXPECT_EQ(bits(dyadic(prim::equal, chars("abc"), chars("abd"))), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(bits(dyadic(prim::not_equal, chars("abc"), chars("abd"))), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(bits(dyadic(prim::equal, char_scalar('A'), ints({1, 2, 3}))), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(bits(dyadic(prim::not_equal, char_scalar('a'), ints({1, 2}))), (std::vector<int>{1, 1}));
  // Every byte value against every other, in words of 32.
  std::string all(256, 0), shifted(256, 0);
  // Bytes whose value divides by 3 get their top bit flipped, the rest stay as they are: 1 meets
  // 1, but 3 meets 0x83. The unequal pairs thus differ in the sign bit alone, and the 256 results
  // fill eight words.
  for (int i = 0; i < 256; ++i) { all[i] = static_cast<char>(i); shifted[i] = static_cast<char>(i % 3 ? i : i ^ 0x80); }
  expect_same_bits(prim::equal, chars(all), chars(shifted), "all bytes");
  // A boolean-only function meeting a character.
  uint8_t* r = w->at(2000);
  // Both operand arguments are null, so the call has to throw before it reads any operand.
  EXPECT_THROW(xdyfalse(0x20000, 4 * prim::and_, &r, nullptr, nullptr, 1, 4, 5, w), apl_error);
}

TEST_F(dyadic_loops, tolerant_equality) {
  // With a tolerance of 1e-13, a relative gap of 1e-14 counts as equal and one of 1e-12 does not.
  EXPECT_EQ(bits(dyadic(prim::equal, int_scalar(1), float_scalar(1 + 1e-14))), (std::vector<int>{1}));
  EXPECT_EQ(bits(dyadic(prim::equal, int_scalar(1), float_scalar(1 + 1e-12))), (std::vector<int>{0}));
  // 1 + 1e-15 is a little above 1 as a double, so an exact comparison would give 0; the tolerance
  // makes it equal and hence less-or-equal. 2 against 1 is far outside.
  EXPECT_EQ(bits(dyadic(prim::less_equal, floats({1 + 1e-15, 2}), bools({1, 1}))), (std::vector<int>{1, 0}));
}

// The tolerant comparisons of integers and doubles compare whole vectors
// where the machine has AVX2: every bit against the element kernel, at
// ⎕CT 0 and its default, on values at the edges (signed zeros, the largest
// and smallest doubles, infinities, pairs just inside and just outside the tolerance),
// for lengths around a word, every byte alignment of the data and each side
// as a single item.
TEST_F(dyadic_loops, tolerant_vectors_agree_with_the_element_kernels) {
  const double big = std::numeric_limits<double>::max(), tiny = std::numeric_limits<double>::denorm_min();
  const double fvals[] = {0.0, -0.0, 1.0, -1.0, 1 + 1e-14, 1 - 1e-14, 1 + 1e-13, 1 + 2e-13, 1 + 1e-12,
                          3.0, 3.0000000000003, 2.9999999999997, 1e308, -1e308, big, -big, tiny, -tiny,
                          std::numeric_limits<double>::min(), 1e-300, 0.1 + 0.2, 0.3, 1e16, 1e16 + 2,
                          2147483647.0, -2147483648.0, 2147483647.0002, 0.5, -0.5,
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  const int32_t ivals[] = {0, 1, -1, 3, 2, 2147483647, -2147483647 - 1, 1000000000, -7};
  struct rel { uint32_t p; rel_ff_kernel f; };
  const rel rels[] = {{prim::equal, equalff}, {prim::not_equal, nequalff}, {prim::less, ltff},
                      {prim::less_equal, lteff}, {prim::greater, gtff}, {prim::greater_equal, gteff}};
  // There are 31 floats and 9 integers. Neither count shares a factor with the strides 5 and 7
  // used below, so a stride reaches each entry before it repeats.
  constexpr uint32_t nf = sizeof fvals / sizeof fvals[0], ni = sizeof ivals / sizeof ivals[0];
  // Element i of the left: the tables walked; of the right, when it is
  // float, the left's element moved by a step from `nudges` (i picks it),
  // so that pairs fall on both sides of the tolerance.
  auto nudge = [](double x, uint32_t k) {
    // For an ordinary x and a tolerance of 1e-13, case 1 stays inside, case 4 lands about on the
    // edge and case 6 falls outside. Case 9 changes the sign, which turns 0.0 into -0.0.
    switch (k % 12) {
      case 0: return x;
      case 1: return x * (1 + 1e-14);
      case 2: return x * (1 - 1e-14);
      case 3: return x * (1 + 1e-13);
      case 4: return x * (1 - 1e-13);
      case 5: return x * (1 + 1.000001e-13);
      case 6: return x * (1 + 3e-13);
      case 7: return std::nextafter(x, 1e300);
      case 8: return std::nextafter(x, -1e300);
      case 9: return -x;
      case 10: return x + 1;
      default: return 0.0;
    }
  };
  // The float values of the right side are derived from the left, so this must hold the left type
  // before the right buffer is filled and while the expected bits are worked out.
  uint8_t ltype = 0;
  auto value = [&](uint8_t type, uint32_t i, uint32_t side) {
    if (side == 0 || type == ty::integer) {
      const uint32_t mult = side == 0 ? 5 : 7;
      // Adding i / nf shifts the walk by one entry after each full pass, so later passes line up
      // differently with the words: item 0 takes entry 0, and item 31 takes (155 + 1) % 31, entry
      // 1.
      return type == ty::floating ? fvals[(i * mult + i / nf) % nf] : double(ivals[(i * mult + i / ni) % ni]);
    }
    // This repeats the formula of side 0, so a float on the right lies near the left item of the
    // same index; item 4, for instance, gets step 4 / 3 + 4 = 5.
    const double x = ltype == ty::floating ? fvals[(i * 5 + i / nf) % nf] : double(ivals[(i * 5 + i / ni) % ni]);
    return nudge(x, i / 3 + i);
  };
  auto put = [&](std::vector<uint8_t>& buf, uint32_t at, uint8_t type, uint32_t n, uint32_t side) {
    const uint32_t size = type == ty::floating ? 8 : 4;
    // The data starts at byte offset at, which need not suit its type, so the items are stored
    // with memcpy. The filler around them is no part of the operand.
    buf.assign(at + size * n + 8, 0xA5);
    for (uint32_t i = 0; i < n; ++i) {
      const double v = value(type, i, side);
      if (type == ty::floating) std::memcpy(&buf[at + 8 * i], &v, 8);
      else { const int32_t k = static_cast<int32_t>(v); std::memcpy(&buf[at + 4 * i], &k, 4); }
    }
  };
  std::vector<uint8_t> lb, rb, zb;
  for (double ct : {0.0, 1e-13}) {
    // The loop takes the tolerance from the workspace, while the kernel below gets the same ct as
    // an argument; the two must stay equal.
    w->qct = flt80_from_double(ct);
    for (uint8_t lt : {ty::floating, ty::integer})
      for (uint8_t rt : {ty::floating, ty::integer})
        for (uint32_t n : {1u, 31u, 32u, 33u, 64u, 1000u})
          for (uint32_t align = 0; align < 8; ++align)
            for (int single = 0; single < 3; ++single) {
              // A step of 0 keeps a side on its one item. With single 0 both sides are vectors,
              // with 1 the left is single, with 2 the right.
              const uint32_t ls = single == 1 ? 0 : (lt == ty::floating ? 8 : 4);
              const uint32_t rs = single == 2 ? 0 : (rt == ty::floating ? 8 : 4);
              ltype = lt;
              put(lb, align, lt, ls ? n : 1, 0);
              // Multiplying by 3 modulo 8 still reaches all eight offsets but mostly pairs unlike
              // ones: left offset 1 goes with right offset 3, and 2 with 6.
              put(rb, (align * 3) % 8, rt, rs ? n : 1, 1);
              const uint32_t words = (n + 31) / 32;
              for (const rel& r : rels) {
                // Refilled for each relation, so that words left by the one before cannot pass for
                // results. The pointers are taken afterwards because assign may move the buffer.
                zb.assign(4 * words + 4 + align, 0x5A);
                // The call has no parameter for the item types; they reach the loop through the
                // workspace.
                w->left.type = lt;
                w->right.type = rt;
                uint8_t* z = &zb[align];
                uint8_t* l = &lb[align];
                uint8_t* rp = &rb[(align * 3) % 8];
                ASSERT_EQ(xdyxxb(0, 4 * r.p, &z, &l, &rp, ls, rs, n, w), 0);
                // The loop moves the caller's pointers: the result by whole words even when the
                // last is partly used, each operand by its step times n, which is nothing for a
                // single item.
                EXPECT_EQ(z, &zb[align] + 4 * words);
                EXPECT_EQ(l, &lb[align] + ls * n);
                EXPECT_EQ(rp, &rb[(align * 3) % 8] + rs * n);
                for (uint32_t k = 0; k < words; ++k) {
                  // Item 0 belongs in the top bit. Bits past n stay 0 here and the whole word is
                  // compared, so the loop must clear them: for n = 33 the second word may hold its
                  // top bit alone.
                  uint32_t want = 0;
                  for (uint32_t j = 0; j < 32 && 32 * k + j < n; ++j) {
                    const uint32_t i = 32 * k + j;
                    const double a = value(lt, ls ? i : 0, 0), b = value(rt, rs ? i : 0, 1);
                    if (r.f(a, b, ct)) want |= 0x80000000u >> j;
                  }
                  uint32_t got;
                  std::memcpy(&got, &zb[align + 4 * k], 4);
                  ASSERT_EQ(got, want) << "prim " << r.p << " ct " << ct << " types " << int(lt) << int(rt) << " n "
                                       << n << " align " << align << " single " << single << " word " << k;
                }
                EXPECT_EQ(zb[align + 4 * words], 0x5A) << "nothing stored past the last word";
              }
            }
  }
}

// The boolean word functions run eight words at a time: every word count
// up to three vectors and a bit, every byte alignment, each side single.
TEST_F(dyadic_loops, boolean_word_vectors_at_every_alignment) {
  // Each f gives the wanted result for 32 items at once, so the check needs no loop over bits.
  struct op { uint32_t p; uint32_t (*f)(uint32_t, uint32_t); };
  const op ops[] = {
      {prim::or_, [](uint32_t x, uint32_t y) { return x | y; }},       {prim::nand, [](uint32_t x, uint32_t y) { return ~(x & y); }},
      {prim::and_, [](uint32_t x, uint32_t y) { return x & y; }},      {prim::nor, [](uint32_t x, uint32_t y) { return ~(x | y); }},
      {prim::equal, [](uint32_t x, uint32_t y) { return ~(x ^ y); }},  {prim::not_equal, [](uint32_t x, uint32_t y) { return x ^ y; }},
      {prim::greater_equal, [](uint32_t x, uint32_t y) { return x | ~y; }}, {prim::less, [](uint32_t x, uint32_t y) { return ~x & y; }},
      {prim::greater, [](uint32_t x, uint32_t y) { return x & ~y; }},  {prim::less_equal, [](uint32_t x, uint32_t y) { return ~x | y; }},
  };
  std::vector<uint8_t> lb(4 * 40 + 8), rb(4 * 40 + 8), zb(4 * 40 + 8);
  uint32_t x = 12345;
  // A fixed seed gives the same bytes on each run. The top byte is taken because the low bits of
  // such a generator repeat after short cycles.
  for (uint8_t& b : lb) { x = x * 1103515245 + 12345; b = static_cast<uint8_t>(x >> 24); }
  for (uint8_t& b : rb) { x = x * 1103515245 + 12345; b = static_cast<uint8_t>(x >> 24); }
  for (uint32_t words = 1; words <= 25; ++words)
    for (uint32_t align = 0; align < 4; ++align)
      for (int single = 0; single < 3; ++single)
        for (const op& o : ops) {
          std::fill(zb.begin(), zb.end(), 0x5A);
          uint8_t* z = &zb[align];
          uint8_t* l = &lb[align];
          // 3 - align differs from align for each of the four offsets, so the two operands are not
          // aligned alike.
          uint8_t* r = &rb[3 - align];
          // Here flags mark the single side, not a step of 0: 0x8000 for the left, 0x80 for the
          // right.
          const uint32_t flags = single == 1 ? 0x8000u : single == 2 ? 0x80u : 0u;
          // The count stops 7 bits short of a full word, 25 items for one word, yet the result
          // must still be stored in whole words.
          ASSERT_EQ(xdybbb(flags, 4 * o.p, &z, &l, &r, 1, 1, 32 * words - 7, w), 0);
          EXPECT_EQ(z, &zb[align] + 4 * words);
          EXPECT_EQ(l, &lb[align] + (single == 1 ? 0 : 4 * words));
          EXPECT_EQ(r, &rb[3 - align] + (single == 2 ? 0 : 4 * words));
          auto word = [](const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; };
          // Copies the top bit, the single item, over the word by an arithmetic shift: 0x80000000
          // becomes all ones and 0x7FFFFFFF becomes 0, so the 31 bits after the item have no
          // influence.
          auto spread = [&](const uint8_t* p) { return static_cast<uint32_t>(static_cast<int32_t>(word(p)) >> 31); };
          for (uint32_t k = 0; k < words; ++k) {
            const uint32_t a = single == 1 ? spread(&lb[align]) : word(&lb[align + 4 * k]);
            const uint32_t b = single == 2 ? spread(&rb[3 - align]) : word(&rb[3 - align + 4 * k]);
            // Unlike the comparisons above, the 7 bits past the count are expected to hold the
            // function of the operand bits there, not zeros.
            ASSERT_EQ(word(&zb[align + 4 * k]), o.f(a, b)) << "prim " << o.p << " words " << words << " align "
                                                          << align << " single " << single << " word " << k;
          }
          EXPECT_EQ(zb[align + 4 * words], 0x5A);
        }
}

}  // namespace
}  // namespace kova::test
