// Control panes.
#include "platform/control_pane.h"

#include "platform/mouse_polling.h"
#include "platform/stream.h"
#include "platform/window.h"

namespace {

// Keeps a control's value, title and font, and turns clicks into results. SetValue pins a new
// value to the range and, if it differs from the old one, calls ValueChanged, which refreshes the
// pane and broadcasts. A click runs from ClickSelf through FindHotSpot and TrackHotSpot, and a
// release inside ends in HotSpotResult, which is empty here and left for subclasses to fill.
int32_t Pinned(int32_t v, int32_t lo, int32_t hi) {
  if (v < lo) v = lo;
  // Tested last so that the maximum wins when the bounds cross: 5 between 10 and 3 becomes 10,
  // then 3.
  if (v > hi) v = hi;
  return v;
}

}  // namespace

LControlPane::LControlPane(const SPaneInfo& pane, const SControlInfo& control,
                           const std::string& title, ResIDT textTraitsID)
    : LPane(pane),
      mValueMessage(control.valueMessage),
      mMinValue(control.minValue),
      mMaxValue(control.maxValue),
      mTitle(title.substr(0, 255)),
      mTextTraitsID(textTraitsID) {
  mValue = Pinned(control.value, mMinValue, mMaxValue);
}

LControlPane::LControlPane(LStream* stream) : LPane(stream) {
  mValueMessage = stream->ReadInt32();
  int32_t value = stream->ReadInt32();
  mMinValue = stream->ReadInt32();
  mMaxValue = stream->ReadInt32();
  // The stream holds the value before its bounds, so it waits in a local until both are read.
  mValue = Pinned(value, mMinValue, mMaxValue);
  mTitle = stream->ReadPString();
  mTextTraitsID = stream->ReadInt16();
}

void LControlPane::SetValue(int32_t value) {
  value = Pinned(value, mMinValue, mMaxValue);
  if (value == mValue) return;
  mValue = value;
  ValueChanged();
}

void LControlPane::SetMinValue(int32_t minValue) {
  if (minValue == mMinValue) return;
  mMinValue = minValue;
  if (mValue < mMinValue) SetValue(mMinValue);
}

void LControlPane::SetMaxValue(int32_t maxValue) {
  if (maxValue == mMaxValue) return;
  mMaxValue = maxValue;
  if (mValue > mMaxValue) SetValue(mMaxValue);
}

void LControlPane::ValueChanged() {
  Refresh();
  if (mValueMessage != msg_Nothing) {
    // Listeners get a pointer to this copy: it lasts only for the broadcast, and writing through
    // it leaves mValue alone.
    int32_t value = mValue;
    BroadcastMessage(mValueMessage, &value);
  }
}

void LControlPane::SetDescriptor(const std::string& title) {
  std::string cut = title.substr(0, 255);
  if (cut == mTitle) return;
  mTitle = cut;
  Refresh();
}

void LControlPane::SetTextTraitsID(ResIDT id) {
  if (id == mTextTraitsID) return;
  mTextTraitsID = id;
  Refresh();
}

void LControlPane::SetFontStyle(const ControlFontStyleRec& style) {
  if (style == mFontStyle) return;
  mFontStyle = style;
  Refresh();
}

TextTraitsRecord LControlPane::GetEffectiveTextTraits() const {
  TextTraitsRecord r;
  UTextTraits::LoadTextTraits(r, mTextTraitsID);
  const ControlFontStyleRec& s = mFontStyle;
  if (s.flags & kControlUseFontMask) {
    r.fontNumber = s.font;
    // The loaded name belongs to the font just replaced, so it must not stay beside the new
    // number.
    r.fontName.clear();
  }
  if (s.flags & kControlUseFaceMask) r.style = s.style;
  if (s.flags & kControlUseSizeMask) r.size = s.size;
  if (s.flags & kControlUseForeColorMask) r.color = s.foreColor;
  if (s.flags & kControlUseModeMask) r.mode = s.mode;
  if (s.flags & kControlUseJustMask) r.justification = s.just;
  return r;
}

void LControlPane::ClickSelf(const SMouseDownEvent& mouseDown) {
  int16_t part = FindHotSpot(mouseDown.whereLocal);
  if (part == 0) return;
  if (TrackHotSpot(part, mouseDown.whereLocal, int16_t(mouseDown.macEvent.modifiers))) HotSpotResult(part);
}

int16_t LControlPane::FindHotSpot(Point) const { return 1; }

bool LControlPane::PointInHotSpot(Point localPt, int16_t) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  // The right and bottom edges are outside: in a frame from 0 to 20, 19 is a hit and 20 is not.
  return localPt.h >= frame.left && localPt.h < frame.right && localPt.v >= frame.top &&
         localPt.v < frame.bottom;
}

bool LControlPane::TrackHotSpot(int16_t part, Point localPt, int16_t) {
  bool inside = PointInHotSpot(localPt, part);
  mPressed = inside;
  Refresh();
  // Ends on the release, when the real button is up, or when the window stops being active.
  Point global;
  const LWindow* window = GetContainingWindow();
  while (UMousePolling::Poll(global, window)) {
    Point p = global;
    GlobalToPortPoint(p);
    PortToLocalPoint(p);
    bool now = PointInHotSpot(p, part);
    if (now != mPressed) {
      mPressed = now;
      Refresh();
    }
  }
  Point p = global;
  GlobalToPortPoint(p);
  PortToLocalPoint(p);
  inside = PointInHotSpot(p, part);
  // Cleared before returning, so the pane no longer counts as pressed when ClickSelf calls
  // HotSpotResult.
  mPressed = false;
  Refresh();
  // The tracking took the release: it reaches no one else.
  EventRecord release;
  UEventQueue::Take(mUpMask, release);
  return inside;
}

void LControlPane::HotSpotResult(int16_t) {}

void LControlPane::SimulateHotSpotClick(int16_t part) {
  // A disabled pane gives no result either, so callers cannot count on HotSpotResult having run.
  if (part == 0 || !IsEnabled()) return;
  mPressed = true;
  Refresh();
  mPressed = false;
  Refresh();
  HotSpotResult(part);
}
