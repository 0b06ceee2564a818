// The little arrows: an up arrow over a down arrow that step a value while one is held
// (at the press, again after 30 ticks, then every 3 ticks). The arrows are parts 20 (up,
// the upper half) and 21 (down, the lower half) in the arrows' own 0-based coordinates.
#pragma once

#include "platform/control_pane.h"
#include "platform/scroll_bar.h"

class LLittleArrows : public LControlPane {
 public:
  static constexpr ClassIDT kStandardImplementation = FourCC("ilar");

  LLittleArrows(const SPaneInfo& pane, MessageT valueMessage, int32_t value, int32_t minValue,
                int32_t maxValue, ClassIDT implementation = kStandardImplementation);
  // From a layout stream: the control data.
  explicit LLittleArrows(LStream* stream, ClassIDT implementation = kStandardImplementation);

  ClassIDT GetImplementation() const { return mImplementation; }

  int16_t FindHotSpot(Point localPt) const override;
  bool PointInHotSpot(Point localPt, int16_t part) const override;
  // Steps while the arrow is held; the release is taken. The result: released inside.
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;
  void HotSpotResult(int16_t) override {}
  // One step: the up arrow adds one to the value, the down arrow takes one away.
  virtual void DoTrackAction(int16_t part, int32_t value);
  int16_t GetTrackingPart() const { return mTrackingPart; }

  void DrawSelf() override;

 private:
  ClassIDT mImplementation = kStandardImplementation;
  int16_t mTrackingPart = kControlNoPart;
};
