// The boolean reduction loops and the integer-to-float reduction, called as
// the reduce operator calls them, over A × n × B arguments.

#include "scalar/reduce_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/scalar_call.h"

namespace kova::test {
namespace {

// Packed booleans with every padding bit of the last word set.
std::vector<uint8_t> pack(const std::vector<int>& v) {
  // Items run from the top bit of each 32-bit little-endian word, so item 0 is 0x80 of byte 3 and
  // item 9 is 0x40 of byte 2. Padding is set to 1 so that a loop reading past the last item gets a
  // wrong count or a wrong "or".
  std::vector<uint8_t> words(4 * ((v.size() + 31) / 32), 0);
  for (size_t i = 0; i < 32 * (words.size() / 4); ++i)
    if (i >= v.size() || v[i]) words[4 * (i / 32) + 3 - (i % 32) / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return words;
}

std::vector<int> pattern(uint32_t n, uint32_t seed) {
  std::vector<int> v(n);
  // The i >> 4 term shifts the five-item cycle every 16 items, so the halves of a word differ;
  // seed 0 starts 1 0 0 0 1.
  for (uint32_t i = 0; i < n; ++i) v[i] = ((i * 7 + seed) % 5 + (i >> 4)) % 3 == 0;
  return v;
}

// The helpers differ in how they store the argument and read the result: packed bits to integers,
// packed bits to bits, and integers to doubles. All go through call, so the loops get the same
// argument order.
class reduce_loops : public scalar_call {
 protected:
  // Runs the loop over an a × n × b argument into a result of `bytes`.
  int32_t call(reduction_loop* loop, uint32_t p, const uint8_t* arg, uint32_t a, uint32_t n, uint32_t b,
               std::vector<uint8_t>& res) {
    // One count per result cell; a loop that finishes takes it to zero, and one that declines
    // leaves it alone.
    w->rslt.count = a * b;
    return loop((n - 1) * b, b, n, b, 4 * p, res.data(), arg, w);
  }
  std::vector<int32_t> ints_of(reduction_loop* loop, uint32_t p, const std::vector<int>& v, uint32_t a,
                               uint32_t n, uint32_t b) {
    const std::vector<uint8_t> arg = pack(v);
    std::vector<uint8_t> res(4 * a * b);
    EXPECT_EQ(call(loop, p, arg.data(), a, n, b, res), 0) << "prim " << p;
    EXPECT_EQ(w->rslt.count, 0u);
    std::vector<int32_t> out(a * b);
    std::memcpy(out.data(), res.data(), res.size());
    return out;
  }
  std::vector<int> bits_of(uint32_t p, const std::vector<int>& v, uint32_t a, uint32_t n, uint32_t b) {
    const std::vector<uint8_t> arg = pack(v);
    // Boolean results are packed into whole words, so 36 cells take two words, or 8 bytes.
    std::vector<uint8_t> res(4 * ((a * b + 31) / 32));
    EXPECT_EQ(call(xrdbb, p, arg.data(), a, n, b, res), 0);
    EXPECT_EQ(w->rslt.count, 0u);
    std::vector<int> out;
    for (uint32_t i = 0; i < a * b; ++i) out.push_back((rd32(res.data() + 4 * (i / 32)) >> (31 - i % 32)) & 1);
    // With 36 cells the last word holds 4, and shifting it left by 4 leaves just the padding,
    // which must be 0 even though the argument's padding is 1. A full last word has no padding and
    // is skipped.
    if ((a * b) % 32) {
      EXPECT_EQ(rd32(res.data() + res.size() - 4) << ((a * b) % 32), 0u) << "zeros after the last cell";
    }
    return out;
  }
  std::vector<double> floats_of(uint32_t p, const std::vector<int32_t>& v, uint32_t a, uint32_t n, uint32_t b) {
    std::vector<uint8_t> res(8 * a * b);
    EXPECT_EQ(call(xrdif, p, reinterpret_cast<const uint8_t*>(v.data()), a, n, b, res), 0);
    std::vector<double> out(a * b);
    std::memcpy(out.data(), res.data(), res.size());
    return out;
  }
};

// The right-to-left reduction of 0/1 items by f(item, accumulator).
template <class F>
std::vector<int32_t> reference(const std::vector<int>& v, uint32_t a, uint32_t n, uint32_t b, F f) {
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < a; ++i)
    for (uint32_t j = 0; j < b; ++j) {
      // The fold starts from the last item along the axis, so with n of 1 the function is not
      // called and the item itself is the result.
      int32_t acc = v[i * n * b + (n - 1) * b + j];
      // The test comes before the decrement, so the unsigned k stops after item 0. For minus over
      // {1,0,1}, acc goes 1, then 0-1 = -1, then 1-(-1) = 2.
      for (uint32_t k = n - 1; k-- > 0;) acc = f(v[i * n * b + k * b + j], acc);
      out.push_back(acc);
    }
  return out;
}

TEST_F(reduce_loops, boolean_reductions_match_right_to_left_folds) {
  struct fn {
    uint32_t p;
    int32_t (*f)(int32_t, int32_t);
  };
  // Items and accumulators are 0 or 1 for most of these, which allows the short forms: residue is
  // acc for 0 and 0 for 1, power is 1 when the exponent is 0, and the binomial is 0 only for 1
  // over 0. Plus and minus can leave that range. The zero function still gives the item itself on
  // an axis of length 1.
  const fn integer_fns[] = {
      {prim::plus, [](int32_t x, int32_t acc) { return x + acc; }},
      {prim::times, [](int32_t x, int32_t acc) { return x * acc; }},
      {prim::floor, [](int32_t x, int32_t acc) { return x < acc ? x : acc; }},
      {prim::ceiling, [](int32_t x, int32_t acc) { return x > acc ? x : acc; }},
      {prim::minus, [](int32_t x, int32_t acc) { return x - acc; }},
      {prim::zero, [](int32_t, int32_t) { return 0; }},
      {prim::stile, [](int32_t x, int32_t acc) { return x == 0 ? acc : 0; }},
      {prim::power, [](int32_t x, int32_t acc) { return acc == 0 ? 1 : x; }},
      {prim::factorial, [](int32_t x, int32_t acc) { return x == 0 || acc == 1 ? 1 : 0; }},
  };
  const fn boolean_fns[] = {
      {prim::or_, [](int32_t x, int32_t acc) { return x | acc; }},
      {prim::and_, [](int32_t x, int32_t acc) { return x & acc; }},
  };
  // Besides lengths around a word and in the thousands, some rows start inside a word: in 3 × 100
  // × 1 the second row begins at bit 100, which is bit 4 of the fourth word.
  const uint32_t shapes[][3] = {{1, 1, 1}, {1, 4, 1}, {1, 31, 1}, {1, 32, 1}, {1, 33, 1}, {1, 1000, 1},
                                {2, 3, 1}, {1, 2, 3}, {3, 1, 5}, {5, 7, 3}, {4, 40, 9}, {40, 2, 1},
                                {3, 100, 1}, {2, 257, 1}, {1, 5000, 1}, {3, 2100, 1}, {2, 4097, 1}};
  for (const auto& s : shapes) {
    const uint32_t a = s[0], n = s[1], b = s[2];
    // Seeds 0 and 2 use the mixed pattern, 1 is all ones, 3 is ones with a single 0, and 4 is
    // zeros with a single 1. The last two catch a loop that stops early or skips a stretch.
    for (uint32_t seed = 0; seed < 5; ++seed) {
      std::vector<int> v = pattern(a * n * b, seed);
      if (seed == 1) v.assign(v.size(), 1);
      // One bit unlike the others (in the second row where there is one), far from the
      // ends of long rows.
      if (seed >= 3) {
        v.assign(v.size(), seed == 3);
        // For 2 × 257 × 1 this is index 257+85 = 342, item 85 of the second row. Half the size
        // plus a third of n stays below the size, so the index is in range.
        v[v.size() / 2 + n / 3] = seed == 4;
      }
      SCOPED_TRACE(::testing::Message() << a << " × " << n << " × " << b << " seed " << seed);
      for (const fn& f : integer_fns)
        EXPECT_EQ(ints_of(xrdbi, f.p, v, a, n, b), reference(v, a, n, b, f.f)) << "prim " << f.p;
      for (const fn& f : boolean_fns) {
        const std::vector<int32_t> want = reference(v, a, n, b, f.f);
        EXPECT_EQ(bits_of(f.p, v, a, n, b), std::vector<int>(want.begin(), want.end())) << "prim " << f.p;
      }
    }
  }
}

TEST_F(reduce_loops, stated_boolean_results) {
  using iv = std::vector<int32_t>;
  EXPECT_EQ(ints_of(xrdbi, prim::plus, {1, 0, 1, 1}, 1, 4, 1), iv{3});
  EXPECT_EQ(bits_of(prim::or_, {0, 0, 0}, 1, 3, 1), std::vector<int>{0});
  EXPECT_EQ(bits_of(prim::and_, {1, 1, 1}, 1, 3, 1), std::vector<int>{1});
  EXPECT_EQ(ints_of(xrdbi, prim::times, {1, 1, 0, 1}, 1, 4, 1), iv{0});
  EXPECT_EQ(ints_of(xrdbi, prim::floor, {1, 1, 0, 1}, 1, 4, 1), iv{0});
  EXPECT_EQ(ints_of(xrdbi, prim::ceiling, {0, 0, 1}, 1, 3, 1), iv{1});
  // 1-(0-1) is 2, so the result of minus over bits can be greater than 1.
  EXPECT_EQ(ints_of(xrdbi, prim::minus, {1, 0, 1}, 1, 3, 1), iv{2});
  // A 2 × 3 matrix: along the last axis (n 3, B 1) and the first (n 2, B 3).
  const std::vector<int> m = {1, 0, 1, 1, 1, 0};
  // The rows 1 0 1 and 1 1 0 each sum to 2; down the columns the same bits give 2, 1 and 1.
  EXPECT_EQ(ints_of(xrdbi, prim::plus, m, 2, 3, 1), (iv{2, 2}));
  EXPECT_EQ(ints_of(xrdbi, prim::plus, m, 1, 2, 3), (iv{2, 1, 1}));
  EXPECT_EQ(bits_of(prim::and_, m, 1, 2, 3), (std::vector<int>{1, 0, 0}));
}

TEST_F(reduce_loops, loops_decline_what_they_do_not_handle) {
  const std::vector<uint8_t> arg = pack({1, 0, 1});
  // The fill value is checked once at the end, after all three loops, to show that declining with
  // -1 writes nothing.
  std::vector<uint8_t> res(8, 0xEE);
  // Plus is declined here but accepted by xrdbi, and or is the other way round: which loop takes a
  // primitive depends on the result type.
  for (uint32_t p : {prim::equal, prim::not_equal, prim::less, prim::nand, prim::plus}) {
    EXPECT_EQ(call(xrdbb, p, arg.data(), 1, 3, 1, res), -1) << p;
    EXPECT_EQ(w->rslt.count, 1u) << "nothing counted";
  }
  for (uint32_t p : {prim::equal, prim::or_, prim::divide, prim::log})
    EXPECT_EQ(call(xrdbi, p, arg.data(), 1, 3, 1, res), -1) << p;
  const std::vector<int32_t> ints = {1, 1};
  EXPECT_EQ(call(xrdif, prim::equal, reinterpret_cast<const uint8_t*>(ints.data()), 1, 2, 1, res), -1);
  EXPECT_EQ(res, std::vector<uint8_t>(8, 0xEE));
}

TEST_F(reduce_loops, integers_to_floats) {
  using v = std::vector<double>;
  EXPECT_EQ(floats_of(prim::divide, {8, 4, 2}, 1, 3, 1), v{4});
  EXPECT_EQ(floats_of(prim::divide, {0, 0}, 1, 2, 1), v{1});
  // The error leaves the loop as an exception, so the helper's check of the return code is not
  // reached.
  EXPECT_THROW(floats_of(prim::divide, {1, 0}, 1, 2, 1), apl_error);
  // An axis of length 1 gives the items converted.
  EXPECT_EQ(floats_of(prim::divide, {3, -4, 5}, 3, 1, 1), (v{3, -4, 5}));
  // Down the columns each cell is 1-4, 2-5 or 3-6; along the rows in the next call they are
  // 1-(2-3) = 2 and 4-(5-6) = 5.
  EXPECT_EQ(floats_of(prim::minus, {1, 2, 3, 4, 5, 6}, 1, 2, 3), (v{-3, -3, -3}));
  EXPECT_EQ(floats_of(prim::minus, {1, 2, 3, 4, 5, 6}, 2, 3, 1), (v{2, 5}));
  // This product and the sum after it are too large for 32-bit integers but exact as doubles.
  EXPECT_EQ(floats_of(prim::times, {65536, 65536}, 1, 2, 1), v{4294967296.0});
  EXPECT_EQ(floats_of(prim::plus, {2147483647, 1}, 1, 2, 1), v{2147483648.0});
  EXPECT_EQ(floats_of(prim::floor, {5, -2, 7}, 1, 3, 1), v{-2});
  EXPECT_EQ(floats_of(prim::ceiling, {5, -2, 7}, 1, 3, 1), v{7});
  // The right pair goes first: 3 squared is 9, and 2 to the 9th is 512; from the left it would be
  // 64.
  EXPECT_EQ(floats_of(prim::power, {2, 3, 2}, 1, 3, 1), v{512});
  EXPECT_EQ(floats_of(prim::stile, {3, 7}, 1, 2, 1), v{1});
  // Multiplying 0.0 by -1.0 gives -0 in IEEE arithmetic, a value the integer argument could not
  // hold.
  EXPECT_FALSE(std::signbit(floats_of(prim::times, {0, -1}, 1, 2, 1)[0])) << "no negative zero";
  // Forty factors near 2^31 come to about 2^1240, past the double limit of 2^1024.
  EXPECT_THROW(floats_of(prim::times, std::vector<int32_t>(40, 2147483647), 1, 40, 1), apl_error)
      << "an infinite product";
}

}  // namespace
}  // namespace kova::test
