// The scroll-bar control.
#include "platform/scroll_bar.h"

#include <QApplication>
#include <QStyle>

#include "platform/control_drawing.h"
#include "platform/control_tracking.h"
#include "platform/events.h"
#include "platform/stream.h"
#include "platform/window.h"

namespace {

// Draws and hit-tests a scroll bar through the application's QStyle and turns a held mouse button
// into messages. Look gathers the control's state, Measure builds a style option from it, and
// hit-testing, part rectangles and thumb positions are worked out from such an option, so they
// agree with one another. TrackHotSpot runs TrackThumb or TrackStepper until the release, takes
// that release from the event queue and then calls DoneTracking. While the mouse is held,
// mTrackingPart and mPressed tell Look what to highlight, so both paths set mTrackingPart back to
// no part before they return.
constexpr int32_t kScrollBarWidth = 15;
constexpr int32_t kScrollBarOverlap = 0;

// The groove, or any other sub-control outside these five, counts as no part.
int16_t PartOf(QStyle::SubControl sc) {
  switch (sc) {
    case QStyle::SC_ScrollBarSubLine: return kControlUpButtonPart;
    case QStyle::SC_ScrollBarAddLine: return kControlDownButtonPart;
    case QStyle::SC_ScrollBarSubPage: return kControlPageUpPart;
    case QStyle::SC_ScrollBarAddPage: return kControlPageDownPart;
    case QStyle::SC_ScrollBarSlider: return kControlIndicatorPart;
    default: return kControlNoPart;
  }
}

// The inverse of PartOf. A number without a sub-control gives SC_None, for which GetPartRect
// returns an empty rectangle.
QStyle::SubControl SubControlOf(int16_t part) {
  switch (part) {
    case kControlUpButtonPart: return QStyle::SC_ScrollBarSubLine;
    case kControlDownButtonPart: return QStyle::SC_ScrollBarAddLine;
    case kControlPageUpPart: return QStyle::SC_ScrollBarSubPage;
    case kControlPageDownPart: return QStyle::SC_ScrollBarAddPage;
    case kControlIndicatorPart: return QStyle::SC_ScrollBarSlider;
    default: return QStyle::SC_None;
  }
}

}  // namespace

bool GetThemeMetric(int32_t metric, int32_t& value) {
  switch (metric) {
    case kThemeMetricScrollBarWidth: value = kScrollBarWidth; return true;
    case kThemeMetricScrollBarOverlap: value = kScrollBarOverlap; return true;
    // For an unknown metric the caller's value is left untouched.
    default: return false;
  }
}

// The bar's style option over a rectangle at (0, 0), and where that rectangle lies in
// local coordinates.
struct LScrollBar::Geometry {
  QStyleOptionSlider option;
  int16_t left = 0;
  int16_t top = 0;
  bool valid = false;

  // The style works from (0, 0), so the frame's corner is taken off first: with left at 200, a
  // local h of 210 becomes x = 10.
  QPoint At(Point local) const { return QPoint(local.h - left, local.v - top); }
  QRect Part(QStyle::SubControl sc) const {
    return QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &option, sc);
  }
};

LScrollBar::LScrollBar(const SPaneInfo& pane, MessageT valueMessage, int32_t value,
                       int32_t minValue, int32_t maxValue, bool liveTracking,
                       ClassIDT implementation)
    : LControlPane(pane, SControlInfo{valueMessage, value, minValue, maxValue}),
      mLiveTracking(liveTracking),
      mImplementation(implementation) {}

LScrollBar::LScrollBar(LStream* stream, ClassIDT implementation)
    : LControlPane(stream), mImplementation(implementation) {
  // The base class has already read its control data, so this is the next byte; the order must
  // match the layout stream. The view size is not read here and stays 0 until SetScrollViewSize.
  mLiveTracking = stream->ReadUInt8() != 0;
}

bool LScrollBar::IsHorizontal() const { return mFrameSize.width > mFrameSize.height; }

void LScrollBar::SetScrollViewSize(int32_t size) {
  // Clamped before the comparison, so a negative size on a bar already at 0 causes no redraw.
  size = std::max(0, size);
  if (size == mScrollViewSize) return;
  mScrollViewSize = size;
  Refresh();
}

SStdControlLook LScrollBar::Look() const {
  SStdControlLook look;
  look.horizontal = IsHorizontal();
  look.minimum = mMinValue;
  look.maximum = mMaxValue;
  // In a thumb drag without live tracking mValue still holds the old value, so the thumb is drawn
  // from mTrackValue.
  look.value = mShowTrackValue ? mTrackValue : mValue;
  look.pageStep = mScrollViewSize;
  look.enabled = IsEnabled() && mMaxValue > mMinValue;  // an empty range looks inactive
  look.pressed = mPressed || mTrackingPart == kControlIndicatorPart;
  // When the pointer leaves a held arrow, mPressed turns false and no active part is set: the
  // arrow looks released although the tracking goes on.
  if (look.pressed) look.activePart = SubControlOf(mTrackingPart);
  return look;
}

LScrollBar::Geometry LScrollBar::Measure() const {
  Geometry g;
  Rect frame;
  g.valid = CalcLocalFrameRect(frame);
  g.left = frame.left;
  g.top = frame.top;
  g.option = ScrollBarStyleOption(QRect(0, 0, frame.right - frame.left, frame.bottom - frame.top), Look());
  return g;
}

int16_t LScrollBar::FindHotSpot(Point localPt) const {
  if (!IsEnabled() || mMaxValue <= mMinValue) return kControlNoPart;
  Geometry g = Measure();
  QPoint p = g.At(localPt);
  if (!g.valid || !g.option.rect.contains(p)) return kControlNoPart;
  return PartOf(QApplication::style()->hitTestComplexControl(QStyle::CC_ScrollBar, &g.option, p));
}

bool LScrollBar::PointInHotSpot(Point localPt, int16_t part) const {
  return part != kControlNoPart && FindHotSpot(localPt) == part;
}

Rect LScrollBar::GetPartRect(int16_t part) const {
  Geometry g = Measure();
  QStyle::SubControl sc = SubControlOf(part);
  QRect r = sc == QStyle::SC_None ? QRect() : g.Part(sc);
  if (!g.valid || r.isEmpty()) return Rect{};
  // QRect's right() and bottom() name the last pixel inside, while Rect's edges lie one beyond it,
  // hence the + 1.
  return MakeRect(g.left + r.left(), g.top + r.top(), g.left + r.right() + 1, g.top + r.bottom() + 1);
}

// The value that puts the thumb's leading edge `grab` pixels before the point.
int32_t LScrollBar::ThumbValueAt(Point localPt, int32_t grab) const {
  Geometry g = Measure();
  QRect groove = g.Part(QStyle::SC_ScrollBarGroove);
  QRect thumb = g.Part(QStyle::SC_ScrollBarSlider);
  QPoint p = g.At(localPt);
  bool horizontal = IsHorizontal();
  // For example, with a groove from x = 15, 170 wide, a thumb 30 long and a grab of 6, the point x
  // = 56 gives pos 35 and span 140; over a range of 0 to 100 that is the value 25. Positions
  // outside the span give the nearer end of the range.
  int pos = (horizontal ? p.x() - groove.left() : p.y() - groove.top()) - grab;
  int span = horizontal ? groove.width() - thumb.width() : groove.height() - thumb.height();
  return QStyle::sliderValueFromPosition(mMinValue, mMaxValue, pos, span);
}

bool LScrollBar::TrackHotSpot(int16_t part, Point localPt, int16_t) {
  bool inside = true;
  if (part == kControlIndicatorPart)
    TrackThumb(localPt);
  else
    inside = TrackStepper(part, localPt);
  // The tracking took the release: it reaches no one else.
  EventRecord release;
  // Taken before DoneTracking, so a listener that looks at the event queue does not find this
  // release.
  UEventQueue::Take(mUpMask, release);
  DoneTracking(part, inside);
  return inside;
}

void LScrollBar::TrackThumb(Point localPt) {
  Geometry g = Measure();
  QRect thumb = g.Part(QStyle::SC_ScrollBarSlider);
  QPoint p = g.At(localPt);
  // Fixed once at the press, so the thumb keeps its place under the pointer instead of jumping its
  // leading edge there.
  int32_t grab = IsHorizontal() ? p.x() - thumb.left() : p.y() - thumb.top();
  mTrackingPart = kControlIndicatorPart;
  mTrackValue = mValue;
  mShowTrackValue = !mLiveTracking;
  Refresh();
  auto follow = [&](Point local) {
    int32_t value = ThumbValueAt(local, grab);
    if (mLiveTracking) {
      // Pointer moves too small to change the value send no message.
      if (value == mValue) return;
      SetValue(value);
      DoTrackAction(kControlIndicatorPart, mValue);
    } else if (value != mTrackValue) {
      mTrackValue = value;
      Refresh();
    }
  };
  Point local;
  while (UControlTracking::PollLocal(*this, local)) follow(local);
  follow(local);  // where it was released
  mTrackingPart = kControlNoPart;
  // Cleared before SetValue, so that drawing goes by mValue again. The value is set before
  // TrackHotSpot calls DoneTracking, so listeners to msg_ThumbDragged can read the final one.
  mShowTrackValue = false;
  if (!mLiveTracking) SetValue(mTrackValue);
  Refresh();
}

bool LScrollBar::TrackStepper(int16_t part, Point localPt) {
  mTrackingPart = part;
  bool inside = UControlTracking::TrackStepper(
      *this, part, localPt, [this](Point p) { return FindHotSpot(p); },
      [this](bool in) {
        mPressed = in;
        Refresh();
      },
      [this, part] { DoTrackAction(part, mValue); });
  mPressed = false;
  mTrackingPart = kControlNoPart;
  Refresh();
  return inside;
}

void LScrollBar::DoTrackAction(int16_t part, int32_t value) {
  // The message lives on the stack for the length of the broadcast; a listener must copy what it
  // wants to keep.
  SScrollMessage message{this, part, value};
  BroadcastMessage(msg_ScrollAction, &message);
}

void LScrollBar::DoneTracking(int16_t part, bool) {
  // The second argument is ignored: a release outside the arrow or page area sends
  // msg_ControlClicked too.
  BroadcastMessage(part == kControlIndicatorPart ? msg_ThumbDragged : msg_ControlClicked, this);
}

void LScrollBar::DrawSelf() {
  Rect frame;
  if (CalcLocalFrameRect(frame)) DrawStandardControl(EStdControl::ScrollBar, frame, Look());
}
