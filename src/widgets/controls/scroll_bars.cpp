// The scroll-bar mixin and the scroller view.
#include "widgets/controls/scroll_bars.h"

#include <algorithm>
#include <new>

#include "platform/window.h"

namespace {

// Sets a flag for the life of the object and restores it after.
class StFlag {
 public:
  // The earlier value is kept, so a nested use leaves the flag set until the outermost object
  // ends.
  explicit StFlag(bool& flag) : mFlag(flag), mSaved(flag) { mFlag = true; }
  ~StFlag() { mFlag = mSaved; }
  // A copy would restore the flag a second time, so copying is ruled out.
  StFlag(const StFlag&) = delete;
  StFlag& operator=(const StFlag&) = delete;

 private:
  bool& mFlag;
  bool mSaved;
};

// ceiling(x / u) for x >= 0 and u >= 1.
int32_t Units(int64_t x, int32_t u) { return int32_t((x + u - 1) / u); }

// Asks for the pane's own switch: every state but Off counts as on.
bool SwitchedOn(const LPane* pane) { return pane != nullptr && pane->GetVisibleState() != ETriState::Off; }

}  // namespace

CScrollBars::CScrollBars(LView* view) : mScrollingView(view) {}

// The flag says that the style includes the bar; the pane's state says whether AdjustBar has
// hidden it for want of anything to scroll.
bool CScrollBars::ShowsHorizBar() const { return mHasHorizBar && SwitchedOn(mHorizBar); }

bool CScrollBars::ShowsVertBar() const { return mHasVertBar && SwitchedOn(mVertBar); }

// ---------------------------------------------------------------------------------------
// Making the bars.

void CScrollBars::MakeScrollBars(short hLeft, short hRightInset, bool hideVertical, short vTop,
                                 short vBottomInset, bool hideHorizontal, bool liveTracking) {
  if (mScrollingView == nullptr) return;
  // The default view is shared by all panes, so it is put back at the end. A failed bar allocation
  // is caught inside make and still reaches that line.
  LView* savedDefault = LPane::sDefaultView;
  LPane::sDefaultView = mScrollingView;
  mHideVertBar = hideVertical;
  mHideHorizBar = hideHorizontal;
  if (!GetThemeMetric(kThemeMetricScrollBarWidth, mBarWidth)) mBarWidth = 15;
  if (!GetThemeMetric(kThemeMetricScrollBarOverlap, mBarOverlap)) mBarOverlap = 0;
  SDimension16 frame;
  mScrollingView->GetFrameSize(frame);
  // An inset of -1 leaves room for the other bar if that bar is asked for by a start of 0 or more,
  // even when it may be hidden later.
  int32_t rightInset = hRightInset == -1 ? (vTop >= 0 ? mBarWidth : 0) : hRightInset;
  int32_t bottomInset = vBottomInset == -1 ? (hLeft >= 0 ? mBarWidth : 0) : vBottomInset;

  // The bars are placed in the view's frame, whatever its scroll position.
  auto make = [&](PaneIDT id, int32_t left, int32_t top, int32_t width, int32_t height,
                  SBooleanRect bindings) -> LScrollBar* {
    SPaneInfo info;
    info.paneID = id;
    // A view too small for the insets would give a negative size, so it stops at 0.
    info.width = int16_t(std::max(0, width));
    info.height = int16_t(std::max(0, height));
    info.visible = true;
    info.enabled = true;
    info.bindings = bindings;
    info.superView = mScrollingView;
    LScrollBar* bar = nullptr;
    try {
      // The range starts as 0 to 0; AdjustBar fills it in later.
      bar = new LScrollBar(info, msg_Nothing, 0, 0, 0, liveTracking, LScrollBar::kStandardImplementation);
    } catch (const std::bad_alloc&) {
      return nullptr;  // the view goes on without that bar
    }
    bar->SetFixedInSuperFrame(true);
    bar->PlaceInSuperFrameAt(left, top, false);
    // From here on the bar's clicks, drags and its own end arrive in ListenToMessage.
    bar->AddListener(this);
    return bar;
  };

  // A negative start means no such bar, and a bar that exists is not made twice. With a frame 200
  // wide, bar width 15, overlap 1, hLeft 0 and both bars, the bar starts at -1 and is 200 - 0 - 15
  // + 2 = 187 wide.
  if (hLeft >= 0 && mHorizBar == nullptr) {
    mHorizBar = make(kHorizBarID, hLeft - mBarOverlap, frame.height - mBarWidth,
                     frame.width - hLeft - rightInset + 2 * mBarOverlap, mBarWidth,
                     SBooleanRect{true, false, true, true});
    if (mHorizBar != nullptr) {
      mHasHorizBar = true;
      // A bar that may hide starts hidden until AdjustBar finds something to scroll.
      if (mHideHorizBar) mHorizBar->Hide();
      mScrollingView->OrientSubPane(mHorizBar);
    }
  }
  if (vTop >= 0 && mVertBar == nullptr) {
    mVertBar = make(kVertBarID, frame.width - mBarWidth, vTop - mBarOverlap, mBarWidth,
                    frame.height - vTop - bottomInset + 2 * mBarOverlap,
                    SBooleanRect{false, true, true, true});
    if (mVertBar != nullptr) {
      mHasVertBar = true;
      if (mHideVertBar) mVertBar->Hide();
      mScrollingView->OrientSubPane(mVertBar);
    }
  }
  LPane::sDefaultView = savedDefault;
}

// ---------------------------------------------------------------------------------------
// Keeping the bars in step with the view.

void CScrollBars::AdjustBar(LScrollBar* bar, bool hide, int32_t frame, int32_t image,
                            int32_t position, int32_t unit) {
  // The overshoot is the part of the image beyond the frame's far edge. For image 500, frame 200,
  // position 120 and unit 16 it is 180, the range is 300, and rounding up gives maximum 19, value
  // 8 and view size 13.
  int64_t s = position, overshoot = int64_t(image) - s - frame;
  // The range covers at least the present position, so a view scrolled past a shrunken image can
  // still be brought back: image 100, frame 200, position 120 gives 120.
  int64_t range = s >= 0 ? (overshoot > 0 ? s + overshoot : s) : std::max(-s, overshoot);
  int32_t maximum = range >= 1 ? Units(range, unit) : 0;
  int32_t value = s > 0 ? Units(s, unit) : 0;
  if (maximum == 0 && value == 0 && hide) {
    bar->Hide();
    return;
  }
  if (bar->GetVisibleState() == ETriState::Off) bar->Show();
  // The maximum goes in before the value, which the old maximum could otherwise cut short.
  bar->SetMaxValue(maximum);
  bar->SetValue(value);
  bar->SetScrollViewSize(frame > 0 ? Units(frame, unit) : 0);
}

void CScrollBars::AdjustScrollBars() {
  // While Step or ThumbScroll moves the view, a call coming back here would overwrite the bar
  // value just set, so it is ignored.
  if (mScrolling || mScrollingView == nullptr) return;
  SPoint32 unit, position;
  SDimension16 frame;
  SDimension32 image;
  mScrollingView->GetScrollUnit(unit);
  mScrollingView->GetFrameSize(frame);
  mScrollingView->GetImageSize(image);
  mScrollingView->GetScrollPosition(position);
  // Units divides by the unit, so it must be at least 1.
  unit.h = std::max(1, unit.h);
  unit.v = std::max(1, unit.v);
  bool vertical = mHasVertBar && mVertBar != nullptr;
  bool horizontal = mHasHorizBar && mHorizBar != nullptr;
  // Each bar takes room from the other, so the vertical bar is settled twice. With hideable bars
  // 15 wide, an image of 190 x 150 in a frame of 200 x 100 needs the vertical bar; that leaves 185
  // for the width, so the horizontal bar shows too, and the last pass gives the vertical bar 85.
  if (vertical) AdjustBar(mVertBar, mHideVertBar, frame.height, image.height, position.v, unit.v);
  if (horizontal)
    AdjustBar(mHorizBar, mHideHorizBar, frame.width - (ShowsVertBar() ? mBarWidth : 0), image.width,
              position.h, unit.h);
  if (vertical)
    AdjustBar(mVertBar, mHideVertBar, frame.height - (ShowsHorizBar() ? mBarWidth : 0), image.height,
              position.v, unit.v);
}

// ---------------------------------------------------------------------------------------
// The bars' messages and the scrolling they ask for.

void CScrollBars::ListenToMessage(MessageT message, void* param) {
  switch (message) {
    case msg_ScrollAction: {
      auto* m = static_cast<SScrollMessage*>(param);
      if (m == nullptr || m->scrollBar == nullptr) return;
      if (m->hotSpot == kControlIndicatorPart)
        ThumbScroll(m->scrollBar, m->value);
      else if (m->scrollBar == mHorizBar)
        HorizScroll(m->hotSpot);
      else if (m->scrollBar == mVertBar)
        VertScroll(m->hotSpot);
      break;
    }
    case msg_ThumbDragged: {
      auto* bar = static_cast<LScrollBar*>(param);
      if (bar == nullptr) return;
      ThumbScroll(bar, bar->GetValue());
      // The scrolling flag is down again once ThumbScroll returns, so this sets the bar to the
      // place the view really reached.
      AdjustScrollBars();
      break;
    }
    case msg_ControlClicked:
      // Does the same after an arrow or page click, where Step moved bar and view separately.
      AdjustScrollBars();
      break;
    case msg_BroadcasterDied: {
      // A bar deleted before the view: it is no longer there to use.
      auto* dying = static_cast<LBroadcaster*>(param);
      // Both sides are compared as LBroadcaster pointers, because that base may lie at another
      // address than the bar itself.
      if (mHorizBar != nullptr && static_cast<LBroadcaster*>(mHorizBar) == dying) {
        mHorizBar = nullptr;
        mHasHorizBar = false;
      }
      if (mVertBar != nullptr && static_cast<LBroadcaster*>(mVertBar) == dying) {
        mVertBar = nullptr;
        mHasVertBar = false;
      }
      break;
    }
    default:
      break;
  }
}

void CScrollBars::Step(LScrollBar* bar, bool horizontal, short part) {
  SPoint32 unitPt;
  SDimension16 frame;
  mScrollingView->GetScrollUnit(unitPt);
  mScrollingView->GetFrameSize(frame);
  int32_t unit = std::max(1, horizontal ? unitPt.h : unitPt.v);
  // A page is one unit less than the frame holds, so one unit stays in sight: 200 / 16 - 1 = 11.
  int32_t page = (horizontal ? frame.width : frame.height) / unit - 1;
  int32_t step;
  switch (part) {
    case kControlUpButtonPart: step = -1; break;
    case kControlDownButtonPart: step = 1; break;
    // In a frame under two units the page is 0 or less; the limits here and below still move by
    // one unit in the right direction.
    case kControlPageUpPart: step = std::min(-page, -1); break;
    case kControlPageDownPart: step = std::max(page, 1); break;
    default: return;
  }
  // Covers both the bar's new value and the scroll, up to the end of the method.
  StFlag scrolling(mScrolling);
  bar->SetValue(bar->GetValue() + step);
  // The product is made in 64 bits before ClampImage narrows it to pixels.
  int32_t pixels = ClampImage(int64_t(step) * unit);
  if (horizontal)
    mScrollingView->ScrollPinnedImageBy(pixels, 0, true);
  else
    mScrollingView->ScrollPinnedImageBy(0, pixels, true);
}

void CScrollBars::VertScroll(short part) {
  // A bar left out by the style still exists but must not scroll the view.
  if (mVertBar == nullptr || mScrollingView == nullptr || !mHasVertBar) return;
  Step(mVertBar, false, part);
}

void CScrollBars::HorizScroll(short part) {
  if (mHorizBar == nullptr || mScrollingView == nullptr || !mHasHorizBar) return;
  Step(mHorizBar, true, part);
}

void CScrollBars::ThumbScroll(LScrollBar* bar, long value) {
  if (mScrollingView == nullptr || bar == nullptr) return;
  SPoint32 unit, position;
  mScrollingView->GetScrollUnit(unit);
  mScrollingView->GetScrollPosition(position);
  // Bar units become pixels on the dragged axis alone; the other keeps its current position. As
  // the maximum is rounded up, the target can pass the range: 19 x 16 is 304 where 300 remain.
  if (bar == mHorizBar) position.h = ClampImage(int64_t(value) * std::max(1, unit.h));
  if (bar == mVertBar) position.v = ClampImage(int64_t(value) * std::max(1, unit.v));
  StFlag scrolling(mScrolling);
  mScrollingView->ScrollPinnedImageTo(position.h, position.v, true);
}

// ---------------------------------------------------------------------------------------
// Style, hiding, enabling and fitting.

TScrollStyle CScrollBars::GetProperty_ScrollStyle() {
  // Reports the style, not what is on screen: a bar hidden for lack of content still counts.
  if (mHasHorizBar && mHasVertBar) return ssBoth;
  if (mHasHorizBar) return ssHorizontal;
  if (mHasVertBar) return ssVertical;
  return ssNone;
}

TScrollStyle CScrollBars::SetProperty_ScrollStyle(TScrollStyle style) {
  // Both bars must have been made, since each is fitted against the other; otherwise the style is
  // ignored, though still returned.
  if (mHorizBar == nullptr || mVertBar == nullptr || mScrollingView == nullptr) return style;
  bool horizontal = style == ssHorizontal || style == ssBoth;
  bool vertical = style == ssVertical || style == ssBoth;
  if (horizontal == mHasHorizBar && vertical == mHasVertBar) return style;
  mHasHorizBar = horizontal;
  mHasVertBar = vertical;
  // Bars that leave the style are hidden here; those that join it are shown by AdjustScrollBars
  // below, if they are needed.
  if (!horizontal) mHorizBar->Hide();
  if (!vertical) mVertBar->Hide();
  Rect h, v;
  mHorizBar->CalcLocalFrameRect(h);
  mVertBar->CalcLocalFrameRect(v);
  if (horizontal) {
    // Alone, the bar also fills the corner: with the vertical bar from 185 to 200 it ends at 200,
    // and beside it at 185.
    int32_t right = vertical ? v.left : v.right;
    mHorizBar->ResizeFrameTo(int16_t(right - h.left), int16_t(h.bottom - h.top), true);
  }
  if (vertical) {
    int32_t bottom = horizontal ? h.top : h.bottom;
    mVertBar->ResizeFrameTo(int16_t(v.right - v.left), int16_t(bottom - v.top), true);
  }
  mScrollingView->Refresh();
  AdjustScrollBars();
  return style;
}

void CScrollBars::GetHideScrollBars(bool& hideHorizontal, bool& hideVertical) {
  hideHorizontal = mHideHorizBar;
  hideVertical = mHideVertBar;
}

void CScrollBars::SetHideScrollBars(bool hideHorizontal, bool hideVertical) {
  bool changed = hideHorizontal != mHideHorizBar || hideVertical != mHideVertBar;
  mHideHorizBar = hideHorizontal;
  mHideVertBar = hideVertical;
  // Both flags are stored by now, and AdjustBar is handed them from there.
  if (changed) AdjustScrollBars();
}

void CScrollBars::EnableScrollBars() {
  if (mHorizBar != nullptr) mHorizBar->Enable();
  if (mVertBar != nullptr) mVertBar->Enable();
}

void CScrollBars::DisableScrollBars() {
  if (mHorizBar != nullptr) mHorizBar->Disable();
  if (mVertBar != nullptr) mVertBar->Disable();
}

// Changes the pointer alone; bars already made are not moved to the new view.
void CScrollBars::SetScrollingView(LView* view) { mScrollingView = view; }

void CScrollBars::FitScrollBarsToWindow(unsigned char inset, LView* superView) {
  // The grow box: a bar's width square at the bottom-right corner of the window.
  Rect grow{};
  bool hasGrow = false;
  if (auto* window = dynamic_cast<LWindow*>(superView);
      window != nullptr && window->HasAttribute(windAttr_SizeBox)) {
    // Port coordinates let the grow box be compared with bars that lie in a nested view.
    Rect port;
    window->CalcPortFrameRect(port);
    grow = MakeRect(port.right - mBarWidth, port.bottom - mBarWidth, port.right, port.bottom);
    hasGrow = true;
  }
  // Any inset other than 0 counts as one pixel.
  int32_t d = inset != 0 ? 1 : 0;
  auto meetsGrow = [&](LScrollBar* bar, Rect& frame) {
    Rect common;
    // The frame is worked out first, since the callers use it once this answers true. Without a
    // grow box the answer is false.
    return bar->CalcPortFrameRect(frame) && hasGrow && SectRect(frame, grow, common);
  };
  if (mVertBar != nullptr) {
    Rect v;
    if (meetsGrow(mVertBar, v) && v.top < grow.top) {
      // Ends the bar at the grow box: top 50, grow top 285, overlap 1 and an inset give 285 - 50 -
      // 1 + 2 = 236.
      mVertBar->ResizeFrameTo(int16_t(mBarWidth), int16_t(grow.top - v.top - d + 2 * mBarOverlap), true);
      mVertBar->Refresh();
    }
  }
  if (mHorizBar != nullptr) {
    Rect h, v;
    // Goes by the style, so a vertical bar that is hidden for now keeps its room. This fit needs
    // no grow box.
    if (mHasVertBar && mVertBar != nullptr) {
      mHorizBar->CalcPortFrameRect(h);
      mVertBar->CalcPortFrameRect(v);
      mHorizBar->ResizeFrameTo(int16_t(v.left - h.left - d), int16_t(mBarWidth), true);
      mHorizBar->Refresh();
    } else if (meetsGrow(mHorizBar, h) && h.left < grow.left) {
      mHorizBar->ResizeFrameTo(int16_t(grow.left - h.left - d + 2 * mBarOverlap), int16_t(mBarWidth), true);
      mHorizBar->Refresh();
    }
  }
}
