/*
 * Checks FormatFloat by comparing its output with exact strings for number pictures: digit
 * positions, grouping, exponents, sections and quoted text. The decimal and thousands separators
 * are global settings that the formatter reads, so the fixture saves them, sets a point and a
 * comma for each test and puts the old ones back. Most tests are tables handed to Check; the last
 * ones cover changed separators, very long results and values that are not finite.
 */
#include "widgets/core/format_float.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

struct Case {
  char const* format;
  double value;
  char const* expected;
};

class FormatFloatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    decimal_ = DecimalSeparator;
    thousands_ = ThousandsSeparator;
    DecimalSeparator = '.';
    ThousandsSeparator = ',';
  }
  void TearDown() override {
    DecimalSeparator = decimal_;
    ThousandsSeparator = thousands_;
  }
  static void Check(Case const* begin, Case const* end) {
    // EXPECT does not stop the loop, so one run reports every failing row.
    for (Case const* c = begin; c != end; ++c) {
      EXPECT_STREQ(FormatFloat(c->format, c->value).c_str(), c->expected)
          << "format \"" << c->format << "\" value " << c->value;
    }
  }

 private:
  char decimal_ = '.';
  char thousands_ = ',';
};

TEST_F(FormatFloatTest, DigitPositionsPointAndGrouping) {
  // "0" forces a digit and "#" shows one only if needed: under "0.0#" 1.0 stays "1.0" while 1.256
  // rounds to "1.26". The sign is not counted as a position, so "00" turns -5 into "-05".
  static Case const cases[] = {
      {"0.00", 3.14159, "3.14"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"0.0#", 1.5, "1.5"},
      {"0.0#", 1.0, "1.0"},
      {"0.0#", 1.256, "1.26"},
      {"00000", 42, "00042"},
      {"00", -5, "-05"},
      {"#", 0.4, "0"},
      {".00", 12.345, "12.35"},
      {"#,##0", 999, "999"},
      {"#,##0", 1000, "1,000"},
      {"0", 123456, "123456"},          // wider than the picture: never cut
      {"#,##0", -123456789, "-123,456,789"},
      {"0.", 3.7, "4"},                 // no fraction positions: no point
      {"#.##", 2.0, "2."},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST_F(FormatFloatTest, Exponents) {
  // "E+" writes the sign of either kind, "E-" only a minus. The zeros after it set the least
  // number of exponent digits, so 1.5e123 keeps all three under "e+0".
  static Case const cases[] = {
      {"0.00E+00", 12345.678, "1.23E+04"},
      {"0.00E-00", 12345.678, "1.23E04"},
      {"0.00E-00", 0.00012345, "1.23E-04"},
      {"0.00E+000", 0.00012345, "1.23E-004"},
      {"0.0e+0", 1.5e123, "1.5e+123"},
      {"0.0E+", 1.5e12, "1.5E+12"},     // no exponent positions: all digits
      {"0E+##", 3.0, "3E+0"},
      {"0 Ex", 3.0, "3 Ex"},            // E without a sign is text
  };
  Check(std::begin(cases), std::end(cases));
}

TEST_F(FormatFloatTest, SectionsAndQuotedText) {
  // Sections stand for positive, negative and zero values. A negative section formats the
  // magnitude and adds no minus of its own, so -1234 gives "(1,234)".
  static Case const cases[] = {
      {"#,##0;(#,##0)", -1234, "(1,234)"},
      {"#,##0;(#,##0)", 1234, "1,234"},
      {"#,##0;(#,##0);'zero'", 0, "zero"},
      {"#,##0;;'zero'", -5, "5"},
      {"#,##0;(#,##0)", 0, "0"},        // no third section: the first
      {"0;  -0", -3, "-3"},             // blanks after ";" skipped
      {"'a;b'0;x0", -2, "x2"},          // ";" inside quotes is text
      {"", 1.0 / 3.0, "0.333333333333333"},
      {";x", 2.5, "2.5"},               // empty first section
      {"'Total: '0.00", 7.5, "Total: 7.50"},
      {"0.00 'kg'", 2, "2.00 kg"},
      {"0 \"a.b,c\"", 2, "2 a.b,c"},    // quoted separators stay
      {"0 'open", 2, "2 open"},         // unclosed quote runs to the end
  };
  Check(std::begin(cases), std::end(cases));
}

TEST_F(FormatFloatTest, SeparatorsComeFromTheSettings) {
  DecimalSeparator = ',';
  ThousandsSeparator = '.';
  EXPECT_STREQ(FormatFloat("#,##0.00", 1234.5).c_str(), "1.234,50");
  // A null separator turns grouping off.
  ThousandsSeparator = '\0';
  EXPECT_STREQ(FormatFloat("#,##0.00", 1234.5).c_str(), "1234,50");
}

TEST_F(FormatFloatTest, LargePicturesFormatCompletely) {
  std::string fraction(400, '0');
  AnsiString result = FormatFloat(("0." + fraction).c_str(), 1e300);
  // 1e300 has 301 digits before the point, followed by the point and 400 decimals.
  EXPECT_EQ(result.Length(), 301 + 1 + 400);
  // AnsiString counts from 1, so this is the first character.
  EXPECT_EQ(result[1], '1');
  EXPECT_STREQ(FormatFloat("#,##0", 1e20).c_str(), "100,000,000,000,000,000,000");
}

TEST_F(FormatFloatTest, NonFiniteValuesDoNotBreakPictures) {
  double const infinity = std::numeric_limits<double>::infinity();
  double const nan = std::numeric_limits<double>::quiet_NaN();
  // Only a non-empty result is asked for; the wording for infinity and NaN is left open.
  for (char const* format : {"#,##0.00", "00000", "0.00E+00", "#;(#);z", ""}) {
    for (double value : {infinity, -infinity, nan}) {
      EXPECT_FALSE(FormatFloat(format, value).IsEmpty()) << format << " " << value;
    }
  }
}

}  // namespace
