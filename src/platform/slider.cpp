// The slider.
#include "platform/slider.h"

#include <QApplication>
#include <QStyle>

#include "platform/control_drawing.h"
#include "platform/control_tracking.h"
#include "platform/events.h"
#include "platform/stream.h"

// The slider's style option over a rectangle at (0, 0), and where that rectangle lies in
// local coordinates.
struct LSlider::Geometry {
  // Built by Measure from the current Look, so a Geometry is a snapshot: after a change of value,
  // range or frame it must be measured again.
  QStyleOptionSlider option;
  int16_t left = 0;
  int16_t top = 0;
  bool valid = false;

  QPoint At(Point local) const { return QPoint(local.h - left, local.v - top); }
  QRect Part(QStyle::SubControl sc) const {
    return QApplication::style()->subControlRect(QStyle::CC_Slider, &option, sc);
  }
};

LSlider::LSlider(const SPaneInfo& pane, MessageT valueMessage, int32_t value, int32_t minValue,
                 int32_t maxValue, bool liveFeedback, bool nonDirectional, bool reverseDirection,
                 bool hasTickMarks, int16_t numTickMarks, ClassIDT implementation)
    : LControlPane(pane, SControlInfo{valueMessage, value, minValue, maxValue}),
      mLiveFeedback(liveFeedback),
      mNonDirectional(nonDirectional),
      mReverse(reverseDirection),
      mHasTickMarks(hasTickMarks),
      mNumTickMarks(std::max<int16_t>(0, numTickMarks)),
      mImplementation(implementation) {}

LSlider::LSlider(LStream* stream, ClassIDT implementation)
    : LControlPane(stream), mImplementation(implementation) {
  // These reads follow the control data taken by the base class, and their order is the stream's
  // layout: four flag bytes, then the 16-bit count.
  mLiveFeedback = stream->ReadUInt8() != 0;
  mNonDirectional = stream->ReadUInt8() != 0;
  mReverse = stream->ReadUInt8() != 0;
  mHasTickMarks = stream->ReadUInt8() != 0;
  mNumTickMarks = std::max<int16_t>(0, stream->ReadInt16());
}

SStdControlLook LSlider::Look() const {
  SStdControlLook look;
  look.horizontal = IsHorizontal();
  look.minimum = mMinValue;
  look.maximum = mMaxValue;
  // Without live feedback the drag changes only mTrackValue, so the thumb is drawn from it while
  // mValue waits for the release.
  look.value = mShowTrackValue ? mTrackValue : mValue;
  look.enabled = IsEnabled();
  look.pressed = mTrackingPart == kControlIndicatorPart;
  look.ticks = GetTickMarkCount();
  look.reversed = mReverse;
  return look;
}

LSlider::Geometry LSlider::Measure() const {
  Geometry g;
  Rect frame;
  g.valid = CalcLocalFrameRect(frame);
  g.left = frame.left;
  g.top = frame.top;
  g.option = SliderStyleOption(QRect(0, 0, frame.right - frame.left, frame.bottom - frame.top), Look());
  return g;
}

int16_t LSlider::FindHotSpot(Point localPt) const {
  // Only being disabled rules out all parts here; unlike the scroll bar, a slider with an empty
  // range can still be pressed.
  if (!IsEnabled()) return kControlNoPart;
  Geometry g = Measure();
  QPoint p = g.At(localPt);
  if (!g.valid || !g.option.rect.contains(p)) return kControlNoPart;
  QRect thumb = g.Part(QStyle::SC_SliderHandle);
  bool horizontal = IsHorizontal();
  // Only the position along the track counts, so a press beside the thumb but level with it takes
  // the thumb. right() and bottom() are the thumb's last pixels: a thumb 10 wide at x = 40 ends at
  // 49, and x = 50 is after it.
  bool before = horizontal ? p.x() < thumb.left() : p.y() < thumb.top();
  bool after = horizontal ? p.x() > thumb.right() : p.y() > thumb.bottom();
  if (!before && !after) return kControlIndicatorPart;
  // The side before the thumb on the screen holds the lower values unless upside down.
  bool lower = before != g.option.upsideDown;
  return lower ? kControlPageUpPart : kControlPageDownPart;
}

bool LSlider::PointInHotSpot(Point localPt, int16_t part) const {
  return part != kControlNoPart && FindHotSpot(localPt) == part;
}

Rect LSlider::GetPartRect(int16_t part) const {
  Geometry g = Measure();
  // Any part other than the thumb gives the whole groove, not just the stretch on one side of the
  // thumb.
  QRect r = part == kControlIndicatorPart ? g.Part(QStyle::SC_SliderHandle)
                                          : g.Part(QStyle::SC_SliderGroove);
  if (!g.valid || r.isEmpty()) return Rect{};
  return MakeRect(g.left + r.left(), g.top + r.top(), g.left + r.right() + 1, g.top + r.bottom() + 1);
}

// The value that puts the thumb's leading edge `grab` pixels before the point.
int32_t LSlider::ThumbValueAt(Point localPt, int32_t grab) const {
  Geometry g = Measure();
  QRect groove = g.Part(QStyle::SC_SliderGroove);
  QRect thumb = g.Part(QStyle::SC_SliderHandle);
  QPoint p = g.At(localPt);
  bool horizontal = IsHorizontal();
  int pos = (horizontal ? p.x() - groove.left() : p.y() - groove.top()) - grab;
  int span = horizontal ? groove.width() - thumb.width() : groove.height() - thumb.height();
  // With upsideDown the values run from the far end: for a range of 0 to 10, a groove 110 high and
  // a thumb of 10, span is 100 and pos 30 gives 7 instead of 3. A thumb as long as the groove
  // leaves span 0, which gives a single end value.
  return QStyle::sliderValueFromPosition(g.option.minimum, g.option.maximum, pos, std::max(0, span),
                                         g.option.upsideDown);
}

bool LSlider::TrackHotSpot(int16_t part, Point localPt, int16_t) {
  bool inside = true;
  if (part == kControlIndicatorPart) {
    TrackThumb(localPt);
  } else {
    // Set before the tracking starts, so GetTrackingPart already names the part when DoTrackAction
    // is first called.
    mTrackingPart = part;
    inside = UControlTracking::TrackStepper(
        *this, part, localPt, [this](Point p) { return FindHotSpot(p); },
        [this](bool in) {
          mPressed = in;
          Refresh();
        },
        [this, part] { DoTrackAction(part, mValue); });
    mPressed = false;
    mTrackingPart = kControlNoPart;
    Refresh();
  }
  // The tracking took the release: it reaches no one else.
  EventRecord release;
  // Taken before DoneTracking, so an override that looks at the event queue does not find this
  // release.
  UEventQueue::Take(mUpMask, release);
  DoneTracking(part, inside);
  return inside;
}

void LSlider::TrackThumb(Point localPt) {
  Geometry g = Measure();
  QRect thumb = g.Part(QStyle::SC_SliderHandle);
  QPoint p = g.At(localPt);
  // The distance from the thumb's leading edge to the press, held for the whole drag: a thumb at x
  // = 40 pressed at 46 stays 6 pixels behind the pointer.
  int32_t grab = IsHorizontal() ? p.x() - thumb.left() : p.y() - thumb.top();
  mTrackingPart = kControlIndicatorPart;
  mTrackValue = mValue;
  mShowTrackValue = !mLiveFeedback;
  Refresh();
  auto follow = [&](Point local) {
    int32_t value = ThumbValueAt(local, grab);
    // Compared with the last value handed over, not with mValue, so an override of DoTrackAction
    // that sets something else is not called again until the pointer reaches a new value.
    if (value == mTrackValue) return;
    mTrackValue = value;
    if (mLiveFeedback)
      DoTrackAction(kControlIndicatorPart, value);
    else
      Refresh();
  };
  Point local;
  while (UControlTracking::PollLocal(*this, local)) follow(local);
  follow(local);  // where it was released
  mTrackingPart = kControlNoPart;
  mShowTrackValue = false;
  // With live feedback DoTrackAction has had each new value already; otherwise this is the drag's
  // one change of mValue. It comes after mShowTrackValue is cleared, so drawing uses mValue again.
  if (!mLiveFeedback) SetValue(mTrackValue);
  Refresh();
}

void LSlider::DoTrackAction(int16_t part, int32_t value) {
  // Steps on the track arrive here as well and are dropped; a subclass that wants them to move the
  // thumb must override this.
  if (part == kControlIndicatorPart) SetValue(value);
}

void LSlider::DrawSelf() {
  Rect frame;
  if (CalcLocalFrameRect(frame)) DrawStandardControl(EStdControl::Slider, frame, Look());
}
