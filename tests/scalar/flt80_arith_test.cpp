#include "scalar/flt80_arith.h"

#include <gtest/gtest.h>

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
  const uint8_t* p = w->at(558);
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

TEST_F(Flt80Arith, DivideZeroAndRange) {
  ASSERT_EQ(div({}, three), 4u);
  EXPECT_EQ(z(), x80{});
  EXPECT_EQ(div({0x7FFE, top}, {0x0001, top}), 0u);
  EXPECT_EQ(div({0x0001, top}, {0x4100, top}), 0u);
}

}  // namespace
}  // namespace kova
