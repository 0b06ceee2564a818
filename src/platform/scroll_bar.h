// The scroll-bar control: arrows, page areas and a proportional thumb, drawn and hit-tested
// with the application's QStyle. While the mouse is held in an arrow or a page area the bar
// reports each step with msg_ScrollAction (205) and the end with msg_ControlClicked (203);
// a thumb drag reports its new values as it goes when tracking is live (205 with part 129)
// and its end with msg_ThumbDragged (204). The bar never scrolls anything itself: the
// listener moves the value for arrows and pages.
//
// Also here: the appearance metrics the views size their scroll bars by.
#pragma once

#include <cstdint>

#include "platform/control_pane.h"

// Part numbers of a scroll bar (0: no part).
enum : int16_t {
  kControlNoPart = 0,
  kControlUpButtonPart = 20,    // up or left arrow
  kControlDownButtonPart = 21,  // down or right arrow
  kControlPageUpPart = 22,      // the page area before the thumb
  kControlPageDownPart = 23,    // the page area after the thumb
  kControlIndicatorPart = 129,  // the thumb
};

class LScrollBar;
struct SStdControlLook;

// The param of msg_ScrollAction.
struct SScrollMessage {
  LScrollBar* scrollBar = nullptr;
  int16_t hotSpot = kControlNoPart;
  int32_t value = 0;
};

// Appearance metrics: the thickness of a scroll bar and how far bars reach beyond their
// nominal ends.
enum : int32_t {
  kThemeMetricScrollBarWidth = 0,
  kThemeMetricScrollBarOverlap = 9,
};
// The value of a metric: true with it, false for a metric the layer does not know.
bool GetThemeMetric(int32_t metric, int32_t& value);

class LScrollBar : public LControlPane {
 public:
  static constexpr ClassIDT kStandardImplementation = FourCC("isba");

  // A bar is horizontal when its frame is wider than high. The value message is broadcast
  // on every change of the value (none for msg_Nothing).
  LScrollBar(const SPaneInfo& pane, MessageT valueMessage, int32_t value, int32_t minValue,
             int32_t maxValue, bool liveTracking,
             ClassIDT implementation = kStandardImplementation);
  // From a layout stream: the control data, then the live-tracking flag (uint8).
  explicit LScrollBar(LStream* stream, ClassIDT implementation = kStandardImplementation);

  bool IsHorizontal() const;
  bool GetLiveTracking() const { return mLiveTracking; }
  void SetLiveTracking(bool live) { mLiveTracking = live; }
  ClassIDT GetImplementation() const { return mImplementation; }

  // The thumb's proportion: how many of the value's units one frame of the scrolled view
  // shows (0: a thumb of the style's least length).
  int32_t GetScrollViewSize() const { return mScrollViewSize; }
  virtual void SetScrollViewSize(int32_t size);

  // The part under a point of the bar's local coordinates. A disabled bar, and one whose
  // range is empty, has no parts.
  int16_t FindHotSpot(Point localPt) const override;
  bool PointInHotSpot(Point localPt, int16_t part) const override;
  // The part's rectangle in local coordinates (empty when the style shows no such part).
  Rect GetPartRect(int16_t part) const;

  // Tracks the mouse from a press in a part until the release (see the top of the file).
  // An arrow or page area steps once at the press, again after 30 ticks held in it, then
  // every 3 ticks. The result: the release was inside the part (always for the thumb).
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;
  void HotSpotResult(int16_t) override {}
  // One step of a tracking: broadcasts msg_ScrollAction with the bar, the part and the
  // value (for the thumb the value it was dragged to, otherwise the current value).
  virtual void DoTrackAction(int16_t part, int32_t value);
  // The end of a tracking: msg_ThumbDragged after the thumb, else msg_ControlClicked; the
  // param is the bar.
  virtual void DoneTracking(int16_t part, bool inside);
  // The part held down while tracking (0 otherwise).
  int16_t GetTrackingPart() const { return mTrackingPart; }

  void DrawSelf() override;

 private:
  struct Geometry;
  SStdControlLook Look() const;
  Geometry Measure() const;
  int32_t ThumbValueAt(Point localPt, int32_t grab) const;
  void TrackThumb(Point localPt);
  bool TrackStepper(int16_t part, Point localPt);

  bool mLiveTracking = false;
  ClassIDT mImplementation = kStandardImplementation;
  int32_t mScrollViewSize = 0;
  int16_t mTrackingPart = kControlNoPart;
  bool mShowTrackValue = false;  // a thumb drag without live tracking shows where it is
  int32_t mTrackValue = 0;
};
