/*
 * Exercises AnsiString, a string that carries its own length, by building small values and
 * comparing results with literals. Because length is stored, text may hold zero bytes, so the
 * tests check Length() and c_str() separately wherever the two can differ. Input arrives as C
 * strings, pointer plus count, length-prefixed byte arrays, single characters and integers. Failed
 * subscripts and conversions are expected to throw an int. Number parsing also depends on the
 * global separators, which SeparatorGuard swaps for the length of a scope.
 */
#include "widgets/core/ansi_string.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Restores the separators whatever a test sets them to.
class SeparatorGuard {
 public:
  // The initializer list saves both globals before the body overwrites them, so the old values are
  // still there to restore.
  SeparatorGuard(char decimal, char thousands) : decimal_(DecimalSeparator), thousands_(ThousandsSeparator) {
    DecimalSeparator = decimal;
    ThousandsSeparator = thousands;
  }
  // Runs on any exit from the scope, including an exception, so later tests see the earlier
  // separators.
  ~SeparatorGuard() {
    DecimalSeparator = decimal_;
    ThousandsSeparator = thousands_;
  }

 private:
  char decimal_;
  char thousands_;
};

TEST(AnsiStringTest, ConstructionFromEveryForm) {
  AnsiString from_null(static_cast<char const*>(nullptr));
  EXPECT_EQ(from_null.Length(), 0);
  EXPECT_STREQ(from_null.c_str(), "");
  EXPECT_TRUE(AnsiString().IsEmpty());

  EXPECT_EQ(AnsiString(static_cast<char const*>(nullptr), 5).Length(), 0);
  // The explicit count keeps all five bytes, while C-string functions stop at the zero after "ab".
  AnsiString with_zero("ab\0cd", 5);
  EXPECT_EQ(with_zero.Length(), 5);
  EXPECT_STREQ(with_zero.c_str(), "ab");

  // The first byte is the length: 3 takes x, y and z and leaves out 'q'.
  unsigned char const pascal[] = {3, 'x', 'y', 'z', 'q'};
  EXPECT_EQ(AnsiString(pascal), AnsiString("xyz"));
  EXPECT_EQ(AnsiString(static_cast<unsigned char>('k')), AnsiString("k"));
  EXPECT_EQ(AnsiString(-1234), AnsiString("-1234"));
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that simply negated the
  // value would overflow.
  EXPECT_EQ(AnsiString(INT32_MIN), AnsiString("-2147483648"));
}

TEST(AnsiStringTest, EqualityRespectsLengthAndCase) {
  EXPECT_TRUE(AnsiString("abc") == AnsiString("abc"));
  AnsiString longer("abc\0d", 5);
  EXPECT_TRUE(AnsiString("abc") != longer);
  EXPECT_STREQ(longer.c_str(), "abc");
  EXPECT_FALSE(AnsiString("abc") == AnsiString("ABC"));
}

TEST(AnsiStringTest, Comparisons) {
  EXPECT_EQ(AnsiString("Abc").AnsiCompareIC("aBC"), 0);
  // By raw bytes 'a' (97) is above 'B' (66); the result is negative only when case is folded.
  EXPECT_LT(AnsiString("a").AnsiCompareIC("B"), 0);
  EXPECT_GT(AnsiString("abc").AnsiCompareIC("AB"), 0);
  EXPECT_LT(AnsiString("B").AnsiCompare("a"), 0);  // case matters: 'B' < 'a'
  EXPECT_EQ(AnsiString("abc").AnsiCompare("abc"), 0);
  EXPECT_GT(AnsiString("\xE9").AnsiCompare("a"), 0);  // bytes compare unsigned
}

TEST(AnsiStringTest, SubscriptIsOneBasedAndChecked) {
  AnsiString s("abc");
  EXPECT_EQ(s[1], 'a');
  EXPECT_EQ(s[3], 'c');
  s[2] = 'X';
  EXPECT_EQ(s, AnsiString("aXc"));
  EXPECT_THROW(s[0], int);
  EXPECT_THROW(s[4], int);
  try {
    s[4];
  } catch (int e) {
    EXPECT_EQ(e, -1);
  }
  AnsiString const one("z");
  EXPECT_EQ(one[1], 'z');
  EXPECT_THROW(AnsiString()[1], int);
}

TEST(AnsiStringTest, Delete) {
  // Each row starts from "abcdef". A count past the end is clipped, so {2, 100} leaves "a"; an
  // index outside 1 to 6 or a count of zero or less changes nothing.
  struct Case {
    int index, count;
    char const* expected;
  } const cases[] = {
      {2, 100, "a"}, {7, 1, "abcdef"}, {0, 3, "abcdef"}, {3, 0, "abcdef"},
      {3, -2, "abcdef"}, {1, 6, ""}, {3, 2, "abef"}, {6, 1, "abcde"},
  };
  for (auto const& c : cases) {
    AnsiString s("abcdef");
    s.Delete(c.index, c.count);
    EXPECT_EQ(s, AnsiString(c.expected)) << c.index << "," << c.count;
    // Holds only if the terminator moves along with the stored length.
    EXPECT_EQ(std::strlen(s.c_str()), static_cast<size_t>(s.Length()));
  }
}

TEST(AnsiStringTest, AppendAndConcatenate) {
  AnsiString s("ab");
  // Source and destination are the same object here, so growing the buffer must not lose the bytes
  // still to be copied.
  s.Append(s);
  EXPECT_EQ(s, AnsiString("abab"));
  s.Append(s.c_str() + 1, 2);  // bytes from inside the string itself
  EXPECT_EQ(s, AnsiString("ababba"));
  s.Append(static_cast<char const*>(nullptr)).Append(static_cast<unsigned char const*>(nullptr));
  s.Append("x", 0).Append("x", -3);
  EXPECT_EQ(s, AnsiString("ababba"));

  unsigned char const pascal[] = {2, '1', '2'};
  AnsiString t;
  t += "q";
  t += pascal;
  t += static_cast<unsigned char>('u');
  t += '=';
  t += AnsiString("!");
  EXPECT_EQ(t, AnsiString("q12u=!"));

  AnsiString left("L");
  EXPECT_EQ(left + AnsiString("R"), AnsiString("LR"));
  EXPECT_EQ(left + "R", AnsiString("LR"));
  EXPECT_EQ(left + pascal, AnsiString("L12"));
  EXPECT_EQ(left + static_cast<unsigned char>('R'), AnsiString("LR"));
  EXPECT_EQ("R" + left, AnsiString("RL"));
  EXPECT_EQ(pascal + left, AnsiString("12L"));
  EXPECT_EQ(static_cast<unsigned char>('R') + left, AnsiString("RL"));
  EXPECT_EQ(left + static_cast<char const*>(nullptr), left);
  EXPECT_EQ(static_cast<char const*>(nullptr) + left, left);
  EXPECT_EQ(left, AnsiString("L"));  // operands unchanged

  // Joining by stored length gives 3 + 3; stopping at the zero byte would keep only an "a" from
  // each side.
  AnsiString zeros("a\0b", 3);
  EXPECT_EQ((zeros + zeros).Length(), 6);
}

TEST(AnsiStringTest, AssignmentAndSetString) {
  AnsiString s("abc");
  AnsiString& self = s;
  s = self;
  EXPECT_EQ(s, AnsiString("abc"));
  AnsiString copy(s);
  s = AnsiString("other");
  EXPECT_EQ(copy, AnsiString("abc"));  // copies do not share

  unsigned char const pascal[] = {4, 'w', 'x', 'y', 'z'};
  s = pascal;
  EXPECT_EQ(s, AnsiString("wxyz"));
  s.SetString("12345", 3);
  EXPECT_EQ(s, AnsiString("123"));
  s.SetString(s.c_str(), 1);  // its own buffer: unchanged
  EXPECT_EQ(s, AnsiString("123"));
}

TEST(AnsiStringTest, ToIntAndToIntDef) {
  EXPECT_EQ(AnsiString(" 42 ").ToInt(), 42);
  EXPECT_EQ(AnsiString("\t-17\t ").ToInt(), -17);
  EXPECT_EQ(AnsiString("+8").ToInt(), 8);
  EXPECT_EQ(AnsiString("").ToInt(), 0);
  EXPECT_EQ(AnsiString(" \t ").ToInt(), 0);
  EXPECT_EQ(AnsiString("99999999999").ToInt(), INT32_MAX);
  EXPECT_EQ(AnsiString("-99999999999999999999999").ToInt(), INT32_MIN);
  EXPECT_EQ(AnsiString("12\0x", 4).ToInt(), 12);  // stops at the zero byte
  // Spaces and tabs are skipped at the ends only, so an inner space or a leading newline makes the
  // text invalid.
  for (char const* bad : {"42x", "4 2", "x", "-", "+ 1", "1.5", "\n42"}) {
    EXPECT_THROW(AnsiString(bad).ToInt(), int) << bad;
    EXPECT_EQ(AnsiString(bad).ToIntDef(7), 7) << bad;
  }
  EXPECT_EQ(AnsiString(" 42 ").ToIntDef(7), 42);
}

TEST(AnsiStringTest, ToDoubleFollowsTheDecimalSeparator) {
  {
    SeparatorGuard guard(',', '.');
    AnsiString text("1,5");
    EXPECT_DOUBLE_EQ(text.ToDouble(), 1.5);
    EXPECT_EQ(text, AnsiString("1,5"));  // unchanged afterwards
    EXPECT_THROW(AnsiString("1.5").ToDouble(), int);
    EXPECT_THROW(AnsiString("1,5,0").ToDouble(), int);
  }
  {
    SeparatorGuard guard('.', ',');
    EXPECT_DOUBLE_EQ(AnsiString("1.5").ToDouble(), 1.5);
    EXPECT_DOUBLE_EQ(AnsiString(" -2.5e3\t").ToDouble(), -2500.0);
    EXPECT_THROW(AnsiString("1,5").ToDouble(), int);
    EXPECT_THROW(AnsiString("1.5x").ToDouble(), int);
    // Beyond the range of a double the conversion throws, whereas ToInt clamps to the nearest
    // limit.
    EXPECT_THROW(AnsiString("1e999").ToDouble(), int);
    EXPECT_THROW(AnsiString("-1e999").ToDouble(), int);
  }
}

}  // namespace
