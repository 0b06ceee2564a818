/*
 * Checks the text that numbers are turned into, first against tables of expected strings and then
 * by comparing separate routes to the same digits over random doubles. The fixture's tests work in
 * a workspace whose print precision and state bits steer the formatting. Its number buffer is
 * reused from call to call, so the text must be copied out before the next number is formatted.
 * Doubles are passed as two 32-bit halves, and the scaling route widens them to extended precision
 * first. One test also scans typed text into binary values and formats them back.
 */
#include "format/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "../support/number_test_support.h"
#include "core/flt80_convert.h"
#include "eval/numeric_literal.h"

namespace kova {
namespace {

using testing_support::external;
using testing_support::internal;
using testing_support::number_ws;

// GoogleTest builds a new fixture for every test, so print precision and flags start afresh there
// but persist between the cases of one test. nws must stay declared before w, which is initialised
// from it.
struct NumberFormat : ::testing::Test {
  number_ws nws;
  ws* w = nws.w;

  void set_pp(uint16_t pp) { set_sysvar_number(w, sysv::qpp, pp); }
  uint16_t count() const { return rd16(w->at(numbuf::count)); }
  // The buffer's text; also checks the blank stored after it.
  std::string text() const {
    const uint8_t* p = w->at(numbuf::text);
    EXPECT_EQ(p[count()], 32) << "no blank after the text";
    return external(p, count());
  }
  // Passes the bit pattern of d, low half first. The returned string is a copy, so it survives the
  // next formatting call.
  std::string show(double d, int16_t force_e = 0) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    fmtflt(static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32), force_e, w);
    return text();
  }
};

TEST_F(NumberFormat, Integers) {
  // The last case has the magnitude 2147483648, which does not fit in a signed 32-bit integer, so
  // negating the value first would not work for it.
  struct Case { int32_t n; const char* want; } cases[] = {
      {0, "0"}, {42, "42"}, {-3, "¯3"}, {9, "9"}, {10, "10"}, {999999999, "999999999"},
      {1000000000, "1000000000"}, {2147483647, "2147483647"},
      {std::numeric_limits<int32_t>::min(), "¯2147483648"},
  };
  for (const auto& c : cases) {
    fmtint(c.n, w);
    EXPECT_EQ(text(), c.want);
  }
  fmtint(0, w);
  EXPECT_EQ(count(), 1);
}

TEST_F(NumberFormat, BooleanWordBitByBit) {
  // The word has bits 31, 29 and 0 set. Each call shows the top bit and returns the word to pass
  // to the next one, so 32 calls read it from top to bottom.
  uint32_t word = 0xA0000001;
  std::string bits;
  for (int i = 0; i < 32; ++i) {
    word = fmtbin(word, w);
    bits += text();
  }
  EXPECT_EQ(bits, "10100000000000000000000000000001");
}

TEST_F(NumberFormat, FloatsAtPrintPrecision) {
  // Ties go down rather than to even: at precision 1, 1.5 gives 1. Whole numbers in the 32-bit
  // range may exceed the precision, so 123456789 appears in full at 5 while 1234567.8 becomes
  // 1.2346E6.
  struct Case { uint32_t pp; double d; const char* want; } cases[] = {
      {10, 1.5, "1.5"},
      {10, 2.25, "2.25"},
      {10, 1e10, "1E10"},
      {10, 1234567890.5, "1234567890"},  // a tie rounds down
      {10, 2147483648.0, "2147483648"},
      {10, 0.0001, "0.0001"},
      {10, 0.00001, "1E¯5"},
      {10, 1.25e-5, "1.25E¯5"},
      {10, 12345678901.0, "1.23456789E10"},
      {10, 1234.5678, "1234.5678"},
      {10, -0.5, "¯0.5"},
      {10, 3.0000000000001, "3"},        // whole within the integer tolerance
      {10, DBL_MAX, "1.797693135E308"},
      {10, -DBL_MAX, "¯1.797693135E308"},
      {10, 5e-324, "4.940656458E¯324"},
      {5, 123456789.0, "123456789"},
      {5, 1234567.8, "1.2346E6"},
      {5, 123456.7, "1.2346E5"},
      {5, 99999.9, "1E5"},                // rounds up into one more digit
      {5, -2.5e-7, "¯2.5E¯7"},
      {6, 99999.9, "99999.9"},
      {3, 9.99999e-5, "0.0001"},          // rounds up into the fixed range
      {1, 1.5, "1"},
      {1, 2.5, "2"},
      {2, 0.125, "0.12"},
      {15, 0.1, "0.1"},
      {15, 1.0 / 3, "0.333333333333333"},
      {15, 2.0 / 3, "0.666666666666667"},
      {20, 1.0 / 3, "0.333333333333333"},  // never more than 15 digits
  };
  for (const auto& c : cases) {
    set_pp(c.pp);
    EXPECT_EQ(show(c.d), c.want) << "⎕PP " << c.pp << ": " << c.d;
  }
}

TEST_F(NumberFormat, InfinityAndZeros) {
  // Infinities borrow the text of the largest finite double with their sign, whereas a negative
  // zero loses its sign.
  EXPECT_EQ(show(std::numeric_limits<double>::infinity()), "1.797693135E308");
  EXPECT_EQ(show(-std::numeric_limits<double>::infinity()), "¯1.797693135E308");
  EXPECT_EQ(show(0.0), "0");
  EXPECT_EQ(show(-0.0), "0");
  EXPECT_EQ(count(), 1);
}

TEST_F(NumberFormat, ForcedExponentialForm) {
  // The forced form pads with zeros to the print precision, so 2.5 at 5 has four decimals. Zero
  // takes this form too, with exponent 0.
  struct Case { uint32_t pp; double d; const char* want; int16_t exponent; } cases[] = {
      {1, 0.0, "0E0", 0},
      {5, 0.0, "0.0000E0", 0},
      {5, -2.5, "¯2.5000E0", 0},
      {5, 1234.5678, "1.2346E3", 3},
      {5, 1.0, "1.0000E0", 0},
      {3, 0.00125, "1.25E¯3", -3},
  };
  for (const auto& c : cases) {
    set_pp(c.pp);
    uint64_t b;
    std::memcpy(&b, &c.d, 8);
    uint16_t r = fmtflt(static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32), 1, w);
    EXPECT_EQ(text(), c.want);
    // The exponent comes back in an unsigned 16-bit result, so -3 arrives as 65533 and must be
    // cast before comparing.
    EXPECT_EQ(static_cast<int16_t>(r), c.exponent) << c.want;
  }
  // The plain exponential form returns its exponent too.
  set_pp(10);
  EXPECT_EQ(static_cast<int16_t>(fmtflt(0x88E368F1, 0x3EE4F8B5, 0, w)), -5);  // 1E¯5
}

TEST_F(NumberFormat, FullPrecisionFlagOverridesPrintPrecision) {
  set_pp(5);
  w->state |= st::full_precision;
  EXPECT_EQ(show(1.0 / 3), "0.333333333333333");
  // The complement is computed as an int, hence the cast back to 16 bits. With the bit cleared,
  // the precision of 5 set above applies again.
  w->state &= static_cast<uint16_t>(~st::full_precision);
  EXPECT_EQ(show(1.0 / 3), "0.33333");
}

// The exponent is biased by 0x3FFF and the mantissa has an explicit top bit. For the first value
// 0x3FFD means 2^-2, and a mantissa of about 1.3333 times a quarter gives one third.
TEST_F(NumberFormat, ExtendedValuesDirectly) {
  // One third in extended precision, beyond any double.
  fmtfls(0x3FFD, 0xAAAAAAAA, 0xAAAAAAAB, 0, w);
  EXPECT_EQ(text(), "0.3333333333");
  fmtfls(0x7FFE, 0x80000000, 0, 0, w);  // 2^16383
  EXPECT_EQ(text(), "5.948657477E4931");
}

TEST(ExtendedConversions, DoubleToExtended) {
  // The top bit of se is the sign, so -2.0 gives 0x8000 + 0x4000. The smallest subnormal is
  // 2^-1074, and 16383 - 1074 = 15309 equals 15360 + 1 - 52. Both zeros give all zeros, sign
  // included.
  struct Case { double d; uint16_t se; uint32_t hi, lo; } cases[] = {
      {1.0, 0x3FFF, 0x80000000, 0},
      {-2.0, 0xC000, 0x80000000, 0},
      {0.1, 0x3FFB, 0xCCCCCCCC, 0xCCCCD000},
      {0.0, 0, 0, 0},
      {-0.0, 0, 0, 0},
      {5e-324, 15360 + 1 - 52, 0x80000000, 0},  // the smallest subnormal, normalised
  };
  for (const auto& c : cases) {
    uint64_t b;
    std::memcpy(&b, &c.d, 8);
    // fltdbl replaces the two halves with the extended mantissa and returns the sign and exponent,
    // so it is given copies made for this case.
    uint32_t hi = static_cast<uint32_t>(b >> 32), lo = static_cast<uint32_t>(b);
    EXPECT_EQ(fltdbl(hi, lo), c.se) << c.d;
    EXPECT_EQ(hi, c.hi) << c.d;
    EXPECT_EQ(lo, c.lo) << c.d;
  }
}

TEST(ExtendedConversions, ExtendedToInteger) {
  // Success is reported as 4 and failure as 0. The range is uneven: -2147483648 converts, but
  // 2147483648 does not.
  struct Case { uint16_t se; uint32_t hi, lo; uint32_t ok; int32_t i; } cases[] = {
      {0x3FFF, 0x80000000, 0, 4, 1},
      {0xC01E, 0x80000000, 0, 4, std::numeric_limits<int32_t>::min()},
      {0x401E, 0x80000000, 0, 0, 0},                  // 2147483648: out of range
      {0x401D, 0xFFFFFFFF, 0xFFF00000, 0, 0},         // 2147483647.99999...: not whole
      {0x401D, 0xFFFFFFFE, 0, 4, 2147483647},
      {0x4000, 0xC0000000, 0x00000E00, 4, 3},          // 3 + a few units: whole
      {0x3FFE, 0xFFFFFFFF, 0xFFFFF000, 4, 1},          // just below 1 rounds up
      {0x3FFF, 0xC0000000, 0, 0, 0},                   // 1.5
      {0x3FD0, 0x80000000, 0, 4, 0},                   // 2^-47 counts as zero
      {0, 0, 0, 4, 0},
  };
  for (const auto& c : cases) {
    // No case expects 12345, so a conversion that reports success without storing a result is
    // noticed. After a failure the value is not examined.
    int32_t i = 12345;
    EXPECT_EQ(fltint(c.hi, c.lo, c.se, i), c.ok) << std::hex << c.se << " " << c.hi;
    if (c.ok) {
      EXPECT_EQ(i, c.i);
    }
  }
}

// Numbers as typed come back in the same text: the scanner and the display
// agree on every case the session shows.
TEST_F(NumberFormat, TypedNumbersShowAsTyped) {
  struct Case { const char* typed; const char* shown; } cases[] = {
      {"1.5 2.25", "1.5 2.25"},
      {"1E10", "1E10"},
      {"0.0001 0.00001", "0.0001 1E¯5"},
      {"2147483648", "2147483648"},
      {"¯3", "¯3"},
      {"42", "42"},
      {"1 0 1", "1 0 1"},
      {"0.1 ¯0.5 3.25E¯7", "0.1 ¯0.5 3.25E¯7"},
      {"1E400", "1.797693135E308"},
  };
  for (const auto& c : cases) {
    auto t = internal(c.typed);
    lex_cursor lc;
    lc.text = t.data();
    lc.length = static_cast<uint32_t>(t.size());
    // The scan writes its result from heap_top onward and advances lc.out, so the bytes between
    // the two are the scanned data.
    lc.out = w->heap_top;
    w->eval_flags |= evb::value_only;
    do_numeric_scan(lc, w);
    const uint32_t n = rd32(w->at(numlit::count_word));
    const uint8_t type = *w->at(numlit::type_byte);
    std::vector<uint8_t> data(w->at(w->heap_top), w->at(lc.out));
    // Words are assembled high byte first. A double has its high word first as well, so the fmtflt
    // call below takes the word at 8 * i + 4 as the low half.
    auto be32 = [&](size_t at) {
      return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) |
             (uint32_t{data[at + 2]} << 8) | data[at + 3];
    };
    std::string shown;
    for (uint32_t i = 0; i < n; ++i) {
      if (type == 5) {
        // Picks the word holding element i and shifts its bit to the top, where fmtbin looks. For
        // 1 0 1 the third element is shifted left by 2.
        fmtbin(be32(4 * (i / 32)) << (i % 32), w);
      } else if (type == 7) {
        fmtint(static_cast<int32_t>(be32(4 * i)), w);
      } else {
        fmtflt(be32(8 * i + 4), be32(8 * i), 0, w);
      }
      shown += (i ? " " : "") + text();
    }
    EXPECT_EQ(shown, c.shown) << c.typed;
  }
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// A double's text through fmtflt (which takes the digits from the decimal
// expansion when it can) and through the scaling of fmtfls alone must agree
// at every precision, in both forms, over numbers of every magnitude.
TEST_F(NumberFormat, DigitsFromTheExpansionMatchTheScaling) {
  // The fixed seed repeats the same sequence of draws, so a reported mismatch can be reproduced.
  std::mt19937_64 g(11);
  std::uniform_int_distribution<uint64_t> any;
  std::uniform_real_distribution<double> unit(-1, 1);
  // Widens d itself and calls fmtfls, bypassing fmtflt. The returned exponent is joined to the
  // text so that a difference in either one counts as a mismatch.
  auto by_scaling = [&](double d, int16_t force_e) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    uint32_t hi = static_cast<uint32_t>(b >> 32), lo = static_cast<uint32_t>(b);
    const uint16_t se = fltdbl(hi, lo);
    const uint16_t r = fmtfls(se, hi, lo, force_e, w);
    return std::to_string(r) + " " + text();
  };
  auto quick = [&](double d, int16_t force_e) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    const uint16_t r = fmtflt(static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32), force_e, w);
    return std::to_string(r) + " " + text();
  };
  int differ = 0;
  for (int i = 0; i < 100000 && differ < 5; ++i) {
    double d;
    switch (i % 4) {
      case 0: {  // any bit pattern that is a normal double
        const uint64_t b = any(g);
        std::memcpy(&d, &b, 8);
        // Zeros, subnormals, infinities and NaNs are skipped, but they still use up an iteration.
        if (!std::isnormal(d)) continue;
        break;
      }
      case 1: d = unit(g) * 1e6; break;
      case 2: d = std::ldexp(unit(g), static_cast<int>(any(g) % 200) - 100); break;
      default: d = std::round(unit(g) * 1e9) / 1000; break;  // few decimals: ties and short texts
    }
    const int pp = 1 + static_cast<int>(any(g) % 15);
    set_pp(static_cast<uint16_t>(pp));
    for (int16_t force_e : {int16_t{0}, int16_t{1}}) {
      // Both routes write to the same buffer, so the comparison relies on the strings copied out
      // by text().
      const std::string a = quick(d, force_e), b = by_scaling(d, force_e);
      if (a != b) {
        ++differ;
        ADD_FAILURE() << std::hexfloat << d << " at ⎕PP " << pp << " force_e " << force_e << ": " << a
                      << " against " << b;
      }
    }
  }
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// fmtflt_to writes what fmtflt leaves in the buffer, and both match the
// scaling of fmtfls, over the numbers the exact-digit path must get right
// or hand on: ties at the rounding digit, near-integers, negatives,
// denormals, huge values, and the transfer files' uniform numbers. More
// cases with KOVA_NUMBER_CASES.
TEST_F(NumberFormat, FastTextMatchesTheScaling) {
  std::mt19937_64 g(29);
  std::uniform_int_distribution<uint64_t> any;
  std::uniform_real_distribution<double> unit(-1, 1);
  long cases = 200000;
  if (const char* n = std::getenv("KOVA_NUMBER_CASES")) cases = std::atol(n);
  auto words = [](double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return std::pair<uint32_t, uint32_t>{static_cast<uint32_t>(b), static_cast<uint32_t>(b >> 32)};
  };
  int differ = 0;
  for (long i = 0; i < cases && differ < 5; ++i) {
    double d;
    switch (i % 8) {
      case 0: {  // any bit pattern but infinities and NaNs, denormals included
        uint64_t b = any(g);
        // Half of this case's draws have their exponent bits cleared. Sign and fraction remain,
        // which leaves a denormal or a zero.
        if (i % 16 == 0) b &= 0x800FFFFFFFFFFFFFu;
        std::memcpy(&d, &b, 8);
        if (!std::isfinite(d)) continue;
        break;
      }
      case 1: d = unit(g) * 1e6; break;
      case 2: d = std::ldexp(unit(g), static_cast<int>(any(g) % 240) - 120); break;
      case 3: {  // a tie at the digit after the last shown: P digits then 5
        const int pp = 1 + static_cast<int>(any(g) % 15);
        // The first digit is never 0, so t really has pp significant digits before the 5. With pp
        // 3 it might read 4725E-7. strtod returns the nearest double, which may lie slightly to
        // one side of the decimal tie.
        std::string t = std::to_string(1 + any(g) % 9);
        for (int k = 1; k < pp; ++k) t += static_cast<char>('0' + any(g) % 10);
        t += "5E" + std::to_string(static_cast<int>(any(g) % 40) - 20);
        d = std::strtod(t.c_str(), nullptr) * (any(g) % 2 ? 1 : -1);
        break;
      }
      case 4: {  // near a whole number
        const double n = std::round(unit(g) * 1e9);
        // One step either way from n, then up to 1999 more away from zero, so the distance from
        // the whole number ranges from a single representable step to about 2000.
        d = std::nextafter(n, (any(g) % 2) ? 1e300 : -1e300);
        for (uint64_t k = any(g) % 2000; k; --k) d = std::nextafter(d, n > 0 ? 1e300 : -1e300);
        break;
      }
      // The factor lies between 0 and 2 and the exponent stops at 1022, so the result reaches at
      // most about 2^1023 and stays finite.
      case 5: d = std::ldexp(1 + unit(g), 1000 + static_cast<int>(any(g) % 23)) * (any(g) % 2 ? 1 : -1); break;
      case 6: d = std::round(unit(g) * 1e9) / 1000; break;
      default: d = std::round(unit(g) * 1e15) * std::pow(10.0, static_cast<int>(any(g) % 30) - 35); break;
    }
    const int pp = 1 + static_cast<int>(any(g) % 15);
    set_pp(static_cast<uint16_t>(pp));
    const bool full = any(g) % 2;
    // Set before the three routes run, since they must all format at the same precision. The skip
    // for non-finite draws comes earlier, so it cannot leave the flag set.
    if (full) w->state |= st::full_precision;
    const auto [lo, hi] = words(d);
    uint8_t out[numbuf::size];
    // fmtflt_to writes to the caller's buffer and returns the position after the text, so the
    // length is the difference of the pointers.
    const std::string fast = external(out, static_cast<uint32_t>(fmtflt_to(lo, hi, out, w) - out));
    const std::string quick = show(d);
    uint32_t h = hi, l = lo;
    // fltdbl overwrites its arguments, hence the copies h and l. An exponent of all ones would
    // mean infinity or NaN, for which the scaling is not run.
    if ((h & 0x7FF00000u) != 0x7FF00000u) {
      const uint16_t se = fltdbl(h, l);
      fmtfls(se, h, l, 0, w);
    }
    const std::string slow = text();
    w->state &= static_cast<uint16_t>(~st::full_precision);
    // Two comparisons suffice: if both texts equal the scaled one, they equal each other.
    if (fast != slow || quick != slow) {
      ++differ;
      ADD_FAILURE() << std::hexfloat << d << " at ⎕PP " << pp << (full ? " full" : "") << ": " << fast << " / "
                    << quick << " against " << slow;
    }
  }
}

}  // namespace
}  // namespace kova
