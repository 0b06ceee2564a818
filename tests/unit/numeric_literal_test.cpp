#include "eval/numeric_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../support/number_test_support.h"

namespace kova {
namespace {

using testing_support::internal;
using testing_support::number_ws;

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint64_t be64(const uint8_t* p) { return (uint64_t{be32(p)} << 32) | be32(p + 4); }
double dbl(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}
uint64_t bits_of(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

// One constant as it lands in the token line.
struct constant {
  uint8_t code = 0;
  uint32_t count = 0;
  std::vector<uint8_t> data;
  uint32_t word(size_t i) const { return be32(data.data() + 4 * i); }
  double number(size_t i) const { return dbl(be64(data.data() + 8 * i)); }
};

struct NumericLiteral : ::testing::Test {
  number_ws nws;
  ws* w = nws.w;
  std::vector<uint8_t> text;
  lex_cursor lc;
  scan_stop stop{};

  // Scans the numbers at the start of s into a fresh token line.
  void scan(const std::string& s) {
    text = internal(s);
    setup_new_token_line(lc, w);
    lc.text = text.data();
    lc.length = static_cast<uint32_t>(text.size());
    lc.pos = 0;
    stop = do_numeric_scan(lc, w);
  }
  uint32_t start() const { return w->next_line + tl::first_segment + (long_form(w) ? 7 : 3); }
  // Reads the constant back from its end, as the evaluator does.
  constant read() const {
    constant c;
    uint32_t at = lc.out - 1;
    c.code = *w->at(at);
    c.count = skpsll(at, w);
    c.data.assign(w->at(start()), w->at(at));
    return c;
  }
  uint16_t segment_length() const { return rd16(w->at(lc.seg_field)); }
};

TEST_F(NumericLiteral, ChoosesBooleanIntegerOrFloat) {
  struct Case { const char* text; uint8_t code; uint32_t count; } cases[] = {
      {"0 1 1 0", 5, 4}, {"1 0 1", 5, 3}, {"01", 5, 1},    {"0 0 1", 5, 3},
      {"0 2", 7, 2},     {"10", 7, 1},    {"¯0", 7, 1},    {"¯1 1", 7, 2},
      {"1.0", 9, 1},     {"1E2", 9, 1},   {"1 2.5", 9, 2}, {"2147483647", 7, 1},
      {"¯2147483648", 7, 1}, {"2147483648", 9, 1}, {"¯2147483649", 9, 1},
  };
  for (const auto& c : cases) {
    scan(c.text);
    constant k = read();
    EXPECT_EQ(k.code, c.code) << c.text;
    EXPECT_EQ(k.count, c.count) << c.text;
    EXPECT_EQ(stop.status, scan_status::end) << c.text;
  }
}

TEST_F(NumericLiteral, TokenDataMostSignificantByteFirst) {
  scan("1 0 1");
  constant k = read();
  ASSERT_EQ(k.data.size(), 4u);
  EXPECT_EQ(k.word(0), 0xA0000000u);
  // 3 data bytes + count + code: the segment length grows by every byte.
  EXPECT_EQ(segment_length(), 3 + 4 + 2 + 1);
  EXPECT_EQ(lc.total, 7u);

  scan("2147483647 ¯2147483648 3");
  k = read();
  ASSERT_EQ(k.code, 7);
  EXPECT_EQ(k.data, (std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 3}));

  scan("2147483648");
  k = read();
  ASSERT_EQ(k.code, 9);
  EXPECT_EQ(be64(k.data.data()), bits_of(2147483648.0));
  EXPECT_EQ(k.data[0], 0x41);  // sign and exponent come first

  // A boolean word holds 32 elements, the first in the top bit.
  std::string s;
  for (int i = 0; i < 34; ++i) s += i % 3 == 0 ? "1 " : "0 ";
  scan(s);
  k = read();
  ASSERT_EQ(k.code, 5);
  ASSERT_EQ(k.count, 34u);
  EXPECT_EQ(k.word(0), 0x92492492u);
  EXPECT_EQ(k.word(1), 0x40000000u);  // the bits after the last element are 0
}

TEST_F(NumericLiteral, IntegerWayFallsBackWithoutLoss) {
  // An overflow in the middle of the run sends it all the general way.
  scan("3 2147483648 ¯4");
  constant k = read();
  ASSERT_EQ(k.code, 9);
  EXPECT_EQ(k.number(0), 3.0);
  EXPECT_EQ(k.number(1), 2147483648.0);
  EXPECT_EQ(k.number(2), -4.0);
  EXPECT_EQ(lc.out, start() + 24 + 3);
}

TEST_F(NumericLiteral, ValuesConvertByTruncation) {
  struct Case { const char* text; double exact; } cases[] = {
      {"1E2", 100},   {"1E10", 1e10}, {"0.5", 0.5},         {"¯0.25", -0.25},
      {"1.5", 1.5},   {"2.25", 2.25}, {"0.0001", 0.0001},   {"0.00001", 0.00001},
      {"0.1", 0.1},   {".5", 0.5},    {"¯.5", -0.5},        {"1e3", 1000},
      {"3.14159265358979", 3.14159265358979}, {"6.02E23", 6.02e23}, {"1.6E¯19", 1.6e-19},
      {"12345678901234567890123", 12345678901234567890123.0},
      {"1E308", 1e308},
  };
  for (const auto& c : cases) {
    scan(c.text);
    constant k = read();
    ASSERT_EQ(k.code, 9) << c.text;
    double got = k.number(0);
    // Truncation never rounds away from zero: the result is the nearest
    // double or the one next to it towards zero.
    double toward_zero = std::nextafter(c.exact, 0.0);
    EXPECT_TRUE(got == c.exact || got == toward_zero) << c.text << " gave " << got;
  }
  // Exact powers of ten and integers stay exact.
  scan("1E22 100000 0.125");
  constant k = read();
  EXPECT_EQ(k.number(0), 1e22);
  EXPECT_EQ(k.number(1), 100000.0);
  EXPECT_EQ(k.number(2), 0.125);
}

TEST_F(NumericLiteral, OutOfRangeGivesLargestOrZero) {
  const uint64_t largest = bits_of(DBL_MAX);
  struct Case { std::string text; uint64_t want; } cases[] = {
      {"1E400", largest},
      {"¯1E400", bits_of(-DBL_MAX)},
      {"1E¯400", 0},
      {"¯1E¯400", 0},  // no negative zero
      {"1E¯330", 0},
      {"2E308", largest},
      {"1E99999", largest},
      // Out of range by their digits alone: tiny, and huge.
      {"0." + std::string(400, '0') + "1", 0},
      {"1" + std::string(400, '0') + "E¯20", largest},
  };
  for (const auto& c : cases) {
    scan(c.text);
    constant k = read();
    ASSERT_EQ(k.code, 9) << c.text;
    EXPECT_EQ(be64(k.data.data()), c.want) << c.text;
  }
}

TEST_F(NumericLiteral, LongMantissaKeepsNineteenDigits) {
  scan("12345678901234567890123");
  double a = read().number(0);
  scan("1234567890123456789E4");
  EXPECT_EQ(read().number(0), a);
}

TEST_F(NumericLiteral, WhereTheScanStops) {
  struct Case { const char* text; scan_status status; uint32_t pos; uint32_t count; } cases[] = {
      {"1ex", scan_status::dispatch, 1, 1},    // the letters are a name
      {"1 2 X", scan_status::dispatch, 4, 2},
      {"12+3", scan_status::dispatch, 2, 1},
      {"1 ¯ 2", scan_status::token, 2, 1},     // a ¯ that starts no number
      {"1 2 ¯", scan_status::token, 4, 2},
      {"1¯2", scan_status::token, 1, 1},
      {"1.5.5", scan_status::token, 3, 1},
      {"1 .", scan_status::token, 2, 1},
      {"3   ", scan_status::end, 4, 1},
      {"1E", scan_status::dispatch, 1, 1},
      {"1E¯", scan_status::dispatch, 1, 1},
  };
  for (const auto& c : cases) {
    scan(c.text);
    EXPECT_EQ(stop.status, c.status) << c.text;
    EXPECT_EQ(lc.pos, c.pos) << c.text;
    if (c.status != scan_status::end) {
      EXPECT_EQ(stop.ch, text[c.pos]) << c.text;
    }
    EXPECT_EQ(rd32(w->at(numlit::count_word)), c.count) << c.text;
  }
}

TEST_F(NumericLiteral, StrayMarkAloneStoresNothing) {
  for (const char* s : {"¯", "¯ 1", ".", ". 5"}) {
    scan(s);
    EXPECT_EQ(stop.status, scan_status::token) << s;
    EXPECT_EQ(lc.pos, 0u) << s;
    EXPECT_EQ(lc.out, start()) << s;
    EXPECT_EQ(segment_length(), 3) << s;
  }
}

TEST_F(NumericLiteral, ValueOnlyModeWritesDataAlone) {
  struct Case { const char* text; uint8_t type; uint32_t bytes; uint32_t count; uint32_t first; } cases[] = {
      {"1 2.5 3", 9, 24, 3, 0x3FF00000}, {"¯1 2 3", 7, 12, 3, 0xFFFFFFFF}, {"1 0", 5, 4, 2, 0x80000000}};
  for (const auto& c : cases) {
    text = internal(c.text);
    lc = {};
    lc.text = text.data();
    lc.length = static_cast<uint32_t>(text.size());
    lc.out = w->heap_top;
    w->eval_flags |= evb::value_only;
    stop = do_numeric_scan(lc, w);
    EXPECT_EQ(lc.out, w->heap_top + c.bytes) << c.text;
    EXPECT_EQ(rd32(w->at(numlit::count_word)), c.count) << c.text;
    EXPECT_EQ(*w->at(numlit::type_byte), c.type) << c.text;
    EXPECT_EQ(rd32(w->at(numlit::data_word)), w->heap_top);
    EXPECT_EQ(be32(w->at(w->heap_top)), c.first) << c.text;
  }
}

TEST_F(NumericLiteral, CountLimitOutsideExecute) {
  std::string s;
  for (int i = 0; i < 65534; ++i) s += "1 ";
  scan(s);
  constant k = read();
  EXPECT_EQ(k.code, 5);
  EXPECT_EQ(k.count, 65534u);

  s += "0";
  try {
    scan(s);
    FAIL() << "no SYSTEM LIMIT";
  } catch (const line_recovery&) {
    EXPECT_EQ(w->err_code, err::system_limit);
    EXPECT_EQ(w->et_major, 1);
    EXPECT_EQ(w->et_minor, 13);
  }
}

TEST_F(NumericLiteral, ExecuteLinesTakeLongCounts) {
  w->state |= st::executing;
  std::string s;
  for (int i = 0; i < 70000; ++i) s += "1 ";
  scan(s);
  uint8_t* end = w->at(lc.out);
  EXPECT_EQ(end[-1], 5);
  EXPECT_EQ(end[-2], 0xFF);
  EXPECT_EQ(end[-3], 0xFF);
  EXPECT_EQ(end[-7] | (end[-6] << 8) | (end[-5] << 16) | (end[-4] << 24), 70000);
  constant k = read();
  EXPECT_EQ(k.count, 70000u);
  EXPECT_EQ(k.data.size(), 4u * ((70000 + 31) / 32));
  // The long segment length counts data, count and code.
  EXPECT_EQ(rd16(w->at(lc.seg_field)), 65535);
  const uint8_t* len = w->at(lc.seg_field + 2);
  EXPECT_EQ(len[0] | (len[1] << 8) | (len[2] << 16) | (len[3] << 24), 7 + int(k.data.size()) + 7);
}

TEST_F(NumericLiteral, ShortSegmentOverflowIsSystemLimit) {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "7 ";
  EXPECT_THROW(scan(s), line_recovery);
  EXPECT_EQ(w->err_code, err::system_limit);
}

TEST_F(NumericLiteral, NoRoomIsWsFull) {
  for (const char* s : {"1 2 3 4 5 6 7 8 9", "0 1 0 1 0 1 0 1 0 1"}) {
    setup_new_token_line(lc, w);
    w->sp = w->stack_mark = lc.out + 70;  // little room, and no name blocks in it
    text = internal(s);
    lc.text = text.data();
    lc.length = static_cast<uint32_t>(text.size());
    lc.pos = 0;
    w->err_code = 0;
    EXPECT_THROW(do_numeric_scan(lc, w), line_recovery) << s;
    EXPECT_EQ(w->err_code, err::ws_full) << s;
    EXPECT_LE(lc.out + 2, w->stack_mark) << s;
  }
  // Value-only mode raises it plainly.
  w->eval_flags |= evb::value_only;
  lc.pos = 0;
  lc.out = w->stack_mark - 60;
  w->err_code = 0;
  EXPECT_THROW(do_numeric_scan(lc, w), apl_error);
  EXPECT_EQ(w->err_code, err::ws_full);
  // Starting without the room: nothing is written at all.
  lc.pos = 0;
  lc.out = w->stack_mark - 6;
  std::memset(w->at(lc.out), 0xAA, 6);
  EXPECT_THROW(do_numeric_scan(lc, w), apl_error);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(*w->at(lc.out + i), 0xAA);
}

TEST(NumericPreScan, Classifies) {
  struct Case { const char* text; int type; } cases[] = {
      {"0 0 1", 5}, {"1 1", 5},   {"10", 7},     {"2", 7},      {"¯1", 7},
      {"1.5", 9},   {"1 ¯2¯3", 9}, {"1E5", 9},   {"1e¯5", 9},   {"1ex", 5},
      {"3 A 1.5", 7}, {"0 1 .5", 9},
  };
  for (const auto& c : cases) {
    auto t = internal(c.text);
    EXPECT_EQ(pre_scan_numeric(t.data(), static_cast<uint32_t>(t.size())), c.type) << c.text;
  }
}

TEST(NumericHelpers, MantissaStopsBelowTwoToThe63) {
  uint64_t m = 922337203685477580;  // x 10 + 7 is 2^63 - 1
  EXPECT_EQ(nummlt(7, m), 4u);
  EXPECT_EQ(m, (uint64_t{1} << 63) - 1);
  uint64_t n = 922337203685477580;
  EXPECT_EQ(nummlt(8, n), 0u);
  EXPECT_EQ(n, 922337203685477580u);
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

using testing_support::internal;
using testing_support::number_ws;
using namespace numlit;

// The plain-form scanner, the direct conversion and the division by a power
// of ten by reciprocal must give exactly what the scanner gives through the
// working values.
struct PlainScan : ::testing::Test {
  number_ws nws;
  ws* w = nws.w;
  std::mt19937_64 g{23};
  uint64_t any() { return g(); }
  int below(int n) { return static_cast<int>(g() % static_cast<uint64_t>(n)); }
};

TEST_F(PlainScan, DivisionByAPowerMatchesTheDivision) {
  for (int i = 0; i < 400000; ++i) {
    const int index = i % 8;
    x80 l{static_cast<uint16_t>(any() & 0xFFFF), any() | (uint64_t{1} << 63)};
    if (i % 5 == 0) l.se = static_cast<uint16_t>((l.se & flt80_sign) | (1 + below(40)));  // near the bottom
    if (i % 7 == 0) l.m = (uint64_t{1} << 63) | (any() % 4);                                // near a power of two
    if (i % 11 == 0) l.m = ~uint64_t{0} - (any() % 4);
    x80 want{}, got{};
    const bool ok_want = x80_div(l, _tentab[index].value, want);
    const bool ok_got = x80_div_by_power(l, index, got);
    ASSERT_EQ(ok_want, ok_got) << std::hex << l.se << " " << l.m << " / 10^" << _tentab[index].power;
    if (ok_want) { ASSERT_EQ(want, got) << std::hex << l.se << " " << l.m << " / 10^" << _tentab[index].power; }
  }
}

TEST_F(PlainScan, DirectConversionMatchesTheWorkingValues) {
  for (int i = 0; i < 300000; ++i) {
    uint64_t mantissa = any() >> below(64);
    if (i % 9 == 0) mantissa = static_cast<uint64_t>(below(3));
    if (mantissa > (uint64_t{1} << 63) - 1) mantissa >>= 1;
    const int16_t dexp = static_cast<int16_t>(i % 3 == 0 ? below(801) - 400 : below(61) - 30);
    uint32_t flags = static_cast<uint32_t>(any()) & (negative | exp_negative | not_boolean | is_float | in_progress);
    if (i % 13 == 0) flags |= out_of_range;
    uint32_t f1 = flags, f2 = flags, h1 = 1, h2 = 2;
    const uint32_t l1 = numend(f1, mantissa, dexp, h1, w);
    const uint32_t l2 = numend_direct(f2, mantissa, dexp, h2);
    ASSERT_EQ(l1, l2) << mantissa << "E" << dexp;
    ASSERT_EQ(h1, h2) << mantissa << "E" << dexp;
    ASSERT_EQ(f1, f2) << mantissa << "E" << dexp;
  }
}

// The hardware path of the direct conversion (mantissas below 2^53,
// exponents up to 22 either way) on the numbers where it is most likely to
// go wrong: decimals next to a double (the way written numbers read back),
// integers next to a double, exact halfway points between two doubles,
// exact values, and the edges of the range it takes. Its bits and flags
// must be the working values' every time.
TEST_F(PlainScan, HardwarePathMatchesTheWorkingValues) {
  std::vector<std::pair<uint64_t, int>> cases;
  char text[40];
  for (int i = 0; i < 150000; ++i) {
    // A double written with 15 to 17 digits, and the decimals beside it.
    const double y = std::ldexp(static_cast<double>(any() >> 11) + 1, below(130) - 100);
    const int digits = 15 + below(3);
    std::snprintf(text, sizeof text, "%.*e", digits - 1, y);
    std::string t(text);
    const size_t e = t.find('e');
    std::string m = t.substr(0, e);
    m.erase(m.find('.'), 1);
    const uint64_t mantissa = std::stoull(m);
    const int dexp = std::stoi(t.substr(e + 1)) - (digits - 1);
    for (int d = -2; d <= 2; ++d) cases.emplace_back(mantissa + d, dexp);
  }
  for (int i = 0; i < 100000; ++i) {
    // An integer double above 2^53, and multiples of 10^e next to it.
    const int e = 1 + below(22);
    const double y = std::ldexp(static_cast<double>(any() >> 11), 2 + below(80));
    const double m0 = std::floor(y / std::pow(10.0, e));
    if (m0 < 1 || m0 >= 9007199254740992.0) continue;
    for (int d = -1; d <= 1; ++d) cases.emplace_back(static_cast<uint64_t>(m0) + d, e);
  }
  for (int e = 1; e <= 22; ++e) {
    // Exact halfway points: an odd 54-bit multiple of 5^e, times 2^e or 2^(e+1).
    uint64_t five = 1;
    for (int k = 0; k < e; ++k) five *= 5;
    for (int i = 0; i < 2000; ++i) {
      const uint64_t lo = ((uint64_t{1} << 53) + five - 1) / five, hi = ((uint64_t{1} << 54) - 1) / five;
      if (lo > hi) break;
      const uint64_t o = (lo + any() % (hi - lo + 1)) | 1;
      if (o > hi || (o * five) >> 53 != 1) continue;
      cases.emplace_back(o, e);
      if (2 * o < (uint64_t{1} << 53)) cases.emplace_back(2 * o, e);
    }
  }
  for (int i = 0; i < 200000; ++i) {
    // Any mantissa and exponent of the range, exact values among them.
    uint64_t mantissa = (any() >> 11) >> below(53);
    if (i % 4 == 0) mantissa = (any() % 100000) * 1000;
    cases.emplace_back(mantissa, below(45) - 22);
  }
  for (int e : {-22, -1, 0, 1, 22})
    for (uint64_t m : {uint64_t{1}, uint64_t{2}, uint64_t{5}, (uint64_t{1} << 53) - 1, uint64_t{1} << 53})
      cases.emplace_back(m, e);
  for (const auto& [mantissa, dexp] : cases) {
    for (uint32_t sign : {0u, static_cast<uint32_t>(negative)}) {
      uint32_t f1 = sign | in_progress, f2 = f1, h1 = 1, h2 = 2;
      const uint32_t l1 = numend(f1, mantissa, static_cast<int16_t>(dexp), h1, w);
      const uint32_t l2 = numend_direct(f2, mantissa, static_cast<int16_t>(dexp), h2);
      ASSERT_EQ((uint64_t{h1} << 32) | l1, (uint64_t{h2} << 32) | l2) << mantissa << "E" << dexp;
      ASSERT_EQ(f1, f2) << mantissa << "E" << dexp;
    }
  }
}

// Random number texts of every shape, with what may follow them: where the
// plain scanner takes one, position, flags and bits equal scan_one_number's.
TEST_F(PlainScan, PlainFormsMatchTheScanner) {
  const char* after[] = {"", " 1", ")", "⍴", "E", ".", "¯", "X", "E¯", "\t", "e5"};
  int taken = 0, cases = 0;
  for (int i = 0; i < 300000; ++i) {
    std::string s;
    if (below(3) == 0) s += "¯";
    const int zeros = below(5) == 0 ? below(25) : 0;
    s += std::string(static_cast<size_t>(zeros), '0');
    const int digits = below(4) == 0 ? below(23) : below(17);
    for (int d = 0; d < digits; ++d) s += static_cast<char>('0' + below(10));
    if (below(3) != 0) {
      const size_t at = s.size() - static_cast<size_t>(below(static_cast<int>(std::min<size_t>(s.size(), 20)) + 1));
      s.insert(at, ".");
    }
    if (below(4) == 0) {
      s += below(2) ? "E" : "e";
      if (below(2)) s += "¯";
      s += std::to_string(below(5) == 0 ? below(1000) : below(330));
    }
    s += after[below(static_cast<int>(std::size(after)))];
    const std::vector<uint8_t> t = internal(s);
    const uint32_t vector = static_cast<uint32_t>(any()) & vector_bits;
    uint32_t pos1 = 0, pos2 = 0, f1 = vector | (any() & 0x3F), f2 = f1, h1 = 0, l1 = 0, h2 = 7, l2 = 7;
    ++cases;
    if (!scan_plain_number(t.data(), static_cast<uint32_t>(t.size()), pos2, f2, h2, l2)) {
      ASSERT_EQ(pos2, 0u) << s;
      continue;
    }
    ++taken;
    scan_one_number(t.data(), static_cast<uint32_t>(t.size()), pos1, f1, h1, l1, w);
    ASSERT_EQ(pos1, pos2) << s;
    ASSERT_EQ(f1, f2) << s;
    ASSERT_EQ(h1, h2) << s;
    ASSERT_EQ(l1, l2) << s;
  }
  EXPECT_GT(taken, cases / 3);  // the plain path is the common one
}

// The numbers the transfer forms write read back through the plain scanner.
TEST_F(PlainScan, WrittenNumbersTakeThePlainPath) {
  for (const char* s : {"123456.789012345", "¯0.000123456789012345", "1.5E¯20", "¯9.99999999999999E307",
                        "0.1", "5.", ".5", "¯.5", "3E0", "100000000000000000"}) {
    const std::vector<uint8_t> t = internal(s);
    uint32_t pos1 = 0, pos2 = 0, f1 = 0, f2 = 0, h1 = 0, l1 = 0, h2 = 0, l2 = 0;
    ASSERT_TRUE(scan_plain_number(t.data(), static_cast<uint32_t>(t.size()), pos2, f2, h2, l2)) << s;
    scan_one_number(t.data(), static_cast<uint32_t>(t.size()), pos1, f1, h1, l1, w);
    EXPECT_EQ(pos1, pos2) << s;
    EXPECT_EQ(f1, f2) << s;
    EXPECT_EQ((uint64_t{h1} << 32) | l1, (uint64_t{h2} << 32) | l2) << s;
  }
}

}  // namespace
}  // namespace kova
