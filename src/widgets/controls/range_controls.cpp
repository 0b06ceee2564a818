/*
 * Adapts four platform controls to the component layer by joining each pane class with TWinControl
 * in one object. The platform's tracking calls bring in the user's input: DoTrackAction turns a
 * part code into a new value, and DoneTracking closes a drag. Every new value passes through
 * SetValue, and the sums leading to it are made in 64 bits and narrowed by Within32 first. Events
 * go out with the TWinControl side of the object as sender. Drawing runs the pane's own Draw
 * before the component's paint event.
 */
#include "widgets/controls/range_controls.h"

#include <algorithm>

#include "widgets/controls/form_button.h"

namespace {

// Binds the pane at left and top and leaves the other fields at the defaults of SPaneInfo.
SPaneInfo StandardPaneInfo(int16_t width, int16_t height) {
  SPaneInfo info;
  info.width = width;
  info.height = height;
  info.bindings.left = true;
  info.bindings.top = true;
  return info;
}

// Saturates instead of wrapping round: 2147483647 + 10 gives 2147483647. The control's own minimum
// and maximum play no part here.
int32_t Within32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A square pane counts as lying, since the height must be strictly greater.
bool Upright(LPane const& pane) {
  SDimension16 size;
  pane.GetFrameSize(size);
  return size.height > size.width;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TProgressBar

SPaneInfo const TProgressBar::sDefaultPaneInfo = StandardPaneInfo(150, 16);

TProgressBar::TProgressBar(TComponent* owner)
    : LProgressBar(sDefaultPaneInfo, MessageT(FourCC("PROG")), 0, 0, 100, false, kStandardImplementation),
      TWinControl(static_cast<LProgressBar*>(this), owner) {
  // The cast picks the address of the LControlPane base, which in an object with several bases
  // need not be the object's own address.
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

// Both bases take the same stream, the pane first and TWinControl second, in the order the class
// declares them.
TProgressBar::TProgressBar(LStream* stream)
    : LProgressBar(stream, kStandardImplementation), TWinControl(stream, static_cast<LProgressBar*>(this)) {
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

void TProgressBar::StepIt() { StepBy(mStep); }

// A negative d steps back.
void TProgressBar::StepBy(int32_t d) { SetValue(Within32(int64_t(GetValue()) + d)); }

void TProgressBar::Draw(QRegion const* region) {
  LProgressBar::Draw(region);
  EvtPaint();
}

bool TProgressBar::TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) {
  bool inside = LProgressBar::TrackHotSpot(part, localPt, modifiers);
  TellFormAfterTracking(this, inside);
  return inside;
}

// ---------------------------------------------------------------------------------------
// TUpDown

SPaneInfo const TUpDown::sDefaultPaneInfo = StandardPaneInfo(13, 23);

TUpDown::TUpDown(TComponent* owner)
    : LLittleArrows(sDefaultPaneInfo, MessageT(FourCC("PROG")), 0, 0, 100, kStandardImplementation),
      TWinControl(static_cast<LLittleArrows*>(this), owner) {
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

TUpDown::TUpDown(LStream* stream)
    : LLittleArrows(stream, kStandardImplementation), TWinControl(stream, static_cast<LLittleArrows*>(this)) {
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

// As an override this also catches Position and the arrow steps. The handler is asked while
// GetValue still gives the old value, and one that leaves the flag alone allows the change.
void TUpDown::SetValue(int32_t value) {
  if (!OnChanging.IsEmpty()) {
    bool allow = true;
    OnChanging(static_cast<TWinControl*>(this), allow);
    if (!allow) return;
  }
  LLittleArrows::SetValue(value);
}

void TUpDown::DoTrackAction(int16_t part, int32_t) {
  int64_t current = GetValue();
  int64_t next;
  if (part == kControlUpButtonPart) {
    next = current + mIncrement;
    // A wrap lands on the far end itself and drops the remainder: in 0 to 100 with increment 30, a
    // step up from 90 reaches 120 and becomes 0.
    if (mWrap && next > GetMaxValue()) next = GetMinValue();
  } else if (part == kControlDownButtonPart) {
    next = current - mIncrement;
    if (mWrap && next < GetMinValue()) next = GetMaxValue();
  } else {
    return;
  }
  // An increment of 0, or a wrap in a range of one value, ends here without an event.
  if (next == current) return;
  // The click is told before SetValue asks OnChanging, so it is sent even when the change is then
  // vetoed.
  OnArrowClick(static_cast<TWinControl*>(this), part == kControlUpButtonPart ? udbUp : udbDown);
  SetValue(Within32(next));
}

void TUpDown::Draw(QRegion const* region) {
  LLittleArrows::Draw(region);
  EvtPaint();
}

bool TUpDown::TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) {
  bool inside = LLittleArrows::TrackHotSpot(part, localPt, modifiers);
  TellFormAfterTracking(this, inside);
  return inside;
}

// ---------------------------------------------------------------------------------------
// TScrollBar

SPaneInfo const TScrollBar::sDefaultPaneInfo = StandardPaneInfo(150, 16);

TScrollBar::TScrollBar(TComponent* owner)
    : LScrollBar(sDefaultPaneInfo, MessageT(FourCC("TSCL")), 0, 0, 100, false, kStandardImplementation),
      TWinControl(static_cast<LScrollBar*>(this), owner) {
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

TScrollBar::TScrollBar(LStream* stream)
    : LScrollBar(stream, kStandardImplementation), TWinControl(stream, static_cast<LScrollBar*>(this)) {
  // The frame is known by now, because the LScrollBar base has already been built from the stream.
  mVertical = Upright(*this) ? 1 : 0;
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

int32_t TScrollBar::SetProperty_PageSize(int32_t size) {
  if (size != mPageSize) {
    mPageSize = size;
    SetScrollViewSize(size);
  }
  return size;
}

void TScrollBar::SetParams(int32_t position, int32_t minValue, int32_t maxValue) {
  SetMinValue(minValue);
  SetMaxValue(maxValue);
  // The position comes last so that the new range bounds it: going from 0 to 100 to 0 to 500, a
  // position of 300 set first would meet the old maximum.
  SetValue(position);
}

void TScrollBar::DoTrackAction(int16_t part, int32_t value) {
  LScrollBar::DoTrackAction(part, value);
  int64_t current = GetValue();
  int64_t next = current;
  switch (part) {
    case kControlUpButtonPart: next -= SmallChange; break;
    case kControlDownButtonPart: next += SmallChange; break;
    case kControlPageUpPart: next -= LargeChange; break;
    case kControlPageDownPart: next += LargeChange; break;
    // The thumb lands here and leaves next unchanged; its OnChange comes from DoneTracking.
    default: break;
  }
  if (next == current) return;
  SetValue(Within32(next));
  OnChange(static_cast<TWinControl*>(this));
}

void TScrollBar::DoneTracking(int16_t part, bool inside) {
  LScrollBar::DoneTracking(part, inside);
  // Part codes from the indicator up are the thumb. Arrows and page areas have lower codes and
  // were already reported in DoTrackAction.
  if (inside && part >= kControlIndicatorPart) OnChange(static_cast<TWinControl*>(this));
}

void TScrollBar::Draw(QRegion const* region) {
  LScrollBar::Draw(region);
  EvtPaint();
}

// ---------------------------------------------------------------------------------------
// TTrackBar

SPaneInfo const TTrackBar::sDefaultPaneInfo = StandardPaneInfo(150, 30);

TTrackBar::TTrackBar(TComponent* owner)
    : LSlider(sDefaultPaneInfo, MessageT(FourCC("TTRK")), 0, 0, 10, false, false, false, true, 11,
              kStandardImplementation),
      TWinControl(static_cast<LSlider*>(this), owner) {
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

TTrackBar::TTrackBar(LStream* stream)
    : LSlider(stream, kStandardImplementation), TWinControl(stream, static_cast<LSlider*>(this)) {
  mOrientation = Upright(*this) ? 1 : 0;
  mMacObjectHandle = static_cast<LControlPane*>(this);
}

void TTrackBar::DoTrackAction(int16_t part, int32_t value) {
  // Starts from the value passed in, so parts other than the page areas apply it as it is. With
  // the page size of 2, a page up at 6 gives 4.
  int64_t next = value;
  if (part == kControlPageUpPart) next -= GetProperty_PageSize();
  if (part == kControlPageDownPart) next += GetProperty_PageSize();
  int32_t before = GetValue();
  SetValue(Within32(next));
  // Compares the value kept, not the one asked for: a page down at a maximum of 10 asks for 12,
  // stays at 10 and sends no event.
  if (GetValue() != before) OnChange(static_cast<TWinControl*>(this));
}

void TTrackBar::DoneTracking(int16_t part, bool inside) {
  LSlider::DoneTracking(part, inside);
  if (inside && part >= kControlIndicatorPart) OnChange(static_cast<TWinControl*>(this));
}

void TTrackBar::Draw(QRegion const* region) {
  LSlider::Draw(region);
  EvtPaint();
}
