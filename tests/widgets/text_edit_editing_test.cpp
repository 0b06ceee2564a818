// Editing the styled text view: the order of the change hooks, replacing a selection, the
// limit, the selection operations, the text buffers and the line queries.
#include "text_test_support.h"

namespace {

// A view that records its hooks in order.
struct Recorder : VTextEdit {
  using VTextEdit::VTextEdit;
  std::string log;
  bool refuse = false;
  // Logs the position and length of the range about to be replaced, and answers through allow, so
  // that setting refuse vetoes the change.
  void ContentsAboutToChange(int start, int count, bool& allow) override {
    log += "ask(" + std::to_string(start) + "," + std::to_string(count) + ") ";
    allow = !refuse;
  }
  void ContentsChanged() override { log += "changed "; }
  void SelectionChanged() override { log += "sel "; }
  void CharacterCountLimitReached() override { log += "limit "; }
};

// InsertText gets a private writable copy, so nothing it does to the buffer can reach the caller's
// string.
void Insert(VTextEdit& v, const std::string& s) {
  std::vector<char> bytes(s.begin(), s.end());
  v.InsertText(bytes.data(), int(bytes.size()), -1);
}

TEST(VTextEditTest, LineBreaksOfEveryKindAreStoredAsOneCarriageReturn) {
  // Only a CR directly followed by LF collapses into one. In LF CR the LF comes first, so the two
  // are stored as two breaks.
  struct Case {
    std::string in, stored;
  } cases[] = {{"a\r\nb", "a\rb"}, {"\n", "\r"}, {"\n\r", "\r\r"}, {"ab\r", "ab\r"},
               {"\r\n\r\n", "\r\r"}};
  for (const Case& c : cases) {
    VTextEdit v(kNoOwner);
    Insert(v, c.in);
    EXPECT_EQ(TextOf(v), c.stored);
    EXPECT_EQ(v.mParagraphBreakCount, int(std::count(c.stored.begin(), c.stored.end(), '\r')));
  }
}

TEST(VTextEditTest, AReplacementAsksOnceAndReportsOnce) {
  Recorder v(kNoOwner);
  Insert(v, "abcdef");
  v.SetSelectionRange(1, 4);
  // Cleared after selecting, because SetSelectionRange may itself log a selection change.
  v.log.clear();
  Insert(v, "XY");
  EXPECT_EQ(TextOf(v), "aXYef");
  // The selection from 1 to 4 is asked about as start 1, count 3. However often the selection is
  // reported, the change is reported once, at the end.
  EXPECT_EQ(v.log, "ask(1,3) sel sel changed ");
  EXPECT_EQ(v.mInsertionPoint, 3);

  // An empty insertion deletes the selection and reports it; with none it does nothing.
  v.SetSelectionRange(0, 2);
  v.log.clear();
  Insert(v, "");
  EXPECT_EQ(TextOf(v), "Yef");
  EXPECT_EQ(v.log, "ask(0,2) sel changed ");
  v.log.clear();
  Insert(v, "");
  // Even an insertion that has nothing to add or delete asks first, with a count of 0, but no
  // report follows.
  EXPECT_EQ(v.log, "ask(0,0) ");

  // A refused change changes nothing.
  v.refuse = true;
  v.SetSelectionRange(0, 3);
  v.log.clear();
  Insert(v, "zz");
  v.DeleteText(0, 1, false);
  EXPECT_EQ(TextOf(v), "Yef");
  // Both entry points stop after asking: the insertion asks about the whole selection, DeleteText
  // about its own range.
  EXPECT_EQ(v.log, "ask(0,3) ask(0,1) ");
}

TEST(VTextEditTest, TheLimitCountsTheSelectionBeingReplaced) {
  Recorder v(kNoOwner);
  v.mMaxLength = 10;
  Insert(v, "abcdefgh");
  v.SetSelectionRange(2, 4);
  v.log.clear();
  Insert(v, "1234");  // 6 + 4 = 10
  EXPECT_EQ(TextOf(v), "ab1234efgh");
  EXPECT_EQ(v.log.find("limit"), std::string::npos);
  // The text already holds its ten characters, so one more is turned away and the limit hook runs.
  Insert(v, "x");
  EXPECT_EQ(TextOf(v), "ab1234efgh");
  EXPECT_NE(v.log.find("limit"), std::string::npos);
}

TEST(VTextEditTest, SelectionRangesAreClampedAndAnEmptyOneIsTheCaret) {
  VTextEdit v(kNoOwner);
  Insert(v, "0123456789ab");
  // An end before the start gives an empty range at the start, so 8 and 3 become 8 and 8, not 3
  // and 8. Bounds outside the twelve characters move to 0 or 12.
  struct Case {
    int start, end, selStart, selEnd;
  } cases[] = {{8, 3, 8, 8}, {-5, 10000, 0, 12}, {3, 7, 3, 7}, {20, 30, 12, 12}};
  for (const Case& c : cases) {
    v.SetSelectionRange(c.start, c.end);
    EXPECT_EQ(std::vector<int>({v.mSelStart, v.mSelEnd}), std::vector<int>({c.selStart, c.selEnd}))
        << c.start << " " << c.end;
  }
  // Puts the caret at 8, the place that the next, non-empty selection has to leave alone.
  v.SetSelectionRange(8, 3);
  EXPECT_EQ(v.mInsertionPoint, 8);
  // While a range is selected the caret keeps its place; the range reads as it is.
  v.SetSelectionRange(2, 5);
  int s = -1, e = -1;
  v.GetSelectionRange(&s, &e);
  EXPECT_EQ(std::vector<int>({s, e, v.mInsertionPoint}), std::vector<int>({2, 5, 8}));
  v.SelectAll();
  EXPECT_EQ(std::vector<int>({v.mSelStart, v.mSelEnd}), std::vector<int>({0, 12}));
  // Clear deletes the selection, and only in an enabled, editable view.
  v.SetAttribute(textAttr_Editable, false);
  v.ClearSelection();
  EXPECT_EQ(v.mTextLength, 12);
  v.SetAttribute(textAttr_Editable, true);
  v.SetSelectionRange(2, 5);
  v.ClearSelection();
  EXPECT_EQ(TextOf(v), "0156789ab");
  // Deleting the range from 2 to 5 brings the caret from 8 to the start of the gap.
  EXPECT_EQ(v.mInsertionPoint, 2);
}

TEST(VTextEditTest, TextBuffersCopyWithATerminatorAndReplace) {
  VTextEdit v(kNoOwner);
  char text[] = "first\nsecond";
  v.SetTextBuf(text);
  EXPECT_EQ(std::string(v.GetPointerToText()), "first\rsecond");
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // The size counts the terminator. Size 0 writes nothing at all, size 1 has room only for the
  // terminator, and size 8 returns seven characters.
  EXPECT_EQ(v.GetTextBuf(buffer, 0), 0);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(v.GetTextBuf(buffer, 1), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(v.GetTextBuf(buffer, 8), 7);
  EXPECT_EQ(std::string(buffer), "first\rs");
  EXPECT_EQ(v.GetSelTextBuf(buffer, 8), 0);
  EXPECT_EQ(buffer[0], 0);
  // The stored CR is character 5, so "second" starts at 6 and this range is "sec".
  v.SetSelectionRange(6, 9);
  EXPECT_EQ(v.GetSelTextBuf(buffer, 8), 3);
  EXPECT_EQ(std::string(buffer), "sec");
  char other[] = "S";
  v.SetSelTextBuf(other);
  EXPECT_EQ(TextOf(v), "first\rSond");
  char fresh[] = "new";
  v.SetTextBuf(fresh);
  EXPECT_EQ(TextOf(v), "new");
}

TEST(VTextEditTest, LineQueriesExcludeTheBreakAndGiveMinusOnePastTheEnd) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Insert(v, "abc\rde\rf");
  // The breaks are characters 3 and 6, so the lines start at 0, 4 and 7. A negative line gives
  // start 0, while a line past the end gives -1; both have length 0.
  struct Case {
    int line, start, length;
  } cases[] = {{-1, 0, 0}, {0, 0, 3}, {1, 4, 2}, {2, 7, 1}, {3, -1, 0}, {50, -1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(v.LineToChar(c.line), c.start) << c.line;
    EXPECT_EQ(v.LineLength(c.line), c.length) << c.line;
  }
}

TEST(VTextEditTest, BatchSwitchesReturnTheirPreviousState) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 6);
  EXPECT_TRUE(v.SetRecalculate(false));
  Insert(v, "aaaa bbbb cccc dddd");
  // With recalculation off the text is stored but no lines are laid out; switching it on again
  // does the layout.
  EXPECT_EQ(v.mLineCount, 0);
  EXPECT_FALSE(v.SetRecalculate(true));
  // Each word and its blank take five characters, and a second word would need nine, so every word
  // gets its own line.
  EXPECT_EQ(LineStarts(v), std::vector<int>({0, 5, 10, 15}));
  EXPECT_TRUE(v.SetRedraw(false));
  EXPECT_TRUE(v.DrawingIsSuppressed());
  EXPECT_FALSE(v.SetRedraw(true));
  EXPECT_FALSE(v.DrawingIsSuppressed());
}

TEST(VTextEditTest, ResizingAWrappedViewLaysItOutAgain) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 6);
  Insert(v, "aaaa bbbb cccc dddd");
  ASSERT_EQ(v.mLineCount, 4);
  // Ten more blank widths make room for three words, 14 characters, but not for four, 19, so the
  // second line starts at 15.
  v.ResizeFrameBy(int16_t(10 * v.mBlankWidth), 0, false);
  EXPECT_EQ(LineStarts(v), std::vector<int>({0, 15}));
}

}  // namespace
