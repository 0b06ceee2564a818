// The scroll-bar mixin of the scrolling views (text view, list box, tree view, grids,
// scroll box): a pair of scroll bars inside the view itself, along its bottom and right
// edges, kept in step with the view's image size and scroll position; and the scroller
// view that draws nothing of its own.
//
// How a view uses the mixin:
//   - derive from it and construct it with the view (`CScrollBars(this)`);
//   - make the bars once with `MakeScrollBars` (the bars are subpanes of the view, fixed in
//     its frame: they stay put when the image scrolls);
//   - call `AdjustScrollBars` after every change of the image size, the scroll unit, the
//     frame or a scroll the view makes itself, and `FitScrollBarsToWindow` after the frame
//     was resized;
//   - the view's scroll unit must be at least 1 pixel each way (the layer keeps it so);
//   - content kept clear of a bar reads `ShowsVertBar`/`ShowsHorizBar` and `GetBarWidth`.
// Arrows scroll one unit, page areas a frame less one unit (at least one unit), the thumb
// scrolls to its value times the unit; every scroll is pinned to the image.
#pragma once

#include <cstdint>

#include "platform/attachments.h"
#include "platform/scroll_bar.h"
#include "platform/view.h"
#include "widgets/core/property.h"

// Which bars a view shows.
using TScrollStyle = int32_t;
constexpr TScrollStyle ssNone = 0;
constexpr TScrollStyle ssHorizontal = 1;
constexpr TScrollStyle ssVertical = 2;
constexpr TScrollStyle ssBoth = 3;

class CScrollBars;

class PropertyScrollBars : public TProperty<PropertyScrollBars, CScrollBars, TScrollStyle> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyScrollBars)
};

class CScrollBars : public LListener {
 public:
  // Pane ids of the bars.
  static constexpr PaneIDT kHorizBarID = -3;
  static constexpr PaneIDT kVertBarID = -4;

  explicit CScrollBars(LView* view);
  ~CScrollBars() override = default;

  // The bars' messages: steps while tracking, thumb drags, the ends of trackings; a bar
  // being destroyed is forgotten.
  void ListenToMessage(MessageT message, void* param) override;

  // Sets each bar in use to the view: maximum and value in scroll units, the thumb to a
  // frame's worth of units; a bar whose hide flag is set hides while there is nothing to
  // scroll its way. Does nothing while the mixin itself is scrolling the view.
  virtual void AdjustScrollBars();
  virtual void EnableScrollBars();
  virtual void DisableScrollBars();
  virtual void GetHideScrollBars(bool& hideHorizontal, bool& hideVertical);
  virtual void SetHideScrollBars(bool hideHorizontal, bool hideVertical);
  // Makes room for the grow box of a window with one, and keeps the horizontal bar clear
  // of the vertical one; inset non-zero when the view draws a border of its own.
  virtual void FitScrollBarsToWindow(unsigned char inset, LView* superView);
  virtual void SetScrollingView(LView* view);
  virtual TScrollStyle GetProperty_ScrollStyle();
  // Takes effect only when both bars were made: hides a bar no longer wanted and fits
  // the other to the space; never makes or deletes a bar.
  virtual TScrollStyle SetProperty_ScrollStyle(TScrollStyle style);
  // One step of an arrow or page part (20 to 23) of each bar.
  virtual void HorizScroll(short part);
  virtual void VertScroll(short part);
  // Scrolls the view to a bar's value (in units) along that bar.
  virtual void ThumbScroll(LScrollBar* bar, long value);

  // Makes the bars, once. A horizontal bar when hLeft >= 0: from hLeft to hRightInset
  // short of the right edge; a vertical bar when vTop >= 0: from vTop to vBottomInset
  // short of the bottom. An inset of -1 leaves a bar's width for the other bar when that
  // one is made, else 0. The hide flags as for SetHideScrollBars; liveTracking scrolls
  // while the thumb is dragged.
  void MakeScrollBars(short hLeft, short hRightInset, bool hideVertical, short vTop,
                      short vBottomInset, bool hideHorizontal, bool liveTracking);

  // Read access for the views that own the bars.
  LView* GetScrollingView() const { return mScrollingView; }
  LScrollBar* GetHorizBar() const { return mHorizBar; }
  LScrollBar* GetVertBar() const { return mVertBar; }
  bool HasHorizBar() const { return mHasHorizBar; }
  bool HasVertBar() const { return mHasVertBar; }
  // The bar is in use and not switched off.
  bool ShowsHorizBar() const;
  bool ShowsVertBar() const;
  int32_t GetBarWidth() const { return mBarWidth; }
  int32_t GetBarOverlap() const { return mBarOverlap; }
  bool IsScrolling() const { return mScrolling; }

  PropertyScrollBars ScrollBars{this};

 protected:
  LView* mScrollingView = nullptr;
  LScrollBar* mVertBar = nullptr;
  LScrollBar* mHorizBar = nullptr;
  bool mHasVertBar = false;
  bool mHasHorizBar = false;
  bool mHideVertBar = false;
  bool mHideHorizBar = false;
  int32_t mBarWidth = 0;
  int32_t mBarOverlap = 0;
  bool mScrolling = false;

 private:
  void AdjustBar(LScrollBar* bar, bool hide, int32_t frame, int32_t image, int32_t position,
                 int32_t unit);
  void Step(LScrollBar* bar, bool horizontal, short part);
};

KOVA_PROPERTY_ACCESS(PropertyScrollBars, ScrollStyle)

// The scroller view with no drawing of its own (the base of the line-number gutter).
class CScrollerView : public LScrollerView {
 public:
  static constexpr ClassIDT class_ID = FourCC("SCLV");

  CScrollerView(const SPaneInfo& pane, const SViewInfo& view) : LScrollerView(pane, view) {}
  explicit CScrollerView(LStream* stream) : LScrollerView(stream) {}
  void DrawSelf() override {}
};
