// The integer vector loops of + − × ⌈ ⌊ called directly (results, overflow
// exits at the exact element, the pointers they leave), through the array
// dispatch with the float redo, and the overflow-checked helpers.

#include "scalar/vector_loops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "support/scalar_call.h"

namespace kova::test {
namespace {

constexpr int32_t int_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int_max = std::numeric_limits<int32_t>::max();
constexpr int32_t untouched = 0x5A5A5A5A;  // stands in every result slot before the call

struct loop_case {
  const char* name;
  vector_i_ii* loop;
  int64_t (*exact)(int64_t, int64_t);
};
const loop_case loops[] = {
    {"×", mult_i_ii, [](int64_t a, int64_t b) { return a * b; }},
    {"+", plus_i_ii, [](int64_t a, int64_t b) { return a + b; }},
    {"−", minus_i_ii, [](int64_t a, int64_t b) { return a - b; }},
    {"⌈", max_i_ii, [](int64_t a, int64_t b) { return a > b ? a : b; }},
    {"⌊", min_i_ii, [](int64_t a, int64_t b) { return a < b ? a : b; }},
};

enum variant { both_arrays, left_single, right_single };

// One call of a loop over left and right (a single argument has one
// element), with the result in a buffer of slots set to `untouched`,
// starting `offset` slots into it.
struct run {
  run(vector_i_ii* loop, std::vector<int32_t> l, std::vector<int32_t> r, variant v, uint32_t offset = 0)
      : left(std::move(l)), right(std::move(r)) {
    count = static_cast<uint32_t>(v == left_single ? right.size() : left.size());
    res.assign(offset + count + 1, untouched);
    out = res.data() + offset;
    z = out;
    a = left.data();
    b = right.data();
    rc = loop(&z, &a, &b, v == left_single ? 0 : 4, v == right_single ? 0 : 4, count, nullptr);
  }
  std::vector<int32_t> left, right, res;
  int32_t* out;
  uint32_t count;
  int32_t *z, *a, *b;
  int32_t rc;
};

// Every element by 64-bit arithmetic: the index of the first element that
// does not fit, or -1.
int64_t first_overflow(const loop_case& c, const run& r, variant v, std::vector<int32_t>& want) {
  want.clear();
  for (uint32_t i = 0; i < r.count; ++i) {
    const int64_t x = c.exact(r.left[v == left_single ? 0 : i], r.right[v == right_single ? 0 : i]);
    if (x < int_min || x > int_max) return i;
    want.push_back(static_cast<int32_t>(x));
  }
  return -1;
}

void expect_loop(const loop_case& c, std::vector<int32_t> l, std::vector<int32_t> r, variant v, uint32_t offset = 0) {
  const run got(c.loop, std::move(l), std::move(r), v, offset);
  std::vector<int32_t> want;
  const int64_t bad = first_overflow(c, got, v, want);
  const std::vector<int32_t> stored(got.out, got.out + want.size());
  SCOPED_TRACE(::testing::Message() << c.name << " n " << got.count << " variant " << v << " overflow at " << bad
                                    << " offset " << offset);
  EXPECT_EQ(stored, want);
  for (uint32_t i = 0; i < offset; ++i) EXPECT_EQ(got.res[i], untouched) << "nothing stored before the result";
  if (bad >= 0) {
    EXPECT_EQ(got.rc, static_cast<int32_t>(int_overflow));
    EXPECT_EQ(got.out[bad], untouched) << "the element that overflowed is not stored";
    EXPECT_EQ(got.z, got.out);
    EXPECT_EQ(got.a, got.left.data());
    EXPECT_EQ(got.b, got.right.data());
    return;
  }
  EXPECT_EQ(got.rc, 0);
  EXPECT_EQ(got.out[got.count], untouched) << "nothing stored past the result";
  EXPECT_EQ(got.z, got.out + got.count);
  EXPECT_EQ(got.a, got.left.data() + (v == left_single ? 0 : got.count));
  EXPECT_EQ(got.b, got.right.data() + (v == right_single ? 0 : got.count));
}

TEST(vector_loops, stated_results_and_overflows) {
  struct row {
    vector_i_ii* loop;
    int32_t a, b;
    int32_t rc, want;
  };
  constexpr int32_t ovf = int_overflow;
  const row rows[] = {
      {plus_i_ii, int_max, 1, ovf, 0},          {minus_i_ii, int_min, 1, ovf, 0},
      {mult_i_ii, 65536, 65536, ovf, 0},        {mult_i_ii, -1, int_min, ovf, 0},
      {mult_i_ii, 46340, 46340, 0, 2147395600}, {mult_i_ii, 46341, 46341, ovf, 0},
      {minus_i_ii, 0, int_min, ovf, 0},         {max_i_ii, int_min, 5, 0, 5},
      {min_i_ii, int_min, 5, 0, int_min},       {plus_i_ii, int_min, int_max, 0, -1},
      {minus_i_ii, -1, int_max, 0, int_min},    {mult_i_ii, int_min, 1, 0, int_min},
      {mult_i_ii, -65536, 32768, 0, int_min},   {plus_i_ii, int_min, -1, ovf, 0},
  };
  for (const row& r : rows) {
    for (variant v : {both_arrays, left_single, right_single}) {
      const run got(r.loop, {r.a}, {r.b}, v);
      EXPECT_EQ(got.rc, r.rc) << r.a << " " << r.b << " variant " << v;
      if (r.rc == 0) {
        EXPECT_EQ(got.res[0], r.want) << r.a << " " << r.b;
      }
    }
  }
  // Left minus right in every variant: 5 − 2 3 and 2 3 − 5.
  EXPECT_EQ(run(minus_i_ii, {5}, {2, 3}, left_single).res, (std::vector<int32_t>{3, 2, untouched}));
  EXPECT_EQ(run(minus_i_ii, {2, 3}, {5}, right_single).res, (std::vector<int32_t>{-3, -2, untouched}));
}

TEST(vector_loops, every_element_and_every_exit_position) {
  // Lengths around the eight-element blocks; an overflowing pair placed at
  // each position in turn, and none.
  for (const loop_case& c : loops) {
    for (uint32_t n : {1u, 7u, 8u, 9u, 16u, 17u, 100u}) {
      std::vector<int32_t> l(n), r(n);
      for (uint32_t i = 0; i < n; ++i) {
        l[i] = static_cast<int32_t>(i * 7919u % 2001u) - 1000;
        r[i] = static_cast<int32_t>(i * 104729u % 3001u) - 1500;
      }
      for (variant v : {both_arrays, left_single, right_single}) expect_loop(c, l, r, v);
      for (uint32_t at = 0; at < n; ++at) {
        std::vector<int32_t> big_l = l, big_r = r;
        big_l[at] = int_max - 1;
        big_r[at] = c.loop == minus_i_ii ? int_min + 5 : int_max - 2;
        expect_loop(c, big_l, big_r, both_arrays);
        // With the left single element large, the right argument's element
        // at `at` decides.
        std::vector<int32_t> sl = {int_max - 1}, sr = r;
        sr[at] = big_r[at];
        for (uint32_t i = 0; i < n; ++i)
          if (i != at) sr[i] = c.loop == minus_i_ii ? 1 : (c.loop == mult_i_ii ? 1 : 0);
        expect_loop(c, sl, sr, left_single);
        expect_loop(c, sr, sl, right_single);
      }
    }
  }
}

TEST(vector_loops, sum_difference_product_at_every_result_alignment) {
  // + − × run single elements up to a 32-byte boundary of the result, then
  // blocks, then single elements again: the result starts at each word of
  // a 32-byte span, with an overflow at each position around those seams.
  for (const loop_case& c : {loops[0], loops[1], loops[2]}) {
    const bool minus = c.loop == minus_i_ii, times = c.loop == mult_i_ii;
    // A single element and the one array value beside it that just fits and
    // that just does not.
    const int32_t single = times ? 65536 : minus ? -2 : int_max - 1;
    const int32_t fits = times ? -32768 : minus ? int_max - 1 : 1;
    const int32_t over = times ? -32769 : minus ? int_max : 2;
    for (uint32_t offset = 0; offset < 8; ++offset) {
      for (uint32_t n : {1u, 6u, 8u, 9u, 15u, 16u, 17u, 31u, 40u}) {
        std::vector<int32_t> l(n), r(n);
        for (uint32_t i = 0; i < n; ++i) {
          l[i] = static_cast<int32_t>(i * 7919u % 40001u) - 20000;
          r[i] = static_cast<int32_t>(i * 104729u % 40001u) - 20000;
        }
        for (variant v : {both_arrays, left_single, right_single}) expect_loop(c, l, r, v, offset);
        for (uint32_t at = 0; at < n; ++at) {
          std::vector<int32_t> big_l = l, big_r = r;
          big_l[at] = int_max - 1;
          big_r[at] = minus ? int_min + 5 : int_max - 2;
          expect_loop(c, big_l, big_r, both_arrays, offset);
          std::vector<int32_t> s = {single}, many(n, fits);
          many[at] = over;
          expect_loop(c, s, many, left_single, offset);
          if (!minus) expect_loop(c, many, s, right_single, offset);
        }
        if (minus) {
          // x − ¯2 with x just too large, on the right-single side.
          std::vector<int32_t> m(n, int_max - 2);
          m[n / 2] = int_max - 1;
          expect_loop(c, m, {-2}, right_single, offset);
        }
      }
    }
  }
}

TEST(vector_loops, long_vector_overflow_keeps_the_earlier_elements) {
  const uint32_t n = 1000003;
  std::vector<int32_t> l(n, 3), r(n, 4);
  l[654321] = int_max;
  const run got(plus_i_ii, l, r, both_arrays);
  EXPECT_EQ(got.rc, static_cast<int32_t>(int_overflow));
  EXPECT_EQ(got.res[654320], 7);
  EXPECT_EQ(got.res[654321], untouched);
  EXPECT_EQ(got.res[654322], untouched);
  EXPECT_EQ(got.z, got.res.data());
  const run whole(mult_i_ii, std::vector<int32_t>(n, -3), {5}, right_single);
  EXPECT_EQ(whole.rc, 0);
  EXPECT_EQ(whole.res[n - 1], -15);
  EXPECT_EQ(whole.z, whole.res.data() + n);
}

TEST(vector_loops, overflow_checked_helpers) {
  struct row {
    uint32_t (*f)(int32_t*, int32_t);
    int32_t a, b, stored;
    uint32_t over;
  };
  const row rows[] = {
      {mul32, 65536, 32768, int_min, int_overflow},     {mul32, -65536, 32768, int_min, 0},
      {mul32, 46341, 46341, -2147479015, int_overflow}, {mul32, -7, 6, -42, 0},
      {add32, int_max, 1, int_min, int_overflow},       {add32, int_min, -1, int_max, int_overflow},
      {add32, int_min, int_max, -1, 0},                 {add32, 20, -30, -10, 0},
  };
  for (const row& r : rows) {
    int32_t p = r.a;
    EXPECT_EQ(r.f(&p, r.b), r.over) << r.a << " " << r.b;
    EXPECT_EQ(p, r.stored) << r.a << " " << r.b;
  }
}

// Through the array dispatch: an overflow redoes the call with a float
// result from the first element.
class integer_redo : public scalar_call {};

TEST_F(integer_redo, overflow_gives_the_float_result) {
  struct row {
    uint32_t p;
    std::vector<int32_t> l, r;
    std::vector<double> want;
  };
  const row rows[] = {
      {prim::plus, {int_max, 1}, {1, 1}, {2147483648.0, 2}},
      {prim::minus, {7, int_min}, {1, 1}, {6, -2147483649.0}},
      {prim::times, {46341, 2}, {46341, 3}, {2147488281.0, 6}},
      {prim::minus, {0}, {int_min}, {2147483648.0}},
  };
  for (const row& r : rows) {
    const uint32_t z = dyadic(r.p, ints(r.l), ints(r.r));
    EXPECT_EQ(redos, 1) << r.p;
    ASSERT_EQ(type_of(z), ty::floating);
    EXPECT_EQ(float_values(z), r.want) << r.p;
  }
  const uint32_t z = dyadic(prim::times, ints({46340}), ints({46340, -46340}));
  EXPECT_EQ(redos, 0);
  ASSERT_EQ(type_of(z), ty::integer);
  EXPECT_EQ(int_values(z), (std::vector<int32_t>{2147395600, -2147395600}));
  // A single boolean with integers runs the same loops.
  const uint32_t m = dyadic(prim::ceiling, bools({1}, true), ints({-4, 0, 9}));
  EXPECT_EQ(int_values(m), (std::vector<int32_t>{1, 1, 9}));
}

}  // namespace
}  // namespace kova::test
