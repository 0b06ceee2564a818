/*
 * Draws three simple controls with QuickDraw: a bevel, a bordered panel and a colour swatch. In
 * each, Draw lets the pane draw and then raises the paint event, while DrawSelf does the line work
 * from the local frame and stops if there is none. Property setters redraw only when the stored
 * value changes. Etched and raised looks come from white and grey lines set one pixel apart or on
 * opposite edges.
 */
#include "widgets/controls/panels.h"

#include "platform/quickdraw.h"
#include "platform/stream.h"
#include "widgets/controls/form.h"
#include "widgets/controls/standard_pane.h"

namespace {

constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kGrey{0x8000, 0x8000, 0x8000};

void Line(RGBColor const& colour, int h1, int v1, int h2, int v2) {
  RGBForeColor(&colour);
  MoveTo(int16_t(h1), int16_t(v1));
  LineTo(int16_t(h2), int16_t(v2));
}

void Frame(RGBColor const& colour, int top, int left, int bottom, int right) {
  RGBForeColor(&colour);
  FrameRect(Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)});
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TBevel

SPaneInfo const TBevel::sDefaultPaneInfo = StandardPaneInfo(100, 100);

TBevel::TBevel(TComponent* owner) : LPane(sDefaultPaneInfo), TWinControl(static_cast<LPane*>(this), owner) {}

TBevel::TBevel(LStream* stream) : LPane(stream), TWinControl(stream, static_cast<LPane*>(this)) {
  // The base constructors have already read the pane data and the name, so these two reads must
  // stay last and in this order.
  mShape = stream->ReadInt16();
  mStyle = stream->ReadInt16() == 1 ? bsLowered : bsRaised;
}

int TBevel::SetProperty_Shape(int shape) {
  if (shape != mShape) {
    mShape = int16_t(shape);
    // Another shape covers other pixels and DrawSelf erases nothing, so the view behind must
    // repaint. A style change only swaps the two colours on the same pixels, so there the bevel's
    // own refresh is enough.
    if (LView* super = GetSuperView()) super->Refresh();
  }
  return mShape;
}

int TBevel::SetProperty_Style(int style) {
  if (style != mStyle) {
    mStyle = int16_t(style);
    Refresh();
  }
  return mStyle;
}

void TBevel::Draw(QRegion const* region) {
  LPane::Draw(region);
  // The paint event comes last, so that a handler draws over the finished control.
  EvtPaint();
}

void TBevel::DrawSelf() {
  Rect f;
  if (!CalcLocalFrameRect(f)) return;
  PenNormal();
  bool raised = mStyle == bsRaised;
  RGBColor const& c1 = raised ? kWhite : kGrey;
  RGBColor const& c2 = raised ? kGrey : kWhite;
  // A QuickDraw rectangle excludes its bottom and right edges, so the last pixels inside are one
  // less: a frame of 0 to 100 gives B and R of 99.
  int T = f.top, L = f.left, B = f.bottom - 1, R = f.right - 1;
  switch (mShape) {
    case bsBox:
      RGBForeColor(&c1);
      // One pen path goes round the box from the bottom left. Each LineTo starts where the last
      // one ended, so the order of these calls matters.
      MoveTo(int16_t(L), int16_t(B));
      LineTo(int16_t(L), int16_t(T));
      LineTo(int16_t(R), int16_t(T));
      RGBForeColor(&c2);
      LineTo(int16_t(R), int16_t(B));
      LineTo(int16_t(L), int16_t(B));
      break;
    case bsFrame:
      // Two frames one pixel apart, the second drawn over the first, look like a groove or a
      // ridge.
      Frame(c1, T, L, B - 1, R - 1);
      Frame(c2, T + 1, L + 1, B, R);
      break;
    case bsTopLine:
      Line(c1, L, T, R, T);
      Line(c2, L, T + 1, R, T + 1);
      break;
    case bsBottomLine:
      Line(c1, L, B - 1, R, B - 1);
      Line(c2, L, B, R, B);
      break;
    case bsLeftLine:
      Line(c1, L, T, L, B);
      Line(c2, L + 1, T, L + 1, B);
      break;
    case bsRightLine:
      Line(c1, R - 1, T, R - 1, B);
      Line(c2, R, T, R, B);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------
// TPanel

TPanel::TPanel(LStream* stream)
    : LView(stream), TWinControl(stream, static_cast<LView*>(this)), CAligner(this), CTabGroup(this) {
  mBorder = 1;
  TabStop = true;
}

int32_t TPanel::SetProperty_BorderStyle(int32_t style) {
  // Any nonzero style becomes 1, so changing from 1 to 2 causes no redraw.
  int32_t border = style != 0 ? 1 : 0;
  if (border != mBorder) {
    mBorder = border;
    Refresh();
  }
  return mBorder;
}

void TPanel::Draw(QRegion const* region) {
  LView::Draw(region);
  EvtPaint();
}

void TPanel::DrawSelf() {
  if (mBorder == 0) return;
  Rect f;
  if (!CalcLocalFrameRect(f)) return;
  PenNormal();
  // White goes first, shifted by one pixel, and grey covers it where they cross. In a 100 x 100
  // panel white spans pixels 1 to 98 and grey 0 to 97.
  Frame(kWhite, f.top + 1, f.left + 1, f.bottom - 1, f.right - 1);
  Frame(kGrey, f.top, f.left, f.bottom - 2, f.right - 2);
}

// ---------------------------------------------------------------------------------------
// VColourButton

VColourButton::VColourButton(LStream* stream) : LPane(stream), TWinControl(stream, static_cast<LPane*>(this)) {}

void VColourButton::Draw(QRegion const* region) {
  LPane::Draw(region);
  EvtPaint();
}

void VColourButton::DrawSelf() {
  Rect f;
  if (!CalcLocalFrameRect(f)) return;
  PenNormal();
  RGBColor colour = ConvertToMacColour(Color);
  RGBForeColor(&colour);
  // The fill comes before the edges, which would otherwise be painted over.
  PaintRect(f);
  ForeColor(whiteColor);
  MoveTo(f.left, f.bottom);
  LineTo(f.left, f.top);
  LineTo(int16_t(f.right - 1), f.top);
  RGBForeColor(&kGrey);
  LineTo(int16_t(f.right - 1), int16_t(f.bottom - 1));
  LineTo(f.left, int16_t(f.bottom - 1));
}

void VColourButton::EventMouseUp(EventRecord const& event) {
  // With no window, or one that is not a TForm, the cast gives null and the swatch raises the
  // click itself.
  if (dynamic_cast<TForm*>(GetContainingWindow()) != nullptr) return;
  if (IsEnabled()) EvtClick(event);
}
