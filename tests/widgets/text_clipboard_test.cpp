// The styled text view and the clipboard: the flavours Copy and Cut leave, Paste with and
// without styles, undoing a cut or a paste, and views that may not change.
#include <cstring>

#include "platform/clipboard.h"
#include "text_test_support.h"

namespace {

constexpr unsigned long kRed = 0x0000FF;

class VTextEditClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { UScrap::SetStore(&mClipboard); }
  void TearDown() override { UScrap::SetStore(nullptr); }

  // "abcdef" with "cd" red.
  void MakeTwoStyled(VTextEdit& v) {
    MakeMono(v, 40);
    Append(v, "abcdef");
    v.SetTextColour(2, 2, kRed);
  }
  std::string Flavour(OSType type) {
    std::vector<uint8_t> bytes;
    UScrap::GetData(type, &bytes);
    return std::string(bytes.begin(), bytes.end());
  }
  int32_t RunStart(const std::string& scrap, int k) {
    int32_t start;
    std::memcpy(&start, scrap.data() + 2 + 20 * k, 4);
    return start;
  }

  LMemoryClipboard mClipboard;
};

TEST_F(VTextEditClipboardTest, CopyLeavesTextAndWithStyledCopyItsStyleRuns) {
  VTextEdit v(kNoOwner);
  MakeTwoStyled(v);
  mClipboard.Put(ResType_Picture, {1, 2, 3});
  v.SetSelectionRange(1, 4);  // "b" plain, "cd" red
  v.CopyToClipboard();
  EXPECT_EQ(Flavour(ResType_Text), "bcd");
  EXPECT_FALSE(mClipboard.Has(ResType_TextStyle));
  EXPECT_FALSE(mClipboard.Has(ResType_Picture));  // the clipboard was cleared

  v.SetSupportsStyledCopy(true);
  mClipboard.Put(ResType_Picture, {1, 2, 3});
  v.CopyToClipboard();
  const std::string styl = Flavour(ResType_TextStyle);
  ASSERT_EQ(styl.size(), 42u);
  EXPECT_EQ(RunStart(styl, 0), 0);
  EXPECT_EQ(RunStart(styl, 1), 1);
  EXPECT_EQ(Flavour(ResType_Text), "bcd");
  EXPECT_FALSE(mClipboard.Has(ResType_Picture));

  // Nothing selected: the clipboard is left alone.
  v.SetInsertionPoint(2, false);
  v.CopyToClipboard();
  EXPECT_EQ(Flavour(ResType_Text), "bcd");
}

TEST_F(VTextEditClipboardTest, PasteTakesTheTextsLineEndsAndWithStyledPasteItsStyles) {
  VTextEdit source(kNoOwner);
  MakeTwoStyled(source);
  source.SetSupportsStyledCopy(true);
  source.SetSelectionRange(1, 4);
  source.CopyToClipboard();

  // Into a selection made leftwards (the anchor at its end): the styles go on the pasted
  // characters.
  VTextEdit v(kNoOwner);
  MakeMono(v, 40);
  Append(v, "0123456789");
  v.SetSupportsStyledPaste(true);
  v.SetInsertionPoint(6, true);
  v.SetSelectionRange(3, 6);
  v.PasteFromClipboard();
  EXPECT_EQ(TextOf(v), "012bcd6789");
  EXPECT_EQ(v.GetTextColour(3), 0u);
  EXPECT_EQ(v.GetTextColour(4), kRed);
  EXPECT_EQ(v.GetTextColour(5), kRed);
  EXPECT_EQ(v.GetTextColour(6), 0u);
  EXPECT_EQ(v.mInsertionPoint, 6);
  EXPECT_EQ(v.mUndoInsertCount, 3);
  v.Undo();
  EXPECT_EQ(TextOf(v), "0123456789");
  EXPECT_EQ(std::make_pair(v.mSelStart, v.mSelEnd), std::make_pair(3, 6));

  // Without styled paste, or with a scrap that does not fit its text, the typing style.
  const std::string good = Flavour(ResType_TextStyle);
  auto withSecondStart = [&](int32_t start) {
    std::string scrap = good;
    std::memcpy(scrap.data() + 22, &start, 4);
    return scrap;
  };
  const std::pair<bool, std::string> cases[] = {
      {false, good}, {true, good.substr(0, 41)}, {true, withSecondStart(0)}, {true, withSecondStart(9)}};
  for (const auto& [styledPaste, scrap] : cases) {
    VTextEdit plain(kNoOwner);
    MakeMono(plain, 40);
    plain.SetSupportsStyledPaste(styledPaste);
    mClipboard.Put(ResType_TextStyle, std::vector<uint8_t>(scrap.begin(), scrap.end()));
    plain.PasteFromClipboard();
    EXPECT_EQ(TextOf(plain), "bcd");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plain.GetTextColour(i), 0u) << i;
  }

  // CR LF pairs and LFs become one CR each; the record counts what was stored.
  UScrap::SetData(ResType_Text, "a\r\nb\nc", 6, true);
  VTextEdit lines(kNoOwner);
  MakeMono(lines, 40);
  lines.PasteFromClipboard();
  EXPECT_EQ(TextOf(lines), "a\rb\rc");
  EXPECT_EQ(lines.mUndoInsertCount, 5);
}

TEST_F(VTextEditClipboardTest, CutIsUndoneWithItsStylesAndTheClipboardKeepsTheText) {
  VTextEdit v(kNoOwner);
  MakeTwoStyled(v);
  v.SetSupportsStyledCopy(true);
  v.SetSupportsStyledPaste(true);
  v.SetSelectionRange(1, 4);
  v.CutToClipboard();
  EXPECT_EQ(TextOf(v), "aef");
  EXPECT_EQ(Flavour(ResType_Text), "bcd");
  EXPECT_EQ(Flavour(ResType_TextStyle).size(), 42u);
  v.Undo();
  EXPECT_EQ(TextOf(v), "abcdef");
  EXPECT_EQ(v.GetTextColour(1), 0u);
  EXPECT_EQ(v.GetTextColour(2), kRed);
  EXPECT_EQ(v.GetTextColour(3), kRed);
  EXPECT_EQ(Flavour(ResType_Text), "bcd");
}

TEST_F(VTextEditClipboardTest, AViewThatMayNotChangeCopiesButNeitherCutsNorPastes) {
  UScrap::SetData(ResType_Text, "xyz", 3, true);
  VTextEdit readOnly(kNoOwner);
  MakeMono(readOnly, 40);
  Append(readOnly, "abcdef");
  readOnly.SetAttribute(textAttr_Editable, false);
  VTextEdit disabled(kNoOwner);
  MakeMono(disabled, 40);
  Append(disabled, "abcdef");
  disabled.Disable();
  for (VTextEdit* v : {&readOnly, &disabled}) {
    v->SetSelectionRange(1, 3);
    EXPECT_FALSE(v->PasteFromClipboardPossible());
    v->PasteFromClipboard();
    v->CutToClipboard();
    EXPECT_EQ(TextOf(*v), "abcdef");
    EXPECT_EQ(Flavour(ResType_Text), "xyz");
    v->CopyToClipboard();
    EXPECT_EQ(Flavour(ResType_Text), "bc");
    UScrap::SetData(ResType_Text, "xyz", 3, true);
  }
  // No text on the clipboard: nothing to paste.
  mClipboard.Clear();
  VTextEdit v(kNoOwner);
  EXPECT_FALSE(v.PasteFromClipboardPossible());
}

}  // namespace
