// The tab control: geometry of the strip, its drawing, the arrows' repeat and tab clicks.
#include "widgets/controls/tab_control.h"

#include <algorithm>

#include "platform/control_tracking.h"
#include "platform/fonts.h"
#include "platform/port.h"
#include "platform/quickdraw.h"
#include "platform/ticks.h"
#include "platform/window.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/standard_pane.h"
#include "widgets/controls/table_controls.h"

namespace {

// Side of the square arrow buttons, and also the distance between the two.
constexpr int16_t kArrowSize = 21;
// There are about 60 ticks in a second: half a second before the first repeat, then about twelve
// scrolls a second.
constexpr uint32_t kFirstRepeatTicks = 30;
constexpr uint32_t kRepeatTicks = 5;

int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// The right and bottom edges are outside, so the two touching arrow buttons share no pixel.
bool Inside(Point p, Rect const& r) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

}  // namespace

SPaneInfo const TTabControl::sDefaultPaneInfo = StandardPaneInfo(289, 193);
SViewInfo const TTabControl::sDefaultViewInfo = [] {
  SViewInfo info;
  info.imageSize = SDimension32{289, 193};
  return info;
}();

TTabControl::TTabControl(TComponent* owner)
    : LView(sDefaultPaneInfo, sDefaultViewInfo),
      TWinControl(static_cast<LView*>(this), owner),
      CAligner(this),
      CTabGroup(this) {
  // Called from a constructor, so this class's InitTabControl runs even when a derived class
  // overrides it.
  InitTabControl();
}

TTabControl::TTabControl(LStream* stream)
    : LView(stream), TWinControl(stream, static_cast<LView*>(this)), CAligner(this), CTabGroup(this) {
  InitTabControl();
}

TTabControl::~TTabControl() {
  // Whatever Tabs points to at this moment is deleted, so a list assigned from outside must come
  // from new and have no other owner.
  delete Tabs;
  Tabs = nullptr;
}

void TTabControl::InitTabControl() {
  if (Tabs == nullptr) Tabs = new TStrings;
  TabStop = false;
  mDisplayTabs = true;
  mTabIndex = 0;
  mFirstVisibleTab = 0;
  mTabHeight = 25;
  mTabWidth = 120;
  StoreAlign(0);
  mBodyColour = RGBColor{0xCCCC, 0xCCCC, 0xCCCC};
  mTabColour = RGBColor{0xDDDD, 0xDDDD, 0xDDDD};
  mShadowColour = RGBColor{0x8000, 0x8000, 0x8000};
  // The same grey as mBodyColour, so that drawing through the canvas matches the body.
  if (auto* canvas = static_cast<TCanvas*>(Canvas)) canvas->Brush->Color = 0x00CCCCCC;
}

// ---------------------------------------------------------------------------------------
// Properties and geometry.

int32_t TTabControl::GetProperty_TabIndex() { return mTabIndex; }

int32_t TTabControl::SetProperty_TabIndex(int32_t index) {
  // An index outside the tabs is refused and not clamped. The result is the index now in force,
  // unlike SetProperty_OwnerDraw, which returns the previous value. OnChange is not raised here
  // but in ClickInTabs, so setting the index from code stays silent.
  if (index < 0 || index >= GetTabCount() || index == mTabIndex) return mTabIndex;
  mTabIndex = index;
  Refresh();
  return mTabIndex;
}

int32_t TTabControl::GetProperty_TabHeight() { return mTabHeight; }

int32_t TTabControl::SetProperty_TabHeight(int32_t height) {
  // The default is put in before the comparison, so passing 0 while the height is 25 changes
  // nothing and causes no redraw.
  if (height < 1) height = 25;
  if (height == mTabHeight) return mTabHeight;
  mTabHeight = height;
  // CalcAlignRect depends on mTabHeight, so the children are aligned only after the new height is
  // stored.
  AlignControls();
  Refresh();
  return mTabHeight;
}

int32_t TTabControl::GetProperty_TabWidth() { return mTabWidth; }

int32_t TTabControl::SetProperty_TabWidth(int32_t width) {
  // ClickInTabs divides by mTabWidth, so a value below 1 must never be stored.
  if (width < 1) width = 120;
  if (width == mTabWidth) return mTabWidth;
  mTabWidth = width;
  AlignControls();
  Refresh();
  return mTabWidth;
}

bool TTabControl::GetProperty_OwnerDraw() { return mOwnerDraw; }

bool TTabControl::SetProperty_OwnerDraw(bool on) {
  bool previous = mOwnerDraw;
  if (on != mOwnerDraw) {
    mOwnerDraw = on;
    Refresh();
  }
  return previous;
}

bool TTabControl::SetDisplayTabs(bool display) {
  bool previous = mDisplayTabs;
  if (display != mDisplayTabs) {
    mDisplayTabs = display;
    AlignControls();
    Refresh();
  }
  return previous;
}

int TTabControl::GetTabCount() { return Tabs != nullptr ? Tabs->GetProperty_Count() : 0; }

void TTabControl::GetLocalTabRect(int index, Rect& rect) {
  Rect frame;
  CalcLocalFrameRect(frame);
  // Positions count from the first visible tab: with the frame at 0, width 120 and first visible
  // tab 2, tab 3 spans 120 to 240 and tab 1 spans -120 to 0. Tabs scrolled off to the left thus
  // still have a rectangle, which DrawBackground relies on.
  int64_t left = int64_t(frame.left) + int16_t(int64_t(index - mFirstVisibleTab) * mTabWidth);
  rect = Rect{frame.top, Clamp16(left), Clamp16(int64_t(frame.top) + mTabHeight), Clamp16(left + mTabWidth)};
}

void TTabControl::GetLocalRightArrowRect(Rect& rect) {
  Rect frame;
  CalcLocalFrameRect(frame);
  rect = Rect{frame.top, int16_t(frame.right - kArrowSize), int16_t(frame.top + kArrowSize), frame.right};
}

void TTabControl::GetLocalLeftArrowRect(Rect& rect) {
  GetLocalRightArrowRect(rect);
  // The left arrow sits directly beside the right one: in a frame 289 wide they span 247 to 268
  // and 268 to 289.
  rect.left = int16_t(rect.left - kArrowSize);
  rect.right = int16_t(rect.right - kArrowSize);
}

void TTabControl::CalcAlignRect(Rect& rect) {
  CalcLocalFrameRect(rect);
  if (!mDisplayTabs) return;
  // In the default frame of 289 x 193 with tabs 25 high, the children get 3 to 286 across and 28
  // to 190 down.
  rect.top = Clamp16(int64_t(rect.top) + mTabHeight + 3);
  rect.left = int16_t(rect.left + 3);
  rect.bottom = int16_t(rect.bottom - 3);
  rect.right = int16_t(rect.right - 3);
}

bool TTabControl::NeedScrollLeftArrow() { return mDisplayTabs && mFirstVisibleTab > 0; }

bool TTabControl::NeedScrollRightArrow() {
  int count = GetTabCount();
  if (!mDisplayTabs || count - mFirstVisibleTab < 1) return false;
  Rect frame;
  CalcLocalFrameRect(frame);
  int64_t room = frame.right - frame.left;
  // Once the left arrow is needed, the tabs have to end 5 pixels before it. Three tabs of 120 in a
  // frame 289 wide need 360, so the right arrow is needed. After one scroll the room is 247 - 5 =
  // 242 and the remaining two need 240, so it no longer is.
  if (NeedScrollLeftArrow()) {
    Rect left;
    GetLocalLeftArrowRect(left);
    room = int64_t(left.left) - 5 - frame.left;
  }
  return room < int64_t(count - mFirstVisibleTab) * mTabWidth;
}

void TTabControl::ScrollLeft() {
  if (!NeedScrollLeftArrow()) return;
  --mFirstVisibleTab;
  Refresh();
}

void TTabControl::ScrollRight() {
  // ClickSelf's repeat ends through this same test, so both scroll methods must keep to the
  // conditions of the NeedScroll methods.
  if (!NeedScrollRightArrow()) return;
  ++mFirstVisibleTab;
  Refresh();
}

// ---------------------------------------------------------------------------------------
// Drawing.

void TTabControl::Paint(Rect const& r, RGBColor const& colour) {
  // The port's foreground colour stays changed afterwards. DrawSelf holds a StColorState for its
  // whole run to restore it.
  RGBForeColor(&colour);
  PaintRect(r);
}

void TTabControl::Line(int16_t h1, int16_t v1, int16_t h2, int16_t v2, RGBColor const& colour) {
  RGBForeColor(&colour);
  MoveTo(h1, v1);
  LineTo(h2, v2);
}

void TTabControl::Draw(QRegion const* region) {
  LView::Draw(region);
  EvtPaint();
}

void TTabControl::DrawSelf() {
  StColorState colours;
  StPenState pen;
  PenNormal();
  Rect frame;
  CalcLocalFrameRect(frame);
  if (!mDisplayTabs) {
    Paint(frame, mBodyColour);
    return;
  }
  // Back to front: the body, the tabs over it, then the arrows over any tabs that reach beneath
  // them.
  DrawBackground();
  for (int i = mFirstVisibleTab; i < GetTabCount(); ++i) {
    Rect r;
    GetLocalTabRect(i, r);
    // Tabs run left to right, so every later one would also start beyond the frame.
    if (r.left >= frame.right) break;
    DrawTab(i);
  }
  if (NeedScrollLeftArrow() || NeedScrollRightArrow()) DrawScrollArrows();
}

void TTabControl::DrawBackground() {
  Rect frame;
  CalcLocalFrameRect(frame);
  Rect body = frame;
  body.top = Clamp16(int64_t(frame.top) + mTabHeight);
  Paint(body, mBodyColour);
  Rect s;
  GetLocalTabRect(mTabIndex, s);
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  int16_t right = int16_t(body.right - 1), bottom = int16_t(body.bottom - 1);
  // The selected tab opens into the body: the top edge stops either side of it.
  if (s.left > body.left) Line(body.left, body.top, std::min<int16_t>(s.left, right), body.top, white);
  if (s.right < right) Line(std::max<int16_t>(s.right, body.left), body.top, right, body.top, white);
  Line(body.left, body.top, body.left, bottom, white);
  Line(body.left, bottom, right, bottom, mShadowColour);
  Line(right, bottom, right, body.top, mShadowColour);
}

void TTabControl::DrawTab(int index) {
  DrawTabBorder(index);
  DrawTabText(index);
}

void TTabControl::DrawTabBorder(int index) {
  if (index < 0 || index >= GetTabCount()) return;
  Rect r;
  GetLocalTabRect(index, r);
  const bool selected = index == mTabIndex;
  const RGBColor face = selected ? mBodyColour : mTabColour;
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  // Unselected tabs start 2 pixels lower, so the selected one stands out above its neighbours.
  const int16_t t = int16_t(selected ? r.top : r.top + 2);
  const int16_t left = r.left, right = r.right, bottom = r.bottom;
  Paint(Rect{int16_t(t + 2), left, bottom, right}, face);
  // This row ends on the pixel at right - 2 that the black corner takes below, so it has to be
  // drawn before the corner.
  Line(int16_t(left + 2), int16_t(t + 1), int16_t(right - 2), int16_t(t + 1), face);
  Line(left, int16_t(t + 2), left, int16_t(bottom - 1), white);
  Line(int16_t(left + 1), int16_t(t + 1), int16_t(left + 1), int16_t(t + 1), white);
  Line(int16_t(left + 2), t, int16_t(right - 3), t, white);
  Line(int16_t(right - 2), int16_t(t + 1), int16_t(right - 2), int16_t(t + 1), black);
  Line(int16_t(right - 1), int16_t(t + 2), int16_t(right - 1), int16_t(bottom - 1), black);
  Line(int16_t(right - 2), int16_t(t + 2), int16_t(right - 2), int16_t(bottom - 1), mShadowColour);
  // The selected tab gets no bottom line and has the body's colour, so the two run together.
  if (!selected) Line(left, int16_t(bottom - 1), int16_t(right - 1), int16_t(bottom - 1), white);
}

void TTabControl::DrawTabText(int index) {
  if (index < 0 || index >= GetTabCount()) return;
  Rect r;
  GetLocalTabRect(index, r);
  const bool selected = index == mTabIndex;
  if (mOwnerDraw) {
    // With owner drawing on and no closure set, the tab keeps its border but gets no text.
    if (!OnDrawTab) return;
    // Both faces have the same height: for a tab from 0 to 25, 3 to 26 when selected and 2 to 25
    // otherwise. The selected face reaches one row into the body.
    TRect face = selected ? TRect{r.top + 3, r.left, r.bottom + 1, r.right} : TRect{r.top + 2, r.left, r.bottom, r.right};
    OnDrawTab(this, index, face, selected);
    return;
  }
  StColorState colours;
  // The font must be set before GetFontInfo, which measures the port's current font.
  int16_t justification = SetPortFontStyle(mFont.FontStyleRecord());
  if (!IsEnabled()) DimTextColor();
  FontInfo info;
  GetFontInfo(&info);
  int lineHeight = info.ascent + info.descent + info.leading;
  Rect box{int16_t(r.top + (r.bottom - r.top - lineHeight) / 2 + (selected ? 1 : 0)), int16_t(r.left + 8), r.bottom,
           int16_t(r.right - 3)};
  AnsiString const& name = Tabs->GetProperty_NameByIndex(index);
  DrawWithJustification(name.c_str(), name.Length(), box, justification);
}

void TTabControl::DrawArrowButton(Rect const& r, bool left, bool needed) {
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  Paint(r, mTabColour);
  int16_t right = int16_t(r.right - 1), bottom = int16_t(r.bottom - 1);
  Line(right, r.top, r.left, r.top, white);
  Line(r.left, r.top, r.left, bottom, white);
  // The black edges follow the white ones and take over the two corners they share.
  Line(r.left, bottom, right, bottom, black);
  Line(right, bottom, right, r.top, black);
  Line(int16_t(r.left + 1), int16_t(r.bottom - 2), int16_t(r.right - 2), int16_t(r.bottom - 2), mShadowColour);
  Line(int16_t(r.right - 2), int16_t(r.bottom - 2), int16_t(r.right - 2), int16_t(r.top + 1), mShadowColour);
  Rect inner = r;
  // A button of 21 pixels leaves an 11 pixel square for the triangle.
  InsetRect(inner, 5, 5);
  RGBForeColor(&black);
  // Dimming comes after black is set and before PaintPoly, which fills with the foreground colour.
  if (!needed) DimTextColor();
  int16_t middle = int16_t((inner.top + inner.bottom) / 2);
  // Between OpenPoly and ClosePoly the lines are recorded, not drawn. The polygon belongs to this
  // method until KillPoly frees it.
  PolyHandle triangle = OpenPoly();
  if (left) {
    MoveTo(inner.right, inner.top);
    LineTo(inner.right, inner.bottom);
    LineTo(inner.left, middle);
    LineTo(inner.right, inner.top);
  } else {
    MoveTo(inner.left, inner.top);
    LineTo(inner.left, inner.bottom);
    LineTo(inner.right, middle);
    LineTo(inner.left, inner.top);
  }
  ClosePoly();
  PaintPoly(triangle);
  KillPoly(triangle);
}

void TTabControl::DrawScrollArrows() {
  Rect l, r;
  GetLocalLeftArrowRect(l);
  GetLocalRightArrowRect(r);
  // Both buttons appear as soon as either is needed, and the one without use is dimmed.
  DrawArrowButton(l, true, NeedScrollLeftArrow());
  DrawArrowButton(r, false, NeedScrollRightArrow());
}

// ---------------------------------------------------------------------------------------
// The mouse.

void TTabControl::ClickSelf(SMouseDownEvent const& mouseDown) {
  if (!IsEnabled()) return;
  SMouseDownEvent click = mouseDown;
  Point at = mouseDown.whereLocal;
  // A press held on a needed arrow scrolls at once, after 30 ticks again, then every 5;
  // once the arrow is no longer needed (or the mouse left it) the press counts where it is.
  int passes = 0;
  uint32_t last = 0;
  for (;;) {
    Rect left, right;
    GetLocalLeftArrowRect(left);
    GetLocalRightArrowRect(right);
    // Only a needed arrow takes the press. One on a dimmed arrow goes on to the tab test below.
    bool onLeft = NeedScrollLeftArrow() && Inside(at, left);
    bool onRight = !onLeft && NeedScrollRightArrow() && Inside(at, right);
    if (!onLeft && !onRight) break;
    uint32_t now = TickCount();
    // A press at tick 1000 scrolls at 1000, 1030, 1035 and so on. The unsigned difference stays
    // right when the tick count wraps.
    if (passes == 0 || now - last >= (passes == 1 ? kFirstRepeatTicks : kRepeatTicks)) {
      if (onLeft)
        ScrollLeft();
      else
        ScrollRight();
      last = now;
      ++passes;
      // Scrolling only marks the control for redrawing, and this loop keeps control while the
      // button is down, so the update is forced here.
      if (LWindow* window = GetContainingWindow()) window->UpdatePort();
    }
    // Polling also moves `at` to the present mouse position. A release ends the press without
    // selecting a tab.
    if (!UControlTracking::PollLocal(*this, at)) return;  // released
  }
  // The mouse may have moved during the loop, so the click goes on with the last polled point.
  click.whereLocal = at;
  Rect frame;
  CalcLocalFrameRect(frame);
  if (mDisplayTabs && at.v >= frame.top && at.v < int64_t(frame.top) + mTabHeight)
    ClickInTabs(click);
  else
    LView::ClickSelf(click);
}

void TTabControl::ClickInTabs(SMouseDownEvent const& mouseDown) {
  Rect frame;
  CalcLocalFrameRect(frame);
  int64_t offset = int64_t(mouseDown.whereLocal.h) - frame.left;
  // Tested before the division, which rounds towards zero: an offset of -5 would otherwise count
  // as the first visible tab.
  if (offset < 0) return;
  // With tabs 120 wide and first visible tab 1, an offset of 250 gives 2 + 1 = tab 3.
  int64_t index = offset / mTabWidth + mFirstVisibleTab;
  if (index < 0 || index >= GetTabCount()) return;
  // The index is stored before the event, so the handler reads the new TabIndex.
  SetProperty_TabIndex(int32_t(index));
  OnChange(static_cast<TObject*>(static_cast<TWinControl*>(this)));
}
