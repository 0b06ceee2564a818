// The little arrows.
#include "platform/little_arrows.h"

#include "platform/control_drawing.h"
#include "platform/control_tracking.h"
#include "platform/events.h"

LLittleArrows::LLittleArrows(const SPaneInfo& pane, MessageT valueMessage, int32_t value,
                             int32_t minValue, int32_t maxValue, ClassIDT implementation)
    : LControlPane(pane, SControlInfo{valueMessage, value, minValue, maxValue}),
      mImplementation(implementation) {}

LLittleArrows::LLittleArrows(LStream* stream, ClassIDT implementation)
    : LControlPane(stream), mImplementation(implementation) {}

// The right and bottom edges lie outside. With an odd height the lower arrow gets the extra row:
// of 23 rows, 0 to 10 are up and 11 to 22 down.
int16_t LLittleArrows::FindHotSpot(Point localPt) const {
  Rect frame;
  if (!IsEnabled() || !CalcLocalFrameRect(frame)) return kControlNoPart;
  int h = localPt.h - frame.left, v = localPt.v - frame.top;
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  if (h < 0 || v < 0 || h >= width || v >= height) return kControlNoPart;
  return v < height / 2 ? kControlUpButtonPart : kControlDownButtonPart;
}

bool LLittleArrows::PointInHotSpot(Point localPt, int16_t part) const {
  return part != kControlNoPart && FindHotSpot(localPt) == part;
}

// Hands the tracker three callbacks: the hit test, the pressed look and the step. The step reads
// mValue when it is called, so repeated steps build on each other.
bool LLittleArrows::TrackHotSpot(int16_t part, Point localPt, int16_t) {
  mTrackingPart = part;
  bool inside = UControlTracking::TrackStepper(
      *this, part, localPt, [this](Point p) { return FindHotSpot(p); },
      [this](bool in) {
        mPressed = in;
        Refresh();
      },
      [this, part] { DoTrackAction(part, mValue); });
  // Both fields are reset before the refresh, so that the next drawing shows neither arrow active.
  mPressed = false;
  mTrackingPart = kControlNoPart;
  Refresh();
  // The tracking took the release: it reaches no one else.
  EventRecord release;
  UEventQueue::Take(mUpMask, release);
  return inside;
}

// Steps by one within the limits: with a maximum of 10, 9 goes to 10 and 10 stays. Testing first
// also keeps the addition and subtraction from overflowing.
void LLittleArrows::DoTrackAction(int16_t part, int32_t value) {
  if (part == kControlUpButtonPart && value < mMaxValue) SetValue(value + 1);
  if (part == kControlDownButtonPart && value > mMinValue) SetValue(value - 1);
}

void LLittleArrows::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  SStdControlLook look;
  look.enabled = IsEnabled();
  look.pressed = mPressed;
  // The held arrow stays the active part while the mouse is outside it; only `pressed` follows the
  // mouse.
  look.activePart = mTrackingPart == kControlUpButtonPart     ? QStyle::SC_SpinBoxUp
                    : mTrackingPart == kControlDownButtonPart ? QStyle::SC_SpinBoxDown
                                                              : QStyle::SC_None;
  DrawStandardControl(EStdControl::LittleArrows, frame, look);
}
