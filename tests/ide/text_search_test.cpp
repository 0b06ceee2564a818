// The text windows' search engine (SearchFor: plain, case-blind, whole words, regular
// expressions, wrapping) and Replace All with its count.
#include "find_test_support.h"

namespace {

class SearchFor : public FindFixture {
 protected:
  struct Case {
    const char* text;
    const char* pattern;
    int from;
    bool backwards, caseSensitive, wholeWord, wrap;
    int expected;
  };
  void Run(const Case& c, bool regex) {
    const std::string text = DisplayText(c.text), pattern = DisplayText(c.pattern);
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " from " + std::to_string(c.from) +
                 (c.backwards ? " up" : " down") + (c.wrap ? " wrap" : ""));
    SetText(text);
    if (regex) {
      mDialog->SetFindText(pattern);
      mDialog->CaseBox->Checked = c.caseSensitive;
      ASSERT_TRUE(mDialog->CompileRegex());
    }
    int length = -7;
    const int at =
        mWindow->SearchFor(pattern.c_str(), c.from, c.backwards, c.caseSensitive, c.wholeWord, c.wrap, regex, &length);
    EXPECT_EQ(at, c.expected);
    if (at >= 0 && !regex) {
      EXPECT_EQ(length, int(pattern.size()));
    }
  }
};

TEST_F(SearchFor, PlainStrings) {
  constexpr bool up = true, down = false, exact = true, blind = false, word = true, any = false, wrap = true,
                 stop = false;
  const Case cases[] = {
      {"ab ab", "ab", 1, down, exact, any, wrap, 3},
      {"ab ab", "ab", 4, down, exact, any, wrap, 0},
      {"ab ab", "ab", 4, down, exact, any, stop, -1},
      {"ab ab", "ab", 0, down, exact, any, stop, 0},
      // A start outside the text: from 0 with wrap, nothing without.
      {"xab", "ab", -5, down, exact, any, wrap, 1},
      {"xab", "ab", 99, down, exact, any, wrap, 1},
      {"xab", "ab", -5, down, exact, any, stop, -1},
      {"xab", "ab", 3, down, exact, any, stop, -1},
      // Upwards the start itself is examined first.
      {"ab ab", "ab", 3, up, exact, any, stop, 3},
      {"ab ab", "ab", 2, up, exact, any, stop, 0},
      {"xx ab", "ab", 1, up, exact, any, stop, -1},
      {"xx ab", "ab", 1, up, exact, any, wrap, 3},
      // A match that would run past the end is none.
      {"xa", "ab", 0, down, exact, any, wrap, -1},
      // Case: letters below 128 either way; characters from 128 up only themselves.
      {"xABc", "abC", 0, down, blind, any, stop, 1},
      {"xABc", "abC", 0, down, exact, any, stop, -1},
      {"xÀ", "à", 0, down, blind, any, wrap, -1},
      {"x⍴Y", "⍴y", 0, down, blind, any, wrap, 1},
      {"xaQAb", "ab", 0, down, blind, any, stop, 3},
      {"Ab xa", "ab", 4, up, blind, any, stop, 0},
      {"aB Ab", "AB", 4, up, blind, any, stop, 3},
      // Whole words, by the name characters beside the match.
      {"X1 X", "X", 0, down, exact, word, stop, 3},
      {"⎕IO", "IO", 0, down, exact, word, stop, 1},
      {"A.IO", "IO", 0, down, exact, word, stop, 2},
      {"A⎕IO", "⎕IO", 0, down, exact, word, wrap, -1},
      {"A ⎕IO", "⎕IO", 0, down, exact, word, wrap, 2},
      {"A_B ∆B B¯", "B", 0, down, exact, word, wrap, -1},
      {"x+AB", "ab", 0, down, blind, word, wrap, 2},
      {"AB ABC", "AB", 5, up, exact, word, stop, 0},
      // Nothing to find in or with.
      {"", "ab", 0, down, exact, any, wrap, -1},
      {"ab", "", 0, down, exact, any, wrap, -1},
  };
  // The pair of letters above 128 is one of two display bytes there.
  const std::string upper = DisplayText("À"), lower = DisplayText("à");
  ASSERT_EQ(upper.size(), 1u);
  ASSERT_EQ(lower.size(), 1u);
  ASSERT_NE(upper, lower);
  ASSERT_GE(uint8_t(upper[0]), 128);
  ASSERT_GE(uint8_t(lower[0]), 128);
  for (const Case& c : cases) Run(c, false);
}

TEST_F(SearchFor, RegularExpressions) {
  constexpr bool up = true, down = false, exact = true, blind = false, any = false, wrap = true, stop = false;
  const Case cases[] = {
      {"ab ab", "b", 4, down, exact, any, stop, 4},
      {"ab ab", "b", 5, down, exact, any, stop, -1},
      {"ab ab", "b", 5, down, exact, any, wrap, 1},
      {"xAB", "ab", 0, down, blind, any, stop, 1},
      {"xAB", "ab", 0, down, exact, any, stop, -1},
      // Upwards only matches that begin before the start, unless it wrapped.
      {"ab ab", "ab", 3, up, exact, any, stop, 0},
      {"ab ab", "ab", 5, up, exact, any, stop, 3},
      {"ab xx", "ab", 0, up, exact, any, stop, -1},
      {"ab xx", "ab", 0, up, exact, any, wrap, 0},
      {"xx ab ab", "ab", 4, up, exact, any, stop, -1},
      {"xx ab ab", "ab", 4, up, exact, any, wrap, 6},
      {"abc", "x*", 2, up, exact, any, stop, 0},
  };
  for (const Case& c : cases) Run(c, true);

  // The length is the match's own.
  SetText("xaaay");
  mDialog->SetFindText("a+");
  ASSERT_TRUE(mDialog->CompileRegex());
  int length = 0;
  EXPECT_EQ(mWindow->SearchFor("a+", 0, false, true, false, false, true, &length), 1);
  EXPECT_EQ(length, 3);
}

TEST_F(SearchFor, AnUncompiledExpressionIsAnError) {
  SetText("abc");
  mDialog->CloseRegex();
  int length = 0;
  EXPECT_EQ(mWindow->SearchFor("b", 0, false, true, false, true, true, &length), -2);
  ASSERT_EQ(RegexAlerts().size(), 1u);
  EXPECT_EQ(RegexAlerts()[0], "Regular expression has not been compiled");
}

class ReplaceAll : public FindFixture {};

TEST_F(ReplaceAll, ReplacesAndCounts) {
  struct Case {
    const char* text;
    int selStart, selLength;
    Settings settings;
    const char* result;
    const char* status;
  } const cases[] = {
      // Wrap: the whole text, whatever the selection.
      {"a b a b a", 4, 1, {"a", "xy"}, "xy b xy b xy", "3 strings replaced"},
      {"a b", 0, 0, {"a", "x"}, "x b", "1 string replaced"},
      {"a b", 0, 0, {"q", "x"}, "a b", "0 strings replaced"},
      // Stop: down from the selection's end, up from before its start.
      {"a a a a", 2, 1, {"a", "b", false, true}, "a a b b", "2 strings replaced"},
      {"a a a a", 4, 1, {"a", "b", true, true}, "b b a a", "2 strings replaced"},
      {"A a", 0, 0, {"a", "b", false, false, true}, "A b", "1 string replaced"},
      {"ab abc ab", 0, 0, {"ab", "Z", false, false, false, true}, "Z abc Z", "2 strings replaced"},
      // A replacement that holds the search text is not searched again.
      {"aa", 0, 0, {"a", "aa"}, "aaaa", "2 strings replaced"},
      {"k=v x=y", 0, 0, {"(\\w)=(\\w)", "\\2=\\1", false, false, false, false, true}, "v=k y=x",
       "2 strings replaced"},
      // An empty match with an empty replacement moves on, so the run ends.
      {"xxab", 0, 0, {"x*", "", false, false, false, false, true}, "ab", "2 strings replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.settings.find);
    SetText(c.text, c.selStart, c.selLength);
    Set(c.settings);
    mDialog->ReplaceBtn->Enabled = true;
    mDialog->ReplaceAllBtn->Enabled = true;
    mDialog->ReplaceAllBtnClick(nullptr);
    EXPECT_EQ(Text(), c.result);
    EXPECT_EQ(Status(), c.status);
    EXPECT_TRUE(StatusEnabled());
    EXPECT_FALSE(mDialog->ReplaceBtn->Enabled);
    EXPECT_FALSE(mDialog->ReplaceAllBtn->Enabled);
  }
}

TEST_F(ReplaceAll, ABadExpressionReplacesNothing) {
  SetText("abc");
  Set({"a(", "x", false, false, false, false, true});
  mDialog->ReplaceAllBtnClick(nullptr);
  EXPECT_EQ(Text(), "abc");
  ASSERT_EQ(RegexAlerts().size(), 1u);
  EXPECT_EQ(RegexAlerts()[0].rfind("Error in regular expression at position 3: ", 0), 0u) << RegexAlerts()[0];
  EXPECT_EQ(mDialog->mRegex, nullptr);
}

TEST_F(ReplaceAll, EachReplacementIsAnUndoStepOfItsOwn) {
  mWindow->mUndoEnabled = true;
  SetText("a b a");
  mWindow->ClearUndo();
  Set({"a", "xy"});
  mDialog->ReplaceAllBtnClick(nullptr);
  ASSERT_EQ(Text(), "xy b xy");
  mWindow->ObeyCommand(13301, nullptr);
  EXPECT_EQ(Text(), "xy b a");
  mWindow->ObeyCommand(13301, nullptr);
  EXPECT_EQ(Text(), "a b a");
  EXPECT_FALSE(mWindow->CanUndo());
}

}  // namespace
