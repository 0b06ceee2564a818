/*
 * Checks the double-precision kernels: loops over vectors, tolerant relations, and scalar
 * functions from rounding to powers and circular functions. The loops take pointers to the result
 * and operand pointers, with a byte stride for each operand, where 0 repeats a scalar; on success
 * they move the pointers past what they used. Results share one rule throughout: a zero comes back
 * as +0, and an infinity or NaN becomes a DOMAIN ERROR. The workspace supplies the comparison
 * tolerance where a kernel takes no ct argument.
 */
#include "scalar/float_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../support/scalar_test_support.h"
#include "core/clear.h"

namespace kova {
namespace {

using test::domain;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// -0.0 == 0 is true in IEEE arithmetic, so the sign bit has to be tested separately.
bool is_plus_zero(double d) { return d == 0 && !std::signbit(d); }

struct FloatKernels : ::testing::Test {
  ws_context ctx{min_ws_size};
  ws* w = ctx.block();
  void SetUp() override { clear_ws(w); }
};

TEST_F(FloatKernels, ResultCheck) {
  EXPECT_TRUE(is_plus_zero(checked_double(-0.0, w)));
  EXPECT_EQ(checked_double(-2.5, w), -2.5);
  // The smallest subnormal double passes unchanged: the check does not flush tiny results to zero.
  EXPECT_EQ(checked_double(5e-324, w), 5e-324);
  EXPECT_TRUE(domain([&] { checked_double(inf, w); }));
  EXPECT_TRUE(domain([&] { checked_double(-inf, w); }));
  EXPECT_TRUE(domain([&] { checked_double(nan_value, w); }));
  EXPECT_DOUBLE_EQ(get_qct(w), 1E-13);
}

// Doubles placed 4 bytes off an 8-byte boundary, as array data can lie.
struct unaligned {
  // Four bytes lead in and eight follow the n elements; those that stay 0xEE show that a kernel
  // kept within its range.
  explicit unaligned(size_t n) : bytes(8 * n + 12, 0xEE) {}
  double* at(size_t i) { return reinterpret_cast<double*>(bytes.data() + 4 + 8 * i); }
  // Access goes through rdf64 and wrf64 because dereferencing a misaligned double pointer is
  // undefined in C++.
  double get(size_t i) { return rdf64(at(i)); }
  void set(size_t i, double d) { wrf64(at(i), d); }
  std::vector<uint8_t> bytes;
};

TEST_F(FloatKernels, VectorKernelsMatchElementByElement) {
  struct { uint32_t code; double (*f)(double, double); } ops[] = {
      {eop::mult_f_ff, [](double a, double b) { return a * b; }},
      {eop::plus_f_ff, [](double a, double b) { return a + b; }},
      {eop::minus_f_ff, [](double a, double b) { return a - b; }},
      {eop::max_f_ff, [](double a, double b) { return a > b ? a : b; }},
      {eop::min_f_ff, [](double a, double b) { return a < b ? a : b; }},
      {eop::divd_f_ff, [](double a, double b) { return a / b; }},
  };
  for (const auto& op : ops) {
    const f_ff_loop k = f_ff_loop_for(op.code);
    ASSERT_NE(k, nullptr);
    // One element alone, exact multiples of eight, and one past a multiple, so that both whole
    // blocks and leftover elements are met.
    for (uint32_t n : {1u, 8u, 9u, 17u, 40u}) {
      unaligned l(n), r(n);
      for (uint32_t i = 0; i < n; ++i) {
        // The right values cycle through 0.5 to 4.5 and are never zero, which keeps division
        // defined, while the left ones run from -7.25 upward through both signs.
        l.set(i, 1.5 * i - 7.25);
        r.set(i, 0.5 + (i % 5));
      }
      for (int pattern = 0; pattern < 3; ++pattern) {
        // Pattern 0 is vector with vector, 1 repeats the first left element and 2 the first right
        // one.
        const int32_t ls = pattern == 1 ? 0 : 8, rs = pattern == 2 ? 0 : 8;
        // The extra element keeps the byte just past the n results inside the buffer, so the guard
        // check below can read it.
        unaligned z(n + 1);
        double* res = z.at(0);
        const double* lp = l.at(0);
        const double* rp = r.at(0);
        ASSERT_EQ(k(&res, &lp, &rp, ls, rs, n, w), 0);
        for (uint32_t i = 0; i < n; ++i)
          EXPECT_EQ(z.get(i), op.f(l.get(ls ? i : 0), r.get(rs ? i : 0))) << op.code << " n=" << n << " i=" << i;
        EXPECT_EQ(res, z.at(n));
        // An operand with stride 0 must stay where it was; one with stride 8 ends just past its
        // last element.
        EXPECT_EQ(lp, l.at(ls ? n : 0));
        EXPECT_EQ(rp, r.at(rs ? n : 0));
        EXPECT_EQ(z.bytes[4 + 8 * n], 0xEE) << "nothing written past the result";
      }
    }
  }
  // A code without a vector loop yields a null pointer, so a caller has to test for it before
  // calling.
  EXPECT_EQ(f_ff_loop_for(eop::quotient_f_ff), nullptr);
}

TEST_F(FloatKernels, VectorResultsAreChecked) {
  // 0×¯1 gives +0, never a negative zero, in blocks and in the tail.
  std::vector<double> l(20, 0.0), r(20, -1.0), z(20, 9.0);
  double* res = z.data();
  const double* lp = l.data();
  const double* rp = r.data();
  mult_f_ff(&res, &lp, &rp, 8, 8, 20, w);
  for (double d : z) EXPECT_TRUE(is_plus_zero(d));
  // 1E308×10 in the middle of a block: the elements before it are stored,
  // none after it, and the error is DOMAIN ERROR.
  std::vector<double> big(20, 1.0);
  big[10] = 1E308;
  const double ten = 10;
  std::vector<double> out(20, 7.0);
  // The successful call above moved all three pointers, so they are set afresh before the next
  // one.
  res = out.data();
  lp = big.data();
  rp = &ten;
  EXPECT_TRUE(domain([&] { mult_f_ff(&res, &lp, &rp, 8, 0, 20, w); }));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 10.0);
  for (int i = 10; i < 20; ++i) EXPECT_EQ(out[i], 7.0);
  // Overflow of a sum in the tail.
  const double huge[2] = {1.7E308, 1.7E308};
  double two[2];
  res = two;
  lp = huge;
  rp = huge;
  EXPECT_TRUE(domain([&] { plus_f_ff(&res, &lp, &rp, 8, 8, 2, w); }));
}

TEST_F(FloatKernels, ProductAtEveryResultAlignment) {
  // × runs single elements up to a 32-byte boundary of the result, then
  // blocks, then single elements again: the result starts at each 4-byte
  // step of a 32-byte span, with a zero result of each sign and an overflow
  // at each position around those seams.
  std::vector<uint8_t> bytes(8 * 64 + 64);
  // Rounds the start up to a 32-byte boundary: an address ending in 8 modulo 32 needs 24 more
  // bytes. The buffer has room for this shift, the largest offset of 28 and 27 elements.
  uint8_t* base = bytes.data() + ((0 - reinterpret_cast<uintptr_t>(bytes.data())) & 31);
  for (uint32_t offset = 0; offset < 32; offset += 4) {
    for (uint32_t n : {1u, 3u, 8u, 9u, 12u, 16u, 17u, 27u}) {
      std::vector<double> l(n), r(n);
      for (uint32_t i = 0; i < n; ++i) {
        // Zeros at every third place meet -3.5 at even positions and a positive factor at odd
        // ones: position 0 gives -0 before the check, position 3 gives +0.
        l[i] = i % 3 == 0 ? 0.0 : 1.25 * i;
        r[i] = i % 2 == 0 ? -3.5 : 2.0 + i;
      }
      // Position -1 is the run without overflow; each other value puts one overflow at that
      // element.
      for (int32_t at = -1; at < static_cast<int32_t>(n); ++at) {
        std::vector<double> ll = l;
        if (at >= 0) ll[at] = 1E308;  // times 2 or more: infinity
        // Matching the sign of a negative factor makes the vector case overflow to +infinity. The
        // scalar case, times 2, then meets -infinity at even positions and +infinity at odd ones,
        // so both infinities are tried.
        if (at >= 0 && r[at] < 0) ll[at] = -1E308;
        for (int pattern = 0; pattern < 2; ++pattern) {
          const double two = 2;
          std::fill(bytes.begin(), bytes.end(), 0xEE);
          double* res = reinterpret_cast<double*>(base + offset);
          const double* lp = ll.data();
          const double* rp = pattern == 0 ? r.data() : &two;
          const int32_t rs = pattern == 0 ? 8 : 0;
          SCOPED_TRACE(::testing::Message() << "offset " << offset << " n " << n << " at " << at << " pattern " << pattern);
          const bool failed = domain([&] { mult_f_ff(&res, &lp, &rp, 8, rs, n, w); });
          EXPECT_EQ(failed, at >= 0);
          // Elements before the overflow are expected in memory, and from the overflow onward the
          // bytes must still be 0xEE.
          const uint32_t stored = at >= 0 ? static_cast<uint32_t>(at) : n;
          for (uint32_t i = 0; i < stored; ++i) {
            const double d = rdf64(base + offset + 8 * i);
            const double want = ll[i] * (pattern == 0 ? r[i] : two);
            EXPECT_EQ(d, want) << i;
            // EXPECT_EQ takes -0 and +0 as equal, so a negative zero needs this check of its own.
            EXPECT_FALSE(std::signbit(d) && d == 0) << i;
          }
          for (uint8_t* p = bytes.data(); p < base + offset; ++p) EXPECT_EQ(*p, 0xEE);
          for (uint8_t* p = base + offset + 8 * stored; p < bytes.data() + bytes.size(); ++p) EXPECT_EQ(*p, 0xEE);
          // On failure the result pointer stays at the start, although earlier elements have
          // already been stored.
          EXPECT_EQ(reinterpret_cast<uint8_t*>(res), base + offset + (failed ? 0 : 8 * n));
        }
      }
    }
  }
}

TEST_F(FloatKernels, DivisionByZero) {
  const double zeros[3] = {0, 0, 0};
  const double nums[3] = {0, 5, 0};
  double out[3];
  // l and r are copies, so the kernel advances these and not the caller's pointers, and a
  // temporary such as nums + 1 can be passed.
  auto run = [&](const double* l, const double* r, int32_t ls, int32_t rs, uint32_t n) {
    double* res = out;
    divd_f_ff(&res, &l, &r, ls, rs, n, w);
  };
  run(zeros, zeros, 8, 8, 3);
  EXPECT_EQ(out[0], 1.0);  // 0÷0 is 1
  EXPECT_EQ(out[2], 1.0);
  run(zeros, zeros, 0, 8, 3);
  EXPECT_EQ(out[1], 1.0);
  // Only the middle element is 5÷0; the 0÷0 before it is valid, so the error comes from inside the
  // vector.
  EXPECT_TRUE(domain([&] { run(nums, zeros, 8, 8, 3); }));  // 5÷0
  EXPECT_TRUE(domain([&] { run(nums + 1, zeros, 0, 8, 3); }));
  EXPECT_TRUE(domain([&] { run(nums, zeros, 8, 0, 3); }));  // vector ÷ scalar 0
  const double half = -0.5;
  // 0÷¯0.5 is -0 in IEEE arithmetic and must be stored as +0.
  run(zeros, &half, 8, 0, 1);
  EXPECT_TRUE(is_plus_zero(out[0]));
}

TEST_F(FloatKernels, TolerantComparisons) {
  const double ct = 1E-13;
  // Tolerance is relative to the operands: 0 and 1E-20 differ by far less than 1E-13 yet are
  // unequal, and so are tiny values of opposite sign.
  struct { double a, b; bool eq, gt, lt, ge, le; } cases[] = {
      {1, 1 + 1E-14, 1, 0, 0, 1, 1},   {1, 1 + 1E-12, 0, 0, 1, 0, 1},
      {1, 1 - 1E-14, 1, 0, 0, 1, 1},   {0, 1E-20, 0, 0, 1, 0, 1},
      {-1E-20, 1E-20, 0, 0, 1, 0, 1},  {3, 2, 0, 1, 0, 1, 0},
      {-2, -2, 1, 0, 0, 1, 1},
  };
  // The codes from equalff to lteff: = ≠ > < ≥ ≤.
  for (const auto& c : cases) {
    const bool want[6] = {c.eq, !c.eq, c.gt, c.lt, c.ge, c.le};
    // Adding i to equalff relies on the six codes being consecutive and in the same order as want.
    for (uint32_t i = 0; i < 6; ++i)
      EXPECT_EQ(rel_ff_kernel_for(eop::equalff + i)(c.a, c.b, ct), want[i]) << eop::equalff + i << ": " << c.a << " " << c.b;
  }
  EXPECT_EQ(equalff(1, 1 + 1E-14, 0), 0);  // ⎕CT 0: exact
}

TEST_F(FloatKernels, TolerantFloorAndCeiling) {
  // 2.99999999999999 is within tolerance of 3, so even its floor is 3, while 2.5 is rounded
  // normally. 3E9 exceeds a signed 32-bit integer and must still come back whole.
  struct { double x, floor, ceiling; } cases[] = {
      {2.99999999999999, 3, 3},  {2.00000000000001, 2, 2}, {1E-14, 0, 0}, {-1E-14, 0, 0},
      {-2.5, -3, -2},            {2.5, 2, 3},              {3E9, 3E9, 3E9}, {-7, -7, -7},
      {0.3, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(minffm(c.x, w), c.floor) << c.x;
    EXPECT_EQ(maxffm(c.x, w), c.ceiling) << c.x;
  }
  // The IEEE ceiling of -0.5 is -0, which must be turned into +0.
  EXPECT_TRUE(is_plus_zero(maxffm(-0.5, w)));
}

TEST_F(FloatKernels, LogarithmsAndExponential) {
  EXPECT_EQ(logffd(2, 8, w), 3);
  EXPECT_DOUBLE_EQ(logffm(std::exp(1.0), w), 1);
  EXPECT_TRUE(is_plus_zero(logffm(1, w)));
  EXPECT_TRUE(domain([&] { logffm(0, w); }));
  EXPECT_TRUE(domain([&] { logffm(-1, w); }));
  EXPECT_TRUE(domain([&] { logffd(0, 5, w); }));
  EXPECT_TRUE(domain([&] { logffd(2, -5, w); }));
  // A base of 1: 1⍟1 is 1, as on the extended path; 1⍟2 is refused.
  EXPECT_EQ(logffd(1, 1, w), 1);
  EXPECT_TRUE(domain([&] { logffd(1, 2, w); }));
  // Overflow and underflow differ: e to the 1000 is beyond the doubles and is an error, while e to
  // the -1000 quietly becomes +0.
  EXPECT_TRUE(domain([&] { starffm(1000, w); }));
  EXPECT_TRUE(is_plus_zero(starffm(-1000, w)));
  EXPECT_EQ(starffm(0, w), 1);
}

TEST_F(FloatKernels, Power) {
  EXPECT_EQ(starffd(0, 0, w), 1);
  EXPECT_EQ(starffd(2, 10, w), 1024);
  EXPECT_EQ(starffd(-2, 3, w), -8);
  EXPECT_EQ(starffd(2, 0.5, w), std::sqrt(2.0));
  EXPECT_EQ(starffd(2, -2, w), 0.25);
  // 1.0/3 is only the nearest double to a third, yet it must be recognised as a fraction with an
  // odd denominator, which gives -8 a real root. An even numerator, as in 2/3, makes the result
  // positive, and an even denominator, as in 0.5, is refused below.
  EXPECT_NEAR(starffd(-8, 1.0 / 3, w), -2, 1E-14);
  EXPECT_NEAR(starffd(-8, 2.0 / 3, w), 4, 1E-14);
  EXPECT_TRUE(domain([&] { starffd(-8, 0.5, w); }));
  EXPECT_TRUE(domain([&] { starffd(-1, 0.5, w); }));
  EXPECT_TRUE(domain([&] { starffd(0, -1, w); }));
  // 1E400 overflows; the wrapper lets the error come from either the power or the result check.
  // The call with 400.5 below has no wrapper, so there starffd must refuse by itself.
  EXPECT_TRUE(domain([&] { checked_double(starffd(1E200, 2, w), w); }));
  EXPECT_TRUE(domain([&] { starffd(10, 400.5, w); }));
  EXPECT_TRUE(is_plus_zero(starffd(10, -400.5, w)));
}

TEST_F(FloatKernels, Residue) {
  // A nonzero residue takes the sign of A: ¯3|7 is 7-9, or ¯2. In doubles 0.3÷0.1 falls just short
  // of 3 but is tolerantly whole, giving 0. By contrast 3E-25÷1E-12 is 3E-13, outside the
  // tolerance, so B itself is returned.
  struct { double a, b, r; } cases[] = {
      {3, 7.5, 1.5}, {0.1, 0.3, 0}, {0, -2.5, -2.5}, {3, -7, 2}, {-3, 7, -2}, {2.5, 0, 0}, {-1, 2.5, -0.5},
      {1E20, 1, 0}, {1, 1E-30, 0}, {4, -1E-14, 0}, {1E-12, 3E-25, 3E-25},  // a quotient within ⎕CT of zero is whole
      // B of the other sign, too small to show beside A: the difference
      // rounds to A, and the residue is 0, never A; a quotient that
      // underflows to zero is the same case.
      {1E20, -1, 0}, {1, -1E-30, 0}, {3, -1E-20, 0}, {-1, 1E-30, 0}, {1E300, -1E-300, 0}, {-1E300, 1E-300, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(resffd(c.a, c.b, w), c.r) << c.a << "|" << c.b;
  EXPECT_TRUE(is_plus_zero(resffd(-3, 6, w)));
  // The quotient would be 1E600, which no double can hold.
  EXPECT_TRUE(domain([&] { resffd(1E-300, 1E300, w); }));
}

TEST_F(FloatKernels, CircularFunctions) {
  // A function number slightly above 2 is accepted as 2, while 1.9999999999999 is among the
  // refused cases below.
  struct { double a, b, r; } cases[] = {
      {0, 0.6, 0.8}, {1, 1, std::sin(1.0)}, {2.0000000000001, 1, std::cos(1.0)}, {3, 1, std::tan(1.0)},
      {4, 0, 1},     {5, 1, std::sinh(1.0)}, {6, 1, std::cosh(1.0)}, {7, 1, std::tanh(1.0)},
      {-1, 0.5, std::asin(0.5)}, {-2, 0.5, std::acos(0.5)}, {-3, 1, std::atan(1.0)},
      {-4, 2, std::sqrt(3.0)}, {-5, 0, 0}, {-6, 1, 0}, {-7, 0.5, std::atanh(0.5)},
  };
  for (const auto& c : cases) EXPECT_NEAR(circlffd(c.a, c.b, w), c.r, 1E-15) << c.a << "○" << c.b;
  // Besides bad function numbers, these cover arguments outside a function's domain, the pole of
  // ¯7○ at 1, and results too large for a double, as in 5○1000.
  const double bad[][2] = {{1, 1E16}, {1.9999999999999, 1}, {8, 1}, {-8, 1}, {0.5, 1}, {-1, 2},
                           {-7, 1},   {0, 2},              {-4, 0.5}, {5, 1000}, {6, -1000}, {-6, 0.5}};
  for (const auto& b : bad) EXPECT_TRUE(domain([&] { circlffd(b[0], b[1], w); })) << b[0] << "○" << b[1];
  EXPECT_EQ(circlffm(1, w), 3.141592653589793);
  EXPECT_TRUE(is_plus_zero(circlffd(1, 0, w)));
}

}  // namespace
}  // namespace kova
