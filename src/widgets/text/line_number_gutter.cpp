/*
 * Draws a strip of line numbers, stop dots and a current-line marker beside a text view, and
 * handles clicks and drags in it. Nearly all drawing goes through DrawLineNumbers, which first
 * fits the strip's width, then works out the visible lines and either repaints everything or
 * shifts the old pixels and paints the rest. The values of the last drawing are kept in fields to
 * make that choice. The marker's rectangle, recorded while drawing, is what the cursor, click and
 * drag code test against, so it has to match the screen. While redraw is suppressed, requests are
 * only noted and SetRedraw carries them out later.
 */
#include "widgets/text/line_number_gutter.h"

#include <algorithm>
#include <cstdio>

#include "platform/control_tracking.h"
#include "platform/mouse_cursors.h"
#include "platform/fonts.h"
#include "platform/quickdraw.h"
#include "platform/registrar.h"
#include "platform/text_traits.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/font.h"

namespace {

constexpr RGBColor kGutterGrey{0xEEEE, 0xEEEE, 0xEEEE};  // colour 1 of the grey ramp
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kRed{0xFFFF, 0, 0};
constexpr int kMarkerSize = 16;
constexpr int kBarStrip = 15;  // the strip beside the text view's horizontal scroll bar

// Drawn half way to the gutter's grey while the pane is inactive or disabled.
RGBColor Dimmed(RGBColor c) {
  // The sums are made as int, so they cannot overflow 16 bits: black becomes 0x7777 in each
  // channel, and the red channel of pure red becomes 0xF776.
  return RGBColor{uint16_t((c.red + kGutterGrey.red) / 2), uint16_t((c.green + kGutterGrey.green) / 2),
                  uint16_t((c.blue + kGutterGrey.blue) / 2)};
}

// Positions are worked out in wider integers and limited here, because a plain cast would wrap:
// 40000 would become -25536 and land on the wrong side.
int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32767, 32767)); }

// The cursor over the marker, loaded once for every gutter.
struct MarkerCursor {
  Cursor cursor;
  bool loaded = false;
};
MarkerCursor& TheMarkerCursor() {
  static MarkerCursor c;
  return c;
}

// For n = 5 this gives "[5]" or "6:". The widening to long long keeps the added 1 from overflowing
// at the largest int.
std::string Label(int n, bool fromZero) {
  char buffer[24];
  if (fromZero)
    std::snprintf(buffer, sizeof buffer, "[%d]", n);
  else
    std::snprintf(buffer, sizeof buffer, "%lld:", static_cast<long long>(n) + 1);
  return buffer;
}

// Measures in the port's current font, so the text traits must be set before the call.
int16_t WidthOf(std::string const& s) { return TextWidth(s.data(), 0, int16_t(s.size())); }

// Leaves the foreground colour changed; the callers hold a StColorState around it.
void Paint(Rect const& r, RGBColor const& colour) {
  RGBForeColor(&colour);
  PaintRect(r);
}

}  // namespace

CScrollerWithLinenums::CScrollerWithLinenums(SPaneInfo const& pane, SViewInfo const& view)
    : CScrollerView(pane, view) {}

CScrollerWithLinenums::CScrollerWithLinenums(LStream* stream) : CScrollerView(stream) {}

CScrollerWithLinenums::~CScrollerWithLinenums() {
  if (mPCIcon != nullptr) DisposeCIcon(mPCIcon);
}

bool CScrollerWithLinenums::NumbersFromZero() {
  if (mEditWindow == nullptr) return true;
  int32_t kind = mEditWindow->GetContentKind();
  return kind == 0 || kind == 3;
}

// The text view reports its frame in port coordinates; both corners are converted, since the
// gutter draws and tests clicks in its own local ones.
Rect CScrollerWithLinenums::TextFrame() const {
  Rect port;
  mTextView->CalcPortFrameRect(port);
  Point topLeft{port.top, port.left}, bottomRight{port.bottom, port.right};
  PortToLocalPoint(topLeft);
  PortToLocalPoint(bottomRight);
  return Rect{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
}

void CScrollerWithLinenums::ShowLineNumbers(unsigned char show) {
  bool on = show != 0;
  if (on == mShowLineNumbers) return;
  mShowLineNumbers = on;
  Refresh();
}

// The previous state is returned so that nested callers can put it back. The flag has to change
// before the drawing, or DrawLineNumbers would only note the request again.
bool CScrollerWithLinenums::SetRedraw(bool on) {
  bool was = !mRedrawSuppressed;
  mRedrawSuppressed = !on;
  if (on && mRedrawPending) {
    AdjustScrollBars();
    Draw(nullptr);
    mRedrawPending = false;
  }
  return was;
}

void CScrollerWithLinenums::SetDebugLine(int line) {
  if (line == mDebugLine) return;
  mDebugLine = line;
  // A full drawing is needed because going to or from -1 changes the strip's width by 16 pixels,
  // which moves the text view.
  DrawLineNumbers(true);
}

void CScrollerWithLinenums::SetHighlightLine(int line) {
  if (line == mHighlightLine) return;
  mHighlightLine = line;
  DrawLineNumbers(true);
}

void CScrollerWithLinenums::PlotMarker(Rect const& r) {
  // The icon is loaded by DrawLineNumbers when it first reaches the marker's line; until then
  // there is nothing to plot.
  if (mPCIcon == nullptr) return;
  Rect icon = r;
  icon.right = int16_t(icon.left + kMarkerSize + 1);
  bool dim = !IsActive() || !IsEnabled();
  PlotCIconHandle(icon, kAlignNone, dim ? kTransformDisabled : kTransformNone, mPCIcon);
}

void CScrollerWithLinenums::DrawLineNumbers(unsigned char fullArg) {
  if (!IsVisible() || mTextView == nullptr) return;
  if (mRedrawSuppressed) {
    mRedrawPending = true;
    return;
  }
  if (!FocusDraw()) return;
  StColorState colours;
  StTextState textState;
  StPenState pen;
  StClipRgnState clipState;
  PenNormal();
  bool full = fullArg != 0;

  TextTraitsRecord traits;
  if (TFont* font = mTextView->Font) font->MakeTextTraitsRecord(traits);
  UTextTraits::SetPortTextTraits(traits);
  TextMode(srcOr);
  Rect F, T = TextFrame();
  CalcLocalFrameRect(F);

  // The strip's width follows the widest number; the text view moves to keep beside it,
  // and the next drawing does the rest.
  const int lineCount = mTextView->GetLineCount();
  // The width is measured with brackets whichever label style is in use. A label 20 pixels wide
  // gives a strip of 42, or 58 with a marker.
  const int width = WidthOf(Label(lineCount, true)) + (mDebugLine != -1 ? 38 : 22);
  const int d = F.left + width - T.left;
  // With d = 10 the text view moves 10 to the right and gets 10 narrower, so its right edge stays
  // put. Drawing stops here because the positions worked out so far no longer hold.
  if (d != 0) {
    mTextView->MoveBy(d, 0, true);
    mTextView->ResizeFrameBy(Clamp16(-d), 0, true);
    Refresh();
    return;
  }

  int first = mTextView->GetFirstVisibleLine();
  int last = mTextView->GetLastVisibleLine();
  if (lineCount > 0 && last == lineCount - 1 && mTextView->GetLineCountWithCR() > lineCount) {
    last = lineCount;  // the empty line after a final CR
    full = true;
  }
  int editLines = -1, editColumns = -1;
  mTextView->GetEditableAreaIndicator(editLines, editColumns);
  // An indicator that reports no lines leaves editLines at -1, and the maximum then keeps last as
  // it was.
  last = std::max(last, editLines - 1);

  // What shows of the pane (the focus's clip). The numbers keep out of the strip beside
  // the text view's horizontal scroll bar; that strip is only painted.
  QRegion revealed;
  GetClip(&revealed);
  Rect strip = F;
  strip.right = T.left;
  strip.bottom = int16_t(std::min<int>(F.bottom - kBarStrip, T.bottom));
  Rect column = strip;
  column.bottom = F.bottom;
  QRegion area = revealed & QRegion(ToQRect(column));

  // The typing style is limited to the styles that exist, and with none the metrics keep their
  // defaults. The same metrics serve every number, so all baselines are H apart.
  const int style = std::clamp<int>(mTextView->mTypingStyle, 0, std::max<int>(int(mTextView->mStyles.size()) - 1, 0));
  FontInfo metrics;
  if (!mTextView->mStyles.empty()) metrics = mTextView->mStyles[size_t(style)].metrics;
  const int H = mTextView->GetLineHeight(-1);
  SPoint32 scroll;
  mTextView->GetScrollPosition(scroll);
  // With first = 10, H = 15 and a scroll of 150 the two cancel out, leaving the frame's top, the
  // margin and the ascent. Scrolling by whole lines therefore keeps this value, which is how the
  // shortcut below recognises such a scroll.
  const int64_t firstBaseline =
      int64_t(T.top) + mTextView->mTopMargin + int64_t(first) * H + metrics.ascent - scroll.v;
  const int32_t baseline = int32_t(std::clamp<int64_t>(firstBaseline, INT32_MIN, INT32_MAX));

  if (!IsEnabled()) full = true;
  if (traits.size != mLastFontSize) {
    full = true;
    mLastFontSize = traits.size;
  }
  if (baseline != mLastBaseline) {
    full = true;
    mLastBaseline = baseline;
  }
  if (!full) {
    if (first == mLastFirstLine && last == mLastLastLine) return;
    // The lines that show before and after keep their pixels, moved with the text.
    int64_t dv = (int64_t(mLastFirstLine) - first) * H;
    area = revealed & QRegion(ToQRect(strip));
    SetClip(&area);
    ScrollRect(strip, 0, Clamp16(dv), nullptr);
    // Only what showed before and still shows: the old lines that are still lines, where
    // the strip's moved pixels lie.
    int keptFirst = std::max(first, mLastFirstLine), keptLast = std::min(last, mLastLastLine);
    if (keptFirst <= keptLast) {
      int64_t top = firstBaseline - metrics.ascent + int64_t(keptFirst - first) * H;
      int64_t bottom = top + int64_t(keptLast - keptFirst + 1) * H;
      QRegion kept(ToQRect(Rect{Clamp16(top), strip.left, Clamp16(bottom), strip.right}));
      // The strip is shifted by dv before the intersection because pixels that came from outside
      // it were never drawn and cannot be kept.
      area -= kept & QRegion(ToQRect(strip)).translated(0, Clamp16(dv));
    }
  }
  SetClip(&area);
  mLastFirstLine = first;
  mLastLastLine = last;
  Paint(column, kGutterGrey);

  if (mTextView->GetTextLen() == 0 || !mShowLineNumbers) return;
  const Rect& numbers = strip;
  QRegion numbersArea = area & QRegion(ToQRect(numbers));
  SetClip(&numbersArea);
  // Reset before the loop, so the rectangle stays at -1 when the marker's line is not among those
  // visited, and clicks and the cursor then ignore the marker.
  mPCMarkerRect = Rect{-1, -1, -1, -1};

  const bool dim = !IsActive() || !IsEnabled();
  const bool fromZero = NumbersFromZero();
  // With H above 6 the dot spans 11 to 4 pixels left of the text; with a marker it moves to 27 to
  // 20, clear of the marker's 16. ClickSelf uses the same 30 and 14 for its hit zone.
  const int dotShift = mDebugLine != -1 ? 30 : 14;
  const int dotSize = H > 6 ? 7 : H - 2;
  const int dotOffset = H > 6 ? 7 : 16 - H;
  int64_t y = firstBaseline;
  // The extra round at last + 1 exists for the marker alone, which a drag can leave one line below
  // the text; the loop ends there before a number is drawn.
  for (int n = first; n <= last + 1; ++n, y += H) {
    if (y - metrics.ascent > numbers.bottom) break;  // nothing more shows
    if (n == mDebugLine) {
      // The marker is centred on its line and may overlap the neighbours: with H = 12 it starts 2
      // pixels above the line's top.
      int64_t top = y - metrics.ascent + (H - kMarkerSize) / 2;
      mPCMarkerRect = Rect{Clamp16(top), int16_t(T.left - kMarkerSize), Clamp16(top + kMarkerSize), T.left};
      if (mPCIcon == nullptr) mPCIcon = GetCIcon(kMarkerIconID);
      if (!mHidePCIcon) PlotMarker(mPCMarkerRect);
    }
    if (n == last + 1) break;
    if (y + metrics.descent < numbers.top) continue;  // above what shows

    RGBColor colour = n == mHighlightLine ? kRed : kBlack;
    if (dim) colour = Dimmed(colour);
    RGBForeColor(&colour);
    std::string label = Label(n, fromZero);
    MoveTo(int16_t(F.left + 8), Clamp16(y));
    DrawText(label.data(), 0, int16_t(label.size()));

    if (mEditWindow != nullptr && mEditWindow->IsBreakpointSet(n)) {
      RGBColor red = dim ? Dimmed(kRed) : kRed;
      RGBForeColor(&red);
      int left = T.left + dotOffset / 2 - dotShift;
      int64_t bottom = y + metrics.descent - (H - dotSize) / 2;
      PaintOval(Rect{Clamp16(bottom - dotSize), int16_t(left), Clamp16(bottom), int16_t(left + dotSize)});
    }
  }
}

void CScrollerWithLinenums::DrawSelf() { DrawLineNumbers(true); }

// The numbers, dots and marker are dimmed by the active and enabled state, so this and the next
// three methods redraw all of them after the base class has changed it.
void CScrollerWithLinenums::ActivateSelf() {
  CScrollerView::ActivateSelf();
  DrawLineNumbers(true);
}

void CScrollerWithLinenums::DeactivateSelf() {
  CScrollerView::DeactivateSelf();
  DrawLineNumbers(true);
}

void CScrollerWithLinenums::EnableSelf() {
  CScrollerView::EnableSelf();
  DrawLineNumbers(true);
}

void CScrollerWithLinenums::DisableSelf() {
  CScrollerView::DisableSelf();
  DrawLineNumbers(true);
}

void CScrollerWithLinenums::SubImageChanged(LView* view) {
  // The base class is skipped too while redraw is off; SetRedraw adjusts the scroll bars itself
  // when it catches up.
  if (mRedrawSuppressed) {
    mRedrawPending = true;
    return;
  }
  CScrollerView::SubImageChanged(view);
  if (view != nullptr && view == mTextView) DrawLineNumbers(false);
}

void CScrollerWithLinenums::AdjustMouseSelf(Point portPt, EventRecord const& event, QRegion* mouseRgn) {
  // Without the marker's cursor nothing changes, here or elsewhere; the next call tries
  // to load it again.
  MarkerCursor& c = TheMarkerCursor();
  if (!c.loaded) c.loaded = GetCursor(kMarkerCursorID, &c.cursor);
  if (!c.loaded) return;
  Point local = portPt;
  PortToLocalPoint(local);
  if (mPCMarkerRect.left != -1 && PtInRect(local, mPCMarkerRect)) {
    SetCursor(&c.cursor);
    return;
  }
  CScrollerView::AdjustMouseSelf(portPt, event, mouseRgn);
}

void CScrollerWithLinenums::ClickSelf(SMouseDownEvent const& mouseDown) {
  if (IsEnabled() && mTextView != nullptr && mEditWindow != nullptr && NumbersFromZero()) {
    Point p = mouseDown.whereLocal;
    // Tested before the stop zone, because the marker lies inside that zone and a press on it must
    // start a drag, not toggle a stop.
    if (mDebugLine != -1 && PtInRect(p, mPCMarkerRect)) {
      DragProgramCounter();
      return;
    }
    Rect T = TextFrame();
    if (p.h >= T.left - (mDebugLine != -1 ? 30 : 14) && p.h < T.left) {
      Point at = p;
      LocalToPortPoint(at);
      mTextView->PortToLocalPoint(at);
      int c = mTextView->CharFromPoint(at.h, at.v);
      if (c < 0) return;  // below the text
      int line = mTextView->CharToLineNum(c);
      if (line >= 1 && line <= mTextView->GetLineCount() - 1) mEditWindow->ToggleBreakpoint(line);
      return;
    }
  }
  CScrollerView::ClickSelf(mouseDown);
}

void CScrollerWithLinenums::DragProgramCounter() {
  if (mTextView == nullptr) return;
  VRichEdit& text = *mTextView;
  // The marker goes no higher than line 1 (the header line takes none).
  int lowest = text.LineToChar(1);
  if (lowest < 0) lowest = text.GetTextLen();
  Point local;
  while (UControlTracking::PollLocal(*this, local)) {
    // The character under the mouse, clamped to the text: the text's end below it.
    Point at = local;
    LocalToPortPoint(at);
    text.PortToLocalPoint(at);
    SPoint32 image;
    text.LocalToImagePoint(at, image);
    int c = 0;
    text.FindCharContainingPoint(image, c);
    c = std::max(c, lowest);
    int line = text.CharToLineNum(c);
    bool afterText = false;
    // At the end of a text of 10 lines the line found is 9, and the marker goes to 10, below the
    // last one. That line has no characters, so its box is made further down by moving the last
    // line's box down by one line height.
    if (c == text.GetTextLen() && line + 1 == text.GetLineCount()) {
      ++line;  // one line below the last
      afterText = true;
    }
    // Staying on the same line skips the erasing and plotting, so the marker does not flicker.
    if (line == mDebugLine) continue;

    if (FocusDraw() && mPCMarkerRect.left != -1) {
      StColorState colours;
      Paint(mPCMarkerRect, kGutterGrey);
    }
    // Showing the character may scroll the text and so redraw the gutter while mDebugLine still
    // holds the old line; the flag keeps the marker from being plotted there.
    mHidePCIcon = true;
    text.ShowCharPosition(afterText ? c + 1 : c);
    mHidePCIcon = false;
    SRect32 box;
    text.GetCharRectangle(c, box);
    if (afterText) {
      int32_t h = text.GetLineHeight(text.GetLineCount() - 1);
      box.top += h;
      box.bottom += h;
    }
    Point top;
    text.ImageToLocalPoint(SPoint32{box.left, box.top}, top);
    text.LocalToPortPoint(top);
    PortToLocalPoint(top);
    Rect T = TextFrame();
    // The marker was off screen when last drawn, so its horizontal place has to be set before the
    // vertical one.
    if (mPCMarkerRect.left == -1) {
      mPCMarkerRect.left = int16_t(T.left - kMarkerSize);
      mPCMarkerRect.right = T.left;
    }
    mPCMarkerRect.top = Clamp16(int64_t(top.v) + (int64_t(box.bottom) - box.top - kMarkerSize) / 2);
    mPCMarkerRect.bottom = Clamp16(int64_t(mPCMarkerRect.top) + kMarkerSize);
    if (FocusDraw()) {
      Rect F;
      CalcLocalFrameRect(F);
      F.right = T.left;
      // The same limit as in DrawLineNumbers, so the marker does not run into the strip beside the
      // scroll bar.
      F.bottom = int16_t(std::min<int>(F.bottom - kBarStrip, T.bottom));
      QRegion clip;
      GetClip(&clip);
      clip &= QRegion(ToQRect(F));
      StClipRgnState saved;
      SetClip(&clip);
      PlotMarker(mPCMarkerRect);
    }
    mDebugLine = line;
  }
  // The others learn the line once, after the release, and not at each step of the drag.
  if (mLineSpinEdit != nullptr) mLineSpinEdit->Value = mDebugLine;
  if (mDebugWindow != nullptr) {
    mDebugWindow->SetResumeLine(mDebugLine);
    mDebugWindow->SetStoppedIndicatorLine(mDebugLine);
  }
}

void RegisterLineNumberClasses() { URegistrar::RegisterClass<CScrollerWithLinenums>(CScrollerWithLinenums::class_ID); }
