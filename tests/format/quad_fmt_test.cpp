// L ⎕FMT R: the layout of phrases over the columns, the editing of each
// kind of field with its qualifiers and decorations, and the faults of the
// format string.
#include "format/quad_fmt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../structural/structural_fixture.h"
#include "host/charset.h"

namespace kova::test {
namespace {

// The shape is counted after the conversion, not from the UTF-8 bytes, since a symbol such as ¯ or
// ⎕ takes several of those.
node text(const std::string& utf8) {
  node n{ty::character, {}, {}, {}, {}};
  for (uint8_t c : utf8_to_internal(utf8).text) n.v.push_back(c);
  n.shape = {static_cast<uint32_t>(n.v.size())};
  return n;
}
node F(double v) { return scalar(ty::floating, v); }
node I(double v) { return scalar(ty::integer, v); }
// Replaces the shape and keeps the values as they are, so rows * cols must equal the number of
// values in n; an empty n goes with a zero in the shape.
node matrix(uint32_t rows, uint32_t cols, node n) {
  n.shape = {rows, cols};
  return n;
}

using rows_t = std::vector<std::string>;

class QuadFmt : public structural_fixture {
 public:
  // Pushing right first leaves left on top at w->sp and right one entry below it at w->sp + 6. The
  // two xopafx calls depend on these places, so swapping the pushes would swap the arguments.
  uint32_t run(const node& left, const node& right) {
    push(right);
    push(left);
    xopafx(mask_left, &w->left, w->sp, w);
    xopafx(mask_right, &w->right, w->sp + 6, w);
    qfmt_dyadic(cursor_block(&w->left, w), cursor_block(&w->right, w), w);
    return result_block();
  }
  // The result holds its rows one after another, so row r starts at r * cols. The EXPECT lines
  // record a wrong type or rank but let the rest of the case run.
  rows_t fmt(const std::string& f, const node& right) {
    const uint32_t z = run(text(f), right);
    EXPECT_EQ(arr_type(w, z), ty::character);
    EXPECT_EQ(arr_rank(w, z), 2u);
    const uint32_t rows = arr_shape(w, z, 0), cols = arr_shape(w, z, 1);
    rows_t out;
    for (uint32_t r = 0; r < rows; ++r) out.push_back(internal_to_utf8({w->at(arr_data(w, z) + r * cols), cols}));
    return out;
  }
  uint16_t fault(const node& left, const node& right) {
    return testing_support::error_of([&] { run(left, right); });
  }
};

struct layout_case {
  const char* format;
  node right;
  rows_t expected;
};

TEST_F(QuadFmt, PhrasesLayTheColumnsOut) {
  // The format starts again while columns remain. With <a>,I4,<b>,(<c>),<d> over 1 and 2, the
  // parenthesized c appears between the columns and is dropped after the last, while d is kept: a
  // 1bcda   2b. T1 moves back to the first position, so the second I4 overwrites the 12 with 5. Of
  // K1K2 the last one holds: 1 becomes 100, not 1000, which would not fit I3.
  const layout_case cases[] = {
      {"I5", ints({1, 22, 333}), {"    1", "   22", "  333"}},  // a vector is one column
      {"I4", matrix(2, 3, ints({1, 2, 3, 4, 5, 6})), {"   1   2   3", "   4   5   6"}},
      {"F8.1,(<;>)", matrix(1, 3, ints({1, 2, 3})), {"     1.0;     2.0;     3.0"}},
      {"I5,<|>", matrix(1, 2, ints({1, 2})), {"    1|    2|"}},
      {"<a>,I4,<b>,(<c>),<d>", matrix(1, 2, ints({1, 2})), {"a   1bcda   2b"}},
      {"I4,T1,I4", matrix(1, 2, ints({12, 5})), {"   5"}},
      {"X3,I2,T,<e>", I(3), {"    3e"}},
      {"(I4)", I(5), {"   5"}},
      {"3(<a>),F4.0", matrix(1, 2, ints({1, 2})), {"aaa  1.aaa  2."}},
      {"I 3", I(5), {"  5"}},
      {"F6 . 1", F(2.5), {"   2.5"}},
      {"K1K2I3", I(1), {"100"}},
      {"⊂x⊃,I2,¨y¨,⎕z⎕,⍞w⍞", I(7), {"x 7yzw"}},
      {"A1", matrix(2, 3, text("abcdef")), {"abc", "def"}},
      {"A3", text("ab"), {"  a", "  b"}},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(fmt(c.format, c.right), c.expected);
  }
}

// Calls run instead of fmt, because a list of no rows could not show the width. No rows still give
// 3 + 4 = 7 columns; no columns give two rows of width 0.
TEST_F(QuadFmt, EmptyArgumentsKeepTheFormatsWidth) {
  uint32_t z = run(text("I3,I4"), matrix(0, 2, ints({})));
  EXPECT_EQ(arr_shape(w, z, 0), 0u);
  EXPECT_EQ(arr_shape(w, z, 1), 7u);
  z = run(text("I3,I4"), matrix(2, 0, ints({})));
  EXPECT_EQ(arr_shape(w, z, 0), 2u);
  EXPECT_EQ(arr_shape(w, z, 1), 0u);
}

// The value is a double for the integer and boolean types too; type tells scalar what to make of
// it. The pattern cases below use the same struct.
struct field_case {
  const char* format;
  double value;
  const char* expected;
  uint8_t type = ty::floating;
};

TEST_F(QuadFmt, FieldsAreEditedUnderTheirQualifiers) {
  const field_case cases[] = {
      {"F12.2", 1234567.891, "  1234567.89"},
      {"F12.2", -0.5, "       ¯0.50"},
      {"F12.2", 0, "        0.00"},
      {"F12.2", 42, "       42.00", ty::integer},
      {"CF12.2", 1234567.891, "1,234,567.89"},
      {"BF12.2", 0, "            "},
      {"LF12.2", 42, "42.00       "},
      {"ZF12.2", 1234567.891, "001234567.89"},
      {"ZF12.2", -0.5, "¯00000000.50"},
      {"K2F12.2", 1234567.891, "123456789.10"},
      {"K¯1F12.2", 1234567.891, "   123456.79"},
      {"M<(>N<)>F12.2", -0.5, "      (0.50)"},
      {"P<+>Q<#>F12.2", 42, "     +42.00#"},
      {"R<.->F12.2", 42, ".-.-.-.42.00"},
      {"S<.,,.>CF14.2", 1234567.891, "  1.234.567,89"},
      {"F4.0", 12.5, " 13."},
      {"F5.1", 0.05, "  0.1"},
      {"F5.1", 0.15, "  0.2"},
      {"F8.2", -0.001, "    0.00"},
      {"BF6.1", 0.04, "      "},
      {"F20.14", 7, "    7.00000000000000", ty::integer},
      {"F20.14", 7, "    7.00000000000000"},
      {"F8.2", 123456789, "********"},
      {"I8", -0.5, "      ¯1"},
      {"I3", 1e20, "***"},
      {"CI8", -1234567, "********", ty::integer},
      {"ZI4", -5, "¯005", ty::integer},
      {"ZCI8", 12345, "0012,345", ty::integer},
      {"E12.4", -0.5, " ¯5.000E¯1  "},
      {"E12.4", 1234567.891, "  1.235E6   "},
      {"E12.1", 42, "      4E1   ", ty::integer},
      {"E10.2", 1e100, "  1.0E100 "},
      {"E10.1", 2.5, "    2E0   "},
      {"E6.2", 1, "******"},
      {"A3", 5, "***", ty::integer},
      {"I3", 0, "  0", ty::boolean},
  };
  for (const field_case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(fmt(c.format, scalar(c.type, c.value)), rows_t{c.expected});
  }
  // A character in a numeric field gives stars, not a fault. It stands outside the table because
  // field_case holds numbers.
  EXPECT_EQ(fmt("I3", text("a")), rows_t{"***"});
}

TEST_F(QuadFmt, PatternsFillFromTheRight) {
  // The value is rounded to a whole number and its digits go into the Z and 9 places from the
  // right; the point is plain text. So 1234567.891 becomes 1234568 and prints as 12,345.68. Z
  // blanks zeros at both ends, which is why 1230 under ZZ-ZZ gives 12-3 and a blank. Decorations
  // need a free place: # fits after 500 in ZZ9ZZ, whose last zeros are blank, but 5 fills the last
  // place and gives stars.
  const field_case cases[] = {
      {"G<ZZ,ZZ9.99>", 1234567.891, "12,345.68"},
      {"G<ZZ,ZZ9.99>", 42, "     0.42", ty::integer},
      {"G<ZZ,ZZ9.99>", -0.5, "    ¯0.01"},
      {"G<99/99/99>", 42, "00/00/42", ty::integer},
      {"G<ZZZ>", 100, "1  ", ty::integer},
      {"G<ZZZ>", 0, "   ", ty::integer},
      {"G<Z/Z>", 10, "1  ", ty::integer},
      {"G<Z/Z>", 11, "1/1", ty::integer},
      {"G<ZZ-ZZ>", 1230, "12-3 ", ty::integer},
      {"G<(ZZ9)>", 5, "(  5)", ty::integer},
      {"G<9.ZZ>", 5, "0.05", ty::integer},
      {"G<9.ZZ>", 100, "1   ", ty::integer},
      {"G<Z9Z>", 5, " 05", ty::integer},
      {"G<Z9Z>", 10, " 1 ", ty::integer},
      {"G<Z9Z>", 100, "10 ", ty::integer},
      {"G<ZZ9.99ZZ>", 1200, "  0.12  ", ty::integer},
      {"G<ZZ9.99ZZ>", 5, "  0.0005", ty::integer},
      {"Q<#>G<ZZ9x>", 5, "  5#", ty::integer},
      {"Q<#>G<ZZ9ZZ>", 500, "  5# ", ty::integer},
      {"Q<#>G<ZZ9ZZ>", 5, "*****", ty::integer},
      {"P<+>G<ZZZZ>", 5, "  +5", ty::integer},
      {"G<9999>", -5, "****", ty::integer},
      {"BG<9.99>", 0.001, "    "},
      {"N<->G<ZZ9x>", -5, " ¯5-", ty::integer},
      {"Q<##>G<ZZ9x>", 5, "****", ty::integer},
      {"G<999>", 1234, "***", ty::integer},
  };
  for (const field_case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(fmt(c.format, scalar(c.type, c.value)), rows_t{c.expected});
  }
}

TEST_F(QuadFmt, FaultsOfTheFormatString) {
  // Some of these differ little from valid formats: 2(<a>)F4.0 lacks the comma that 3(<a>),F4.0
  // has above, and S<.> has one character where S takes pairs. X¯5 after I2 would step left of the
  // first position.
  const char* domain[] = {"I2,X¯5,I2", "F6.1,",  ",F6.1", "<abc>",    "(<|>)F6.1", "2(<a>)F4.0", "0I3",
                          "T0,I2",     "B B I3", "F6.",   "F.1",   "K309F6.1", "S<.>I3",    "ZG<99>",     "G<ab>",
                          "I3,Q",      "(I3",    "I3)",   "<ab",   "I99999999999", "S<9Z>G<ZZ9>", "   ", ""};
  for (const char* f : domain) {
    SCOPED_TRACE(f);
    EXPECT_EQ(fault(text(f), I(5)), err::domain);
  }
  EXPECT_EQ(fault(matrix(1, 2, text("I3")), I(5)), err::rank);
  // Eight ones in a 2 2 2 shape: a right argument of rank 3 is refused, as is a matrix for the
  // format above. A numeric format of valid rank is a domain error instead.
  EXPECT_EQ(fault(text("I3"), {ty::integer, {2, 2, 2}, std::vector<double>(8, 1), {}, {}}), err::rank);
  EXPECT_EQ(fault(ints({1, 2}), I(5)), err::domain);
}

}  // namespace
}  // namespace kova::test
