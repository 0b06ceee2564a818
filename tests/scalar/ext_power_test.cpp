#include "scalar/ext_power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "../support/number_test_support.h"
#include "../support/scalar_test_support.h"
#include "core/clear.h"
#include "core/cursors.h"
#include "core/flt80.h"
#include "core/primitives.h"
#include "format/number_format.h"
#include "scalar/float_kernels.h"
#include "scalar/slow_path.h"

namespace kova {
namespace {

using test::domain;

const x80 one{0x3FFF, uint64_t{1} << 63};

struct ExtPower : ::testing::Test {
  ws_context ctx{min_ws_size};
  ws* w = ctx.block();
  void SetUp() override {
    clear_ws(w);
    set_sysvar_number(w, sysv::qpp, 15);
  }

  // The working values as the cursor fetch leaves them for a float or
  // integer element (the type decides only whether comparison is tolerant).
  void operands(double l, double r) {
    fltdb(w->left.value, l);
    fltdb(w->right.value, r);
    w->left.type = l == std::floor(l) && std::fabs(l) < 2E9 ? ty::integer : ty::floating;
    w->right.type = r == std::floor(r) && std::fabs(r) < 2E9 ? ty::integer : ty::floating;
    wrx80(w, wv::result, {});
  }
  x80 dyadic(void (*k)(ws*), double l, double r) {
    operands(l, r);
    k(w);
    return z();
  }
  x80 monadic(void (*k)(ws*), double r) { return dyadic(k, 0, r); }
  x80 z() const { return rdx80(w, wv::result); }

  // Z as an array stores it, and a double as the session shows it.
  double stored(x80 v) {
    uint32_t hi = static_cast<uint32_t>(v.m >> 32), lo = static_cast<uint32_t>(v.m);
    dblflt(v.se, hi, lo, w);
    uint8_t d[8];
    wr32(d, lo);
    wr32(d + 4, hi);
    return rdf64(d);
  }
  std::string shown(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    fmtflt(static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32), 0, w);
    return testing_support::external(w->at(numbuf::text), rd16(w->at(numbuf::count)));
  }
  // The shown text read back as a number.
  static double parse(std::string s) {
    for (size_t i; (i = s.find("¯")) != std::string::npos;) s.replace(i, 2, "-");
    return std::stod(s);
  }
};

double distance(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// Within n units of the last place of the extended value want.
bool near_x80(x80 got, x80 want, int units = 4) {
  if (x80_zero(want) || x80_zero(got)) return got == want;
  if ((got.se ^ want.se) & 0x8000) return false;
  const int eg = got.se & 0x7FFF, ew = want.se & 0x7FFF;
  if (eg > ew + 1 || ew > eg + 1) return false;
  // Both significands in units of want's last place, exactly.
  using u128 = unsigned __int128;
  const u128 g = eg > ew ? u128{got.m} << 1 : eg < ew ? u128{got.m} >> 1 : u128{got.m};
  const u128 d = g > want.m ? g - want.m : want.m - g;
  return d <= static_cast<u128>(units);
}
bool near_x80(x80 got, double want, int units = 4) { return near_x80(got, to_x80(flt80_from_double(want)), units); }
::testing::Message bits(x80 v) {
  ::testing::Message m;
  m << std::hex << v.se << " " << v.m;
  return m;
}

TEST_F(ExtPower, PowerRules) {
  // Results that the rules or the squaring and square-root paths give to
  // the last few bits.
  struct Case { double a, b, want; } exact[] = {
      {0, 0, 1},     {0, 3, 0},  {0, 0.5, 0},     {3, 0, 1},       {3, 1E-20, 1},  {2, 10, 1024},
      {2, -2, 0.25}, {-2, 3, -8}, {-2, -3, -0.125}, {4, 0.5, 2},   {0.25, 0.5, 0.5}, {1.5, 2, 2.25},
      {1.25, 2, 1.5625},
  };
  for (const auto& c : exact) {
    const x80 got = dyadic(stard, c.a, c.b);
    EXPECT_TRUE(near_x80(got, c.want)) << c.a << "*" << c.b << ": " << bits(got);
  }
  // Through the logarithm and exponential: to a few units of the double's
  // last place (the double arguments are not the fractions they stand for).
  struct Case general[] = {
      {-8, 1.0 / 3, -2},  {-8, 2.0 / 3, 4},  {-8, -1.0 / 3, -0.5}, {-32, 0.2, -2},
      {-27, 5.0 / 3, -std::pow(27, 5.0 / 3)}, {9, 1.5, 27}, {1E300, 0.5, std::sqrt(1E300)},
      {1E-20, 0.5, std::sqrt(1E-20)}, {2, 1.25, std::pow(2, 1.25)},
  };
  for (const auto& c : general) {
    const x80 got = dyadic(stard, c.a, c.b);
    EXPECT_LE(distance(flt80_to_double(to_flt80(got)), c.want), 2.3E-16) << c.a << "*" << c.b << ": " << bits(got);
  }
  // The squaring path is exact while the products fit.
  EXPECT_EQ(dyadic(stard, 2, 10), (x80{0x3FFF + 10, one.m}));
  EXPECT_EQ(dyadic(stard, -2, 3), (x80{0xC002, one.m}));
  EXPECT_EQ(dyadic(stard, 2, -2), (x80{0x3FFD, one.m}));
  // √2 from Newton's method: all 64 bits.
  const x80 root2 = dyadic(stard, 2, 0.5);
  EXPECT_TRUE(near_x80(root2, _sq2, 2)) << bits(root2);
  const struct { double a, b; } bad[] = {{0, -1}, {0, -0.5}, {-8, 0.5}, {-8, 2.5}, {-1, 0.5}, {-8, -0.5}};
  for (const auto& b : bad) EXPECT_TRUE(domain([&] { dyadic(stard, b.a, b.b); })) << b.a << "*" << b.b;
}

TEST_F(ExtPower, FractionParities) {
  // p/q: the parities of the reduced numerator and denominator.
  struct Case { double x; uint32_t p, q; } cases[] = {
      {1.0 / 3, 1, 1}, {2.0 / 3, 0, 1}, {0.5, 1, 0}, {2.5, 1, 0}, {0.2, 1, 1}, {0.4, 0, 1},
      {5.0 / 3, 1, 1}, {0.75, 1, 0}, {3.0 / 7, 1, 1}, {M_PI - 3, 1, 1},  // no end: both odd
  };
  for (const auto& c : cases) {
    operands(-8, c.x);
    const x80 l = rdx80(w, wv::left), r = rdx80(w, wv::right);
    uint32_t q = 9;
    EXPECT_EQ(raprx(q, w), c.p) << c.x;
    EXPECT_EQ(q, c.q) << c.x;
    EXPECT_EQ(rdx80(w, wv::left), l);
    EXPECT_EQ(rdx80(w, wv::right), r);
  }
}

TEST_F(ExtPower, LogarithmAndExponentialRules) {
  EXPECT_EQ(monadic(ln_extended, 1), x80{});  // ⍟1 is exactly 0
  EXPECT_EQ(monadic(exp_extended, 0), one);
  EXPECT_EQ(dyadic(logd, 1, 1), one);   // 1⍟1
  EXPECT_TRUE(near_x80(dyadic(logd, 2, 8), 3, 2)) << bits(z());
  EXPECT_TRUE(near_x80(dyadic(logd, 10, 1000), 3, 2)) << bits(z());
  EXPECT_EQ(dyadic(logd, 7, 1), x80{});
  const x80 ln2{0x3FFE, 0xB17217F7D1CF79AC};
  EXPECT_EQ(monadic(ln_extended, 2), ln2);
  EXPECT_TRUE(near_x80(monadic(ln_extended, 0.5), x80_negate(ln2), 1)) << bits(z());
  EXPECT_TRUE(near_x80(monadic(exp_extended, 1), to_x80(flt80_from_double(M_E)), 1 << 12)) << bits(z());
  EXPECT_EQ(monadic(exp_extended, -710), x80{});
  EXPECT_EQ(monadic(exp_extended, -1E5), x80{});
  EXPECT_NO_THROW(stored(monadic(exp_extended, 709)));
  const struct { void (*k)(ws*); double l, r; } bad[] = {
      {ln_extended, 0, 0},  {ln_extended, 0, -1}, {logd, 1, 2},  {logd, 0, 5},  {logd, -2, 4},
      {logd, 2, 0},   {logd, 2, -4},  {exp_extended, 0, 710}, {exp_extended, 0, 1E5}};
  for (const auto& b : bad) EXPECT_TRUE(domain([&] { dyadic(b.k, b.l, b.r); })) << b.l << " " << b.r;
}

// ⎕PP 15: the extended results, stored and shown as the session shows them,
// agree with the C library's doubles to 14 significant digits.
TEST_F(ExtPower, AgreesWithTheLibrary) {
  struct Case { char f; double a, b, want; } cases[] = {
      {'l', 0, 1E-300, std::log(1E-300)},  {'l', 0, 1E-10, std::log(1E-10)},
      {'l', 0, 0.001, std::log(0.001)},    {'l', 0, 0.5, std::log(0.5)},
      {'l', 0, 0.7, std::log(0.7)},        {'l', 0, 0.999, std::log(0.999)},
      {'l', 0, 1.0000001, std::log(1.0000001)}, {'l', 0, 0.99999999999, std::log(0.99999999999)},
      {'l', 0, 1.5, std::log(1.5)},        {'l', 0, 12345.678, std::log(12345.678)},
      {'l', 0, 1E300, std::log(1E300)},    {'l', 0, 1.7976931348623157E308, std::log(1.7976931348623157E308)},
      {'e', 0, -700, std::exp(-700)},      {'e', 0, -20.5, std::exp(-20.5)},
      {'e', 0, -1E-10, std::exp(-1E-10)},  {'e', 0, 1E-10, std::exp(1E-10)},
      {'e', 0, 1, std::exp(1)},            {'e', 0, 2.5, std::exp(2.5)},
      {'e', 0, 100, std::exp(100)},        {'e', 0, 709.7, std::exp(709.7)},
      {'p', 10, 0.3, std::pow(10, 0.3)},   {'p', 1.5, 100.5, std::pow(1.5, 100.5)},
      {'p', 7, 1.0 / 7, std::pow(7, 1.0 / 7)}, {'p', 1E10, -0.25, std::pow(1E10, -0.25)},
      {'p', 0.5, 1000.5, std::pow(0.5, 1000.5)}, {'p', 123.456, 2.5, std::pow(123.456, 2.5)},
      {'p', 2, 1023.5, std::pow(2, 1023.5)}, {'p', 0.9, -6000.5, std::pow(0.9, -6000.5)},
      {'p', 1E-300, 0.5, 1E-150},          {'p', 3, 1E-5, std::pow(3, 1E-5)},
      {'p', 1.0001, 10000, std::pow(1.0001, 10000)}, {'p', 3, -7, std::pow(3, -7)},
      {'p', 1.1, 7000, std::pow(1.1, 7000)}, {'p', -8, 1.0 / 3, -2},
      {'p', -27, 5.0 / 3, -std::pow(27, 5.0 / 3)}, {'p', -2, 0.2, -std::pow(2, 0.2)},
      {'L', 2, 1E-300, std::log(1E-300) / std::log(2)}, {'L', 0.5, 3, std::log(3) / std::log(0.5)},
      {'L', 3, 0.5, std::log(0.5) / std::log(3)}, {'L', 1.0001, 2, std::log(2) / std::log(1.0001)},
      {'L', 1E-5, 1E5, -1},
  };
  for (const auto& c : cases) {
    void (*k)(ws*) = c.f == 'l' ? ln_extended : c.f == 'e' ? exp_extended : c.f == 'p' ? stard : logd;
    const double got = stored(dyadic(k, c.a, c.b));
    EXPECT_LE(distance(got, c.want), 1E-15) << c.f << " " << c.a << " " << c.b << ": " << got << " " << c.want;
    const std::string text = shown(got), library = shown(c.want);
    EXPECT_LE(distance(parse(text), parse(library)), 1E-14) << text << " against " << library;
  }
  EXPECT_EQ(shown(stored(monadic(ln_extended, 1E-300))), "¯690.775527898214");
}

TEST_F(ExtPower, ThroughTheSlowTables) {
  // * and ⍟ by primitive code, and the double power's fallback for the
  // cases the library gives up on.
  operands(-8, 1.0 / 3);
  scalar_prim_dyadic_slow(4 * prim::power, w);
  EXPECT_DOUBLE_EQ(stored(z()), -2);
  operands(2, 8);
  scalar_prim_dyadic_slow(4 * prim::log, w);
  EXPECT_DOUBLE_EQ(stored(z()), 3);
  operands(0, 1);
  monadic_slow_kernel_for(eop::exp_extended)(w);
  EXPECT_DOUBLE_EQ(stored(z()), M_E);
  EXPECT_DOUBLE_EQ(starffd(-8, 1.0 / 3, w), -2);
  EXPECT_DOUBLE_EQ(starffd(-32, 0.6, w), -8);
  EXPECT_TRUE(domain([&] { starffd(-8, 0.5, w); }));
  EXPECT_TRUE(domain([&] { starffd(10, 400.5, w); }));  // beyond the double range
}

}  // namespace
}  // namespace kova
