#include "scalar/ext_factorial.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../support/scalar_test_support.h"
#include "../support/ext_kernel_fixture.h"

namespace kova {
namespace {

using test::agree14;
using test::domain;
using test::within_units;

using FactorialKernels = test::ExtKernels;

TEST_F(FactorialKernels, FactorialAgreesWithTheGammaFunction) {
  const double args[] = {0, 1, 5, 12, 20, 170, 0.5, -0.5, -1.5, 2.5, 10.3, 1E-10, 0.999, -0.001, -7.25, 150.75, -170.5};
  for (const double x : args) {
    const double got = monadic(factorial_extended, x);
    EXPECT_TRUE(agree14(got, std::tgamma(x + 1))) << "!" << x << ": " << got;
  }
  // Whole numbers are the exact product.
  EXPECT_EQ(monadic(factorial_extended, 5), 120);
  EXPECT_EQ(monadic(factorial_extended, 20), 2432902008176640000.0);
  EXPECT_EQ(z(), (x80{0x403C, 0x870D9DF20AD00000}));  // !20 to the last bit
  // The session's ten digits.
  EXPECT_NEAR(monadic(factorial_extended, 0.5), 0.8862269255, 5E-11);
  EXPECT_NEAR(monadic(factorial_extended, -1.5), -3.544907702, 5E-10);
  // Beyond double precision.
  monadic(factorial_extended, 0.5);
  EXPECT_TRUE(within_units(z(), {0x3FFE, 0xE2DFC48DA77B553D}, 16));  // √π÷2
  monadic(factorial_extended, -1.5);
  EXPECT_TRUE(within_units(z(), {0xC000, 0xE2DFC48DA77B553D}, 16));  // ¯2√π
  monadic(factorial_extended, 10.3);
  EXPECT_TRUE(within_units(z(), {0x4015, 0xE1324831D6DF8ABA}, 64));
  // The extended range reaches past the doubles.
  EXPECT_NO_THROW(monadic(factorial_extended, 1754));
  for (const double x : {-1.0, -2.0, -1E10, 1755.0, 1E300})
    EXPECT_TRUE(domain([&] { monadic(factorial_extended, x); })) << "!" << x;
}

TEST_F(FactorialKernels, Binomial) {
  const struct { double a, b, z; } exact[] = {
      {2, 5, 10},   {5, 2, 0},   {2, -3, 6},       {-3, -1, 1},  {-1, 3, 0}, {0, 0, 1},  {3, -2, -4},
      {10, 30, 30045015},        {-5, -2, -4},      {-2, -5, 0},  {0, -4, 1}, {1.5, -0.5, 0},
      {1E12, -1, 1}, {1E12, -2, 1E12 + 1}, {1E12 + 1, -2, -(1E12 + 2)}, {-1E12, -1, -1},  // long products
  };
  for (const auto& c : exact) EXPECT_EQ(dyadic(bc, c.a, c.b), c.z) << c.a << "!" << c.b;
  const struct { double a, b; } gamma_form[] = {{0.5, 1}, {3.5, 7.25}, {2, 4.5}, {-0.5, 2}, {1.5, 4.25}};
  for (const auto& c : gamma_form) {
    const double want = std::tgamma(c.b + 1) / (std::tgamma(c.a + 1) * std::tgamma(c.b - c.a + 1));
    EXPECT_TRUE(agree14(dyadic(bc, c.a, c.b), want)) << c.a << "!" << c.b;
  }
  EXPECT_NEAR(dyadic(bc, 0.5, 1), 4 / M_PI, 1E-15);
  for (const auto& c : {std::pair{1.5, -2.0}, {0.5, -1.0}, {-1.5, -3.0}, {15000.0, 30000.0}})
    EXPECT_TRUE(domain([&] { dyadic(bc, c.first, c.second); })) << c.first << "!" << c.second;
  // The classification words of A, B and B - A.
  dyadic(bc, 2, -3);
  EXPECT_EQ(rd16(w->at(fslot::classes)), class_whole);
  EXPECT_EQ(rd16(w->at(fslot::classes + 2)), class_negative_whole);
  EXPECT_EQ(rd16(w->at(fslot::classes + 4)), class_negative_whole);
  uint8_t value[10], words[2], *out = words;
  wrflt80(value, flt80_from_double(2.5));
  EXPECT_EQ(bcsub(value, out, w), value + 10);
  EXPECT_EQ(out, words + 2);
  EXPECT_EQ(rd16(words), class_fraction);
}

TEST_F(FactorialKernels, Residue) {
  const struct { double a, b, z; uint8_t type; } cases[] = {
      {3, 7, 1, ty::integer},  {-3, 7, -2, ty::integer}, {0, 7, 7, ty::integer},    {7, 0, 0, ty::integer},   {0.1, 0.3, 0, ty::floating},
      {3, -7.5, 1.5, ty::floating}, {-1, 2.5, -0.5, ty::floating},      {2.5, -0.5, 2, ty::floating},
      {1E20, 1, 0, ty::integer},     {1, 1E-30, 0, ty::floating},  {4, -1E-14, 0, ty::floating},  // a quotient within ⎕CT of zero is whole
      // B of the other sign, too small to show beside A: the difference
      // rounds to A, and the residue is 0, never A.
      {1E20, -1, 0, ty::integer},    {1, -1E-30, 0, ty::floating},       {-1, 1E-30, 0, ty::floating},
      {0.1, 1E15, 0, ty::floating},                                // a quotient beyond 1÷⎕CT is tolerantly whole
      {1, 2.9999999999999, 0, ty::floating}, {1, -2.0000000000001, 0, ty::floating},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dyadic(resd, c.a, c.b, c.type, c.type), c.z) << c.a << "|" << c.b;
    EXPECT_EQ(w->right.type, c.type) << "the right type byte is put back";
  }
  dyadic(resd, 2, -4);
  EXPECT_EQ(z(), x80{}) << "a zero residue is a true zero";
}

TEST_F(FactorialKernels, TolerantFloorAndCeiling) {
  const struct { double x, floor, ceiling; } cases[] = {
      {2.0000000000001, 2, 2}, {2.9999999999999, 3, 3}, {1E-14, 0, 0},  {-1E-14, 0, 0},   {-2.5, -3, -2},
      {2.5, 2, 3},             {-0.5, -1, 0},           {7, 7, 7},      {-3, -3, -3},     {0.999, 0, 1},
      {1E300, 1E300, 1E300},   {2.00000000001, 2, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(monadic(minm, c.x), c.floor) << "⌊" << c.x;
    EXPECT_EQ(monadic(maxm, c.x), c.ceiling) << "⌈" << c.x;
  }
  // ⌈¯0.5 is a true zero, never a signed one.
  monadic(maxm, -0.5);
  EXPECT_EQ(z(), x80{});
  // Integers are their own floor and ceiling whatever ⎕CT is.
  w->qct = flt80_from_double(0.75);
  EXPECT_EQ(monadic(minm, 2, ty::integer), 2);
  EXPECT_EQ(monadic(maxm, 2, ty::integer), 2);
  EXPECT_EQ(monadic(minm, 2.5), 3) << "a float is tolerant: 2.5 is within 0.75 of 3";
  // frelct: 0 for a value within ⎕CT of zero; otherwise the floor and whether x was whole.
  w->qct = flt80_from_double(1E-13);
  uint8_t out[10];
  uint32_t whole = 9;
  operands(0, 5E-14);
  EXPECT_EQ(frelct(out, w, whole), 0u);
  operands(0, -4.5);
  EXPECT_EQ(frelct(out, w, whole), 4u);
  EXPECT_EQ(whole, 0u);
  EXPECT_EQ(result(), -5);
  EXPECT_EQ(flt80_to_double(rdflt80(out)), -4.5);
}

}  // namespace
}  // namespace kova
