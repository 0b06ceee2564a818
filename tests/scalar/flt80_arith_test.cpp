#include "scalar/flt80_arith.h"

#include <gtest/gtest.h>

#include <random>

#include "../support/scalar_test_support.h"
#include "core/clear.h"

namespace kova {
namespace {

constexpr uint64_t top = uint64_t{1} << 63;

struct Flt80Arith : ::testing::Test {
  ws_context ctx{min_ws_size};
  ws* w = ctx.block();
  uint32_t mult(x80 l, x80 r) {
    wrx80(w, wv::left, l);
    wrx80(w, wv::right, r);
    return fmult(w);
  }
  uint32_t div(x80 l, x80 r) {
    wrx80(w, wv::left, l);
    wrx80(w, wv::right, r);
    return fdiv(w);
  }
  x80 z() const { return rdx80(w, wv::result); }
};

const x80 one{0x3FFF, top};
const x80 two{0x4000, top};
const x80 three{0x4000, 0xC000000000000000};
const x80 one_half{0x3FFF, 0xC000000000000000};  // 1.5
const x80 ten = _tentab[7].value;
const x80 e5 = _tentab[5].value;
const x80 e10 = _tentab[4].value;

TEST_F(Flt80Arith, WorkingValuesSitInTheCursors) {
  // The stored layout: exponent word, then high and low significand words.
  wrx80(w, wv::right, {0x4002, 0x0123456789ABCDEF});
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&w->right.value);
  EXPECT_EQ(rd16(p), 0x4002);
  EXPECT_EQ(rd32(p + 2), 0x01234567u);
  EXPECT_EQ(rd32(p + 6), 0x89ABCDEFu);
}

TEST_F(Flt80Arith, MultiplyExactProducts) {
  struct Case { x80 l, r, want; } cases[] = {
      {one, one, one},                          // product below 2: shifted up
      {one_half, one_half, {0x4000, 0x9000000000000000}},  // 2.25: exponent carried
      {one_half, two, three},
      {e5, e5, e10},
      {{0xBFFF, top}, three, {0xC000, 0xC000000000000000}},  // signs combine
      {{0xBFFF, top}, {0xC000, top}, two},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(mult(c.l, c.r), 4u);
    EXPECT_EQ(z(), c.want) << std::hex << c.l.se << " x " << c.r.se;
  }
}

TEST_F(Flt80Arith, MultiplyTruncates) {
  // The table's 10^50, 10^100 and 10^200 are the truncated squares of the
  // entry before them, a few units below the true powers.
  for (int i = 3; i >= 1; --i) {
    ASSERT_EQ(mult(_tentab[i].value, _tentab[i].value), 4u);
    EXPECT_EQ(z(), _tentab[i - 1].value) << "10^" << _tentab[i - 1].power;
  }
  // (2^64 - 1) squared: the dropped low half never rounds the kept part up.
  ASSERT_EQ(mult({0x3FFF, ~uint64_t{0}}, {0x3FFF, ~uint64_t{0}}), 4u);
  EXPECT_EQ(z(), (x80{0x4000, ~uint64_t{0} - 1}));
}

TEST_F(Flt80Arith, ZeroOperandGivesTrueZero) {
  ASSERT_EQ(mult({}, {0xC100, top}), 4u);
  EXPECT_EQ(z(), x80{});
  ASSERT_EQ(mult({0xFFFE, top}, {}), 4u);  // no exponent overflow either
  EXPECT_EQ(z(), x80{});
}

TEST_F(Flt80Arith, MultiplyOutOfRangeFailsAndLeavesZ) {
  wrx80(w, wv::result, three);
  EXPECT_EQ(mult({0x7FFE, top}, {0x7FFE, top}), 0u);
  EXPECT_EQ(mult({0x4000 + 16383, top}, {0x4000, top}), 0u);  // biased result too large
  EXPECT_EQ(mult({0x0001, top}, {0x3000, top}), 0u);           // below the smallest exponent
  EXPECT_EQ(z(), three);
  // The largest exponent still fits.
  ASSERT_EQ(mult({0x7FFE, top}, one), 4u);
  EXPECT_EQ(z(), (x80{0x7FFE, top}));
}

TEST_F(Flt80Arith, DivideExactQuotients) {
  struct Case { x80 l, r, want; } cases[] = {
      {three, one_half, two},
      {e10, e5, e5},
      {one, two, {0x3FFE, top}},
      {{0xC001, 0xC000000000000000}, three, {0xC000, top}},  // -6 / 3
  };
  for (const auto& c : cases) {
    ASSERT_EQ(div(c.l, c.r), 4u);
    EXPECT_EQ(z(), c.want);
  }
}

TEST_F(Flt80Arith, DivideTruncatesAfterHalving) {
  // 1/10: the 64 quotient bits of 0.8 are shifted up with a zero below.
  ASSERT_EQ(div(one, ten), 4u);
  EXPECT_EQ(z(), (x80{0x3FFB, 0xCCCCCCCCCCCCCCCC}));
  // Halving drops the dividend's lowest bit: (1 + 2^-63) / 1 is 1.
  ASSERT_EQ(div({0x3FFF, top | 1}, one), 4u);
  EXPECT_EQ(z(), one);
}

TEST_F(Flt80Arith, DivideGivesTheBitsOfARestoringDivision) {
  // The quotient bits, one at a time, of the halved significands.
  auto restoring = [](uint64_t a, uint64_t b) {
    uint64_t rem = a >> 1, d = b >> 1, q = 0;
    for (int i = 0; i < 64; ++i) {
      q <<= 1;
      if (rem >= d) {
        rem -= d;
        q |= 1;
      }
      rem <<= 1;
    }
    return q;
  };
  std::mt19937_64 g(5);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t a = g() | top, b = (i % 3 == 0 ? a - (g() & 0xFF) : g()) | top;
    uint64_t q = restoring(a, b);
    const x80 want = (q >> 63) ? x80{0x3FFF, q} : x80{0x3FFE, q << 1};
    ASSERT_EQ(div({0x3FFF, a}, {0x3FFF, b}), 4u);
    ASSERT_EQ(z(), want) << std::hex << a << " / " << b;
  }
}

TEST_F(Flt80Arith, DivideZeroAndRange) {
  ASSERT_EQ(div({}, three), 4u);
  EXPECT_EQ(z(), x80{});
  EXPECT_EQ(div({0x7FFE, top}, {0x0001, top}), 0u);
  EXPECT_EQ(div({0x0001, top}, {0x4100, top}), 0u);
  // A zero divisor fails, whatever the dividend, and leaves Z alone.
  wrx80(w, wv::result, three);
  EXPECT_EQ(div(one, {}), 0u);
  EXPECT_EQ(div({}, {}), 0u);
  EXPECT_EQ(z(), three);
}

// --- The element path's arithmetic ----------------------------------------------

using test::domain;

const x80 half{0x3FFE, top};
const x80 minus_one{0xBFFF, top};
const x80 minus_three{0xC000, 0xC000000000000000};
const x80 minus_half{0xBFFE, top};

struct ElementArith : Flt80Arith {
  void SetUp() override { clear_ws(w); }
  // L and R loaded as the cursor fetch leaves them: Z cleared.
  void load(x80 l, x80 r) {
    wrx80(w, wv::left, l);
    wrx80(w, wv::right, r);
    wrx80(w, wv::result, {});
  }
  x80 dyadic(void (*k)(ws*), x80 l, x80 r) {
    load(l, r);
    k(w);
    return z();
  }
  x80 monadic(void (*k)(ws*), x80 r) { return dyadic(k, {}, r); }
  x80 l() const { return rdx80(w, wv::left); }
  x80 r() const { return rdx80(w, wv::right); }
};

void plus(ws* w) { plusd(w); }

TEST_F(ElementArith, AdditionAndSubtraction) {
  struct Case { void (*k)(ws*); x80 l, r, want; } cases[] = {
      {plus, one, one, two},                   // carry into the next place
      {plus, one_half, one_half, three},
      {plus, minus_one, three, two},           // the larger operand first, whichever side
      {plus, three, minus_one, two},
      {plus, one, minus_half, half},           // cancellation moves the sum up
      {plus, {0x3FFF, top | 4}, minus_one, {0x3FFF - 61, top}},
      {plus, {0x3FFF, top | 3}, minus_one, {}},  // below the 62 bits kept: lost
      {plus, {0x4000, top | 7}, {}, {0x4000, top | 7}},  // zero: the other operand, exact
      // Exponents more than 61 apart: the larger operand, low bits and all.
      {plus, {0x3FFF, top | 3}, {0x3FFF - 62, top}, {0x3FFF, top | 3}},
      // 61 apart: the two lowest bits go before the smaller operand is added.
      {plus, {0x3FFF, top | 3}, {0x3FFF - 61, top}, {0x3FFF, top | 4}},
      {minusd, two, two, {}},                  // a true zero, never a negative one
      {minusd, minus_three, minus_three, {}},
      {minusd, one, three, {0xC000, top}},
      {minusd, {}, three, minus_three},
  };
  for (const auto& c : cases) EXPECT_EQ(dyadic(c.k, c.l, c.r), c.want) << std::hex << c.l.se << " " << c.r.se;
  // plusd hands back Z's exponent word; minusd leaves R negated.
  load(one, three);
  EXPECT_EQ(plusd(w), 0x4001);
  dyadic(minusd, one, three);
  EXPECT_EQ(r(), minus_three);
  // The sum's exponent must fit its 15 bits.
  EXPECT_TRUE(domain([&] { dyadic(plus, {0x7FFF, top}, {0x7FFF, top}); }));
  EXPECT_TRUE(domain([&] { dyadic(minusd, {0x0002, top}, {0x0002, top | 4}); }));
}

TEST_F(ElementArith, ProductsQuotientsAndTheirErrors) {
  EXPECT_EQ(dyadic(multd, minus_one, three), minus_three);
  EXPECT_EQ(dyadic(multd, {}, minus_three), x80{});
  EXPECT_EQ(dyadic(divdd, three, minus_one), minus_three);
  EXPECT_EQ(dyadic(divdd, {}, {}), one);  // 0÷0
  EXPECT_EQ(dyadic(divdd, {}, three), x80{});
  EXPECT_EQ(monadic(reciprocal_extended, {0x4001, top}), (x80{0x3FFD, top}));  // ÷4
  EXPECT_EQ(l(), one);
  const struct { void (*k)(ws*); x80 l, r; } bad[] = {
      {divdd, one, {}}, {divdd, minus_three, {}}, {reciprocal_extended, {}, {}},
      {multd, {0x7FFE, top}, {0x7FFE, top}}, {divdd, {0x7FFE, top}, {0x0001, top}}};
  for (const auto& b : bad) EXPECT_TRUE(domain([&] { dyadic(b.k, b.l, b.r); })) << std::hex << b.l.se;
}

TEST_F(ElementArith, MaximumAndMinimumAreExactSignedOrder) {
  struct Case { x80 l, r, hi, lo; } cases[] = {
      {minus_three, two, two, minus_three},
      {minus_three, minus_one, minus_one, minus_three},  // order reversed for negatives
      {{}, minus_half, {}, minus_half},
      {one, {0x3FFF, top | 1}, {0x3FFF, top | 1}, one},  // no tolerance
      {three, three, three, three},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dyadic(maxd, c.l, c.r), c.hi);
    EXPECT_EQ(dyadic(maxd, c.r, c.l), c.hi);
    EXPECT_EQ(dyadic(mind, c.l, c.r), c.lo);
    EXPECT_EQ(dyadic(mind, c.r, c.l), c.lo);
  }
}

TEST_F(ElementArith, MonadicKernels) {
  const x80 minus_7_5{0xC001, 0xF000000000000000};
  struct Case { void (*k)(ws*); x80 r, want; } cases[] = {
      {multm, minus_7_5, minus_one}, {multm, {}, {}},      {multm, three, one},
      {resm, {0xC000, top}, two},    {resm, three, three}, {minusm, three, minus_three},
      {minusm, {}, {}},              {sfillo_monadic, three, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(monadic(c.k, c.r), c.want) << std::hex << c.r.se;
  EXPECT_EQ(dyadic(sfillo, three, three), x80{});
  // Negation and magnitude act on R itself as well.
  monadic(minusm, three);
  EXPECT_EQ(r(), minus_three);
  monadic(resm, minus_three);
  EXPECT_EQ(r(), three);
}

TEST_F(ElementArith, ExactFloor) {
  const x80 two_and_half{0x4000, 0xA000000000000000}, minus_two_and_half{0xC000, 0xA000000000000000};
  const x80 p63{0x3FFF + 63, top | 1}, p62_half{0x3FFF + 62, top | 1};
  const x80 almost_one{0x3FFE, 0xFFBE76C8B4395800};  // 0.999
  struct Case { x80 z, floor; bool fraction; } cases[] = {
      {{}, {}, false},
      {minus_half, minus_one, true},
      {minus_three, minus_three, false},
      {almost_one, {}, true},
      {two_and_half, two, true},
      {minus_two_and_half, minus_three, true},
      {p63, p63, false},                          // 2^63 and above are whole
      {p62_half, {0x3FFF + 62, top}, true},       // the last fraction bit
      {{0x3FFF + 62, top | 2}, {0x3FFF + 62, top | 2}, false},
  };
  for (const auto& c : cases) {
    bool fraction = !c.fraction;
    EXPECT_EQ(x80_floor(c.z, fraction, w), c.floor) << std::hex << c.z.se << " " << c.z.m;
    EXPECT_EQ(fraction, c.fraction) << std::hex << c.z.se << " " << c.z.m;
  }
}

TEST_F(ElementArith, Polynomial) {
  const x80 coefficients[] = {two, three, {0x4001, top}};  // 2x² + 3x + 4
  const x80 five{0x4001, 0xA000000000000000};
  EXPECT_EQ(x80_poly(coefficients, 3, five, w), (x80{0x4005, 0x8A00000000000000}));  // 69
  EXPECT_EQ(x80_poly(coefficients, 2, minus_one, w), one);  // 2x + 3
  EXPECT_TRUE(domain([&] { x80_poly(coefficients, 3, {0x7000, top}, w); }));
}

}  // namespace
}  // namespace kova
