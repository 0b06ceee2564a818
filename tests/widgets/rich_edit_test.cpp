// The rich-edit control: selection properties, protection, the length limit, what marks
// the text modified, the border, the attributes of the selection, pages and printing.
#include <QColor>

#include "platform/printing.h"
#include "platform/registrar.h"
#include "platform/resources.h"
#include "platform/scroll_bar.h"
#include "temp_folder.h"
#include "text_test_support.h"
#include "widgets/text/rich_edit.h"

namespace {

// Types the characters as keys.
void Type(TRichEdit& e, const std::string& s) {
  for (char c : s) {
    EventRecord key;
    key.what = keyDown;
    key.message = uint8_t(c);
    e.HandleKeyPress(key);
  }
}

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\r";
  return s;
}

class TRichEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    URegistrar::RegisterPlatformClasses();
    LResourceStore::Application().Add(FourCC("PPob"), kStandardPrintoutID,
                                      StandardPrintoutLayout());
    StPrintSession::SetSink(&sink);
  }
  void TearDown() override {
    StPrintSession::SetSink(nullptr);
    LResourceStore::Application().Remove(FourCC("PPob"), kStandardPrintoutID);
  }
  LPageImageSink sink;
};

TEST_F(TRichEditTest, ANewControlHasABorderAndTheControlMargins) {
  TRichEdit e(kNoOwner);
  int top, left, bottom, right;
  e.GetMargins(top, left, bottom, right);
  EXPECT_EQ((std::vector<int>{top, left, bottom, right}), (std::vector<int>{2, 2, 0, 0}));
  EXPECT_EQ(int(e.BorderStyle), 1);
  EXPECT_FALSE(bool(e.ReadOnly));
  EXPECT_FALSE(bool(e.Modified));
  EXPECT_EQ(e.SelAttributes->TAProtected, false);
}

TEST_F(TRichEditTest, SelectionPropertiesTakeNegativeValuesAsTheTextEnd) {
  TRichEdit e(kNoOwner);
  e.Text = AnsiString("abcdefgh");
  e.SelStart = -1;
  EXPECT_EQ(e.mSelStart, 8);
  EXPECT_EQ(e.mSelEnd, 8);
  e.SelStart = 3;
  EXPECT_EQ(int(e.SelLength = -1), 5);
  EXPECT_EQ(e.mSelEnd, 8);
  e.SelLength = 2;
  EXPECT_EQ(std::string(AnsiString(e.SelText).c_str()), "de");
  e.SelText = AnsiString("XYZ");
  EXPECT_EQ(std::string(AnsiString(e.Text).c_str()), "abcXYZfgh");
  EXPECT_STREQ(e.GetProperty_Text_cstr(), "abcXYZfgh");
}

TEST_F(TRichEditTest, AProtectedTextChangesOnlyWhenTheHandlerAllows) {
  TRichEdit e(kNoOwner);
  e.Text = AnsiString("keep");
  e.ProtectText(true);
  e.Text = AnsiString("gone");
  e.SelStart = 2;
  Type(e, "x");
  e.DeleteText(0, 2, false);
  EXPECT_EQ(TextOf(e), "keep");

  std::vector<std::pair<int, int>> asked;
  e.OnProtectedChange = [&](TObject*, int start, int end, bool& allow) {
    asked.push_back({start, end});
    allow = start >= 2;
  };
  e.SetSelectionRange(1, 3);
  Type(e, "y");  // refused: starts before 2
  e.SetSelectionRange(2, 4);
  Type(e, "z");
  EXPECT_EQ(TextOf(e), "kez");
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 3}, {2, 4}}));
}

TEST_F(TRichEditTest, ARefusedDeletionKeepsItsCharacterOutOfTheUndoRecord) {
  TRichEdit e(kNoOwner);
  e.Text = AnsiString("abcde");
  e.SelStart = 5;
  std::string const back(1, char(char_Backspace)), forward(1, char(char_FwdDelete));
  // A deletion run whose next character is refused: Undo gives back only what went.
  Type(e, back + back);
  EXPECT_EQ(TextOf(e), "abc");
  e.ProtectText(true);
  Type(e, back);
  EXPECT_EQ(TextOf(e), "abc");
  e.ProtectText(false);
  e.Undo();
  EXPECT_EQ(TextOf(e), "abcde");
  // Refused from the start, forward or back, with or without a selection: nothing to undo.
  struct Case {
    const char* name;
    int selStart, selEnd;
    std::string key;
  } const cases[] = {
      {"backspace", 3, 3, back}, {"forward delete", 1, 1, forward}, {"selection", 1, 4, back}};
  for (Case const& c : cases) {
    e.SetSelectionRange(c.selStart, c.selEnd);
    e.ProtectText(true);
    Type(e, c.key);
    EXPECT_FALSE(e.CanUndo) << c.name;
    e.ProtectText(false);
    e.Undo();
    EXPECT_EQ(TextOf(e), "abcde") << c.name;
  }
  // Typed characters a refused Backspace would have taken stay counted.
  e.SelStart = 5;
  Type(e, "xy");
  e.ProtectText(true);
  Type(e, back);
  e.ProtectText(false);
  e.Undo();
  EXPECT_EQ(TextOf(e), "abcde");
}

TEST_F(TRichEditTest, MaxLengthTakesWhatFitsThenReportsTheLimit) {
  TRichEdit e(kNoOwner);
  e.Text = AnsiString("abc");
  e.MaxLength = 5;
  int limits = 0;
  e.OnLimitReached = [&](TObject*) { ++limits; };
  e.SelStart = -1;
  Type(e, "xyz");
  EXPECT_EQ(TextOf(e), "abcxy");
  EXPECT_EQ(limits, 1);
  // A text already longer than a new limit stays.
  e.MaxLength = 2;
  EXPECT_EQ(TextOf(e), "abcxy");
}

TEST_F(TRichEditTest, OnlyChangesOfTheCharactersMarkTheTextModified) {
  TRichEdit e(kNoOwner);
  int changes = 0, selections = 0;
  e.OnChange = [&](TObject*) { ++changes; };
  e.OnSelectionChange = [&](TObject*) { ++selections; };
  e.Text = AnsiString("hello");
  e.Modified = false;
  changes = selections = 0;
  e.SetSelectionRange(1, 3);
  e.SelStart = 0;
  EXPECT_FALSE(bool(e.Modified));
  EXPECT_EQ(selections, 2);
  EXPECT_EQ(changes, 0);
  Type(e, "x");
  EXPECT_TRUE(bool(e.Modified));
  EXPECT_EQ(changes, 1);
}

TEST_F(TRichEditTest, BorderStyleCountsEveryNonZeroValueAsOne) {
  TRichEdit e(kNoOwner);
  struct Case {
    int set, result;
  } cases[] = {{5, 1}, {1, 1}, {0, 0}, {0, 0}, {-3, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(int(e.BorderStyle = c.set), c.result) << c.set;
    EXPECT_EQ(e.mBorderStyle, c.result);
  }
}

TEST_F(TRichEditTest, TheBorderTakesItsPixelFromInsideTheBars) {
  TRichEdit e(kNoOwner);
  e.ResizeFrameTo(200, 100, false);
  e.BorderStyle = 0;
  e.MakeScrollBars(0, -1, false, 0, -1, false, true);
  Rect v0, h0, v1, h1;
  e.GetVertBar()->CalcLocalFrameRect(v0);
  e.GetHorizBar()->CalcLocalFrameRect(h0);
  e.BorderStyle = 1;
  e.GetVertBar()->CalcLocalFrameRect(v1);
  e.GetHorizBar()->CalcLocalFrameRect(h1);
  // The vertical bar moves in from the right edge and off the top edge, one pixel shorter
  // at each end; the horizontal one the same along the bottom.
  EXPECT_EQ(v1, MakeRect(v0.left - 1, v0.top + 1, v0.right - 1, v0.bottom - 1));
  EXPECT_EQ(h1, MakeRect(h0.left + 1, h0.top - 1, h0.right - 1, h0.bottom - 1));
  e.BorderStyle = 0;
  e.GetVertBar()->CalcLocalFrameRect(v1);
  e.GetHorizBar()->CalcLocalFrameRect(h1);
  EXPECT_EQ(v1, v0);
  EXPECT_EQ(h1, h0);
}

TEST_F(TRichEditTest, PropertiesReachTheEngine) {
  TRichEdit e(kNoOwner);
  e.Text = AnsiString("one\rtwo\rthree");
  e.ReadOnly = true;
  EXPECT_FALSE(e.HasAttribute(textAttr_Editable));
  e.ReadOnly = false;
  EXPECT_TRUE(e.HasAttribute(textAttr_Editable));
  e.WordWrap = false;
  EXPECT_FALSE(e.HasAttribute(textAttr_WordWrap));
  e.Alignment = 1;
  for (int i = 0; i < e.mParagraphFormatCount; ++i) EXPECT_EQ(e.mParagraphFormats[size_t(i)].alignment, 1);
  EXPECT_EQ(int(e.Alignment), 1);
  // HideSelection reads as the opposite of the engine's flag, as it is set.
  e.HideSelection = true;
  EXPECT_FALSE(e.mHideSelection);
  EXPECT_TRUE(bool(e.HideSelection));
  e.SetSelectionRange(4, 9);
  e.Paragraph->PALeftIndent = 12;
  EXPECT_EQ(e.GetParagraphLeftIndent(0), 0);
  EXPECT_EQ(e.GetParagraphLeftIndent(5), 12);
  EXPECT_EQ(e.GetParagraphLeftIndent(9), 12);
}

TEST_F(TRichEditTest, TextAttributesReadTheLastSelectedCharacter) {
  TRichEdit e(kNoOwner);
  e.Text = AnsiString("abcdefgh");
  const TColor red = 0x0000FF, blue = 0xFF0000;
  e.SetTextColour(4, 1, red);
  e.SetTextColour(1, 1, blue);
  e.SetSelectionRange(2, 5);
  EXPECT_EQ(TColor(e.SelAttributes->TAColor), red);
  e.SetSelectionRange(1, 1);
  EXPECT_EQ(TColor(e.SelAttributes->TAColor), blue);
  e.SetSelectionRange(5, 7);
  e.SelAttributes->TAStyle = 1;
  EXPECT_EQ(e.GetTextStyle(4), 0);
  EXPECT_EQ(e.GetTextStyle(5), 1);
  EXPECT_EQ(e.GetTextStyle(6), 1);
  EXPECT_EQ(e.GetTextStyle(7), 0);
}

// A control in the fixed-pitch font with `lines` lines, a frame `height` high and top
// margin 2.
struct PagedControl {
  TRichEdit e{kNoOwner};
  int lineHeight = 0;
  PagedControl(int lines, int height) {
    MakeMono(e, 40);
    e.SetMargins(2, 0, 0, 0);
    std::string text = Lines(lines);
    text.pop_back();
    e.Text = AnsiString(text.c_str());
    lineHeight = e.GetLineHeight(0);
    e.ResizeFrameTo(int16_t(40 * e.mBlankWidth), int16_t(height), false);
  }
};

TEST_F(TRichEditTest, PagesHoldTheWholeLinesThatFitBelowTheTopMargin) {
  const int lh = PagedControl(1, 100).lineHeight;
  struct Case {
    int lines, height, pages;
  } cases[] = {
      {16, 2 + 8 * lh, 2},           // exactly 8 lines a page
      {17, 2 + 8 * lh, 3},
      {16, 2 + 8 * lh + lh - 1, 2},  // one pixel short of a ninth line
      {16, 2 + 8 * lh - 1, 3},       // 7 lines a page
      {1, 5, 1},                     // a line taller than the frame still prints
      {3, 5, 3},
  };
  for (const Case& c : cases) {
    PagedControl p(c.lines, c.height);
    uint32_t across = 0, down = 0;
    p.e.CountPanels(across, down);
    EXPECT_EQ(across, 1u);
    EXPECT_EQ(down, uint32_t(c.pages)) << c.lines << " lines, frame " << c.height;
  }
  // Each page starts at the top of its first line; past the last page there is none.
  PagedControl p(20, 2 + 8 * lh);
  ASSERT_TRUE(p.e.ScrollToPanel(PanelSpec{2, 1, 2}));
  SPoint32 at;
  p.e.GetScrollPosition(at);
  EXPECT_EQ(at.v, 8 * lh);
  ASSERT_TRUE(p.e.ScrollToPanel(PanelSpec{3, 1, 3}));
  p.e.GetScrollPosition(at);
  EXPECT_EQ(at.v, 16 * lh);
  EXPECT_FALSE(p.e.ScrollToPanel(PanelSpec{4, 1, 4}));
}

// The smallest rectangle around the dark pixels; empty without any.
QRect InkBounds(const QImage& image) {
  QRect ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (QColor(image.pixel(x, y)).lightness() < 128) ink |= QRect(x, y, 1, 1);
  return ink;
}

TEST_F(TRichEditTest, ATwentyPageTextPrintsTwentyPagesAndComesBackAsItWas) {
  WindowedView w(30, 10, new TRichEdit(kNoOwner));
  auto& e = static_cast<TRichEdit&>(*w.view);
  e.SetMargins(2, 0, 0, 0);
  Rect page;
  GetPrintPageRect(gPrintSpec, page);
  const int perPage = (page.Height() - 2) / e.GetLineHeight(-1);
  std::string text = Lines(20 * perPage);
  text.pop_back();
  e.Text = AnsiString(text.c_str());
  e.SetSelectionRange(3, 9);
  SDimension16 before;
  e.GetFrameSize(before);

  e.Print(AnsiString(""));

  ASSERT_EQ(sink.mPages.size(), 20u);
  EXPECT_EQ(sink.mDocuments, 1);
  Rect paper;
  GetPrintPaperRect(gPrintSpec, paper);
  EXPECT_EQ(sink.mPages[0].width(), paper.Width());
  EXPECT_EQ(sink.mPages[0].height(), paper.Height());
  // The view (with its border) fills the page; its text lies inside the border.
  const QRect onPage(page.left - paper.left, page.top - paper.top, page.Width(), page.Height());
  for (int i : {0, 19}) {
    const QImage& image = sink.mPages[size_t(i)];
    EXPECT_TRUE(onPage.contains(InkBounds(image))) << i;
    EXPECT_FALSE(InkBounds(image.copy(onPage.adjusted(2, 2, -2, -2))).isEmpty()) << i;
  }
  EXPECT_NE(sink.mPages[0], sink.mPages[1]);
  // Back in its window, as large as before, with its selection.
  EXPECT_EQ(e.GetSuperView(), w.window);
  SDimension16 after;
  e.GetFrameSize(after);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_EQ(e.mSelStart, 3);
  EXPECT_EQ(e.mSelEnd, 9);
  EXPECT_FALSE(e.mPrinting);
}

TEST_F(TRichEditTest, WithoutATestSinkPagesGoToThePrinterOrAPdfFile) {
  TempFolder folder;
  const std::string pdf = folder.file("out.pdf");
  LPrinterSink printer(pdf);
  StPrintSession::SetSink(&printer);
  TRichEdit e(kNoOwner);
  e.Text = AnsiString("printed");
  e.Print(AnsiString(""));
  StPrintSession::SetSink(&sink);
  EXPECT_EQ(read_bytes(pdf).substr(0, 5), "%PDF-");
}

TEST_F(TRichEditTest, AMissingPrintoutOrPaneIsTheFrameworksNilPointerError) {
  TRichEdit e(kNoOwner);
  e.Text = AnsiString("x");
  // A printout without its footer pane.
  LDataStream s;
  LLayoutWriter w(s);
  w.BeginObject(LPrintout::class_ID);
  w.EndObject();
  w.End();
  LResourceStore::Application().Add(FourCC("PPob"), kStandardPrintoutID, s.Data());
  try {
    e.Print(AnsiString(""));
    FAIL() << "no exception";
  } catch (const LException& x) {
    EXPECT_EQ(x.GetErrorCode(), kNilPointerError);
  }
  LResourceStore::Application().Remove(FourCC("PPob"), kStandardPrintoutID);
  EXPECT_THROW(e.Print(AnsiString("")), LException);
  EXPECT_TRUE(sink.mPages.empty());
}

}  // namespace
