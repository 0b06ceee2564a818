// Line layout of the styled text view: line breaks, heights, offsets, the image size and
// the position queries.
#include <algorithm>
#include <array>
#include <random>

#include "text_test_support.h"

namespace {

// One text to lay out and the line starts it must give. The width is counted in columns of the
// fixed-pitch font, and starts leaves out the closing entry of the line table, which the test
// checks on its own.
struct WrapCase {
  const char* name;
  std::string text;
  int columns;
  int alignment;  // -2 flush left, -1 flush right
  std::vector<int> starts;
};

TEST(TextLayoutTest, WordWrapBreaksAsWordsAndMarksRequire) {
  const WrapCase cases[] = {
      // The blank that would begin the second line takes the word before it along.
      {"three short words", "aaa bbb ccc", 7, -2, {0, 4}},
      // The word before a full stop goes with it, unless it began the previous line.
      {"word before a full stop", "ab cd.", 5, -2, {0, 3}},
      {"full stop after a line's only word", "cd.", 2, -2, {0, 2}},
      {"comma after a word", "xy ab, cd", 5, -2, {0, 3, 7}},
      // A word wider than the line is cut; a line always keeps one character.
      {"word wider than the line", "abcdefgh", 3, -2, {0, 3, 6}},
      {"line narrower than a character", "abc", 0, -2, {0, 1, 2}},
      // Right aligned, the blanks before the word that no longer fits move down.
      {"flush left keeps the blank", "aaa bbb ccc", 8, -2, {0, 8}},
      {"flush right moves the blank", "aaa bbb ccc", 8, -1, {0, 7}},
      {"line breaks end lines", "ab\rcd\r", 10, -2, {0, 3}},
  };
  for (const WrapCase& c : cases) {
    VTextEdit v(kNoOwner);
    MakeMono(v, c.columns);
    Append(v, c.text);
    // The value -2 is what a new paragraph has, so those cases run on the default and only the
    // flush right one sets an alignment.
    if (c.alignment != -2) v.SetParagraphAlignment(0, 0, c.alignment);
    EXPECT_EQ(LineStarts(v), c.starts) << c.name;
    // The entry after the last line holds the text length, so a line's end can be read as the next
    // line's start. For "ab\rcd\r" the table is 0, 3 and then 6, and the empty line after the
    // final break is not counted.
    EXPECT_EQ(v.mLineStarts[size_t(v.mLineCount)], v.mTextLength) << c.name;
  }
}

TEST(TextLayoutTest, WithoutWrapOnlyLineBreaksEndLinesAndTheImageTakesTheWidest) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 5);
  // The order is top, left, bottom, right, so 7 and 4 are the margins that the width below adds.
  v.SetMargins(2, 7, 2, 4);
  v.SetAttribute(textAttr_WordWrap, false);
  Append(v, "a very long line\rshort");
  // "a very long line" has 16 characters and its break is at 16, so the second line starts at 17,
  // although the frame is only 5 columns wide.
  EXPECT_EQ(LineStarts(v), std::vector<int>({0, 17}));
  SDimension32 image;
  v.GetImageSize(image);
  // The widest line counts its line break as a column.
  EXPECT_EQ(image.width, 17 * v.mBlankWidth + 7 + 4);
}

// The third argument of MeasureTextWidth is the column at which the measured range begins; a tab's
// width depends on it. From offset 6, "abcd" fills columns 0 to 3, the tab runs from 4 to 8 and
// "x" makes 9. A count of zero or less measures 0.
TEST(TextLayoutTest, TabsAdvanceToTheNextStop) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Append(v, "abc\tx\rabcd\tx");
  const int b = v.mBlankWidth;
  EXPECT_EQ(v.MeasureTextWidth(3, 1, 3), 1 * b);  // column 3 to 4
  EXPECT_EQ(v.MeasureTextWidth(10, 1, 4), 4 * b);  // column 4 to 8
  EXPECT_EQ(v.MeasureTextWidth(0, 5, 0), 5 * b);
  EXPECT_EQ(v.MeasureTextWidth(6, 6, 0), 9 * b);
  EXPECT_EQ(v.MeasureTextWidth(0, 0, 0), 0);
  EXPECT_EQ(v.MeasureTextWidth(0, -3, 0), 0);
  v.SetTabStop(8);
  // With stops every 8 columns the tab at column 3 reaches column 8, which is 5 blanks.
  EXPECT_EQ(v.MeasureTextWidth(3, 1, 3), 5 * b);

  // Measured through the fonts, a tab is as wide as the blanks it stands for.
  v.SetTextStyle(0, 1, 1);  // no longer fixed-pitch
  ASSERT_FALSE(v.mMonoSpaced);
  v.SetTabStop(4);
  // The four letters before the tab end at column 4, itself a stop, so the tab advances a full 4
  // blanks. The difference of the two measurements leaves out the widths of the letters, which are
  // no longer a multiple of the blank.
  int upToTab = v.MeasureTextWidth(6, 4, 0);
  EXPECT_EQ(v.MeasureTextWidth(6, 5, 0), upToTab + 4 * b);
}

// The extra height is for an editable view only and depends on the frame: at 200 pixels it reaches
// its limit of 5 * 15 = 75, at 40 only 4 pixels are added, and at 30 none, never a negative
// amount.
TEST(TextLayoutTest, AnEditableTextGetsRoomBelowItUpToFiveLines) {
  struct Case {
    int frame, extra;
  } cases[] = {{200, 75}, {40, 4}, {30, 0}};
  for (const Case& c : cases) {
    VTextEdit v(kNoOwner);
    // Ascent 12, descent 3 and leading 0 give the 15 pixels. Setting them by hand keeps the
    // expected heights independent of the fonts installed.
    v.mStyles[0].metrics = FontInfo{12, 3, 8, 0};  // lines of 15 pixels
    v.SetMargins(3, 3, 3, 3);
    v.ResizeFrameTo(185, int16_t(c.frame), false);
    Append(v, "x");
    SDimension32 image;
    v.GetImageSize(image);
    EXPECT_EQ(image.height, 3 + 3 + 15 + c.extra) << c.frame;
    EXPECT_EQ(image.width, 185);
    v.SetAttribute(textAttr_Editable, false);
    // The layout is run again so that the image height is worked out under the new attribute; only
    // the margins and the one line remain.
    v.RecalculateText(false, 0);
    v.GetImageSize(image);
    EXPECT_EQ(image.height, 3 + 3 + 15) << c.frame;
  }
}

TEST(TextLayoutTest, AnEmptyTextHasAnEmptyFirstLineAtTheTopMargin) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 20);
  v.SetMargins(5, 6, 3, 3);
  // No text means no lines in the table, so the queries below cannot read a line from it and must
  // answer for position 0 by themselves: a box of no width at the margins, one typing-style line
  // high.
  EXPECT_EQ(v.mLineCount, 0);
  SRect32 r;
  v.GetCharRectangle(0, r);
  EXPECT_EQ(r, (SRect32{6, 5, 6, 5 + v.GetLineHeight(-1)}));
  EXPECT_EQ(v.CharToLineNum(0), 0);
  int pos = -1;
  v.FindCharContainingPoint(SPoint32{50, 50}, pos);
  EXPECT_EQ(pos, 0);
}

TEST(TextLayoutTest, PositionQueriesAnswerFromTheLineTable) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 6);
  v.SetHangingIndent(2);
  v.SetMargins(4, 5, 0, 0);
  v.ResizeFrameTo(int16_t(5 + 6 * v.mBlankWidth), 200, false);
  v.RecalculateText(false, 0);
  // "abc def" wraps into "abc " and a continuation line "def"; then "gh" and an empty
  // line after the final line break.
  Append(v, "abc def\rgh\r");
  ASSERT_EQ(LineStarts(v), std::vector<int>({0, 4, 8}));
  const int h = v.GetLineHeight(-1), b = v.mBlankWidth;
  struct Case {
    int pos, line, start, end, paragraph;
  } cases[] = {{0, 0, 0, 3, 0}, {5, 1, 4, 7, 0}, {7, 1, 4, 7, 0},  {9, 2, 8, 11, 1},
               {11, 3, 11, 11, 2}, {99, 3, 11, 11, 2}, {-4, 0, 0, 0, 0}};
  // A wrapped line ends before its trailing blank (3) and a line closed by a break ends before the
  // break (7), but the last line in the table ends at the text length, 11, after its break.
  // Positions past the text count as its end, and negative ones give 0 for every answer.
  for (const Case& c : cases) {
    EXPECT_EQ(v.CharToLineNum(c.pos), c.line) << c.pos;
    EXPECT_EQ(v.CharToLineStart(c.pos), c.start) << c.pos;
    EXPECT_EQ(v.CharToLineEnd(c.pos), c.end) << c.pos;
    EXPECT_EQ(v.CharToParagraphNum(c.pos), c.paragraph) << c.pos;
  }
  // Character boxes: the continuation line starts after the hanging indent; a line
  // break and the text end have no width; the end lies on the empty last line.
  SRect32 r;
  // Position 5 is the "e" of "def": two columns of indent and one for the "d" put its left edge at
  // 3 * b after the margin.
  v.GetCharRectangle(5, r);
  EXPECT_EQ(r, (SRect32{5 + 3 * b, 4 + h, 5 + 4 * b, 4 + 2 * h}));
  v.GetCharRectangle(10, r);
  EXPECT_EQ(r, (SRect32{5 + 2 * b, 4 + 2 * h, 5 + 2 * b, 4 + 3 * h}));
  v.GetCharRectangle(v.mTextLength, r);
  EXPECT_EQ(r, (SRect32{5, 4 + 3 * h, 5, 4 + 4 * h}));
  // Points: above the text, on characters, past a line's end, below the text.
  struct Point {
    int h, v, pos;
  } points[] = {{50, 3, 0},
                {5 + b / 2, 4, 0},
                {5 + b + 1, 4 + h - 1, 1},
                {5 + 3 * b + 1, 4 + h + 1, 5},
                {5 + 40 * b, 4 + h + 1, 7},
                {5 + 40 * b, 4 + 2 * h, 10},
                {5, 4 + 40 * h, v.mTextLength}};
  // The answer is the character whose cell holds the point, not the nearest caret place. Far right
  // of a line that is its line break, 7 or 10, so the result stays on the line that was hit.
  for (const Point& p : points) {
    int pos = -1;
    v.FindCharContainingPoint(SPoint32{p.h, p.v}, pos);
    EXPECT_EQ(pos, p.pos) << p.h << "," << p.v;
  }
}

// "$a_1" covers 2 to 6, and each position inside it finds the same range. On the blank at 1 the
// range is empty, with start and end both 1. Positions outside the text are brought to its ends
// first: -5 finds "x", and 99 gives the empty range at 8.
TEST(TextLayoutTest, FindWordTakesLettersDigitsLowLinesAndDollars) {
  VTextEdit v(kNoOwner);
  Append(v, "x $a_1 y");
  struct Case {
    int pos, start, end;
  } cases[] = {{3, 2, 6}, {2, 2, 6}, {5, 2, 6}, {1, 1, 1}, {-5, 0, 1}, {99, 8, 8}};
  for (const Case& c : cases) {
    int s = -1, e = -1;
    v.FindWord(c.pos, &s, &e);
    EXPECT_EQ(std::vector<int>({s, e}), std::vector<int>({c.start, c.end})) << c.pos;
  }
  EXPECT_FALSE(VTextEdit::IsWordChar(0xC0));
  EXPECT_FALSE(VTextEdit::IsWordChar('\r'));
}

TEST(TextLayoutTest, LinesAreAsHighAsTheirTallestStyleAndBulletsNarrowThem) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 60);
  Append(v, "small\rsmall BIG\rsmall");
  const int small = v.GetLineHeight(0);
  // Characters 12 to 14 are "BIG" on the middle line, so only that line may grow.
  v.SetTextFontPointSize(12, 3, 30);
  ASSERT_FALSE(v.mSingleStyle);
  int big = v.mStyles[size_t(v.mStyleIndex[12])].Height();
  ASSERT_GT(big, small);
  EXPECT_EQ(v.GetLineHeight(0), small);
  EXPECT_EQ(v.GetLineHeight(1), big);
  EXPECT_EQ(v.GetLineHeight(2), small);
  SRect32 r;
  // Position 17 is on the third line. Its top must be the sum of the two different heights above
  // it; a multiple of one line height would be wrong here.
  v.GetCharRectangle(17, r);
  EXPECT_EQ(r.top, small + big);

  VTextEdit w(kNoOwner);
  MakeMono(w, 10);
  const int b = w.mBlankWidth;
  // The frame is 14 pixels wider than the ten characters and a bullet takes 15, so the text fits
  // on one line until the bullet leaves it a single pixel short. The continuation line is set in
  // by the same 15.
  w.ResizeFrameTo(int16_t(10 * b + 14), 200, false);
  Append(w, "aaaa bbbbb");
  EXPECT_EQ(LineStarts(w), std::vector<int>({0}));
  w.SetParagraphNumberingStyle(0, 0, nsBullet);
  EXPECT_EQ(LineStarts(w), std::vector<int>({0, 5}));
  EXPECT_EQ(w.mLineOffsets[0], 15);
  EXPECT_EQ(w.mLineOffsets[1], 15);
}

// The paragraph setters take a position and a length, and a length of 0 still reaches the
// paragraph at that position. Here alignment 1 centres and -1 sets flush right. The centred line
// shares what is left of W after the right indent of 2 and its five columns, "abcd" and the break.
TEST(TextLayoutTest, OffsetsFollowIndentsAndAlignment) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 20);
  const int b = v.mBlankWidth, W = 20 * b;
  Append(v, "abcd\rabcd\rabcd\r");
  v.SetParagraphLeftIndent(0, 1, 6);
  v.SetParagraphFirstIndent(0, 1, 4);
  v.SetParagraphAlignment(5, 0, 1);
  v.SetParagraphRightIndent(5, 0, 2);
  v.SetParagraphAlignment(10, -1, -1);
  // Each line's width counts its line break.
  EXPECT_EQ(v.mLineOffsets[0], 6 + 4);
  EXPECT_EQ(v.mLineOffsets[1], (W - 2 - 5 * b) / 2);
  EXPECT_EQ(v.mLineOffsets[2], W - 5 * b);
  EXPECT_EQ(v.mLineOffsets[3], 0);  // the empty line after the last break: flush left
  // The empty last line has a paragraph format of its own, reached through the text's end
  // position; with no width to subtract, its centre is W / 2.
  v.SetParagraphAlignment(v.mTextLength, 0, 1);
  EXPECT_EQ(v.mLineOffsets[3], W / 2);
}

// The tables left by each Append are copied before RecalculateText replaces them with those of a
// whole layout. The fixed seed gives the same pieces on each run, so a failure at step i can be
// repeated.
TEST(TextLayoutTest, AppendingLaysOutFromTheLastLineAsAFullLayoutWould) {
  std::mt19937 random(7);
  VTextEdit v(kNoOwner);
  MakeMono(v, 12);
  v.SetHangingIndent(2);
  const char* pieces[] = {"word ", "x", "\r", "longerword", ". ", "\t", "a b c ", "\r\r"};
  for (int i = 0; i < 300; ++i) {
    Append(v, pieces[random() % 8]);
    std::vector<int> starts = LineStarts(v);
    std::vector<int> offsets(v.mLineOffsets.begin(), v.mLineOffsets.begin() + v.mLineCount + 1);
    SDimension32 image;
    v.GetImageSize(image);
    v.RecalculateText(false, 0);
    ASSERT_EQ(starts, LineStarts(v)) << i;
    ASSERT_EQ(offsets, std::vector<int>(v.mLineOffsets.begin(),
                                        v.mLineOffsets.begin() + v.mLineCount + 1))
        << i;
    SDimension32 full;
    v.GetImageSize(full);
    ASSERT_EQ(image, full) << i;
  }
  EXPECT_GT(v.mLineCount, 100);  // past the first growth of the line tables
  EXPECT_EQ(v.mLineCapacity, 1010);
}

// Edits inside the text lay out only until the lines fall back in step; the tables must
// be those of a whole layout.
TEST(TextLayoutTest, EditsInsideTheTextGiveTheTablesOfAWholeLayout) {
  std::mt19937 random(11);
  for (int variant = 0; variant < 6; ++variant) {
    // The six variants pair each alignment, left, right and centred, with wrapping on (0 to 2) and
    // off (3 to 5).
    const int alignment = std::array<int, 3>{-2, -1, 1}[size_t(variant % 3)];
    VTextEdit v(kNoOwner);
    MakeMono(v, 12);
    if (variant >= 3) v.SetAttribute(textAttr_WordWrap, false);
    v.SetHangingIndent(2);
    const char* pieces[] = {"word ", "x", "\r", "longerword", ". ", "\t", "a b c ", "\r\r",
                            "  ", "verylongwordthatwraps"};
    for (int i = 0; i < 120; ++i) Append(v, pieces[random() % 10]);
    v.SetParagraphAlignment(0, 0, alignment);
    // Paragraphs of different indents and numbering, so that joins change formats.
    for (int at = 0, k = 0; at < v.mTextLength; at += 37, ++k) {
      // The three remainders overlap on purpose of coverage: k = 1 gets only a left indent, k = 2
      // only a bullet, and k = 10 would get both.
      if (k % 3 == 1) v.SetParagraphLeftIndent(at, 0, 2 * v.mBlankWidth);
      if (k % 4 == 2) v.SetParagraphNumberingStyle(at, 0, nsBullet);
      if (k % 5 == 3) v.SetParagraphFirstIndent(at, 0, v.mBlankWidth);
    }
    for (int i = 0; i < 400; ++i) {
      // The + 1 lets an edit fall at the very end of the text and keeps the divisor above zero
      // when the text is empty. A deletion may ask for more characters than remain.
      int at = int(random() % uint32_t(v.mTextLength + 1));
      if (random() % 3 == 0) {
        v.DeleteText(at, int(random() % 12) + 1, false);
      } else {
        v.SetInsertionPoint(at, false);
        std::string piece = pieces[random() % 10];
        v.InsertText(piece.data(), int(piece.size()), -1);
      }
      std::vector<int> starts(v.mLineStarts.begin(), v.mLineStarts.begin() + v.mLineCount + 1);
      std::vector<int> offsets(v.mLineOffsets.begin(), v.mLineOffsets.begin() + v.mLineCount + 1);
      SDimension32 image;
      v.GetImageSize(image);
      v.RecalculateText(false, 0);
      ASSERT_EQ(starts, std::vector<int>(v.mLineStarts.begin(),
                                         v.mLineStarts.begin() + v.mLineCount + 1))
          << alignment << " " << i;
      ASSERT_EQ(offsets, std::vector<int>(v.mLineOffsets.begin(),
                                          v.mLineOffsets.begin() + v.mLineCount + 1))
          << alignment << " " << i;
      SDimension32 full;
      v.GetImageSize(full);
      ASSERT_EQ(image, full) << i;
      // The breaks before a position, counted from wherever the view counted last.
      for (int k = 0; k < 3; ++k) {
        const int pos = int(random() % uint32_t(v.mTextLength + 1));
        // The position can lie before or after the previous one, so a count carried on from there
        // must work in both directions. Counting the bytes of the text gives the true number.
        ASSERT_EQ(v.BreaksBefore(pos), int(std::count(v.mText.begin(), v.mText.begin() + pos, '\r')))
            << alignment << " " << i << " at " << pos;
      }
    }
  }
}

// What every reader of the layout sees: the line table, the image, the caret boxes.
struct LayoutSnapshot {
  std::vector<int> starts, offsets;
  SDimension32 image{};
  std::vector<int32_t> caretLefts, caretTops;
  // These are state the view carries from edit to edit, compared directly because the image width
  // could still agree when one of them is already wrong.
  int32_t widest = 0, widestCount = 0;
};

// Copies what the view holds now, so it must be called before a whole layout replaces it. The loop
// includes the text length, which adds the caret after the last character; an empty text therefore
// gives one box and one entry in each table.
LayoutSnapshot SnapshotOf(VTextEdit& v) {
  LayoutSnapshot s;
  s.starts.assign(v.mLineStarts.begin(), v.mLineStarts.begin() + v.mLineCount + 1);
  s.offsets.assign(v.mLineOffsets.begin(), v.mLineOffsets.begin() + v.mLineCount + 1);
  v.GetImageSize(s.image);
  for (int pos = 0; pos <= v.mTextLength; ++pos) {
    SRect32 box;
    v.GetCharRectangle(pos, box);
    s.caretLefts.push_back(box.left);
    s.caretTops.push_back(box.top);
  }
  s.widest = v.mWidestLine;
  s.widestCount = v.mWidestCount;
  return s;
}

// Unwrapped text laid out again only around an edit: line starts, offsets, the image width
// (kept by the widest line) and the caret must be those of a whole layout.
TEST(TextLayoutTest, EditsToUnwrappedTextGiveTheLayoutOfAWholeLayout) {
  const std::string lines =
      "first\rsecond line\rthe widest line of all\rmid\r\rshort\r"
      "another\rnear widest line..\rlast";
  // An edit replaces removed characters at a line and column by inserted. The place is looked up
  // in the current line table, and a removal of 1000 runs past the end of every text here and so
  // empties it.
  struct Edit {
    const char* name;
    std::string text;
    int line, column;  // where the edit starts; line -1: the end of the text
    int removed;
    std::string inserted;
  };
  const Edit edits[] = {
      {"insert within a line", lines, 1, 3, 0, "xyz"},
      {"delete within a line", lines, 1, 2, 3, ""},
      {"insert a line break", lines, 5, 2, 0, "\r"},
      {"delete a line break", lines, 3, 3, 1, ""},
      {"paste many lines", lines, 4, 0, 0, "p1\rp2 longer\rp3\rp4\rp5\r"},
      {"paste lines wider than all", lines, 3, 1, 0, "a\rthe new widest line of the text\rb"},
      {"delete across lines", lines, 1, 4, 20, ""},
      {"delete the widest line", lines, 2, 0, 23, ""},
      {"widest line made shorter", lines, 2, 4, 8, ""},
      {"widest line made longer", lines, 2, 4, 0, "much "},
      {"a shorter line made widest", lines, 6, 2, 0, "longer and longer text"},
      {"one of two widest made shorter", "aaaaaa\rbb\rcccccc\rd\re", 0, 1, 2, ""},
      {"both widest made shorter", "aaaaaa\rbb\rcccccc\rd\re", 0, 1, 11, ""},
      {"insert at the start", lines, 0, 0, 0, "at start\r"},
      {"delete at the start", lines, 0, 0, 6, ""},
      {"insert before the last line", lines, 8, 0, 0, "x\r"},
      {"delete the last line break", lines, 7, 18, 1, ""},
      {"delete all", lines, 0, 0, 1000, ""},
      {"replace all by one line", lines, 0, 0, 1000, "single"},
      {"insert into an empty text", "", -1, 0, 0, "a\rb"},
      {"insert into short text", "a\rb", 0, 1, 0, "\r\r"},
      {"tabs", "a\tb\r\tc\rd\re\rf", 1, 0, 0, "\t\t"},
  };
  for (int centred = 0; centred < 2; ++centred) {
    for (const Edit& e : edits) {
      VTextEdit v(kNoOwner);
      MakeMono(v, 12);
      v.SetMargins(2, 7, 2, 4);
      Append(v, e.text);
      // Edited first with word wrap, which keeps no line widths.
      if (v.mTextLength > 1) {
        char q[] = "q";
        // The letter goes in and out again, so the text is unchanged, but the tables now come from
        // edits made under word wrap. Switching wrap off afterwards must not rely on line widths
        // from that time.
        v.SetInsertionPoint(1, false);
        v.InsertText(q, 1, -1);
        v.DeleteText(1, 1, false);
      }
      v.SetAttribute(textAttr_WordWrap, false);
      // A centred line's offset depends on its width, so a wrong width shows in the offsets even
      // when the line is not the widest.
      if (centred) v.SetParagraphAlignment(0, v.mTextLength, 1);
      // Twice, so that the second edit starts from the tables the first one left.
      for (int round = 0; round < 2; ++round) {
        // Both limits matter in the second round, when the first may have removed lines. After
        // "delete all" the line count is 0, the entry used is the closing one, and the edit falls
        // at 0.
        int at = e.line < 0 ? v.mTextLength
                            : std::min(v.mLineStarts[size_t(std::min(e.line, v.mLineCount))] +
                                           e.column,
                                       v.mTextLength);
        if (e.removed > 0) v.DeleteText(at, e.removed, false);
        if (!e.inserted.empty()) {
          v.SetInsertionPoint(at, false);
          std::string bytes = e.inserted;
          v.InsertText(bytes.data(), int(bytes.size()), -1);
        }
        const LayoutSnapshot edited = SnapshotOf(v);
        v.RecalculateText(false, 0);
        const LayoutSnapshot whole = SnapshotOf(v);
        const std::string where =
            std::string(e.name) + (centred ? " centred" : "") + " round " + std::to_string(round);
        ASSERT_EQ(edited.starts, whole.starts) << where;
        ASSERT_EQ(edited.offsets, whole.offsets) << where;
        ASSERT_EQ(edited.image, whole.image) << where;
        ASSERT_EQ(edited.caretLefts, whole.caretLefts) << where;
        ASSERT_EQ(edited.caretTops, whole.caretTops) << where;
        ASSERT_EQ(edited.widest, whole.widest) << where;
        ASSERT_EQ(edited.widestCount, whole.widestCount) << where;
      }
    }
  }
}

// The expected tops are built by adding up line heights from the top margin of 4, independently of
// how the view finds a line by its pixel.
TEST(TextLayoutTest, LinesOfMixedHeightsAreFoundByTheirPixelsAfterEdits) {
  std::mt19937 random(5);
  VTextEdit v(kNoOwner);
  MakeMono(v, 12);
  v.SetMargins(4, 0, 0, 0);
  const char* pieces[] = {"word ", "\r", "longer words here", "\r\r", "x"};
  for (int i = 0; i < 80; ++i) Append(v, pieces[random() % 5]);
  v.SetTextFontPointSize(0, 5, 24);
  for (int i = 0; i < 150; ++i) {
    const int at = int(random() % uint32_t(v.mTextLength + 1));
    switch (random() % 4) {
      case 0:
        v.DeleteText(at, int(random() % 8) + 1, false);
        break;
      case 1:
        // The sizes are 9, 14, 19 or 24 points, so restyling can raise a line or lower it again.
        v.SetTextFontPointSize(at, int(random() % 20) + 1, 9 + int(random() % 4) * 5);
        break;
      default: {
        v.SetInsertionPoint(at, false);
        std::string piece = pieces[random() % 5];
        v.InsertText(piece.data(), int(piece.size()), -1);
      }
    }
    // With a single style all lines would be equally high and the checks below would no longer
    // test mixed heights.
    ASSERT_FALSE(v.mSingleStyle) << i;
    int32_t top = 4;
    for (int line = 0; line < v.mLineCount; ++line) {
      const int start = v.mLineStarts[size_t(line)];
      const int32_t height = v.GetLineHeight(line);
      SRect32 box;
      v.GetCharRectangle(start, box);
      ASSERT_EQ(box.top, top) << i << " line " << line;
      // The first and last pixel rows of a line must both find its first character; an error of
      // one pixel in a line's top would give a neighbouring line at one of them.
      for (int32_t y : {top, top + height - 1}) {
        int pos = -1;
        v.FindCharContainingPoint(SPoint32{0, y}, pos);
        ASSERT_EQ(pos, start) << i << " line " << line << " y " << y;
      }
      top += height;
    }
    int pos = -1;
    // The row just below the last line belongs to no line and gives the text length.
    v.FindCharContainingPoint(SPoint32{0, top}, pos);
    ASSERT_EQ(pos, v.mTextLength) << i;
  }
}

TEST(TextLayoutTest, SuppressedLayoutKeepsTheOldTableUntilSwitchedBackOn) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 10);
  Append(v, "one\rtwo");
  // The call returns the former setting, which is passed back below so that the switch is restored
  // rather than simply turned on. Until then the text is longer than the line table knows: two
  // lines are counted although a third is already stored.
  bool previous = v.SetRecalculate(false);
  EXPECT_TRUE(previous);
  Append(v, "\rthree");
  EXPECT_EQ(v.mLineCount, 2);
  v.SetRecalculate(previous);
  EXPECT_EQ(LineStarts(v), std::vector<int>({0, 4, 8}));
}

TEST(TextLayoutTest, ATypingStyleOfNoHeightCountsAsOnePixel) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 10);
  Append(v, "ab\rcd");
  // All metrics are zero, so the style's own height is 0. Taken as it is, both lines would lie on
  // the same pixel row; with a height of 1 the second line is at row 1, and its first character is
  // at 3.
  v.mStyles[0].metrics = FontInfo{0, 0, 0, 0};
  EXPECT_EQ(v.GetLineHeight(-1), 1);
  int pos = -1;
  v.FindCharContainingPoint(SPoint32{0, 1}, pos);
  EXPECT_EQ(pos, 3);
}

}  // namespace
