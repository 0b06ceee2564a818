// Drawing of the styled text view: backgrounds, the editable area, the inverted highlight,
// bullets, redrawing at once, scrolling a character into view, and a text whose image
// lies past the 16-bit range.
#include "text_test_support.h"

namespace {

bool IsColour(QRgb p, int r, int g, int b) { return qRed(p) == r && qGreen(p) == g && qBlue(p) == b; }

TEST(VTextEditTest, AnEmptyViewPaintsItsTextAreaInItsColour) {
  WindowedView w(20, 5);
  w.view->SetProperty_Color(0x00FFFF);  // yellow
  w.Pixels().fill(Qt::black);
  w.DrawAll();
  QImage frame = w.Frame();
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      ASSERT_TRUE(IsColour(frame.pixel(x, y), 255, 255, 0)) << x << "," << y;
}

TEST(VTextEditTest, OutsideTheEditableAreaTheBackgroundIsGrey) {
  WindowedView w(20, 5);
  Append(*w.view, std::string(15, ' ') + "\r" + std::string(15, ' ') + "\r" + "   ");
  w.view->SetEditableAreaIndicator(2, 10);
  w.Pixels().fill(Qt::black);
  w.DrawAll();
  const int b = w.view->mBlankWidth, H = w.view->GetLineHeight(-1);
  struct Probe {
    int column, line;
    bool grey;
  } probes[] = {
      {0, 0, false}, {9, 1, false},   // inside: the view's colour
      {10, 0, true}, {12, 1, true},   // blanks past column 10 are drawn on grey
      {18, 0, true}, {1, 2, true},    // past the text, and the third line
      {5, 4, true},                   // below the text
  };
  for (const Probe& p : probes) {
    QRgb px = w.At(p.column * b + b / 2, p.line * H + H / 2);
    if (p.grey)
      EXPECT_TRUE(IsColour(px, 0xDD, 0xDD, 0xDD)) << p.column << "," << p.line;
    else
      EXPECT_TRUE(IsColour(px, 255, 255, 255)) << p.column << "," << p.line;
  }
}

TEST(VTextEditTest, AnActiveSelectionInvertsToTheFrameEdgesAndTogglesBack) {
  WindowedView w(20, 5);
  Append(*w.view, "abc\rdefgh\rij");
  w.DrawAll();
  const QImage plain = w.Frame();
  const int H = w.view->GetLineHeight(-1);
  SDimension16 size;
  w.view->GetFrameSize(size);

  // From the start of line 0 through the line break that ends line 1.
  w.view->SetSelectionRange(0, 10);
  const QImage selected = w.Frame();
  for (int line : {0, 1}) {
    for (int x : {0, size.width - 1}) {
      QRgb before = plain.pixel(x, line * H + H / 2), after = selected.pixel(x, line * H + H / 2);
      EXPECT_EQ(after & 0xFFFFFF, ~before & 0xFFFFFF) << line << " " << x;
    }
  }
  EXPECT_EQ(selected.copy(0, 2 * H, size.width, H), plain.copy(0, 2 * H, size.width, H));

  // An inversion drawn twice leaves the pixels as they were; so does a full redraw.
  w.view->HilightCharRange(true, 2, 7);
  w.view->HilightCharRange(true, 2, 7);
  EXPECT_EQ(w.Frame(), selected);
  w.DrawAll();
  EXPECT_EQ(w.Frame(), selected);
  // Moving the selection toggles only what changed; an empty one restores the text.
  w.view->SetSelectionRange(4, 12);
  w.view->SetSelectionRange(0, 10);
  EXPECT_EQ(w.Frame(), selected);
  w.view->SetInsertionPoint(3, false);
  EXPECT_EQ(w.Frame(), plain);

  // Inactive, the selection is outlined: the inside of a wide selection stays as it was.
  w.view->Deactivate();
  w.view->SetSelectionRange(4, 9);
  const int b = w.view->mBlankWidth;
  EXPECT_EQ(w.At(2 * b, H + H / 2), plain.pixel(2 * b, H + H / 2));
  EXPECT_NE(w.Frame(), plain);
  w.view->SetInsertionPoint(0, false);
  EXPECT_EQ(w.Frame(), plain);
}

// The black pixels of a glyph drawn with its baseline's left end at (x, y) of an image.
std::vector<QPoint> GlyphPixels(const QImage& image, QRect box, QPoint origin) {
  std::vector<QPoint> out;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) out.push_back(QPoint(x, y) - origin);
  return out;
}

std::vector<QPoint> ReferenceBullet(int font, int size) {
  LPort port(80, 80, 32);
  port.Image().fill(Qt::white);
  StGWorldSaver saver;
  SetPort(&port);
  TextFont(int16_t(font));
  TextSize(int16_t(size));
  TextMode(srcOr);
  MoveTo(20, 50);
  DrawChar(0xA5);
  return GlyphPixels(port.Image(), QRect(0, 0, 80, 80), QPoint(20, 50));
}

int BulletWidth(int font, int size) {
  LPort port(1, 1, 32);
  StGWorldSaver saver;
  SetPort(&port);
  TextFont(int16_t(font));
  TextSize(int16_t(size));
  return CharWidth(0xA5);
}

TEST(VTextEditTest, TheVisibleRangeRunsToTheCharacterAtTheFramesBottomRightCorner) {
  WindowedView w(10, 2);  // exactly two lines high
  Append(*w.view, "abc\rdefgh\rij\rkl");
  w.view->ScrollImageTo(0, 0, false);
  int first = -1, last = -1;
  w.view->GetVisibleRange(first, last);
  // The corner lies just below the frame: on the third line, past its text, at its CR.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 12);
  // Scrolled down a line: the corner is past the end of the last line, which is lowered
  // to the last character.
  w.view->ScrollImageBy(0, w.view->GetLineHeight(-1), false);
  w.view->GetVisibleRange(first, last);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(last, 14);
}

TEST(VTextEditTest, ABulletTooWideIsDrawnTenPointsSmaller) {
  constexpr int kFont = 1;  // a proportional text font, whose bullet grows with its size
  int wide = 0;
  for (int size = 14; size < 80 && wide == 0; ++size)
    if (BulletWidth(kFont, size) >= 15 && BulletWidth(kFont, size - 10) < 15) wide = size;
  ASSERT_NE(wide, 0);
  int narrow = 9;
  ASSERT_LT(BulletWidth(kFont, narrow), 15);

  for (auto [size, drawn] : {std::pair{wide, wide - 10}, std::pair{narrow, narrow}}) {
    WindowedView w(30, 8);
    TextTraitsRecord traits;
    traits.fontNumber = kFont;
    traits.size = int16_t(size);
    w.view->SetAllTextToFont(traits);
    w.view->SetMargins(0, 20, 0, 0);
    Append(*w.view, "a\r        b");  // the blanks leave the second line's margin empty
    w.view->SetParagraphNumberingStyle(0, 1, nsBullet);
    w.DrawAll();
    const int x0 = w.view->mLeftMargin + w.view->mLineOffsets[0];
    const int baseline = w.view->mStyles[0].metrics.ascent;
    QImage frame = w.Frame();
    auto got = GlyphPixels(frame, QRect(x0 - 15, 0, 15, w.view->GetLineHeight(0)),
                           QPoint(x0 - 15, baseline));
    EXPECT_FALSE(got.empty()) << size;
    EXPECT_EQ(got, ReferenceBullet(kFont, drawn)) << size;
    // The second paragraph has no bullet.
    const int H = w.view->GetLineHeight(1);
    EXPECT_TRUE(GlyphPixels(frame, QRect(x0 - 15, H, 15, H), QPoint()).empty()) << size;
  }
}

TEST(VTextEditTest, AChangeIsDrawnAtOnceAsAFullDrawWouldDrawIt) {
  for (bool wrap : {true, false}) {
    WindowedView w(12, 6);
    w.view->SetAttribute(textAttr_WordWrap, wrap);
    Append(*w.view, "one two three four\rfive six\rseven");
    w.DrawAll();
    struct Edit {
      int at, removed;
      const char* inserted;
    } edits[] = {{2, 0, "X"}, {0, 4, ""}, {8, 0, "\r\r"}, {5, 6, "long words here"}, {0, 0, "\t"}};
    for (const Edit& e : edits) {
      w.view->SetSelectionRange(e.at, e.at + e.removed);
      std::string s = e.inserted;
      w.view->InsertText(s.data(), int(s.size()), -1);
      w.window->UpdatePort();  // what a scroll left to the next update
      QImage atOnce = w.Frame();
      w.DrawAll();
      EXPECT_EQ(atOnce, w.Frame()) << wrap << " " << e.at << " " << e.inserted;
    }
    w.view->DeleteText(3, 9, false);
    QImage atOnce = w.Frame();
    w.DrawAll();
    EXPECT_EQ(atOnce, w.Frame()) << wrap;
  }
}

TEST(VTextEditTest, ShowCharPositionScrollsOnlyWhatLiesOutsideTheMargins) {
  WindowedView w(20, 4);
  w.view->SetMargins(2, 0, 3, 0);
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line\r";
  Append(*w.view, text);
  w.view->ScrollImageTo(0, 0, false);
  const int H = w.view->GetLineHeight(-1);
  SPoint32 pos;
  w.view->ShowCharPosition(5);  // line 1: inside
  w.view->GetScrollPosition(pos);
  EXPECT_EQ(pos.v, 0);
  // Line 4 starts at 2 + 4H; the frame is 4H high: the overhang plus the bottom margin.
  w.view->ShowCharPosition(4 * 5);
  w.view->GetScrollPosition(pos);
  EXPECT_EQ(pos.v, (2 + 5 * H) - (4 * H - 3));
  w.view->ShowCharPosition(0);
  w.view->GetScrollPosition(pos);
  EXPECT_EQ(pos.v, 0);
}

TEST(VTextEditTest, ATypingStyleOfHeightZeroCountsAsOneLine) {
  WindowedView w(20, 4);
  Append(*w.view, "ab\rcd\ref");
  w.view->mStyles[0].metrics = FontInfo{};
  EXPECT_EQ(w.view->GetLineHeight(-1), 1);
  w.view->RecalculateText(false, 0);
  w.view->ScrollImageTo(0, 2, false);
  w.DrawAll();
  int pos = -1;
  w.view->FindCharContainingPoint(SPoint32{0, 1}, pos);
  EXPECT_EQ(pos, 3);
  w.view->ShowCharPosition(w.view->mTextLength);
}

TEST(VTextEditTest, TheBarsAreLeftOutOfTheTextArea) {
  WindowedView w(20, 6);
  VTextEdit* barred = w.view;
  barred->SetProperty_ScrollStyle(ssBoth);
  barred->RecalculateText(false, 0);
  std::string text;
  for (int i = 0; i < 12; ++i) text += "abcdefghijklmnopqrstuvwxyz\r";
  Append(*barred, text);
  w.Pixels().fill(Qt::black);
  w.DrawAll();
  SDimension16 size;
  barred->GetFrameSize(size);
  // The text area is painted past the text, up to the vertical bar.
  const int columns = (size.width - 15) / barred->mBlankWidth;
  ASSERT_LT(columns * barred->mBlankWidth, size.width - 15);
  EXPECT_TRUE(IsColour(w.At(columns * barred->mBlankWidth, 5), 255, 255, 255));
  // Wrapped to the narrower area, and a caret behind the horizontal bar is scrolled up;
  // the vertical bar follows.
  EXPECT_EQ(barred->mLineStarts[1], columns);
  barred->ScrollImageTo(0, 0, false);
  barred->AdjustScrollBars();
  const int H = barred->GetLineHeight(-1);
  const int hidden = (size.height - 15) / H;  // the first line the bar covers, at least partly
  barred->ShowCharPosition(barred->mLineStarts[size_t(hidden)]);
  SPoint32 pos;
  barred->GetScrollPosition(pos);
  EXPECT_EQ(pos.v, (hidden + 1) * H - (size.height - 15));
  SPoint32 unit;
  barred->GetScrollUnit(unit);
  EXPECT_EQ(barred->GetVertBar()->GetValue(), (pos.v + unit.v - 1) / unit.v);
}

TEST(VTextEditTest, TheLastLineOfAHundredThousandDrawsWhereTheFirstWould) {
  WindowedView big(20, 5);
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "line\r";
  text += "LAST";
  big.view->SetRecalculate(false);
  Append(*big.view, text);
  big.view->SetRecalculate(true);
  SDimension32 image;
  big.view->GetImageSize(image);
  ASSERT_GT(image.height, 0x10000);
  big.view->ShowCharPosition(big.view->mTextLength);
  big.DrawAll();

  WindowedView small(20, 5);
  Append(*small.view, "LAST");
  small.DrawAll();
  // The last line lies at the bottom of the frame, less the bottom margin (0).
  const int H = big.view->GetLineHeight(-1);
  SDimension16 size;
  big.view->GetFrameSize(size);
  int lastTop = big.view->mTopMargin + 100000 * H;
  SPoint32 scroll;
  big.view->GetScrollPosition(scroll);
  int y = lastTop - scroll.v;
  ASSERT_GE(y, 0);
  ASSERT_LE(y + H, size.height);
  EXPECT_EQ(big.Frame().copy(0, y, size.width, H), small.Frame().copy(0, 0, size.width, H));
}

}  // namespace
