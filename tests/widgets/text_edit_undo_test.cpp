// The undo record of the styled text view, driven as the key handling drives it, and the
// style scraps that keep the styles of a range.
#include "text_test_support.h"

namespace {

bool Continues(VTextEdit& v) {
  return v.mSelStart == v.mSelEnd && v.mInsertionPoint == v.mUndoStart + v.mUndoInsertCount;
}

// The edit keys as the key handling makes their records.
void Type(VTextEdit& v, char c) {
  if (Continues(v)) {
    ++v.mUndoInsertCount;
  } else {
    v.SaveUndoInfo();
    v.mUndoInsertCount = 1;
  }
  v.InsertText(&c, 1, v.mTypingStyle);
}

void Backspace(VTextEdit& v) {
  if (v.mSelStart < v.mSelEnd) {
    v.SaveUndoInfo();
    v.DeleteText(v.mSelStart, v.mSelEnd - v.mSelStart, false);
    return;
  }
  if (!Continues(v)) v.SaveUndoInfo();
  v.ExtendUndoInfo(true);
  if (v.mInsertionPoint > 0) v.DeleteText(v.mInsertionPoint - 1, 1, false);
}

void ForwardDelete(VTextEdit& v) {
  if (!Continues(v)) v.SaveUndoInfo();
  v.ExtendUndoInfo(false);
  v.DeleteText(v.mInsertionPoint, 1, false);
}

bool CanUndo(VTextEdit& v) { return v.mUndoLength != 0 || v.mUndoInsertCount != 0; }

TEST(VTextEditTest, UndoRemovesTypingAndIsThenEmpty) {
  VTextEdit v(kNoOwner);
  Append(v, "start ");
  v.SetInsertionPoint(3, false);
  for (char c : std::string("xyz")) Type(v, c);
  EXPECT_EQ(TextOf(v), "staxyzrt ");
  EXPECT_EQ(v.mUndoInsertCount, 3);
  v.Undo();
  EXPECT_EQ(TextOf(v), "start ");
  EXPECT_EQ(v.mSelStart, v.mSelEnd);
  EXPECT_EQ(v.mInsertionPoint, 3);
  EXPECT_FALSE(CanUndo(v));
  v.Undo();
  EXPECT_EQ(TextOf(v), "start ");
}

TEST(VTextEditTest, UndoOfTypingOverASelectionRestoresItSelected) {
  VTextEdit v(kNoOwner);
  Append(v, "abcdefgh");
  v.SetSelectionRange(2, 6);
  Type(v, '1');
  Type(v, '2');
  EXPECT_EQ(TextOf(v), "ab12gh");
  v.Undo();
  EXPECT_EQ(TextOf(v), "abcdefgh");
  EXPECT_EQ(std::vector<int>({v.mSelStart, v.mSelEnd}), std::vector<int>({2, 6}));
}

TEST(VTextEditTest, BackspacesGrowOneRecordPastItsRoom) {
  VTextEdit v(kNoOwner);
  std::string text;
  for (int i = 0; i < 120; ++i) text += char('A' + i % 26);
  Append(v, text);
  for (int i = 0; i < 70; ++i) Backspace(v);
  EXPECT_EQ(v.mTextLength, 50);
  EXPECT_EQ(v.mUndoLength, 70);
  EXPECT_EQ(v.mUndoStart, 50);
  v.Undo();
  EXPECT_EQ(TextOf(v), text);
  EXPECT_EQ(std::vector<int>({v.mSelStart, v.mSelEnd}), std::vector<int>({50, 120}));

  // Forward Deletes append after the saved characters the same way.
  v.SetInsertionPoint(10, false);
  for (int i = 0; i < 60; ++i) ForwardDelete(v);
  EXPECT_EQ(v.mUndoLength, 60);
  v.Undo();
  EXPECT_EQ(TextOf(v), text);
}

TEST(VTextEditTest, DeletingTypedCharactersShrinksTheCountFirst) {
  VTextEdit v(kNoOwner);
  Append(v, "abcd");
  v.SetInsertionPoint(2, false);
  Type(v, 'x');
  Type(v, 'y');
  Backspace(v);
  Backspace(v);
  EXPECT_EQ(v.mUndoInsertCount, 0);
  EXPECT_EQ(v.mUndoLength, 0);
  Backspace(v);  // now the character before the typing position is saved
  EXPECT_EQ(TextOf(v), "acd");
  EXPECT_EQ(v.mUndoLength, 1);
  EXPECT_EQ(v.mUndoStart, 1);
  v.Undo();
  EXPECT_EQ(TextOf(v), "abcd");

  // Forward Deletes, then typing at the same place: one record undoes both.
  v.SetInsertionPoint(1, false);
  for (int i = 0; i < 3; ++i) ForwardDelete(v);
  Type(v, 'Q');
  EXPECT_EQ(TextOf(v), "aQ");
  v.Undo();
  EXPECT_EQ(TextOf(v), "abcd");

  // Typing, then a Forward Delete at the caret, starts a record of its own.
  v.SetInsertionPoint(2, false);
  Type(v, 'e');
  ForwardDelete(v);
  EXPECT_EQ(TextOf(v), "abed");
  v.Undo();
  EXPECT_EQ(TextOf(v), "abecd");
}

TEST(VTextEditTest, BackspacedCharactersComeBackInTheirStyles) {
  for (bool styled : {true, false}) {
    VTextEdit v(kNoOwner);
    MakeMono(v, 40);
    v.mStyledPaste = styled;
    Append(v, "aabbbcc");
    v.SetTextStyle(2, 3, 1);  // bold b's
    v.SetTextColour(5, 2, 0x0000FF);
    const std::vector<uint16_t> styles(v.mStyleIndex.begin(), v.mStyleIndex.begin() + 7);
    v.SetInsertionPoint(7, false);
    for (int i = 0; i < 5; ++i) Backspace(v);
    v.Undo();
    EXPECT_EQ(TextOf(v), "aabbbcc");
    std::vector<uint16_t> after(v.mStyleIndex.begin(), v.mStyleIndex.begin() + 7);
    if (styled) {
      EXPECT_EQ(after, styles);
    } else {
      // All take the style of the first character deleted (the last in the text).
      for (int i = 2; i < 7; ++i) EXPECT_EQ(after[size_t(i)], styles[6]) << i;
    }
  }
}

TEST(VTextEditTest, WithoutUndoSupportNoRecordIsMade) {
  VTextEdit v(kNoOwner);
  Append(v, "abc");
  v.SetUndoSupport(false);
  v.SetSelectionRange(0, 2);
  v.SaveUndoInfo();
  EXPECT_EQ(v.mUndoLength, 0);
  v.SetInsertionPoint(3, false);
  v.ExtendUndoInfo(true);
  EXPECT_EQ(v.mUndoLength, 0);
  v.SetUndoSupport(true);
  v.SetAttribute(textAttr_Editable, false);
  v.SetSelectionRange(0, 2);
  v.SaveUndoInfo();
  v.mUndoInsertCount = 0;
  v.DeleteText(0, 2, false);
  v.Undo();  // not in a view that cannot be edited
  EXPECT_EQ(TextOf(v), "c");
}

int16_t I16(const std::vector<uint8_t>& s, size_t at) {
  int16_t x;
  std::memcpy(&x, s.data() + at, 2);
  return x;
}
int32_t I32(const std::vector<uint8_t>& s, size_t at) {
  int32_t x;
  std::memcpy(&x, s.data() + at, 4);
  return x;
}

TEST(VTextEditTest, AStyleScrapHoldsTwentyBytesARun) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Append(v, "abcdefghij");
  v.SetTextFontPointSize(4, 2, 18);
  v.SetTextColour(5, 1, 0x0000FF);
  auto scrap = v.MakeScrapHandle(3, 3);  // d, e (18 points), f (18 points, red)
  ASSERT_EQ(scrap.size(), 2u + 3 * 20);
  EXPECT_EQ(I16(scrap, 0), 3);
  EXPECT_EQ(std::vector<int>({I32(scrap, 2), I32(scrap, 22), I32(scrap, 42)}),
            std::vector<int>({0, 1, 2}));
  EXPECT_EQ(I16(scrap, 2 + 20 + 12), 18);        // size of run 1
  EXPECT_EQ(I16(scrap, 2 + 40 + 8), kMonoFont);  // font of run 2
  EXPECT_EQ(I16(scrap, 2 + 40 + 14), -1);        // red of run 2
  EXPECT_EQ(I16(scrap, 2 + 40 + 16), 0);
  EXPECT_EQ(v.MakeScrapHandle(4, 2).size(), 2u + 2 * 20);  // the 42 bytes of two runs
  EXPECT_EQ(v.MakeScrapHandle(-5, 3).size(), 22u);
  EXPECT_TRUE(v.MakeScrapHandle(10, 5).empty());
  EXPECT_TRUE(v.MakeScrapHandle(2, 0).empty());

  // Applied elsewhere, the scrap gives the same styles.
  auto whole = v.MakeScrapHandle(3, 3);
  v.ApplyTextStyleFromScrap(whole.data(), whole.size(), 6, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v.mStyleIndex[size_t(6 + i)], v.mStyleIndex[size_t(3 + i)]);
}

TEST(VTextEditTest, AMalformedStyleScrapIsIgnored) {
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Append(v, "abcdefghij");
  v.SetTextFontPointSize(2, 2, 18);
  const auto good = v.MakeScrapHandle(0, 4);
  ASSERT_EQ(I16(good, 0), 2);
  auto withStart = [&](int32_t second) {
    auto s = good;
    std::memcpy(s.data() + 22, &second, 4);
    return s;
  };
  const std::vector<uint8_t> shortened(good.begin(), good.end() - 1);
  auto manyRuns = good;
  int16_t n = 30000;
  std::memcpy(manyRuns.data(), &n, 2);
  const std::vector<std::vector<uint8_t>> bad = {shortened, manyRuns, withStart(0), withStart(-3),
                                                 withStart(1000)};
  for (const auto& scrap : bad) {
    const std::vector<uint16_t> before(v.mStyleIndex.begin(), v.mStyleIndex.begin() + 10);
    v.ApplyTextStyleFromScrap(scrap.data(), scrap.size(), 5, 4);
    EXPECT_EQ(std::vector<uint16_t>(v.mStyleIndex.begin(), v.mStyleIndex.begin() + 10), before);
  }
  v.ApplyTextStyleFromScrap(good.data(), good.size(), 5, 4);
  EXPECT_EQ(v.mStyleIndex[7], v.mStyleIndex[2]);
}

}  // namespace
