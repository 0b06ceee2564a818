// The slider: a thumb that slides along a track, with tick marks below (or beside) it. It
// lies across when wider than high; values grow to the right and, across its height,
// upwards, unless reversed. In the slider's own 0-based coordinates the thumb is part 129,
// the track towards lower values part 22 and towards higher values part 23.
//
// A press on the track steps (at the press, again after 30 ticks, then every 3 ticks)
// through DoTrackAction, which the subclass gives a meaning. A thumb drag with live
// feedback hands each new value to DoTrackAction, which sets it; without, the thumb is
// shown where it goes and the value set at the release. DoneTracking follows every press.
#pragma once

#include "platform/control_pane.h"
#include "platform/scroll_bar.h"

struct SStdControlLook;

class LSlider : public LControlPane {
 public:
  static constexpr ClassIDT kStandardImplementation = FourCC("isld");

  LSlider(const SPaneInfo& pane, MessageT valueMessage, int32_t value, int32_t minValue,
          int32_t maxValue, bool liveFeedback, bool nonDirectional, bool reverseDirection,
          bool hasTickMarks, int16_t numTickMarks,
          ClassIDT implementation = kStandardImplementation);
  // From a layout stream: the control data, then live feedback, non-directional, reversed,
  // tick marks (uint8 each) and the number of tick marks (int16).
  explicit LSlider(LStream* stream, ClassIDT implementation = kStandardImplementation);

  ClassIDT GetImplementation() const { return mImplementation; }
  bool IsHorizontal() const { return mFrameSize.width > mFrameSize.height; }
  bool HasLiveFeedback() const { return mLiveFeedback; }
  bool IsNonDirectional() const { return mNonDirectional; }
  bool IsReversed() const { return mReverse; }
  int16_t GetTickMarkCount() const { return mHasTickMarks ? mNumTickMarks : 0; }

  int16_t FindHotSpot(Point localPt) const override;
  bool PointInHotSpot(Point localPt, int16_t part) const override;
  Rect GetPartRect(int16_t part) const;  // the thumb's or the track's rectangle, local

  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;
  void HotSpotResult(int16_t) override {}
  // One step of a tracking: the thumb sets the value handed over; the track does nothing.
  virtual void DoTrackAction(int16_t part, int32_t value);
  virtual void DoneTracking(int16_t, bool) {}
  int16_t GetTrackingPart() const { return mTrackingPart; }

  void DrawSelf() override;

 private:
  struct Geometry;
  SStdControlLook Look() const;
  Geometry Measure() const;
  int32_t ThumbValueAt(Point localPt, int32_t grab) const;
  void TrackThumb(Point localPt);

  bool mLiveFeedback = false;
  bool mNonDirectional = false;
  bool mReverse = false;
  bool mHasTickMarks = false;
  int16_t mNumTickMarks = 0;
  ClassIDT mImplementation = kStandardImplementation;
  int16_t mTrackingPart = kControlNoPart;
  bool mShowTrackValue = false;
  int32_t mTrackValue = 0;
};
