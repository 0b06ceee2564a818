// Character styles and paragraph formats over ranges of the styled text view.
#include "text_test_support.h"

namespace {

// Colour values keep red in the low byte, so 0x0000FF is red and 0x00FF00 is green.
constexpr unsigned long kRed = 0x0000FF;

// Counts redraw requests, the only drawing a style change asks for here.
class RecordingView : public VTextEdit {
 public:
  RecordingView() : VTextEdit(kNoOwner) {}
  // Nothing is passed on to the base class, so a request leaves only its record: start, count, and
  // 1 or 0 for the flag.
  void RedrawTextRange(int start, int count, bool toEnd) override {
    redraws.push_back({start, count, toEnd ? 1 : 0});
  }
  std::vector<std::vector<int>> redraws;
};

TEST(TextStyleTest, AnEmptyRangeChangesOnlyTheTypingStyle) {
  RecordingView v;
  MakeMono(v, 40);
  Append(v, "0123456789");
  std::vector<uint16_t> before(v.mStyleIndex.begin(), v.mStyleIndex.begin() + 10);
  // The setup and the appended text may have asked for redraws of their own, so the list is
  // emptied just before the call under test.
  v.redraws.clear();
  v.SetTextColour(5, 0, kRed);
  EXPECT_EQ(std::vector<uint16_t>(v.mStyleIndex.begin(), v.mStyleIndex.begin() + 10), before);
  // The position at the end of the text has no character, so the lookup answers with the typing
  // style, the one place the new colour went.
  EXPECT_EQ(v.GetTextColour(v.mTextLength), kRed);
  EXPECT_EQ(v.GetTextColour(5), 0u);
  EXPECT_TRUE(v.redraws.empty());
  // Append sets the caret to the end, where it already stands. That must not drop the pending
  // colour, or the new character at 10 would be plain.
  Append(v, "x");
  EXPECT_EQ(v.GetTextColour(10), kRed);
}

TEST(TextStyleTest, OnlyAWholeTextCountKeepsSingleStyleLayout) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Append(v, "some text");
  v.SetTextFontNumber(0, v.mTextLength, 0);
  EXPECT_TRUE(v.mSingleStyle);
  EXPECT_EQ(v.GetTextFontNumber(3), 0);
  EXPECT_FALSE(v.mMonoSpaced);  // the system font is proportional
  // A count of -1 reaches the last character, index 8, but is not taken as a whole-text count, so
  // the single-style flag is lost although all characters share one font.
  v.SetTextFontNumber(0, -1, kMonoFont);
  EXPECT_FALSE(v.mSingleStyle);
  EXPECT_EQ(v.GetTextFontNumber(8), kMonoFont);
  // The whole-text size change measures the bar of the new size and is single style again.
  v.SetTextFontPointSize(0, v.mTextLength, 18);
  EXPECT_TRUE(v.mSingleStyle);
  EXPECT_TRUE(v.mMonoSpaced);
  EXPECT_EQ(v.GetTextFontPointSize(0), 18);
}

TEST(TextStyleTest, ABoldWordEndsFixedPitchMeasuring) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Append(v, "plain bold plain");
  ASSERT_TRUE(v.mMonoSpaced);
  v.SetTextStyle(6, 4, 1);
  EXPECT_FALSE(v.mMonoSpaced);
  // The flag survives a face change on part of the text, so it does not mean that the style table
  // or the text has only one style.
  EXPECT_TRUE(v.mSingleStyle);
  EXPECT_EQ(v.GetTextStyle(7), 1);
  EXPECT_EQ(v.GetTextStyle(5), 0);
  EXPECT_EQ(v.GetTextStyle(10), 0);
}

TEST(TextStyleTest, AFaceAlreadyThereChangesNoIndexButStillRedraws) {
  RecordingView v;
  MakeMono(v, 40);
  Append(v, "one two\rthree");
  // The first call puts the face in place; the repeated call below is the one examined.
  v.SetTextStyle(0, 3, 2);
  std::vector<uint16_t> before(v.mStyleIndex.begin(), v.mStyleIndex.begin() + v.mTextLength);
  int styles = v.mStyleCount;
  v.redraws.clear();
  v.SetTextStyle(0, 3, 2);
  EXPECT_EQ(std::vector<uint16_t>(v.mStyleIndex.begin(), v.mStyleIndex.begin() + v.mTextLength),
            before);
  EXPECT_EQ(v.mStyleCount, styles);
  // Redrawn from the start through the end of the line of the last changed character.
  EXPECT_EQ(v.redraws, (std::vector<std::vector<int>>{{0, 8, 0}}));
}

TEST(TextStyleTest, EachAttributeRedrawsItsOwnExtent) {
  RecordingView v;
  MakeMono(v, 40);
  Append(v, "ab\rcd\ref");
  v.redraws.clear();
  v.SetTextColour(4, 2, kRed);
  v.SetTextFontPointSize(4, 1, 14);
  v.SetTextStyle(7, 1, 4);
  // Colour redraws just its range. A size change can alter line heights, so it goes back to the
  // line start at 3 and on to the end of the text, 3 + 5 = 8. A face change runs from its start to
  // the end of its line, here the one character at 7.
  EXPECT_EQ(v.redraws, (std::vector<std::vector<int>>{{4, 2, 0}, {3, 5, 1}, {7, 1, 0}}));
}

TEST(TextStyleTest, RunsOfOneStyleShareOneNewEntry) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Append(v, "aaaabbbb");
  v.SetTextStyle(4, 4, 1);
  v.SetTextColour(0, -1, kRed);
  // Recolouring adds one entry for each of the two runs, not for each character, and the entries
  // no longer in use stay in the table.
  EXPECT_EQ(v.mStyleCount, 4);  // plain, bold, red plain, red bold
  EXPECT_EQ(v.GetTextColour(0), kRed);
  EXPECT_EQ(v.GetTextColour(7), kRed);
  EXPECT_EQ(v.GetTextStyle(7), 1);
  EXPECT_NE(v.mStyleIndex[0], v.mStyleIndex[7]);
}

TEST(TextStyleTest, TheTypingStyleFollowsTheCharacterBeforeTheCaret) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Append(v, std::string(30, 'a'));
  // With the caret at 0 there is no character before it, so the typing style is taken from the
  // first character instead.
  v.SetInsertionPoint(0, false);
  v.SetTextColour(10, 10, kRed);
  EXPECT_EQ(v.mTypingStyle, v.mStyleIndex[0]);
  v.SetInsertionPoint(15, false);
  v.SetTextColour(10, 10, 0x00FF00);
  // The character before the caret at 15 is 14, inside the recoloured 10 to 19, so the typing
  // style turns green with it.
  EXPECT_EQ(v.mTypingStyle, v.mStyleIndex[14]);
  EXPECT_EQ(v.GetTextColour(-1), 0x00FF00u);
  v.SetInsertionPoint(25, false);
  int typing = v.mTypingStyle;
  // The range 0 to 4 does not reach character 24, the one before the caret, so the typing style
  // must stay.
  v.SetTextColour(0, 5, 0x00FFFF);
  EXPECT_EQ(v.mTypingStyle, typing);
}

TEST(TextStyleTest, ParagraphRangesCoverEveryParagraphTheyTouch) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Append(v, "first\rsecond\rthird");
  // The paragraphs start at 0, 6 and 13. The range 3 to 7 crosses the return at 5, so the first
  // two are indented whole and the third is left alone.
  v.SetParagraphLeftIndent(3, 5, 12);  // the end of the first and the start of the second
  EXPECT_EQ(v.GetParagraphLeftIndent(0), 12);
  EXPECT_EQ(v.GetParagraphLeftIndent(8), 12);
  EXPECT_EQ(v.GetParagraphLeftIndent(14), 0);
  // A count of -1 centres only the paragraph of start, but colours to the end.
  v.SetParagraphAlignment(7, -1, 1);
  // -2 is what a paragraph reports when no alignment has been set on it.
  EXPECT_EQ(v.GetParagraphAlignment(0), -2);
  EXPECT_EQ(v.GetParagraphAlignment(7), 1);
  EXPECT_EQ(v.GetParagraphAlignment(14), -2);
  v.SetTextColour(7, -1, kRed);
  EXPECT_EQ(v.GetTextColour(6), 0u);
  EXPECT_EQ(v.GetTextColour(17), kRed);
  v.SetParagraphNumberingStyle(0, 0, 7);  // stored, no effect on layout
  EXPECT_EQ(v.GetParagraphNumberingStyle(2), 7);
  v.SetParagraphRightIndent(14, 0, 4);
  v.SetParagraphFirstIndent(14, 0, 6);
  EXPECT_EQ(v.GetParagraphRightIndent(14), 4);
  EXPECT_EQ(v.GetParagraphFirstIndent(14), 6);
  EXPECT_EQ(v.GetParagraphFirstIndent(0), 0);
  // Equal formats share their entry.
  EXPECT_EQ(v.mParagraphIndex[0] == v.mParagraphIndex[1], false);
  // These calls bring the first two paragraphs to the same alignment, numbering and left indent by
  // different routes. Lookup goes by value, so both must end at one index.
  v.SetParagraphAlignment(0, 0, 1);
  v.SetParagraphNumberingStyle(0, 0, 0);
  v.SetParagraphLeftIndent(7, 0, 0);
  v.SetParagraphLeftIndent(0, 0, 0);
  EXPECT_EQ(v.mParagraphIndex[0], v.mParagraphIndex[1]);
}

TEST(TextStyleTest, OneFontForAllResetsTheStylesAndTakesItsMetricsAsMargins) {
  VTextEdit v(kNoOwner);
  Append(v, "abc");
  v.SetTextStyle(1, 1, 1);
  v.SetTextColour(0, 1, kRed);
  // Writing the fields directly does not mark the margins as chosen, so the font call below may
  // still replace the top and left ones. SetMargins does fix them, as the end of the test shows.
  v.mTopMargin = v.mLeftMargin = 10;
  v.mBottomMargin = 0;
  TextTraitsRecord traits;
  traits.fontNumber = kMonoFont;
  traits.size = 9;
  traits.color = RGBColor{0, 0xFFFF, 0};
  v.SetAllTextToFont(traits);
  EXPECT_EQ(v.mStyleCount, 1);
  EXPECT_TRUE(v.mSingleStyle);
  EXPECT_TRUE(v.mMonoSpaced);
  EXPECT_EQ(v.GetTextFontPointSize(1), 9);
  EXPECT_EQ(v.GetTextColour(0), 0x00FF00u);
  EXPECT_EQ(v.GetTextStyle(1), 0);
  EXPECT_EQ(v.mTopMargin, v.mStyles[0].Height());
  EXPECT_EQ(v.mLeftMargin, v.mBlankWidth);
  EXPECT_EQ(v.mBottomMargin, 0);
  SPoint32 unit;
  v.GetScrollUnit(unit);
  // One scroll step is a blank across and a line down, in the metrics of the new font.
  EXPECT_EQ(unit, (SPoint32{v.mBlankWidth, v.mStyles[0].Height()}));
  // Margins once set stay as they are.
  v.SetMargins(10, 10, 3, 3);
  traits.size = 18;
  v.SetAllTextToFont(traits);
  EXPECT_EQ(v.mTopMargin, 10);
  EXPECT_EQ(v.mLeftMargin, 10);
}

TEST(TextStyleTest, TheBackgroundColourIsTheControlsColour) {
  VTextEdit v(kNoOwner);
  RGBColor grey{0x8000, 0x8000, 0x8000};
  v.SetBackgroundColour(grey);
  // The colour is held in the control's own form, so the expected value goes through the same
  // conversion from 16-bit parts.
  EXPECT_EQ(v.GetProperty_Color(), ConvertToWindowsColour(grey));
}

}  // namespace
