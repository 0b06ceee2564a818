/*
 * Runs the extended-precision comparison kernels on operands placed in a workspace and checks the
 * boolean they leave in Z. Values, type bytes and comparison tolerance all reach a kernel through
 * that workspace, so they must be in place before the call, and a tolerance once set holds for the
 * calls after it. ckeq and ckgte answer by return value instead, with 0 meaning that the relation
 * holds.
 */
#include "scalar/ext_compare.h"

#include <gtest/gtest.h>

#include "../support/scalar_test_support.h"
#include "core/clear.h"
#include "core/flt80.h"
#include "core/primitives.h"
#include "scalar/float_kernels.h"

namespace kova {
namespace {

// 1.0 in the extended format: biased exponent 0x3FFF and a significand whose explicit top bit is
// set.
const x80 one{0x3FFF, uint64_t{1} << 63};

struct ExtCompare : ::testing::Test {
  ws_context ctx{min_ws_size};
  ws* w = ctx.block();
  void SetUp() override { clear_ws(w); }

  // Clearing Z keeps a 1 left by the previous kernel from passing for this one's answer.
  void operands(double l, double r, uint8_t lt = ty::floating, uint8_t rt = ty::floating) {
    wrflt80(w->at(wv::left), flt80_from_double(l));
    wrflt80(w->at(wv::right), flt80_from_double(r));
    w->left.type = lt;
    w->right.type = rt;
    wrx80(w, wv::result, {});
  }
  // Z must be exactly 1 or a true zero, bit for bit; another nonzero pattern fails here instead of
  // being read as true.
  bool kernel(void (*k)(ws*), double l, double r, uint8_t lt = ty::floating, uint8_t rt = ty::floating) {
    operands(l, r, lt, rt);
    k(w);
    const x80 z = rdx80(w, wv::result);
    EXPECT_TRUE(z == one || z == x80{}) << std::hex << z.se << " " << z.m;
    return z == one;
  }
  void set_ct(double ct) { w->qct = flt80_from_double(ct); }
};

TEST_F(ExtCompare, ToleranceAtTheDefaultComparisonTolerance) {
  // The expected values below hold only for this tolerance, so the test stops here if a cleared
  // workspace has another.
  ASSERT_DOUBLE_EQ(flt80_to_double(w->qct), 1E-13);
  struct Case { double l, r; uint8_t lt, rt; bool eq, ge, gt; } cases[] = {
      {1, 1 + 1E-14, ty::floating, ty::floating, 1, 1, 0},
      {1, 1 + 1E-12, ty::floating, ty::floating, 0, 0, 0},
      {1 + 1E-14, 1, ty::floating, ty::floating, 1, 1, 0},
      {1, 1 - 1E-14, ty::floating, ty::floating, 1, 1, 0},   // 1 > 1-1E¯14 is 0
      {0, 1E-20, ty::integer, ty::floating, 0, 0, 0},         // zero equals only zero
      {-1E-20, 1E-20, ty::floating, ty::floating, 0, 0, 0},  // nor do opposite signs
      {3, 3.0000000000001, ty::integer, ty::floating, 1, 1, 0},  // an integer against a float: tolerant
      {3, 3, ty::integer, ty::integer, 1, 1, 0},
      {4, 3, ty::integer, ty::boolean, 0, 1, 1},
      {-5, -4, ty::integer, ty::integer, 0, 0, 0},
      {-4, -5, ty::floating, ty::floating, 0, 1, 1},
      {1E300, 1.00000000000001E300, ty::floating, ty::floating, 1, 1, 0},
      {-1E-300, -1.0000000000001E-300, ty::floating, ty::floating, 1, 1, 0},
      {-1E-300, -1.000000000001E-300, ty::floating, ty::floating, 0, 1, 1},
  };
  for (const auto& c : cases) {
    // Three columns serve six kernels, since < is the complement of ≥ and ≤ that of >. For 1
    // against 1-1E-14, ge is 1 and gt is 0, so lto must give 0 and lteo 1.
    const struct { void (*k)(ws*); bool want; } rel[] = {{equalo, c.eq}, {nequalo, !c.eq}, {gteo, c.ge},
                                                         {lto, !c.ge},   {gto, c.gt},      {lteo, !c.gt}};
    for (const auto& r : rel) EXPECT_EQ(kernel(r.k, c.l, c.r, c.lt, c.rt), r.want) << c.l << " " << c.r;
  }
}

TEST_F(ExtCompare, IntegersNeverConsultTheTolerance) {
  // With a tolerance so large that every pair of floats of one sign is equal,
  // two integers still compare exactly.
  set_ct(0.5);
  EXPECT_TRUE(kernel(equalo, 3, 4, ty::floating, ty::floating));
  EXPECT_FALSE(kernel(equalo, 3, 4, ty::integer, ty::integer));
  // One float operand is enough for tolerance to apply: 3 and 4 differ by a quarter of the larger,
  // inside 0.5, so 3≥4 holds until both types are integer.
  EXPECT_TRUE(kernel(gteo, 3, 4, ty::floating, ty::integer));
  EXPECT_FALSE(kernel(gteo, 3, 4, ty::integer, ty::integer));
  EXPECT_FALSE(kernel(equalo, 3, -3, ty::floating, ty::floating));  // opposite signs
}

TEST_F(ExtCompare, ZeroToleranceIsExact) {
  set_ct(0);
  EXPECT_FALSE(kernel(equalo, 1, 1 + 1E-14));
  EXPECT_FALSE(kernel(equalo, 1, 1 + 1E-12));
  EXPECT_TRUE(kernel(equalo, 1 + 1E-14, 1 + 1E-14));
  EXPECT_FALSE(kernel(gteo, 1, 1 + 1E-14));
  // Doubles just below 1 are about 1.1E-16 apart, so 1-1E-16 rounds to the neighbour of 1, not to
  // 1 itself, and an exact > must see it.
  EXPECT_TRUE(kernel(gto, 1, 1 - 1E-16));
}

TEST_F(ExtCompare, AgreesWithTheDoubleKernels) {
  // The double path applies the same rule: both give the same booleans
  // along a ladder of differences around the tolerance.
  const double bases[] = {1, -7.25, 1E-200, 3E250};
  for (double ct : {1E-13, 1E-10}) {
    // The extended kernels take the tolerance from the workspace and the double ones as an
    // argument, so both must be given the same ct.
    set_ct(ct);
    for (double b : bases)
      for (double k = -3; k <= 3; k += 0.25) {
        // With k at 0.5 the operands differ by half the tolerance and compare equal; with k at 2
        // they do not. Steps of 0.25 are exact in binary, so k also lands on 0 and on both edges,
        // ±1.
        const double a = b * (1 + k * ct);
        EXPECT_EQ(kernel(equalo, a, b), equalff(a, b, ct) != 0) << a << " " << b << " " << ct;
        EXPECT_EQ(kernel(gteo, a, b), gteff(a, b, ct) != 0) << a << " " << b << " " << ct;
        EXPECT_EQ(kernel(lteo, a, b), lteff(a, b, ct) != 0) << a << " " << b << " " << ct;
      }
  }
}

TEST_F(ExtCompare, CharactersAndReferencesEqualOnlyTheirOwnKind) {
  // Characters and references occupy a 32-bit word of the slot and numbers a full extended value,
  // so each side is written according to its type after operands has set the type bytes.
  auto eq = [&](uint32_t a, uint8_t ta, uint32_t b, uint8_t tb) {
    operands(0, 0, ta, tb);
    if (ta == ty::character || ta == ty::object_ref) wr32(w->at(wv::left), a); else wrflt80(w->at(wv::left), flt80_from_double(a));
    if (tb == ty::character || tb == ty::object_ref) wr32(w->at(wv::right), b); else wrflt80(w->at(wv::right), flt80_from_double(b));
    return ckeq(w) == 0;
  };
  EXPECT_TRUE(eq(97, ty::character, 97, ty::character));  // 'A'='A'
  EXPECT_FALSE(eq(97, ty::character, 98, ty::character));
  // Both sides hold the number 65, so only the type bytes can make them unequal.
  EXPECT_FALSE(eq(65, ty::character, 65, ty::integer));  // 'A'=65
  EXPECT_FALSE(eq(65, ty::floating, 65, ty::character));
  EXPECT_TRUE(eq(0x12345678, ty::object_ref, 0x12345678, ty::object_ref));
  EXPECT_FALSE(eq(0x12345678, ty::object_ref, 0x12345679, ty::object_ref));
  EXPECT_FALSE(eq(7, ty::object_ref, 7, ty::integer));
}

TEST_F(ExtCompare, WorkingValuesAreLeftAsTheyWere) {
  const x80 marker{0x1234, 0x56789ABCDEF01234};
  for (auto test : {ckeq, ckgte}) {
    // R is slightly above L, so ckgte can hold only through the tolerance; an exact comparison
    // would not return 0.
    operands(2, 2 + 1E-15, ty::integer, ty::floating);
    wrx80(w, wv::result, marker);
    const x80 l = rdx80(w, wv::left), r = rdx80(w, wv::right);
    EXPECT_EQ(test(w), 0u);
    EXPECT_EQ(rdx80(w, wv::left), l);
    EXPECT_EQ(rdx80(w, wv::right), r);
    EXPECT_EQ(rdx80(w, wv::result), marker);
  }
  // The mirrored relations put L and R back where they were.
  for (auto k : {lteo, gto}) {
    // L and R differ, so a kernel that exchanged them and did not change them back would be
    // caught.
    operands(1, 2, ty::integer, ty::floating);
    const x80 l = rdx80(w, wv::left), r = rdx80(w, wv::right);
    k(w);
    EXPECT_EQ(rdx80(w, wv::left), l);
    EXPECT_EQ(rdx80(w, wv::right), r);
  }
}

}  // namespace
}  // namespace kova
