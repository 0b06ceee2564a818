// Dyadic loops over integers, booleans and characters, run through the
// array dispatch as the primitive call runs them. Boolean results are
// checked against the element-by-element path for lengths around a word.

#include "scalar/dyadic_loops.h"

#include <gtest/gtest.h>

#include "support/scalar_call.h"

namespace kova::test {
namespace {

constexpr uint32_t lengths[] = {1, 31, 32, 33, 1000};

std::vector<int> pattern(uint32_t n, uint32_t seed) {
  std::vector<int> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = ((i * 7 + seed) % 5 + (i >> 3)) % 2;
  return v;
}

class dyadic_loops : public scalar_call {
 protected:
  // The same call through the typed loop and element by element.
  void expect_same_bits(uint32_t p, uint32_t left, uint32_t right, const char* what) {
    const uint32_t fast = dyadic(p, left, right);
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
    const uint32_t one = bools({1}, true), zero = bools({0}, true);
    for (uint32_t p : ops) {
      expect_same_bits(p, a, b, "vectors");
      expect_same_bits(p, one, b, "left single 1");
      expect_same_bits(p, zero, b, "left single 0");
      expect_same_bits(p, a, one, "right single 1");
      expect_same_bits(p, a, zero, "right single 0");
    }
  }
  const uint32_t z = dyadic(prim::and_, bools({0, 1, 0, 1}), bools({0, 0, 1, 1}));
  EXPECT_EQ(bits(z), (std::vector<int>{0, 0, 0, 1}));
}

TEST_F(dyadic_loops, comparisons_match_the_element_path) {
  const uint32_t ops[] = {prim::equal, prim::not_equal, prim::greater_equal, prim::less, prim::greater, prim::less_equal};
  for (uint32_t n : lengths) {
    std::vector<int32_t> iv(n), jv(n);
    std::vector<double> fv(n);
    std::string cv(n, 'a'), dv(n, 'a');
    for (uint32_t i = 0; i < n; ++i) {
      iv[i] = static_cast<int32_t>(i % 5) - 2;
      jv[i] = static_cast<int32_t>(i % 3) - 1;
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
    for (uint32_t p : {prim::equal, prim::not_equal}) {
      const uint32_t c = chars(cv), d = chars(dv);
      expect_same_bits(p, c, d, "chars");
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
      for (uint32_t i = 0; i < n; ++i) { a[i] = (i / 2) % 2; b[i] = i % 2; }
      const uint32_t z = dyadic(p, ints(a), ints(b));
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
  EXPECT_EQ(xdyiib(0x20000, 4 * prim::and_, &r, &l, &rt, 4, 4, 3, w), -1);
  EXPECT_THROW(dyadic(prim::and_, int_scalar(2), ints({1, 0})), apl_error);
}

TEST_F(dyadic_loops, integer_results_and_overflow_redo) {
  struct row { uint32_t p; std::vector<int32_t> a, b; std::vector<double> want; int redos; };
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
    const uint32_t z1 = dyadic(p, iv, one);
    EXPECT_EQ(int_values(z1), int_values(dyadic(p, iv, ints({1, 1, 1})))) << p;
    const uint32_t z2 = dyadic(p, one, iv);
    EXPECT_EQ(int_values(z2), int_values(dyadic(p, ints({1, 1, 1}), iv))) << p;
    const uint32_t z3 = dyadic(p, int_scalar(4), bools({1, 0, 1}));
    EXPECT_EQ(int_values(z3), int_values(dyadic(p, int_scalar(4), ints({1, 0, 1})))) << p;
    const uint32_t z4 = dyadic(p, bools({0, 1, 1}), bools({1, 1, 0}));
    EXPECT_EQ(int_values(z4), int_values(dyadic(p, ints({0, 1, 1}), ints({1, 1, 0})))) << p;
  }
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
  for (int i = 0; i < 256; ++i) { all[i] = static_cast<char>(i); shifted[i] = static_cast<char>(i % 3 ? i : i ^ 0x80); }
  expect_same_bits(prim::equal, chars(all), chars(shifted), "all bytes");
  // A boolean-only function meeting a character.
  uint8_t* r = w->at(2000);
  EXPECT_THROW(xdyfalse(0x20000, 4 * prim::and_, &r, nullptr, nullptr, 1, 4, 5, w), apl_error);
}

TEST_F(dyadic_loops, tolerant_equality) {
  EXPECT_EQ(bits(dyadic(prim::equal, int_scalar(1), float_scalar(1 + 1e-14))), (std::vector<int>{1}));
  EXPECT_EQ(bits(dyadic(prim::equal, int_scalar(1), float_scalar(1 + 1e-12))), (std::vector<int>{0}));
  EXPECT_EQ(bits(dyadic(prim::less_equal, floats({1 + 1e-15, 2}), bools({1, 1}))), (std::vector<int>{1, 0}));
}

TEST_F(dyadic_loops, scalar_arith_applies_one_pair) {
  int32_t acc = 7;
  EXPECT_EQ(scalar_arith_i_ii(4 * prim::minus, 10, &acc, w), 0u);
  EXPECT_EQ(acc, -3);
  acc = 2147483647;
  EXPECT_NE(scalar_arith_i_ii(4 * prim::plus, 1, &acc, w), 0u);
  EXPECT_THROW(scalar_arith_i_ii(4 * prim::equal, 1, &acc, w), system_error);
}

}  // namespace
}  // namespace kova::test
