#include "scalar/ext_circular.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../support/scalar_test_support.h"
#include "../support/ext_kernel_fixture.h"

namespace kova {
namespace {

using test::domain;
using test::ExtKernels;
using test::agree14;
using test::within_units;

using CircularKernels = ExtKernels;

// The C library's value of n○x, or NaN / infinity where it has none.
double library(int n, double x) {
  switch (n) {
    case 0: return std::sqrt((1 - x) * (1 + x));
    // Sines of 2^52 or more are DOMAIN ERROR.
    case 1: return std::fabs(x) >= 0x1p52 ? NAN : std::sin(x);
    case 2: return std::fabs(x) >= 0x1p52 ? NAN : std::cos(x);
    case 3: return std::fabs(x) >= 0x1p52 ? NAN : std::tan(x);
    case 4: return std::hypot(1.0, x);
    case 5: return std::sinh(x);
    case 6: return std::cosh(x);
    case 7: return std::tanh(x);
    case -1: return std::asin(x);
    case -2: return std::acos(x);
    case -3: return std::atan(x);
    case -4: return std::fabs(x) < 1 ? NAN : std::sqrt(std::fabs(x) - 1) * std::sqrt(std::fabs(x) + 1);
    case -5: return std::asinh(x);
    case -6: return std::acosh(x);
    case -7: return std::atanh(x);
  }
  return NAN;
}

// Every function of dyadic ○ over one table of arguments: where the library
// has a finite value the two agree to 14 significant digits (printed with
// ⎕PP←15), and where it has none (NaN, an overflow, a pole) the extended
// path gives DOMAIN ERROR.
TEST_F(CircularKernels, AgreeWithTheLibraryToFourteenDigits) {
  const double args[] = {0,    1E-300, 1E-12, -1E-10, 1E-5, 3E-5,    0.1,     -0.25,    0.3,  0.5,   -0.7,
                         0.99, 1,      -1,    1.0000001, 1.5, M_PI_2, M_PI,    -M_PI,    3,    5.5,   10,
                         22,   33,     -100,  709,   710,   -710.4,  710.5,   1E6,     -1E10,   1E15,     2E15, 1E300};
  for (int n = -7; n <= 7; ++n)
    for (const double x : args) {
      const double want = library(n, x);
      if (!std::isfinite(want)) {
        EXPECT_TRUE(domain([&] { dyadic(circld, n, x); })) << n << "○" << x;
        continue;
      }
      double got = NAN;
      try {
        got = dyadic(circld, n, x);
      } catch (const apl_error&) {
      }
      EXPECT_TRUE(agree14(got, want)) << n << "○" << x << ": " << got << " against " << want;
    }
}

TEST_F(CircularKernels, NamedEdges) {
  const struct { int n; double x, z; } exact[] = {
      {1, 0, 0},  {1, M_PI_2, 1}, {1, -M_PI_2, -1}, {2, 0, 1},  {-1, -1E-10, -1E-10}, {-2, -1, M_PI},
      {0, 1, 0},  {0, 0, 1},      {-4, 1, 0},       {-6, 1, 0}, {-7, 0, 0},           {-3, 1, M_PI_4},
      {2, M_PI, -1}, {7, 710, 1}, {7, -1E300, -1},
  };
  for (const auto& c : exact) EXPECT_EQ(dyadic(circld, c.n, c.x), c.z) << c.n << "○" << c.x;
  // ¯1○1 is π/2 to the last bit of the extended constant.
  dyadic(circld, -1, 1);
  EXPECT_EQ(z(), _pid2);
  EXPECT_NEAR(dyadic(circld, -3, -1E10), -M_PI_2 + 1E-10, 1E-15);
  EXPECT_EQ(monadic(circlm, 1), M_PI);
  EXPECT_EQ(monadic(circlm, -0.5), -M_PI_2);
}

TEST_F(CircularKernels, DomainErrors) {
  const struct { double n, x; } cases[] = {
      {1, 0x1p52}, {2, -0x1p52}, {3, 1E16}, {-1, 1.0000001}, {-2, -1.5}, {0, 1.5}, {-4, 0.5}, {-6, 0.5}, {-6, -2},
      {-7, 1},     {-7, -1},     {5, 710.5},  {6, -710.5},       {8, 1},     {-8, 1},  {1.5, 1},
  };
  for (const auto& c : cases) EXPECT_TRUE(domain([&] { dyadic(circld, c.n, c.x); })) << c.n << "○" << c.x;
  EXPECT_NO_THROW(dyadic(circld, 1, 0x1p51));
}

// Beyond double precision: results within a few units of the 64-bit
// significand of the true value (the inputs are the doubles named).
TEST_F(CircularKernels, FullPrecision) {
  const struct { int n; double x; x80 want; } cases[] = {
      {-3, 1, {0x3FFE, 0xC90FDAA22168C235}},      // π/4
      {1, 1, {0x3FFE, 0xD76AA47848677021}},       // sin 1
      {1, 1E15, {0x3FFE, 0xDBB7C409B675CE4A}},    // the argument reduced exactly
      {2, 1E15, {0xBFFE, 0x8360AA304E99F42B}},
      {3, 1E15, {0xBFFF, 0xD611B0054ADF21F7}},
      {-1, 0.5, {0x3FFE, 0x860A91C16B9B2C23}},    // π/6
      {-1, 1E-5, {0x3FEE, 0xA7C5AC472749FD15}},
      {-2, 0.9, {0x3FFD, 0xE6ECFC7C9174C2ED}},
      {5, 1E-5, {0x3FEE, 0xA7C5AC472749FD15}},    // sinh by its series
      {-5, 0.3, {0x3FFD, 0x9762752B2FE6060D}},
      {-7, 0.125, {0x3FFC, 0x80AC48E4F577BB4D}},
  };
  for (const auto& c : cases) {
    dyadic(circld, c.n, c.x);
    EXPECT_TRUE(within_units(z(), c.want, 16))
        << c.n << "○" << c.x << std::hex << ": " << z().se << " " << z().m;
  }
}

}  // namespace
}  // namespace kova
