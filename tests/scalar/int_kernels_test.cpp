/*
 * Runs the 32-bit integer kernels and boolean kernels directly, with a workspace supplied by the
 * fixture. Dyadic and monadic kernels replace the value in an accumulator and return 0, or
 * int_overflow when the work must be redone in floating point. The comparison loops instead pack
 * one bit per element and advance the caller's pointers. The boolean kernels take extended values
 * from the workspace cursors, so operands must be written there before the call, and the answer is
 * read back from Z.
 */
#include "scalar/int_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "../support/scalar_test_support.h"
#include "core/clear.h"
#include "scalar/flt80_arith.h"

namespace kova {
namespace {

constexpr int32_t imin = std::numeric_limits<int32_t>::min();
constexpr int32_t imax = std::numeric_limits<int32_t>::max();
constexpr uint32_t ovf = int_overflow;  // "redo in floating point"
// The first word holds the sign and biased exponent, 0x3FFF standing for 2^0. The significand's
// leading bit is explicit, so 1.0 has just its top bit set.
const x80 one{0x3FFF, uint64_t{1} << 63};
const x80 zero{};

struct Kernels : ::testing::Test {
  ws_context ctx{min_ws_size};
  ws* w = ctx.block();
  void SetUp() override { clear_ws(w); }
  x80 z() const { return rdx80(w, wv::result); }
};

// Each dyadic kernel by its element-op code: left, right, then either the
// result or the overflow report.
struct dyadic_case {
  uint32_t code;
  int32_t a, b;
  // When this is ovf, the 0 in result is only filler: the accumulator is not compared after an
  // overflow report.
  uint32_t report;
  int32_t result;
};

TEST_F(Kernels, DyadicIntegerKernels) {
  // The × rows straddle the limit: 46340 squared is 2147395600 and fits, 46341 squared is
  // 2147488281 and does not. The report is wider than true overflow: 2 to the power ¯1 is a
  // fraction, and 5 | imin would fit, yet both ask for the redo.
  const dyadic_case cases[] = {
      {eop::sfillfi, 7, 9, 0, 0},
      // ×
      {eop::multfd, 46340, 46340, 0, 2147395600}, {eop::multfd, 46341, 46341, ovf, 0},
      {eop::multfd, 65536, 65536, ovf, 0}, {eop::multfd, -1, imin, ovf, 0}, {eop::multfd, -3, 4, 0, -12},
      // + and -
      {eop::plusdf, imax, 1, ovf, 0}, {eop::plusdf, 2, 3, 0, 5}, {eop::plusdf, imin, -1, ovf, 0},
      {eop::minusf, imin, 1, ovf, 0}, {eop::minusf, 0, imin, ovf, 0}, {eop::minusf, 5, 7, 0, -2},
      // ⌈ ⌊
      {eop::maxfd, imin, 5, 0, 5}, {eop::maxfd, 5, -3, 0, 5}, {eop::minfd, imin, 5, 0, imin}, {eop::minfd, 5, -3, 0, -3},
      // | : left | right, with the sign of the left
      {eop::resfd, 3, -7, 0, 2}, {eop::resfd, -3, 7, 0, -2}, {eop::resfd, 3, 7, 0, 1}, {eop::resfd, -3, -7, 0, -1},
      {eop::resfd, 0, 5, 0, 5}, {eop::resfd, 5, 0, 0, 0}, {eop::resfd, 3, -6, 0, 0}, {eop::resfd, -3, 6, 0, 0},
      {eop::resfd, imin, 5, ovf, 0}, {eop::resfd, 5, imin, ovf, 0}, {eop::resfd, imax, -1, 0, imax - 1},
      // *
      {eop::starfd, 2, 30, 0, 1073741824}, {eop::starfd, 2, 31, ovf, 0}, {eop::starfd, 4, 15, 0, 1073741824},
      {eop::starfd, 4, 16, ovf, 0}, {eop::starfd, 32, 6, 0, 1073741824}, {eop::starfd, 32, 7, ovf, 0},
      {eop::starfd, 0, 0, 0, 1}, {eop::starfd, 7, 1, 0, 7}, {eop::starfd, -1, 31, ovf, 0}, {eop::starfd, 2, -1, ovf, 0},
      {eop::starfd, 0, -1, ovf, 0}, {eop::starfd, 3, 2, 0, 9}, {eop::starfd, -2, 3, 0, -8}, {eop::starfd, -2, 30, 0, 1073741824},
      {eop::starfd, 3, 19, 0, 1162261467}, {eop::starfd, 3, 20, ovf, 0}, {eop::starfd, 10, 9, 0, 1000000000},
      {eop::starfd, 10, 10, ovf, 0}, {eop::starfd, 1, 1000, 0, 1}, {eop::starfd, 0, 1000, 0, 0}, {eop::starfd, -1, 30, 0, 1},
      // ! : left ! right
      {eop::factfd, 2, 5, 0, 10}, {eop::factfd, 3, 2, 0, 0}, {eop::factfd, 2, -3, 0, 6}, {eop::factfd, -3, -1, 0, 1},
      {eop::factfd, -1, 3, 0, 0}, {eop::factfd, 13, 30, ovf, 0}, {eop::factfd, 0, 0, 0, 1}, {eop::factfd, 5, 5, 0, 1},
      {eop::factfd, 6, 20, 0, 38760}, {eop::factfd, 12, 24, ovf, 0} /* 24×…×13 overflows */, {eop::factfd, 1, -1, 0, -1}, {eop::factfd, -1, -1, 0, 1}, {eop::factfd, -2, -1, 0, -1},
      {eop::factfd, -1, -2, 0, 0},
  };
  for (const auto& c : cases) {
    const int_dyadic_kernel k = int_dyadic_kernel_for(c.code);
    ASSERT_NE(k, nullptr) << c.code;
    int32_t acc = c.a;
    EXPECT_EQ(k(&acc, c.b, w), c.report) << c.code << ": " << c.a << " " << c.b;
    if (c.report == 0) {
      EXPECT_EQ(acc, c.result) << c.code << ": " << c.a << " " << c.b;
    }
  }
  // A code with no dyadic integer kernel yields null, so a caller must test the pointer before
  // using it.
  EXPECT_EQ(int_dyadic_kernel_for(eop::orb), nullptr);
  EXPECT_EQ(int_dyadic_kernel_for(eop::factfm), nullptr);
}

// The binomial kernel agrees with Pascal's triangle wherever it reports an
// exact result.
TEST_F(Kernels, BinomialMatchesPascalsTriangle) {
  // Row 34 is the first to outgrow 32 bits, with 17!34 = 2333606220, hence the 64-bit entries.
  // Cells with k above n stay 0, the expected binomial there.
  std::vector<std::vector<int64_t>> c(35, std::vector<int64_t>(35, 0));
  for (int n = 0; n < 35; ++n) {
    c[n][0] = 1;
    // For k = n the term c[n - 1][n] is one of those zeros. Row 0 never enters this loop, so row
    // -1 is not read.
    for (int k = 1; k <= n; ++k) c[n][k] = c[n - 1][k - 1] + c[n - 1][k];
  }
  for (int n = 0; n < 35; ++n)
    for (int k = 0; k < 35; ++k) {
      int32_t acc = k;
      // A report does not prove that the result is too large, as a product on the way can overflow
      // first: 12!24 is only 2704156 and still reports.
      const uint32_t r = factfd(&acc, n, w);
      if (r == 0) {
        EXPECT_EQ(acc, c[n][k]) << k << "!" << n;
      } else {
        EXPECT_GT(c[n][k], 0) << k << "!" << n;  // only a non-zero result can overflow
      }
    }
}

struct monadic_case {
  int_monadic_kernel k;
  int32_t a;
  uint32_t report;
  int32_t result;
};

TEST_F(Kernels, MonadicIntegerKernels) {
  // Negating imin, or taking its magnitude, would need 2^31, one more than imax. 12! = 479001600
  // is the last factorial that fits.
  const monadic_case cases[] = {
      {sfillfim, 9, 0, 0},     {multfm, -5, 0, -1},       {multfm, 0, 0, 0},     {multfm, 7, 0, 1},
      {plusmf, -5, 0, -5},     {minusfm, 5, 0, -5},       {minusfm, imin, ovf, 0}, {maxfm, 3, 0, 3},
      {minfm, 3, 0, 3},        {resfm, -5, 0, 5},         {resfm, imin, ovf, 0}, {factfm, 12, 0, 479001600},
      {factfm, 13, ovf, 0},    {factfm, 0, 0, 1},         {factfm, 5, 0, 120},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const monadic_case& c = cases[i];
    int32_t acc = c.a;
    EXPECT_EQ(c.k(&acc, w), c.report) << "case " << i << ": " << c.a;
    if (c.report == 0) {
      EXPECT_EQ(acc, c.result) << "case " << i << ": " << c.a;
    }
  }
  // A negative argument is a domain error, thrown from the kernel, and not a request for the
  // floating-point redo.
  int32_t neg = -1;
  EXPECT_THROW(factfm(&neg, w), apl_error);
  EXPECT_EQ(w->err_code, err::domain);
}

// The word-parallel comparisons against an element-by-element reference, for
// every step pattern and lengths around the word size.
TEST_F(Kernels, WordParallelComparisonsPackBits) {
  for (uint32_t code = eop::equal_b_ii; code <= eop::lte_b_ii; ++code) {
    const b_ii_loop loop = b_ii_loop_for(code);
    ASSERT_NE(loop, nullptr);
    // These give a partial word alone (1, 31), exactly one word (32), and whole words followed by
    // 1 or 4 bits (33, 100).
    for (uint32_t n : {1u, 31u, 32u, 33u, 100u}) {
      std::vector<int32_t> l(n), r(n);
      for (uint32_t i = 0; i < n; ++i) {
        l[i] = static_cast<int32_t>((i * 7919) % 5) - 2;
        r[i] = static_cast<int32_t>((i * 104729) % 3) - 1;
      }
      // Pattern 1 compares this value with every right element. A comparison by 32-bit subtraction
      // would wrap at imin - 1 and get the order wrong.
      l[0] = imin;
      for (int pattern = 0; pattern < 3; ++pattern) {
        // Steps are in bytes: 4 moves to the next element, 0 holds a single one. Pattern 0 moves
        // both sides, 1 holds the left, 2 holds the right.
        const int32_t ls = pattern == 1 ? 0 : 4, rs = pattern == 2 ? 0 : 4;
        // The additional last word is a guard. The non-zero fill also exposes padding bits that
        // the loop fails to clear.
        std::vector<uint32_t> out((n + 31) / 32 + 1, 0xDEADBEEF);
        uint32_t* res = out.data();
        const int32_t* lp = l.data();
        const int32_t* rp = r.data();
        ASSERT_EQ(loop(&res, &lp, &rp, ls, rs, n, w), 0);
        for (uint32_t i = 0; i < n; ++i) {
          const int32_t a = ls ? l[i] : l[0], b = rs ? r[i] : r[0];
          // Indexed by distance from equal_b_ii, so the entries must stay in the order of the
          // codes.
          const bool want[6] = {a == b, a != b, a >= b, a < b, a > b, a <= b};
          // Element 0 is the highest bit of its word: i = 33 is bit 30 of out[1].
          const bool got = (out[i / 32] >> (31 - i % 32)) & 1;
          EXPECT_EQ(got, want[code - eop::equal_b_ii]) << code << " n=" << n << " i=" << i << " p=" << pattern;
        }
        // With n = 32 there is no padding, and out[1] is already the guard word.
        if (n % 32) {
          EXPECT_EQ(out[n / 32] << (n % 32), 0u) << "padding bits are zero";
        }
        EXPECT_EQ(res, out.data() + n / 32) << "a partial word does not advance the result";
        EXPECT_EQ(out[(n + 31) / 32], 0xDEADBEEF) << "nothing written past the result";
        EXPECT_EQ(lp, l.data() + (ls ? n : 0));
        EXPECT_EQ(rp, r.data() + (rs ? n : 0));
      }
    }
  }
}

TEST_F(Kernels, ThirtyThreeComparisonsFillOneWordAndOneBit) {
  std::vector<int32_t> l(33, 5);
  const int32_t five = 5;
  // The second word starts as all ones, so the expected 0x80000000 shows that the 31 unused bits
  // were cleared.
  uint32_t out[2] = {0, 0xFFFFFFFF};
  uint32_t* res = out;
  const int32_t* lp = l.data();
  const int32_t* rp = &five;
  equal_b_ii(&res, &lp, &rp, 4, 0, 33, w);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0x80000000u);
}

struct Boolean : Kernels {
  void set(uint32_t at, x80 v) { wrx80(w, at, v); }
  // Clears Z before the call, so that a 1 left by an earlier run cannot pass for this one's
  // result.
  x80 run(void (*k)(ws*), x80 l, x80 r) {
    set(wv::left, l);
    set(wv::right, r);
    set(wv::result, zero);
    k(w);
    return z();
  }
};

TEST_F(Boolean, ExtendedPathLogic) {
  struct { void (*k)(ws*); bool t[4]; } table[] = {  // results for 00 01 10 11
      {ando, {0, 0, 0, 1}}, {oro, {0, 1, 1, 1}}, {nando, {1, 1, 1, 0}}, {noro, {1, 0, 0, 0}}};
  // Bit 1 of i is the left operand and bit 0 the right: i = 2 is 1 with 0, where nando gives 1 and
  // noro 0.
  for (const auto& row : table)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(run(row.k, i & 2 ? one : zero, i & 1 ? one : zero), row.t[i] ? one : zero);
  set(wv::right, one);
  noto(w);
  EXPECT_EQ(z(), zero);
  set(wv::right, zero);
  noto(w);
  EXPECT_EQ(z(), one);
}

TEST_F(Boolean, OnlyExactZeroAndOneAreBooleans) {
  const x80 two{0x4000, uint64_t{1} << 63};
  const x80 half{0x3FFE, uint64_t{1} << 63};
  const x80 minus_one{0xBFFF, uint64_t{1} << 63};
  // One unit in the last place above 1, a difference of 2^-63: the check allows no tolerance.
  const x80 nearly_one{0x3FFF, (uint64_t{1} << 63) | 1};
  for (x80 bad : {two, half, minus_one, nearly_one}) {
    EXPECT_THROW(run(ando, bad, one), apl_error);  // 2∧1
    EXPECT_THROW(run(oro, zero, bad), apl_error);
    set(wv::right, bad);
    EXPECT_THROW(noto(w), apl_error);
    EXPECT_THROW(ckbin(w->at(wv::right), w), apl_error);
  }
  EXPECT_EQ(w->err_code, err::domain);
}

TEST_F(Kernels, RnotAndTolint) {
  wrx80(w, wv::result, one);
  // rnot inverts Z in place, so a second call restores the 1.
  rnot(w);
  EXPECT_EQ(z(), zero);
  rnot(w);
  EXPECT_EQ(z(), one);
  double n;
  // The tolerance is one-sided: a value just above 2 counts as 2, while one just below is refused
  // and n gets 1.
  EXPECT_EQ(tolint(2.0000000000001, &n), 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(tolint(1.9999999999999, &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(tolint(-3.0, &n), 1);
  EXPECT_EQ(n, -3);
  EXPECT_EQ(tolint(0.5, &n), 0);
}

TEST(IntTables, TheAnswerHoldsFactorials) {
  int32_t f = 1;
  // Stops at 12!, since multiplying by 13 would overflow the signed f.
  for (int i = 0; i < 13; ++i) {
    if (i > 0) f *= i;
    EXPECT_EQ(the_answer[i], f);
  }
  EXPECT_EQ(the_answer[13], 0);
  EXPECT_EQ(the_answer[15], 0);
}

}  // namespace
}  // namespace kova
