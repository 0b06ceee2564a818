/*
 * Runs the element-at-a-time scalar kernels on one pair of operands and checks the value they
 * leave in the workspace. The fixture writes each operand as an 80-bit float plus a separate type
 * byte, calls a kernel, and reads the result slot back. Dyadic cases go through the table by
 * primitive offset, while monadic cases look up a kernel by its code and call it directly. The
 * cases within a test share one workspace, which is cleared before each test.
 */
#include "scalar/slow_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../support/scalar_test_support.h"
#include "core/clear.h"
#include "core/flt80.h"
#include "core/primitives.h"
#include "scalar/flt80_arith.h"

namespace kova {
namespace {

using test::domain;

// Byte offsets in the workspace block of the operands' type bytes; they must follow the workspace
// layout, since the tests write and read through them directly.
constexpr uint32_t left_type = 512, right_type = 556;
// The exponent field equals the bias 0x3FFF and the explicit integer bit is set, so the value is
// 1.0 × 2^0.
const x80 one{0x3FFF, uint64_t{1} << 63};
const x80 zero{};

// Primitive codes, as offsets (four times the code).
constexpr uint32_t off(uint32_t prim) { return 4 * prim; }

struct SlowPath : ::testing::Test {
  ws_context ctx{min_ws_size};
  // Initialised from ctx, so ctx has to stay declared before it.
  ws* w = ctx.block();
  void SetUp() override { clear_ws(w); }

  // The value is stored in 80-bit form whatever the type says: an integer 3 is the float 3.0 with
  // an integer type byte.
  void load(uint32_t at, uint32_t type_at, double d, uint8_t type) {
    wrflt80(w->at(at), flt80_from_double(d));
    *w->at(type_at) = type;
  }
  // Loads L and R as the cursor fetch does (types set, Z cleared).
  void operands(double l, double r, uint8_t lt = ty::floating, uint8_t rt = ty::floating) {
    load(wv::left, left_type, l, lt);
    load(wv::right, right_type, r, rt);
    // A fresh zero keeps the previous case's result from passing for this one's.
    wrx80(w, wv::result, zero);
  }
  double dyadic(uint32_t prim, double l, double r, uint8_t lt = ty::floating, uint8_t rt = ty::floating) {
    operands(l, r, lt, rt);
    scalar_prim_dyadic_slow(off(prim), w);
    return flt80_to_double(rdflt80(w->at(wv::result)));
  }
  // Takes a kernel code, not a primitive number. If no kernel is found the failure is recorded and
  // the cleared Z, 0, is returned.
  double monadic(uint32_t code, double r, uint8_t rt = ty::floating) {
    operands(0, r, 0, rt);
    const slow_kernel k = monadic_slow_kernel_for(code);
    if (!k) ADD_FAILURE() << "no monadic kernel for " << code;
    else k(w);
    return flt80_to_double(rdflt80(w->at(wv::result)));
  }
  x80 z() const { return rdx80(w, wv::result); }
};

TEST_F(SlowPath, ArithmeticThroughTheTable) {
  // 46341 × 46341 is 2147488281, just past the 32-bit integer range. Residue takes the sign of the
  // left operand: 3 with ¯7 gives ¯7 + 9 = 2, and ¯3 with 7 gives 7 − 9 = ¯2. Binomials extend to
  // negative arguments: 2 with ¯3 gives (¯3 × ¯4) ÷ 2 = 6.
  struct { uint32_t prim; double l, r, z; } cases[] = {
      {prim::plus, 2147483647, 1, 2147483648.0}, {prim::minus, -2147483648.0, 1, -2147483649.0},
      {prim::times, 46341, 46341, 2147488281.0}, {prim::divide, 0, 0, 1},      {prim::divide, 1, 4, 0.25},
      {prim::ceiling, 2, 3, 3},                     {prim::floor, 2, 3, 2},    {prim::stile, 3, -7, 2},
      {prim::stile, -3, 7, -2},                  {prim::stile, 1E20, 1, 0}, {prim::stile, 0, 7, 7},
      {prim::power, 2, 30, 1073741824},           {prim::power, 0, 0, 1},     {prim::log, 2, 8, 3},
      {prim::log, 1, 1, 1},                      {prim::factorial, 2, 5, 10},    {prim::factorial, 3, 2, 0},
      {prim::factorial, 2, -3, 6},                    {prim::factorial, -3, -1, 1},   {prim::factorial, -1, 3, 0},
      {prim::circle, 0, 0.6, 0.8},               {prim::zero, 5, 6, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(dyadic(c.prim, c.l, c.r), c.z) << c.prim << ": " << c.l << " " << c.r;
  // 1! ÷ (0.5! × 0.5!), where 0.5! is √π ÷ 2, gives 4 ÷ π.
  EXPECT_NEAR(dyadic(prim::factorial, 0.5, 1), 4 / M_PI, 1E-14);
  // The double nearest 1/3 must count as an odd root, so a negative base is allowed; the exponent
  // 0.5 is a domain error.
  EXPECT_NEAR(dyadic(prim::power, -8, 1.0 / 3), -2, 1E-14);
  // Negative zero never reaches Z.
  dyadic(prim::times, 0, -1);
  // Comparing doubles would accept -0 as 0, so the stored 80-bit value is compared.
  EXPECT_EQ(z(), zero);
}

TEST_F(SlowPath, DomainErrors) {
  const struct { uint32_t prim; double l, r; } cases[] = {
      {prim::divide, 5, 0},     {prim::log, 1, 2},      {prim::log, 0, 5},    {prim::power, 0, -1},
      {prim::power, -8, 0.5}, {prim::factorial, 1.5, -2},    {prim::circle, 8, 1},   {prim::and_, 2, 1},    {prim::or_, 0.5, 0},
      {prim::nand, 1, 2},    {prim::nor, -1, 0},
  };
  for (const auto& c : cases) EXPECT_TRUE(domain([&] { dyadic(c.prim, c.l, c.r); })) << c.prim << ": " << c.l << " " << c.r;
  // Read once after the loop, so these are the codes left by the last case.
  EXPECT_EQ(w->et_major, 5);
  EXPECT_EQ(w->et_minor, 4);
}

TEST_F(SlowPath, LogicalFunctionsOnIntegerZeroAndOne) {
  // Integer-typed 0 and 1 give boolean results on the element path.
  const struct { uint32_t prim; bool t[4]; } table[] = {  // 00 01 10 11
      {prim::and_, {0, 0, 0, 1}}, {prim::or_, {0, 1, 1, 1}}, {prim::nand, {1, 1, 1, 0}}, {prim::nor, {1, 0, 0, 0}}};
  for (const auto& row : table)
    for (int i = 0; i < 4; ++i) {
      // The two bits of i are the operands: i = 2 gives 1 and 0, the column headed 10.
      dyadic(row.prim, i >> 1, i & 1, ty::integer, ty::integer);
      EXPECT_EQ(z(), row.t[i] ? one : zero) << row.prim << " " << i;
    }
}

TEST_F(SlowPath, Comparisons) {
  // Equality is tolerant and relative: a difference of 1E-14 from 1 is ignored and 1E-12 is not,
  // while 0 equals nothing but 0, not even 1E-20.
  struct { double l, r; uint8_t lt, rt; bool eq, ge, gt; } cases[] = {
      {1, 1 + 1E-14, ty::floating, ty::floating, 1, 1, 0},  // 1=1+1E¯14
      {1, 1 + 1E-12, ty::floating, ty::floating, 0, 0, 0},
      {1, 1 - 1E-14, ty::integer, ty::floating, 1, 1, 0},
      {3, 3, ty::integer, ty::integer, 1, 1, 0},
      {4, 3, ty::integer, ty::boolean, 0, 1, 1},
      {0, 1E-20, ty::integer, ty::floating, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Three expected columns cover six relations, as the other three are their negations.
    const struct { uint32_t prim; bool want; } rel[] = {{prim::equal, c.eq}, {prim::not_equal, !c.eq}, {prim::greater_equal, c.ge},
                                                         {prim::less, !c.ge}, {prim::greater, c.gt}, {prim::less_equal, !c.gt}};
    for (const auto& r : rel) {
      dyadic(r.prim, c.l, c.r, c.lt, c.rt);
      EXPECT_EQ(z(), r.want ? one : zero) << r.prim << ": " << c.l << " " << c.r;
    }
  }
  // ≤ and > exchange L and R and put them back.
  operands(1, 2, ty::integer, ty::floating);
  // The operands differ in both value and type, so an exchange left undone shows in the checks
  // below.
  const x80 l = rdx80(w, wv::left), r = rdx80(w, wv::right);
  scalar_prim_dyadic_slow(off(prim::less_equal), w);
  EXPECT_EQ(z(), one);
  EXPECT_EQ(rdx80(w, wv::left), l);
  EXPECT_EQ(rdx80(w, wv::right), r);
  EXPECT_EQ(*w->at(left_type), ty::integer);
  EXPECT_EQ(*w->at(right_type), ty::floating);
}

TEST_F(SlowPath, CharactersAreEqualOnlyToThemselves) {
  auto chars = [&](uint8_t a, uint8_t ta, uint8_t b, uint8_t tb, uint32_t prim) {
    operands(0, 0, ta, tb);
    // A character occupies just the first byte of the operand slot, over the zero that operands()
    // stored; a number fills the slot as an 80-bit float.
    if (ta == ty::character) *w->at(wv::left) = a; else wrflt80(w->at(wv::left), flt80_from_double(a));
    if (tb == ty::character) *w->at(wv::right) = b; else wrflt80(w->at(wv::right), flt80_from_double(b));
    scalar_prim_dyadic_slow(off(prim), w);
    return z() == one;
  };
  EXPECT_TRUE(chars(97, ty::character, 97, ty::character, prim::equal));     // 'A'='A'
  EXPECT_FALSE(chars(97, ty::character, 98, ty::character, prim::equal));
  EXPECT_FALSE(chars(97, ty::character, 97, ty::integer, prim::equal));     // 'A'=97
  EXPECT_TRUE(chars(97, ty::integer, 97, ty::character, prim::not_equal));
}

TEST_F(SlowPath, MonadicElementKernels) {
  // Floor is tolerant, so 2.99999999999999 gives 3, and 3E9 keeps its value although it exceeds a
  // 32-bit integer.
  struct { uint32_t code; double r; double z; } cases[] = {
      {eop::rtoz, -2.5, -2.5}, {eop::reciprocal_extended, 4, 0.25}, {eop::sfillo_monadic, 7, 0},  {eop::multm, -3, -1}, {eop::minusm, 2, -2},
      {eop::maxm, 2.5, 3},     {eop::minm, 3E9, 3E9}, {eop::minm, 2.99999999999999, 3}, {eop::ln_extended, 1, 0},
      {eop::exp_extended, 0, 1},       {eop::resm, -4, 4},   {eop::factorial_extended, 12, 479001600}, {eop::factorial_extended, 0, 1}, {eop::circlm, 1, M_PI},
      {eop::noto, 1.0, 0},     {eop::noto, 0.0, 1},  // ~1.0 0.0
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(monadic(c.code, c.r), c.z) << c.code << ": " << c.r;
  EXPECT_NEAR(monadic(eop::factorial_extended, 0.5), std::sqrt(M_PI) / 2, 1E-14);
  // Factorial of ¯1.5 is gamma at ¯0.5, which is -2√π.
  EXPECT_NEAR(monadic(eop::factorial_extended, -1.5), -3.54490770181103, 1E-13);
  // Integers are their own floor and ceiling.
  EXPECT_EQ(monadic(eop::minm, 7, ty::integer), 7);
  // Factorial has poles at the negative integers. e^1000 is about 2E434, which fits an 80-bit
  // float but not a double, and must still be refused.
  const struct { uint32_t code; double r; } bad[] = {
      {eop::reciprocal_extended, 0}, {eop::factorial_extended, -1}, {eop::factorial_extended, -2}, {eop::ln_extended, 0}, {eop::exp_extended, 1000}, {eop::noto, 2}};  // ÷0, !¯1, ~2 …
  for (const auto& b : bad) EXPECT_TRUE(domain([&] { monadic(b.code, b.r); })) << b.code << ": " << b.r;
  wrx80(w, wv::result, zero);
  monadic(eop::minusm, 0);
  EXPECT_EQ(z(), zero) << "-0 is +0";
}

TEST_F(SlowPath, ImpossibleCodesAreSystemErrors) {
  // A primitive without an entry in the tables, and raw codes off the lists.
  EXPECT_THROW(scalar_prim_dyadic_slow(off(1), w), system_error);
  clear_ws(w);
  // The two lookups treat a code off their list differently: the dyadic one throws, the monadic
  // one returns null and leaves the check to its caller.
  EXPECT_THROW(dyadic_slow_kernel(eop::reciprocal_extended, w), system_error);  // a monadic code
  EXPECT_EQ(monadic_slow_kernel_for(eop::plusd), nullptr);              // a dyadic code
  EXPECT_EQ(monadic_slow_kernel_for(eop::slow_roll), nullptr);         // roll lives with the generator
}

}  // namespace
}  // namespace kova
