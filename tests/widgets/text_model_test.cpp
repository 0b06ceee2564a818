// The styled text view's model: construction, the tables and their lookups, the small
// operations, and the model's side of inserting and deleting.
#include "text_test_support.h"

namespace {

// With an owner and no stream the constructor supplies every default itself, so this test pins
// those values. The attributes, margins and frame size differ from those a stream gives in the
// next test.
TEST(TextModelTest, AFreshViewFromAnOwnerIsEmptyWithTopMarginThree) {
  VTextEdit v(kNoOwner);
  EXPECT_EQ(v.GetTextLen(), 0);
  EXPECT_EQ(v.mStyleCount, 1);
  EXPECT_EQ(v.mParagraphBreakCount, 0);
  // There is one more paragraph than there are line breaks, so even an empty text needs one format
  // for its single paragraph.
  EXPECT_EQ(v.mParagraphFormatCount, 1);
  EXPECT_EQ(v.mLineCount, 0);
  EXPECT_EQ(v.mInsertionPoint, 0);
  EXPECT_TRUE(v.mSingleStyle);
  EXPECT_EQ(v.mAttributes, 0x7000);
  EXPECT_EQ(v.mHangingIndent, 0);
  EXPECT_TRUE(v.WantReturns);
  int top, left, bottom, right;
  v.GetMargins(top, left, bottom, right);
  EXPECT_GT(v.mBlankWidth, 0);
  EXPECT_EQ(std::vector<int>({top, left, bottom, right}),
            std::vector<int>({3, v.mBlankWidth, 3, 3}));
  SDimension16 frame;
  v.GetFrameSize(frame);
  EXPECT_EQ(frame, (SDimension16{185, 89}));
  // Its own bars along the bottom and the right, each leaving room for the other.
  ASSERT_NE(v.GetHorizBar(), nullptr);
  ASSERT_NE(v.GetVertBar(), nullptr);
  SDimension16 h, w;
  v.GetHorizBar()->GetFrameSize(h);
  v.GetVertBar()->GetFrameSize(w);
  // Both bars are 15 thick and stop short of the shared corner: 185 - 15 = 170 wide for the
  // horizontal one, 89 - 15 = 74 high for the vertical one.
  EXPECT_EQ(h, (SDimension16{170, 15}));
  EXPECT_EQ(w, (SDimension16{15, 74}));
  EXPECT_EQ(v.GetProperty_ScrollStyle(), ssBoth);
  EXPECT_EQ(v.mProtectedColour, (RGBColor{0xDDDD, 0xDDDD, 0xDDDD}));
  EXPECT_EQ(v.mEditableLines, -1);
}

TEST(TextModelTest, AStreamViewReadsItsDataAndTakesTheFontsMargins) {
  LDataStream s(TextViewStream(0x3000, 0xBEEF, "memo"));
  VTextEdit v(&s);
  // The reader must use up the whole record, the reserved word included. A field read at the wrong
  // width would leave bytes over or spoil the name checked below.
  EXPECT_TRUE(s.AtEnd());
  EXPECT_EQ(v.mAttributes, 0x3000);
  EXPECT_TRUE(v.HasAttribute(textAttr_WordWrap));
  EXPECT_TRUE(v.HasAttribute(textAttr_Selectable));
  EXPECT_FALSE(v.HasAttribute(textAttr_Editable));
  EXPECT_EQ(std::string(v.Name.c_str()), "memo");
  EXPECT_EQ(v.GetProperty_ScrollStyle(), ssNone);
  // The stream constructor starts with a hanging indent of 4, where the owner constructor starts
  // with 0.
  EXPECT_EQ(v.mHangingIndent, 4);
  int top, left, bottom, right;
  v.GetMargins(top, left, bottom, right);
  // The top margin is the height of style 0 here, not the fixed 3 of a view made from an owner.
  // The other three sides follow the same rule in both cases.
  EXPECT_EQ(std::vector<int>({top, left, bottom, right}),
            std::vector<int>({v.mStyles[0].Height(), v.mBlankWidth, 3, 3}));
  SDimension16 frame;
  v.GetFrameSize(frame);
  EXPECT_EQ(frame, (SDimension16{200, 100}));
}

TEST(TextModelTest, TheRegistrarMakesTheViewFromItsClassId) {
  // The class id is looked up in the registrar's table, so the registration has to come before the
  // query.
  RegisterTextEngineClasses();
  EXPECT_TRUE(URegistrar::IsRegistered(FourCC("VTXT")));
}

TEST(TextModelTest, TabStopHasAFloorOfOneAndTheHangingIndentNone) {
  VTextEdit v(kNoOwner);
  // 0 and -5 are raised to 1, and 1 itself passes unchanged, which fixes the edge of the floor.
  for (int given : {0, -5, 1}) {
    v.SetTabStop(given);
    EXPECT_EQ(v.mTabStop, 1) << given;
  }
  v.SetTabStop(8);
  EXPECT_EQ(v.mTabStop, 8);
  v.SetHangingIndent(-2);
  EXPECT_EQ(v.mHangingIndent, -2);
}

TEST(TextModelTest, StyleLookupSharesEqualEntriesAndAddsOthers) {
  VTextEdit v(kNoOwner);
  // Index 0 is taken by the style the view starts with, so the first new look brings the count to
  // 2. Asking for the same font, size, face and colour again must return that index without adding
  // an entry.
  int a = v.GetStyleIndex(kMonoFont, 12, 1, 0x0000FF);
  int b = v.GetStyleIndex(kMonoFont, 12, 1, 0x0000FF);
  EXPECT_EQ(a, b);
  EXPECT_EQ(v.mStyleCount, 2);
  int c = v.GetStyleIndex(kMonoFont, 12, 1, 0x00FF00);
  EXPECT_NE(c, a);
  EXPECT_EQ(v.mStyleCount, 3);
  // The colour value holds red in its low byte, and each 8-bit part is widened to 16 bits, so
  // 0x0000FF becomes a red of 0xFFFF.
  EXPECT_EQ(v.mStyles[size_t(a)].colour, (RGBColor{0xFFFF, 0, 0}));
  EXPECT_GT(v.mStyles[size_t(a)].Height(), 0);
  // The table grows past its first 50 entries.
  for (int size = 1; size <= 60; ++size) v.GetStyleIndex(kMonoFont, size, 0, 0);
  // The 3 entries present plus those of the 60 sizes overrun 50 places, and one growth step of 50
  // is enough to hold them.
  EXPECT_EQ(v.mStyleCapacity, 100);
  EXPECT_EQ(v.GetStyleIndex(kMonoFont, 60, 0, 0), v.mStyleCount - 1);

  // This is a copy, so changing its alignment leaves entry 0 alone. Unchanged it finds entry 0;
  // changed it matches nothing and is added as entry 1.
  ParagraphInfo p = v.mParagraphFormats[0];
  EXPECT_EQ(v.GetParagraphStyleIndex(p), 0);
  p.alignment = 1;
  EXPECT_EQ(v.GetParagraphStyleIndex(p), 1);
  EXPECT_EQ(v.mParagraphFormatCount, 2);
}

TEST(TextModelTest, ClearKeepsTheTypingStyleAsTheOnlyStyle) {
  VTextEdit v(kNoOwner);
  // Sizes 20 to 26 add seven entries after the initial one, so the last of them, size 26, has
  // index 7.
  for (int size = 20; size < 27; ++size) v.GetStyleIndex(kMonoFont, size, 2, 0x123456);
  ASSERT_EQ(v.mStyleCount, 8);
  Append(v, "abc\rdef");
  v.mTypingStyle = 7;
  // The entry is copied before Clear, because Clear cuts the table to one entry and index 7 no
  // longer exists afterwards.
  TextStyleEntry seventh = v.mStyles[7];
  v.Clear();
  EXPECT_EQ(v.mTextLength, 0);
  EXPECT_EQ(v.mStyleCount, 1);
  // The typing style moves to index 0 along with its entry; an index left at 7 would point past
  // the end of the table.
  EXPECT_EQ(v.mTypingStyle, 0);
  EXPECT_EQ(v.mStyles[0].size, seventh.size);
  EXPECT_EQ(v.mStyles[0].colourValue, seventh.colourValue);
  EXPECT_EQ(v.mParagraphBreakCount, 0);
  EXPECT_EQ(v.mLineCount, 0);
}

TEST(TextModelTest, EditablePositionsFollowTheIndicator) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  // The a's take positions 0 to 14, the b's 16 to 30 and the c's 32 to 34. With 40 columns nothing
  // wraps, so each paragraph is one line.
  Append(v, std::string(15, 'a') + "\r" + std::string(15, 'b') + "\r" + "ccc");
  struct Case {
    int lines, columns, pos;
    bool editable;
  } cases[] = {
      {2, 10, 9, true},    {2, 10, 10, false},  {2, 10, 16 + 9, true},
      {2, 10, 32, false},  {2, 10, 34, false},  {-1, 10, 34, true},
      {2, -1, 40, true},   {2, 10, -1, false},
  };
  for (const Case& c : cases) {
    v.SetEditableAreaIndicator(c.lines, c.columns);
    EXPECT_EQ(v.IsEditablePosition(c.pos), c.editable) << c.lines << " " << c.columns << " " << c.pos;
  }
  v.SetEditableAreaIndicator(2, 10);
  Rect r;
  v.GetEditableAreaLocalRect(r);
  // MakeMono sets the margins to zero, so the far edges equal the size of the area: two line
  // heights down and ten blanks across.
  EXPECT_EQ(r.bottom, 2 * v.GetLineHeight(-1));
  EXPECT_EQ(r.right, 10 * v.mBlankWidth);
}

TEST(TextModelTest, LineEndsAreStoredAsCarriageReturns) {
  struct Case {
    std::string in, stored;
  } cases[] = {
      {"a\r\nb", "a\rb"}, {"a\nb", "a\rb"}, {"a\n\rb", "a\r\rb"}, {"\r\n", "\r"}, {"ab", "ab"},
  };
  for (const Case& c : cases) {
    VTextEdit v(kNoOwner);
    Append(v, c.in);
    EXPECT_EQ(TextOf(v), c.stored);
    EXPECT_EQ(v.mParagraphBreakCount, int(std::count(c.stored.begin(), c.stored.end(), '\r')));
    // The caret advances by the stored length, not the given one: "a\r\nb" has four characters but
    // leaves the caret at 3.
    EXPECT_EQ(v.mInsertionPoint, int(c.stored.size()));
    EXPECT_TRUE(v.mModified);
  }
}

TEST(TextModelTest, NewParagraphsTakeTheFormatTheyWereTypedInto) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Append(v, "p0\rp1\rp2\rp3\rp4");
  // Each paragraph is two letters and a return, so paragraph p starts at 3 * p and a count of 1
  // touches it alone.
  for (int p = 0; p < 5; ++p) v.SetParagraphLeftIndent(3 * p, 1, 10 * p);
  // Two line breaks typed inside paragraph 3 make 7 paragraphs; 3 to 5 have its format.
  v.SetInsertionPoint(10, false);
  char two[] = "\r\r";
  v.InsertText(two, 2, -1);
  ASSERT_EQ(v.mParagraphBreakCount, 6);
  std::vector<int> indents;
  for (int p = 0; p <= v.mParagraphBreakCount; ++p)
    indents.push_back(v.mParagraphFormats[v.mParagraphIndex[size_t(p)]].leftIndent);
  EXPECT_EQ(indents, std::vector<int>({0, 10, 20, 30, 30, 30, 40}));
}

TEST(TextModelTest, DeletingLineBreaksJoinsParagraphFormats) {
  auto indents = [](VTextEdit& v) {
    std::vector<int> out;
    for (int p = 0; p <= v.mParagraphBreakCount; ++p)
      out.push_back(v.mParagraphFormats[v.mParagraphIndex[size_t(p)]].leftIndent);
    return out;
  };
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Append(v, "p0\rp1\rp2\rp3");
  for (int p = 0; p < 4; ++p) v.SetParagraphLeftIndent(3 * p, 1, 10 * p);
  // Removes "1", the return and "p" at 4 to 6. The "p" left of p1 and the "2" left of p2 then read
  // "p2", but the indent is p1's 10.
  v.DeleteText(4, 3, false);  // from inside p1 into p2: p1 keeps its format
  EXPECT_EQ(TextOf(v), "p0\rp2\rp3");
  EXPECT_EQ(indents(v), std::vector<int>({0, 10, 30}));
  v.DeleteText(3, 3, false);  // all of a paragraph from its start: the last touched stays
  EXPECT_EQ(TextOf(v), "p0\rp3");
  EXPECT_EQ(indents(v), std::vector<int>({0, 30}));
}

TEST(TextModelTest, DeletionMovesTheSelection) {
  struct Case {
    int start, count, selStart, selEnd;
  } cases[] = {{7, 5, 5, 7}, {3, 3, 3, 7}, {0, 4, 1, 6}, {12, 3, 5, 10}};
  for (const Case& c : cases) {
    VTextEdit v(kNoOwner);
    Append(v, "abcdefghijklmnopqrst");
    v.SetSelectionRange(5, 10);
    v.DeleteText(c.start, c.count, false);
    int s, e;
    v.GetSelectionRange(&s, &e);
    EXPECT_EQ(std::vector<int>({s, e}), std::vector<int>({c.selStart, c.selEnd}))
        << c.start << " " << c.count;
  }
}

TEST(TextModelTest, TheCaretMovesOnceWithADeletionBeforeIt) {
  struct Case {
    int caret, start, count, after;
  } cases[] = {{20, 3, 3, 17}, {5, 3, 4, 3}, {2, 3, 4, 2}, {20, 10, 10, 10}};
  for (const Case& c : cases) {
    VTextEdit v(kNoOwner);
    Append(v, "abcdefghijklmnopqrst");
    v.SetInsertionPoint(c.caret, false);
    v.DeleteText(c.start, c.count, false);
    EXPECT_EQ(v.mInsertionPoint, c.after) << c.caret << " " << c.start;
    EXPECT_EQ(v.mSelStart, c.after);
    EXPECT_EQ(v.mSelEnd, c.after);
  }
}

TEST(TextModelTest, InsertionsRespectTheLimitAndOutOfRangeDeletesDoNothing) {
  struct Hooks : VTextEdit {
    using VTextEdit::VTextEdit;
    int limits = 0, changes = 0, asks = 0;
    void CharacterCountLimitReached() override { ++limits; }
    void ContentsChanged() override { ++changes; }
    // Counts the request as well as allowing it, so the test can tell a deletion that was never
    // asked about from one that was refused.
    void ContentsAboutToChange(int, int, bool& allow) override {
      ++asks;
      allow = true;
    }
  } h(kNoOwner);
  h.mMaxLength = 10;
  Append(h, "abcdefgh");
  // 8 + 3 = 11 passes the limit of 10, so the whole insertion is dropped rather than cut to fit.
  // The two characters below reach exactly 10 and are accepted.
  Append(h, "xyz");
  EXPECT_EQ(h.limits, 1);
  EXPECT_EQ(h.mTextLength, 8);
  Append(h, "xy");
  EXPECT_EQ(TextOf(h), "abcdefghxy");
  int asks = h.asks, changes = h.changes;
  h.DeleteText(-1, 1, false);
  h.DeleteText(h.mTextLength, 1, false);
  EXPECT_EQ(h.asks, asks);
  EXPECT_EQ(h.changes, changes);
}

TEST(TextModelTest, TheTextGrowsInStepsAndRefusesToPassItsCap) {
  VTextEdit v(kNoOwner);
  Append(v, std::string(995, 'a'));
  EXPECT_EQ(v.mTextCapacity, 1000);
  Append(v, std::string(10, 'b'));
  // 995 + 10 does not fit in 1000, so the new capacity is the old one plus the insertion plus a
  // reserve of 10000.
  EXPECT_EQ(v.mTextCapacity, 1000 + 10 + 10000);
  EXPECT_EQ(TextOf(v), std::string(995, 'a') + std::string(10, 'b'));
  EXPECT_LT(v.mTextLength, v.mTextCapacity);

  // An insertion that would take the text past the cap beeps and changes nothing.
  int saved = v.mTextLength;
  // Only the length is faked; the buffer still holds 11010 bytes. The refusal must therefore come
  // before any text is moved, since a move by this length would run far outside the buffer.
  v.mTextLength = VTextEdit::kMaxTextCapacity - 5;
  v.mInsertionPoint = v.mSelStart = v.mSelEnd = 0;
  uint32_t beeps = BeepCount();
  char ten[] = "0123456789";
  v.InsertText(ten, 10, -1);
  EXPECT_EQ(BeepCount(), beeps + 1);
  EXPECT_EQ(v.mTextLength, VTextEdit::kMaxTextCapacity - 5);
  EXPECT_EQ(v.mTextCapacity, 11010);
  // The length has to match the real buffer again before the view is destroyed.
  v.mTextLength = saved;
}

}  // namespace
