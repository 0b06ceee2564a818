// Drawing of the styled text view: the backgrounds, the visible lines in runs of one
// style, tabs and bullets, the inverted highlight, the border, redrawing a changed range
// at once, scrolling the bits and bringing a character into view.
#include <algorithm>

#include "platform/fonts.h"
#include "platform/window.h"
#include "widgets/text/text_edit.h"
#include "widgets/text/text_internal.h"

using namespace text_engine;

namespace {
// Positions are worked out in 32-bit image coordinates and turned into local or port coordinates
// just before painting. DrawSelf fills the areas around the text, has DrawLine paint each visible
// line with its own background, then puts the highlight, the caret and the border on top.
// RedrawTextRange turns a range of characters into a region and runs the same drawing through
// Draw. Highlight and caret are exclusive-or marks, so they must be taken off or drawn again
// whenever the pixels under them change. Much of this relies on the line table being current.
constexpr uint8_t kBullet = 0xA5;

bool IsBlank(uint8_t c) { return c == ' ' || c == kTab || c == kCR; }

// Takes the midpoint of each component: black (0) on white (65535) gives 32767. The sums are made
// as int, so two 16-bit components cannot overflow.
RGBColor Dimmed(const RGBColor& fore, const RGBColor& back) {
  return RGBColor{uint16_t((fore.red + back.red) / 2), uint16_t((fore.green + back.green) / 2),
                  uint16_t((fore.blue + back.blue) / 2)};
}

}  // namespace

// --- Helpers -----------------------------------------------------------------------------

RGBColor VTextEdit::ViewColour() { return ConvertToMacColour(GetProperty_Color()); }

// The frame less the scroll bars, in image coordinates.
void VTextEdit::CalcTextArea(SRect32& area) {
  CalcFrameRect32(area);
  area.right -= VerticalBarWidth();
  area.bottom -= HorizontalBarHeight();
}

// Empty and inverted rectangles paint nothing, so callers can pass a strip between two edges
// without checking their order. The port's fore colour stays changed; text drawn afterwards needs
// SetDrawingAttributes again.
void VTextEdit::PaintImageRect(const SRect32& r, const RGBColor& colour) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  SRect32 copy = r;
  Rect local;
  ImageToLocalRect(copy, local);
  RGBForeColor(&colour);
  PaintRect(local);
}

// Only narrows the clip and does not restore it: both callers hold a StClipRgnState first.
void VTextEdit::ClipToTextArea() {
  LPort* port = LPort::GetCurrent();
  if (port == nullptr) return;
  SRect32 area;
  CalcTextArea(area);
  port->SetClip(port->GetClip().intersected(PortRectOf(area, mImageLocation)));
}

// The largest ascent among the styles on the line, so mixed sizes share one baseline: styles with
// ascents 9, 14 and 9 give 14. Neighbouring characters of one style are looked up once. A line
// without characters, or outside the table, uses the typing style.
int32_t VTextEdit::LineAscent(int line) {
  if (mSingleStyle || line < 0 || line >= mLineCount) return StyleAt(mTypingStyle).metrics.ascent;
  int from = mLineStarts[size_t(line)];
  int to = std::min(mLineStarts[size_t(line) + 1], mTextLength);
  int32_t ascent = 0;
  int last = -1;
  for (int i = from; i < to; ++i) {
    int style = mStyleIndex[size_t(i)];
    if (style == last) continue;
    last = style;
    ascent = std::max<int32_t>(ascent, StyleAt(style).metrics.ascent);
  }
  return from < to ? ascent : StyleAt(mTypingStyle).metrics.ascent;
}

bool VTextEdit::ParagraphIsBulleted(int paragraph) const {
  bool has;
  const ParagraphInfo& format = FormatOfParagraph(paragraph, has);
  return has && format.numbering == nsBullet;
}

bool VTextEdit::AnyBulletFormat() const {
  for (int i = 0; i < mParagraphFormatCount; ++i)
    if (mParagraphFormats[size_t(i)].numbering == nsBullet) return true;
  return false;
}

// The caret at the end of a text that is empty or ends with a line break, in a bullet
// paragraph: the bullet of that empty paragraph is drawn too.
bool VTextEdit::CaretBulletAtEnd() {
  if (mSelStart != mSelEnd || mInsertionPoint != mTextLength) return false;
  if (mTextLength > 0 && mText[size_t(mTextLength - 1)] != kCR) return false;
  // The number of breaks is also the 0-based number of the last paragraph: a text of two lines
  // that each end in CR has 2 breaks, and the caret stands in paragraph 2.
  return ParagraphIsBulleted(mParagraphBreakCount);
}

// The bullet in the port's current style, smaller by steps of 10 points while it is 15
// pixels wide or wider, its left edge 15 pixels before x0.
void VTextEdit::DrawBullet(int32_t x0, int32_t baseline) {
  LPort* port = LPort::GetCurrent();
  int size = port->State().txSize;
  // The size never reaches zero: from 32 points it can go to 22, 12 and 2, and stops there however
  // wide the bullet still is. The port keeps the reduced size, so the caller sets the attributes
  // again before drawing text.
  while (CharWidth(kBullet) >= kBulletIndent && size - 10 > 0) {
    size -= 10;
    TextSize(int16_t(size));
  }
  Point at;
  ImageToLocalPoint(SPoint32{x0 - kBulletIndent, baseline}, at);
  MoveTo(at.h, at.v);
  DrawChar(kBullet);
}

// A position in the text uses its own style, the insertion point past the end uses the typing
// style, and other positions fall back to style 0. In srcCopy mode the characters paint their
// cells too, so the back colour must match the editable or protected background around them.
void VTextEdit::SetDrawingAttributes(int pos) {
  int style = 0;
  if (pos >= 0 && pos < mTextLength)
    style = mStyleIndex[size_t(pos)];
  else if (pos == mInsertionPoint)
    style = mTypingStyle;
  const TextStyleEntry& s = StyleAt(style);
  TextFont(int16_t(s.font));
  TextSize(int16_t(s.size));
  TextFace(s.face);
  TextMode(srcCopy);
  RGBColor back = IsEditablePosition(pos) ? ViewColour() : mProtectedColour;
  RGBColor fore = IsEnabled() ? s.colour : Dimmed(s.colour, back);
  RGBForeColor(&fore);
  RGBBackColor(&back);
}

// --- Drawing -----------------------------------------------------------------------------

void VTextEdit::DrawLine(int line, int32_t top, int32_t bottom, const SRect32& area, bool bullet) {
  const uint8_t* text = mText.data();
  const int start = std::min(mLineStarts[size_t(line)], mTextLength);
  int end = std::clamp(mLineStarts[size_t(line) + 1], start, mTextLength);
  // The CR that ends the line is not drawn; the space after the text is filled at the end instead.
  if (end > start && text[end - 1] == kCR) --end;
  const RGBColor viewColour = ViewColour();
  // A negative limit on either lines or columns makes the whole text editable. Otherwise columns
  // are counted in characters from the start of the displayed line.
  const bool allEditable = mEditableLines < 0 || mEditableColumns < 0;
  auto editable = [&](int pos) {
    return allEditable || (line < mEditableLines && pos - start < mEditableColumns);
  };
  auto colourAt = [&](int pos) { return editable(pos) ? viewColour : mProtectedColour; };
  SRect32 frame;
  CalcFrameRect32(frame);

  const int32_t x0 = LineX0(line);
  const int32_t baseline = top + LineAscent(line);
  // The column serves the tab stops only; x keeps the pixel position. A continuation line starts
  // counting at the hanging indent.
  int column = IsContinuationLine(line) ? mHangingIndent : 0;
  PaintImageRect(SRect32{0, top, x0, bottom}, colourAt(start));
  if (bullet) {
    // The bullet takes the style of the line's first character. The size DrawBullet may leave
    // behind does no harm, since each segment below sets its attributes anew.
    SetDrawingAttributes(start);
    DrawBullet(x0, baseline);
  }

  int32_t x = x0;
  int i = start;
  int segmentStart = start;
  while (i < end) {
    SetDrawingAttributes(i);
    const TextStyleEntry& style = StyleAt(mStyleIndex[size_t(i)]);
    const bool isEditable = editable(i);
    const RGBColor back = isEditable ? viewColour : mProtectedColour;
    Point at;
    ImageToLocalPoint(SPoint32{x, baseline}, at);
    MoveTo(at.h, at.v);
    int j = i + 1;
    int32_t width;
    if (text[i] == kTab) {
      // A tab is drawn as blanks up to the next stop: if TabAdvance(3) gives 8, five blanks are
      // drawn and the width is five blank widths. Drawing them, rather than just moving the pen,
      // paints their background.
      int next = TabAdvance(column);
      width = (next - column) * TextWidth(" ", 0, 1);
      for (int k = column; k < next; ++k) DrawText(" ", 0, 1);
      column = next;
    } else {
      const uint16_t index = mStyleIndex[size_t(i)];
      // A run ends at a tab, at a change of style, or where editable text meets protected text,
      // because the last two need other port colours.
      while (j < end && text[j] != kTab && mStyleIndex[size_t(j)] == index &&
             editable(j) == isEditable)
        ++j;
      width = MeasureTextWidth(i, j - i, column);
      // DrawText takes a 16-bit count, so a run of 40000 characters goes out as 32767 and then
      // 7233. The pen moves on by itself between the pieces.
      for (int k = i; k < j; k += 32767) DrawText(text + k, 0, int16_t(std::min(j - k, 32767)));
      column += j - i;
    }
    // The background the glyphs' own cells leave: below the descent, above the ascent.
    PaintImageRect(SRect32{x, baseline + style.metrics.descent, x + width, bottom}, back);
    // A smaller style on a taller line leaves a strip above its glyphs: with a line ascent of 14
    // and a style ascent of 9, the top 5 pixels are filled here.
    if (!mSingleStyle && baseline - style.metrics.ascent > top)
      PaintImageRect(SRect32{x, top, x + width, baseline - style.metrics.ascent}, back);
    // A glyph of the character before that reaches into this segment is drawn again.
    if (i > start && !IsBlank(text[i - 1])) {
      SetDrawingAttributes(i - 1);
      // srcOr adds just the ink, so the segment drawn a moment ago keeps its pixels; srcCopy would
      // paint the older character's cell over it.
      TextMode(srcOr);
      int16_t w = CharWidth(text[i - 1]);
      ImageToLocalPoint(SPoint32{x - w, baseline}, at);
      MoveTo(at.h, at.v);
      DrawChar(text[i - 1]);
    }
    segmentStart = i;
    x += width;
    i = j;
    if (x > frame.right) break;
  }
  // The rest of the line takes the background of the last segment, or of the line start when the
  // line is empty. When the loop stopped early because x passed the frame's right edge, nothing
  // visible is left to fill.
  if (i >= end) PaintImageRect(SRect32{x, top, area.right, bottom}, colourAt(segmentStart));
}

void VTextEdit::DrawSelf() {
  if (mDrawingSuppressed) return;
  LPort* port = LPort::GetCurrent();
  if (port == nullptr) return;
  StClipRgnState clip;
  StColorState colours;
  StPenState pen;
  StTextState textState;
  PenNormal();
  // Tells HilightCharRange that the port is already focused, so it keeps this drawing's clip
  // instead of focusing again.
  mInDrawSelf = true;
  // A caret drawn before is drawn again where this drawing covered it.
  const bool caretShown = mCaretVisible;

  const RGBColor viewColour = ViewColour();
  SRect32 frame, textArea;
  CalcFrameRect32(frame);
  CalcTextArea(textArea);
  SRect32 area = textArea;
  if (mEditableLines >= 0) {
    PaintImageRect(textArea, mProtectedColour);
    Rect editable;
    GetEditableAreaLocalRect(editable);
    area = SRect32{editable.left, editable.top, std::min<int32_t>(editable.right, textArea.right),
                   std::min<int32_t>(editable.bottom, textArea.bottom)};
    PaintImageRect(area, viewColour);
  }

  if (mLineCount == 0) {
    PaintImageRect(area, viewColour);
  } else {
    // Just the strips above the first visible character and below the last are filled here. The
    // lines fill their own backgrounds, which avoids painting the whole area twice.
    int first, last;
    GetVisibleRange(first, last);
    SRect32 box;
    GetCharRectangle(first, box);
    PaintImageRect(SRect32{area.left, area.top, area.right, box.top}, viewColour);
    GetCharRectangle(last, box);
    PaintImageRect(SRect32{area.left, box.bottom, area.right, area.bottom}, viewColour);
    // Narrowed before the lines are drawn, since a segment can run past the text area and would
    // otherwise cover the scroll bars.
    ClipToTextArea();

    // The first line whose bottom reaches the frame's top.
    int line;
    int32_t top;
    if (mSingleStyle) {
      const int32_t H = GetLineHeight(-1);
      line = int(std::max<int64_t>((int64_t(frame.top) - mTopMargin) / H, 0));
      top = int32_t(mTopMargin + int64_t(line) * H);
    } else {
      line = LineBelow(frame.top, top);
    }
    if (line >= mLineCount) {
      SRect32 rest = area;
      if (mPrinting) rest.top += mTopMargin;
      PaintImageRect(rest, viewColour);
    } else {
      // Paragraph numbers are counted only where a paragraph can carry a bullet.
      const bool bullets = AnyBulletFormat();
      int paragraph = bullets ? BreaksBefore(mLineStarts[size_t(line)]) : 0;
      const int firstDrawn = line;
      while (line < mLineCount && top < frame.bottom) {
        const int32_t bottom = top + GetLineHeight(line);
        // In print, a line that does not fit whole is left out rather than cut at the bottom of
        // the page.
        if (mPrinting && bottom > frame.bottom) break;
        const int start = mLineStarts[size_t(line)];
        const bool firstOfParagraph = start == 0 || mText[size_t(start - 1)] == kCR;
        // BreaksBefore already counted the paragraph of the first drawn line, so counting starts
        // with the lines after it. If that line follows 2 breaks it belongs to paragraph 2, and
        // the next line that starts a paragraph makes it 3.
        if (bullets && firstOfParagraph && line > firstDrawn) ++paragraph;
        DrawLine(line, top, bottom, area,
                 bullets && firstOfParagraph && ParagraphIsBulleted(paragraph));
        top = bottom;
        ++line;
      }
    }
  }

  if (CaretBulletAtEnd()) {
    SetDrawingAttributes(mInsertionPoint);
    int32_t baseline = mTopMargin;
    if (mTextLength > 0) {
      SRect32 box;
      GetCharRectangle(mTextLength - 1, box);
      baseline = box.bottom;
    }
    baseline += StyleAt(mTypingStyle).metrics.ascent;
    // The index is one past the last line, so mLineOffsets must hold an entry for the empty line
    // where the caret stands.
    DrawBullet(mLeftMargin + mLineOffsets[size_t(mLineCount)], baseline);
  }

  // The lines have painted over the old caret, so it is marked as gone first; XorCaret then draws
  // it instead of wiping it out. It comes back only when the selection is empty.
  mCaretVisible = false;
  HilightSelection(IsActive());
  if (caretShown && mSelStart == mSelEnd) mCaretVisible = XorCaret();
  mInDrawSelf = false;
  DrawBorder();
}

void VTextEdit::DrawBorder() {
  if (mBorderStyle == 0) return;
  Rect frame;
  CalcLocalFrameRect(frame);
  StClipRgnState clip(frame);
  StPenState pen;
  StColorState colours;
  PenNormal();
  RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  FrameRect(frame);
}

// --- Redrawing a range at once -----------------------------------------------------------

void VTextEdit::RedrawTextRange(int start, int count, bool toEnd) {
  if (start < 0 || count < 0 || mDrawingSuppressed || !IsVisible()) return;
  // With an editable area the protected background around it has to be painted as well, so the
  // whole view is drawn.
  if (mEditableLines >= 0) {
    Draw(nullptr);
    return;
  }
  // A change at the end still redraws the place after the last character. Elsewhere the range
  // starts one character early, since neighbouring glyphs can overlap.
  if (start >= mTextLength) {
    start = mTextLength;
    count = std::max(count, 1);
  } else if (start > 0) {
    --start;
    ++count;
  }
  // The last position is one past the range unless the text ends there. In a text of 20, start 5
  // and count 3 have become 4 and 4, giving 8; start 17 and count 3 have become 16 and 4, giving
  // 20 and then 19.
  int64_t lastPos = int64_t(start) + count;
  if (lastPos >= mTextLength) --lastPos;
  const int L = int(std::clamp<int64_t>(lastPos, 0, mTextLength));

  SRect32 frame;
  CalcFrameRect32(frame);
  SRect32 first, last;
  GetCharRectangle(start, first);
  // At a line start the region reaches back to the frame's left edge, to take in the margin and a
  // bullet.
  if (start == CharToLineStart(start)) first.left = frame.left;
  GetCharRectangle(L, last);
  if (CaretBulletAtEnd() || toEnd) {
    // Everything below the first line is included, because lines further down may have moved.
    last = SRect32{frame.left, first.bottom, frame.right, frame.bottom};
  } else if (L >= mTextLength - 1 || mText[size_t(L)] == kCR) {
    last.right = frame.right;
  }
  // A box that begins above the frame counts as starting at its top left corner, and one that ends
  // below it as ending at its bottom right corner.
  auto cut = [&](SRect32& box) {
    if (box.top < frame.top) {
      box.top = frame.top;
      box.left = frame.left;
    }
    if (box.bottom > frame.bottom) {
      box.bottom = frame.bottom;
      box.right = frame.right;
    }
  };
  cut(first);
  cut(last);

  QRegion region;
  if (first.top == last.top && first.bottom == last.bottom) {
    region = QRegion(PortRectOf(SRect32{first.left, first.top, last.right, first.bottom}, mImageLocation));
  } else {
    // A range over several lines has three parts: the first line from its start to the right edge,
    // the full lines between, and the last line up to its end.
    region = QRegion(PortRectOf(SRect32{first.left, first.top, frame.right, first.bottom}, mImageLocation));
    if (first.bottom < last.top)
      region += PortRectOf(SRect32{frame.left, first.bottom, frame.right, last.top}, mImageLocation);
    region += PortRectOf(SRect32{frame.left, last.top, last.right, last.bottom}, mImageLocation);
  }
  // Only the text: the scroll bars redraw themselves when their values change.
  SRect32 textArea;
  CalcTextArea(textArea);
  region &= PortRectOf(textArea, mImageLocation);
  if (region.isEmpty()) return;
  if (!FocusDraw()) return;
  // The caret comes off while its pixels are still the ones it was drawn on; a later exclusive-or
  // over new pixels would leave a mark.
  HideInsertionPoint();
  Draw(&region);
}

// --- The highlight -----------------------------------------------------------------------

void VTextEdit::HilightCharRange(bool active, int start, int end) {
  // Drawing is by exclusive-or, so a second call with the same range and state removes what the
  // first one drew. The end position itself is not included.
  if (!(mAttributes & textAttr_Selectable) || start >= end) return;
  if (!mInDrawSelf && !FocusExposed()) return;
  if (mHideSelection) active = true;
  int first, last;
  GetVisibleRange(first, last);
  // Cutting the range to the visible characters keeps the boxes near the frame, before they are
  // converted to the narrower local coordinates.
  const int s = std::max(start, first);
  const int e = std::min(end - 1, last);
  if (s > e || s >= mTextLength) return;

  StClipRgnState clip;
  ClipToTextArea();
  Rect F;
  CalcLocalFrameRect(F);
  const int sLine = CharToLineNum(s), eLine = CharToLineNum(e);
  SRect32 box;
  GetCharRectangle(s, box);
  SRect32 firstBox{box.left, LineTop(sLine), 0, LineTop(sLine) + GetLineHeight(sLine)};
  GetCharRectangle(e, box);
  SRect32 lastBox{0, LineTop(eLine), box.right, LineTop(eLine) + GetLineHeight(eLine)};
  Rect a, b;
  ImageToLocalRect(firstBox, a);
  ImageToLocalRect(lastBox, b);
  if (s == mLineStarts[size_t(sLine)]) a.left = F.left;
  // A selection that takes in the end of a line reaches the right edge. In "ab", CR, "cd",
  // selecting 0 to 3 includes the CR and does so; selecting 3 to 5 stops after the "d", as no line
  // follows and the text does not end in CR.
  const bool endsLine = e + 1 == mLineStarts[size_t(eLine) + 1] &&
                        (eLine + 1 < mLineCount || mText[size_t(e)] == kCR);
  if (endsLine) b.right = F.right;
  auto cutToFrame = [&](Rect& r) {
    r.top = std::max(r.top, F.top);
    r.bottom = std::min(r.bottom, F.bottom);
    r.left = std::max(r.left, F.left);
    r.right = std::min(r.right, F.right);
  };
  cutToFrame(a);
  cutToFrame(b);

  StPenState pen;
  StColorState colours;
  // Needed for its back colour: QuickDraw's highlight mode exchanges the background colour with
  // the highlight colour.
  SetDrawingAttributes(s);
  QRegion area;
  if (sLine == eLine) {
    area = QRegion(ToQRect(Rect{a.top, a.left, b.bottom, b.right}));
  } else {
    area = QRegion(ToQRect(Rect{a.top, a.left, a.bottom, F.right}));
    if (a.bottom < b.top) area += ToQRect(Rect{a.bottom, F.left, b.top, F.right});
    area += ToQRect(Rect{b.top, F.left, b.bottom, b.right});
  }
  // Clearing the flag makes the next inversion use the highlight colour instead of plain
  // inversion. It has to be done before each such call, since QuickDraw sets the flag again
  // afterwards.
  LMSetHiliteMode(0);
  if (active) {
    InvertRgn(&area);
  } else {
    // The outline of the selected area, drawn with the exclusive-or pen.
    PenNormal();
    PenMode(patXor);
    FrameRgn(&area);
  }
}

// --- Scrolling ---------------------------------------------------------------------------

void VTextEdit::ScrollBits(int32_t dh, int32_t dv) {
  if (mDrawingSuppressed) return;
  StColorState colours;
  // The caret must be off before the pixels move, or its image would travel with the text.
  HideInsertionPoint();
  if (!FocusExposed()) return;
  RGBColor back = ViewColour();
  RGBBackColor(&back);
  Rect revealed = CalcRevealedRect(), frame, r;
  CalcPortFrameRect(frame);
  if (!SectRect(revealed, frame, r)) return;
  // The border and the scroll bars stay in place, so they are left out of the moved area.
  if (mBorderStyle != 0) InsetRect(r, 1, 1);
  r.right = int16_t(r.right - VerticalBarWidth());
  r.bottom = int16_t(r.bottom - HorizontalBarHeight());
  LWindow* window = GetContainingWindow();
  if (window == nullptr || EmptyRect(r)) return;
  QRect area = ToQRect(r);
  // A move as long as the area leaves no pixels worth keeping, so all of it is drawn anew.
  if (std::abs(int64_t(dh)) >= area.width() || std::abs(int64_t(dv)) >= area.height()) {
    InvalPortRgn(QRegion(area));
    return;
  }
  // What was waiting to be drawn moves with the pixels.
  QRegion pending = window->GetUpdateRegion().intersected(area);
  // The old region is removed before the shifted one is added. With dv = 20, a waiting strip at 50
  // to 60 becomes 30 to 40; parts that leave the area are dropped.
  window->RemoveFromUpdateRegion(pending);
  window->AddToUpdateRegion(pending.translated(-dh, -dv).intersected(area));
  // The region uncovered by the move is invalidated and gets drawn with the next update.
  InvalPortRgn(GetMacPort()->ScrollPortRect(r, -dh, -dv));
}

// Scrolls by the smallest distance that brings the character inside the margins, and not at all
// when it is already there.
void VTextEdit::ShowCharPosition(int pos) {
  // While layout is switched off the line table is stale: nothing to go by.
  if (mDrawingSuppressed || mRecalcSuppressed) return;
  SRect32 box;
  GetCharRectangle(std::clamp(pos, 0, mTextLength), box);
  // A position past the end stands for the line below the last character, so the box moves down by
  // one line height.
  if (pos > mTextLength) {
    int32_t h = GetLineHeight(mLineCount - 1);
    box.top += h;
    box.bottom += h;
  }
  SRect32 f;
  CalcTextArea(f);
  int32_t dh = 0, dv = 0;
  if (box.left < f.left + mLeftMargin)
    dh = box.left - (f.left + mLeftMargin);
  else if (box.right > f.right - mRightMargin)
    dh = box.right - (f.right - mRightMargin);
  if (box.top < f.top + mTopMargin) {
    // Negative distances scroll back, positive ones forward. With the area from 0 to 100, margins
    // of 4 and a box from 110 to 122, the branch below gives 122 - 96 = 26.
    dv = box.top - (f.top + mTopMargin);
  } else if (box.bottom > f.bottom - mBottomMargin) {
    dv = box.bottom - (f.bottom - mBottomMargin);
    if (box.top - dv < f.top + mTopMargin) dv = 0;  // taller than what shows: left as it is
  }
  if (dh == 0 && dv == 0) return;
  if (mCaretVisible) HideInsertionPoint();
  ScrollImageBy(dh, dv, true);
  AdjustScrollBars();
}

// The characters at the frame's top left and bottom right corners, both included. The scroll bars
// are not taken off, so characters behind them count as visible.
void VTextEdit::GetVisibleRange(int& first, int& last) {
  SRect32 f;
  CalcFrameRect32(f);
  FindCharContainingPoint(SPoint32{f.left, f.top}, first);
  FindCharContainingPoint(SPoint32{f.right, f.bottom}, last);
  if (mTextLength > 0 && last >= mTextLength) last = mTextLength - 1;
}

void VTextEdit::ActivateSelf() {
  if (!mHideSelection) {
    // The first call wipes out the inactive outline by drawing it again with exclusive-or, and the
    // second draws the active highlight. This relies on the outline being on screen at that
    // moment.
    HilightSelection(false);
    HilightSelection(true);
  }
  if (IsTarget()) StartIdling();
}
