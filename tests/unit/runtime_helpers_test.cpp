#include "core/runtime_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "core/errors.h"

namespace {

using namespace kova;

// Reference model: one bit at a time, bit k of the field area being bit
// 7 - (k mod 8) of byte floor(k / 8).
int bit_at(const uint8_t* base, int64_t k) {
  int64_t byte = k >= 0 ? k / 8 : -((-k + 7) / 8);
  int bit = static_cast<int>(k - byte * 8);
  return (base[byte] >> (7 - bit)) & 1;
}

void set_bit(uint8_t* base, int64_t k, int v) {
  int64_t byte = k >= 0 ? k / 8 : -((-k + 7) / 8);
  int bit = static_cast<int>(k - byte * 8);
  uint8_t m = static_cast<uint8_t>(0x80 >> bit);
  base[byte] = static_cast<uint8_t>(v ? base[byte] | m : base[byte] & ~m);
}

uint32_t model_field(const uint8_t* base, int32_t offset, uint32_t width) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < width; ++i) v = (v << 1) | static_cast<uint32_t>(bit_at(base, int64_t{offset} + i));
  return v;
}

int32_t model_condition(uint32_t v, uint32_t width) {
  if ((v >> (width - 1)) & 1) return -1;
  return v ? 1 : 0;
}

TEST(BitFields, OffsetMinusOneReadsTheByteBeforeTheBase) {
  struct { uint8_t before, at; uint32_t field; } cases[] = {
      {0x01, 0x80, 3}, {0x01, 0x00, 2}, {0x00, 0x80, 1}, {0xFE, 0x7F, 0},
  };
  for (auto c : cases) {
    uint8_t buf[2] = {c.before, c.at};
    EXPECT_EQ(_tmk_bfextu(buf + 1, -1, 2), c.field) << int(c.before) << " " << int(c.at);
  }
}

TEST(BitFields, WidthZeroIsThirtyTwoAndSpansFiveBytes) {
  // 0x12345678 placed at bit offset 5 of a five-byte area.
  uint8_t buf[5] = {};
  uint64_t placed = uint64_t{0x12345678} << (40 - 5 - 32);
  for (int i = 0; i < 5; ++i) buf[i] = static_cast<uint8_t>(placed >> (8 * (4 - i)));
  EXPECT_EQ(_tmk_bfextu(buf, 5, 0), 0x12345678u);
  EXPECT_EQ(_tmk_bfextu(buf, 5, 32), 0x12345678u);
  EXPECT_EQ(_tmk_bfextu(buf, 5, 64), 0x12345678u);
  EXPECT_EQ(_tmk_bfexts(buf, 5, 0), 0x12345678);

  uint8_t out[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  _tmk_bfins(out, 5, 0, false, 0);
  EXPECT_EQ(out[0], 0xF8);  // the five bits before the field are kept
  EXPECT_EQ(out[1] | out[2] | out[3], 0);
  EXPECT_EQ(out[4], 0x07);  // and the three after it
}

TEST(BitFields, ConditionResults) {
  uint8_t only_first[2] = {0x80, 0x00};
  EXPECT_EQ(_tmk_bftst(only_first, 0, 9), -1);
  EXPECT_EQ(_tmk_bftst(only_first, 1, 8), 0);
  uint8_t low[2] = {0x00, 0x01};
  EXPECT_EQ(_tmk_bftst(low, 0, 16), 1);

  uint8_t buf[4] = {};
  EXPECT_EQ(_tmk_bfins(buf, 3, 4, true, 0x18), -1);  // low four bits 1000
  EXPECT_EQ(_tmk_bfins(buf, 3, 4, true, 0x13), 1);
  EXPECT_EQ(_tmk_bfins(buf, 3, 4, true, 0x10), 0);
  EXPECT_EQ(_tmk_bfins(buf, 3, 4, false, 0x08), 0);
  EXPECT_EQ(buf[0], 0x10);

  uint8_t s[1] = {0x40};
  EXPECT_EQ(_tmk_bfset(s, 0, 2, true), 1);  // condition before the change
  EXPECT_EQ(s[0], 0xC0);
  EXPECT_EQ(_tmk_bfchg(s, 0, 3, true), -1);
  EXPECT_EQ(s[0], 0x20);
  EXPECT_EQ(_tmk_bfclr(s, 0, 8, false), 0);
  EXPECT_EQ(s[0], 0x00);
}

TEST(BitFields, FindFirstOne) {
  uint8_t buf[5] = {0x00, 0x00, 0x20, 0x00, 0x00};
  EXPECT_EQ(_tmk_bfffo(buf, 3, 20), 3 + 15);  // bit 18 of the area
  EXPECT_EQ(_tmk_bfffo(buf, 19, 10), 19 + 10);  // zero field: offset + width
  EXPECT_EQ(_tmk_bfffo(buf, 0, 16), 16);
  EXPECT_EQ(_tmk_bfffo(buf, 3, 32), 18);
  uint8_t zero[5] = {};
  EXPECT_EQ(_tmk_bfffo(zero, 7, 32), 7);  // a zero 32-bit field gives the offset
  EXPECT_EQ(_tmk_bfffo(zero, 7, 0), 7);

  // In a word the field wraps round: offset 30, width 4 covers bits 30, 31, 0, 1.
  EXPECT_EQ(_tmk_bfffo_reg(0x40000000, 30, 4), 30 + 3);
  EXPECT_EQ(_tmk_bfffo_reg(0x00000001, 30, 4), 30 + 1);
  EXPECT_EQ(_tmk_bfffo_reg(0x80000000, 30, 4), 30 + 2);
  EXPECT_EQ(_tmk_bfffo_reg(0x3FFFFFFC, 30, 4), 30 + 4);
  EXPECT_EQ(_tmk_bfffo_reg(0, 5, 0), 5 + 32);
  EXPECT_EQ(_tmk_bfffo_reg(0, 5, 32), 5 + 32);
  EXPECT_EQ(_tmk_bfffo_reg(1, 0, 0), 31);
  EXPECT_EQ(_tmk_bfffo_reg(0x00800000, 33, 8), 33 + 7);  // offsets are taken mod 32
}

// Every field operation against the bit-at-a-time model, over random
// contents, offsets (negative ones too) and widths; only the field's bits
// may change.
TEST(BitFields, AgreeWithBitModel) {
  std::mt19937 rng(12345);
  std::array<uint8_t, 24> area, expect;
  for (int round = 0; round < 4000; ++round) {
    for (auto& b : area) b = static_cast<uint8_t>(rng());
    int32_t offset = static_cast<int32_t>(rng() % 80) - 40;
    uint32_t width_arg = rng() % 40;
    uint32_t width = width_arg % 32 == 0 ? 32 : width_arg % 32;
    uint8_t* base = area.data() + 8;
    uint32_t field = model_field(base, offset, width);
    SCOPED_TRACE(testing::Message() << "offset " << offset << " width " << width_arg);

    ASSERT_EQ(_tmk_bfextu(base, offset, width_arg), field);
    int32_t sext = static_cast<int32_t>(width == 32 || !((field >> (width - 1)) & 1) ? field : field | ~((1u << width) - 1));
    ASSERT_EQ(_tmk_bfexts(base, offset, width_arg), sext);
    ASSERT_EQ(_tmk_bftst(base, offset, width_arg), model_condition(field, width));
    uint32_t first = 0;
    while (first < width && !((field >> (width - 1 - first)) & 1)) ++first;
    ASSERT_EQ(_tmk_bfffo(base, offset, width_arg), offset + static_cast<int32_t>(first == width ? width % 32 : first));

    uint32_t value = static_cast<uint32_t>(rng());
    int op = round % 4;
    expect = area;
    uint8_t* ebase = expect.data() + 8;
    for (uint32_t i = 0; i < width; ++i) {
      int old = (field >> (width - 1 - i)) & 1;
      int bit = op == 0 ? static_cast<int>((value >> (width - 1 - i)) & 1) : op == 1 ? !old : op == 2 ? 0 : 1;
      set_bit(ebase, int64_t{offset} + i, bit);
    }
    int32_t got = 0;
    switch (op) {
      case 0: got = _tmk_bfins(base, offset, width_arg, true, value); break;
      case 1: got = _tmk_bfchg(base, offset, width_arg, true); break;
      case 2: got = _tmk_bfclr(base, offset, width_arg, true); break;
      case 3: got = _tmk_bfset(base, offset, width_arg, true); break;
    }
    uint32_t stored = width == 32 ? value : value & ((1u << width) - 1);
    ASSERT_EQ(got, model_condition(op == 0 ? stored : field, width)) << "op " << op;
    ASSERT_EQ(area, expect) << "op " << op;
  }
}

TEST(TestAndSet, FlagsFromTheOldByte) {
  struct { uint8_t old; int32_t zero, second; } cases[] = {
      {0x00, 1, 1}, {0x01, 0, 1}, {0x80, 0, 0}, {0xFF, 0, 0},
  };
  for (auto c : cases) {
    uint8_t b = c.old;
    int32_t zero = -7, second = -7;
    EXPECT_EQ(_tmk_tas(&b, &zero, &second), c.second);
    EXPECT_EQ(zero, c.zero);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(b, c.old | 0x80);
  }
}

TEST(Multiply64, UnsignedEdgeValues) {
  struct { uint32_t a, b, low, high; } cases[] = {
      {0, 0, 0, 0},
      {1, 1, 1, 0},
      {0, 0xFFFFFFFF, 0, 0},
      {1, 0xFFFFFFFF, 0xFFFFFFFF, 0},
      {0xFFFFFFFF, 0xFFFFFFFF, 1, 0xFFFFFFFE},
      {0x80000000, 2, 0, 1},
      {0x00010000, 0x00010000, 0, 1},
      {0x12345678, 0x9ABCDEF0, 0x242D2080, 0x0B00EA4E},
  };
  for (auto c : cases) {
    uint32_t high = 0xDEADBEEF;
    EXPECT_EQ(_tmk_mulu_64(c.a, c.b, &high), c.low) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(high, c.high) << std::hex << c.a << " " << c.b;
  }
}

TEST(Multiply64, SignedEdgeValues) {
  struct { int32_t a, b; uint32_t low; int32_t high; } cases[] = {
      {0, -1, 0, 0},
      {1, -1, 0xFFFFFFFF, -1},
      {-1, -1, 1, 0},
      {INT32_MIN, -1, 0x80000000, 0},
      {INT32_MIN, INT32_MIN, 0, 0x40000000},
      {INT32_MAX, INT32_MAX, 1, 0x3FFFFFFF},
      {INT32_MIN, INT32_MAX, 0x80000000, static_cast<int32_t>(0xC0000000)},
  };
  for (auto c : cases) {
    int32_t high = 12345;
    EXPECT_EQ(_tmk_muls_64(c.a, c.b, &high), c.low) << c.a << " " << c.b;
    EXPECT_EQ(high, c.high) << c.a << " " << c.b;
  }
}

TEST(Divide64, UnsignedEdgeValues) {
  ws_context ctx(min_ws_size);
  struct { uint32_t divisor, high, low, q_low, q_high, rem; } cases[] = {
      {1, 0, 0, 0, 0, 0},
      {1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1, 1, 0},
      {0xFFFFFFFF, 0, 0xFFFFFFFE, 0, 0, 0xFFFFFFFE},
      {2, 0x80000000, 0, 0, 0x40000000, 0},
      {10, 0, 0xFFFFFFFF, 429496729, 0, 5},
      {7, 1, 0, 613566756, 0, 4},
  };
  for (auto c : cases) {
    uint32_t rem = 99, qh = 99;
    EXPECT_EQ(_tmk_divu_64(c.divisor, c.high, c.low, &rem, &qh, ctx.block()), c.q_low) << c.divisor;
    EXPECT_EQ(qh, c.q_high) << c.divisor;
    EXPECT_EQ(rem, c.rem) << c.divisor;
    rem = 99;
    EXPECT_EQ(_tmk_divu_64(c.divisor, c.high, c.low, &rem, nullptr, ctx.block()), c.q_low);
    EXPECT_EQ(rem, c.rem);
  }
}

TEST(Divide64, SignedEdgeValuesAndMinusOne) {
  ws_context ctx(min_ws_size);
  struct { int32_t divisor, high; uint32_t low, q_low; int32_t q_high, rem; } cases[] = {
      // -2^63 / -1 wraps to -2^63 instead of overflowing.
      {-1, INT32_MIN, 0, 0, INT32_MIN, 0},
      {-1, 0, 1, 0xFFFFFFFF, -1, 0},
      {-1, -1, 0xFFFFFFFF, 1, 0, 0},
      {2, 0, 7, 3, 0, 1},
      {-2, 0, 7, 0xFFFFFFFD, -1, 1},
      {2, -1, 0xFFFFFFF9, 0xFFFFFFFD, -1, -1},  // -7 / 2: remainder takes the dividend's sign
      {INT32_MIN, INT32_MIN, 0, 0, 1, 0},      // -2^63 / -2^31 = 2^32
      {3, 0x7FFFFFFF, 0xFFFFFFFF, 0xAAAAAAAA, 0x2AAAAAAA, 1},
  };
  for (auto c : cases) {
    int32_t rem = 99, qh = 99;
    EXPECT_EQ(_tmk_divs_64(c.divisor, c.high, c.low, &rem, &qh, ctx.block()), c.q_low) << c.divisor << " " << c.high;
    EXPECT_EQ(qh, c.q_high) << c.divisor << " " << c.high;
    EXPECT_EQ(rem, c.rem) << c.divisor << " " << c.high;
  }
}

// A trap writes its failed-assertion line and ends as a system error of the
// workspace; the process goes on.
void expect_trap(void (*fire)(ws*), int line, const std::string& message) {
  ws_context ctx(min_ws_size);
  testing::internal::CaptureStderr();
  bool thrown = false;
  try {
    fire(ctx.block());
  } catch (const system_error& e) {
    thrown = true;
    EXPECT_EQ(e.unit, "tmk68k");
    EXPECT_EQ(e.line, line);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(thrown) << message;
  std::string want = "c_src/tmk68k.c:" + std::to_string(line) + ": failed assertion `\"" + message +
                     "\" == NULL'\n";
  EXPECT_NE(err.find(want), std::string::npos) << err;
}

TEST(Traps, EachWritesItsLineAndBecomesASystemError) {
  struct { void (*fire)(ws*); int line; const char* message; } cases[] = {
      {[](ws* w) { _tmk_divide_by_zero_trap(w); }, 59, "Tunmark exception: Divide by zero"},
      {[](ws* w) { _tmk_flow_error_trap(w); }, 74,
       "Tunmark exception: Flow error - this code should not be executed"},
      {[](ws* w) { _tmk_chk_trap(w); }, 88, "Tunmark exception: CHK/CHK2 - this code should not be executed"},
      {[](ws* w) { _tmk_trapcc(3, w); }, 102, "Tunmark exception: TRAPcc - this code should not be executed"},
      {[](ws* w) { _tmk_unimplemented_instruction(0, w); }, 116,
       "Tunmark exception: Unimplemented instruction - this code should not be executed"},
      {[](ws* w) { _tmk_reset(w); }, 129, "Tunmark exception: RESET - this code should not be executed"},
      {[](ws* w) { _tmk_stop(0, w); }, 142, "Tunmark exception: STOP - this code should not be executed"},
  };
  for (auto c : cases) expect_trap(c.fire, c.line, c.message);
}

TEST(Traps, ZeroDivisorTrapsBeforeDividing) {
  const std::string msg = "Tunmark exception: Divide by zero";
  expect_trap([](ws* w) { uint32_t r = 5, q = 6; _tmk_divu_64(0, 1, 2, &r, &q, w); }, 59, msg);
  expect_trap([](ws* w) { int32_t r = 5, q = 6; _tmk_divs_64(0, -1, 2, &r, &q, w); }, 59, msg);
}

}  // namespace
