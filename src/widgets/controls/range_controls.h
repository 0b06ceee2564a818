// The range controls, whose state is one whole number kept within a minimum and a
// maximum: TProgressBar, TUpDown (little arrows that step a value, optionally wrapping),
// TScrollBar (a free-standing scroll bar) and TTrackBar (a slider with tick marks). Min,
// Max and Position are the control's minimum, maximum and value; their setters return the
// value given, not the value kept.
#pragma once

#include "platform/little_arrows.h"
#include "platform/progress_bar.h"
#include "platform/scroll_bar.h"
#include "platform/slider.h"
#include "widgets/controls/win_control.h"

class TProgressBar;
class TUpDown;
class TScrollBar;
class TTrackBar;

#define KOVA_RANGE_PROPERTY(Class, Owner)                     \
  class Class : public TProperty<Class, Owner, int32_t> {     \
   public:                                                    \
    KOVA_PROPERTY_MEMBERS(Class)                              \
  };
KOVA_RANGE_PROPERTY(PropertyBarMin, TProgressBar)
KOVA_RANGE_PROPERTY(PropertyBarMax, TProgressBar)
KOVA_RANGE_PROPERTY(PropertyBarPosition, TProgressBar)
KOVA_RANGE_PROPERTY(PropertyUpDownMin, TUpDown)
KOVA_RANGE_PROPERTY(PropertyUpDownMax, TUpDown)
KOVA_RANGE_PROPERTY(PropertyUpDownPosition, TUpDown)
KOVA_RANGE_PROPERTY(PropertySBarMin, TScrollBar)
KOVA_RANGE_PROPERTY(PropertySBarMax, TScrollBar)
KOVA_RANGE_PROPERTY(PropertySBarPosition, TScrollBar)
KOVA_RANGE_PROPERTY(PropertySBarPageSize, TScrollBar)
KOVA_RANGE_PROPERTY(PropertyTBarMin, TTrackBar)
KOVA_RANGE_PROPERTY(PropertyTBarMax, TTrackBar)
KOVA_RANGE_PROPERTY(PropertyTBarPosition, TTrackBar)
KOVA_RANGE_PROPERTY(PropertyTBarFrequency, TTrackBar)
KOVA_RANGE_PROPERTY(PropertyTBarPageSize, TTrackBar)
KOVA_RANGE_PROPERTY(PropertyTBarTickStyle, TTrackBar)
#undef KOVA_RANGE_PROPERTY

// The Min, Max and Position accessors of a range control over its pane's value, minimum
// and maximum.
#define KOVA_RANGE_ACCESSORS(SetPosition)                                                   \
  virtual int32_t GetProperty_Min() { return GetMinValue(); }                               \
  virtual int32_t SetProperty_Min(int32_t v) { SetMinValue(v); return v; }                  \
  virtual int32_t GetProperty_Max() { return GetMaxValue(); }                               \
  virtual int32_t SetProperty_Max(int32_t v) { SetMaxValue(v); return v; }                  \
  virtual int32_t GetProperty_Position() { return GetValue(); }                             \
  virtual int32_t SetProperty_Position(int32_t v) { SetPosition(v); return v; }

// ---------------------------------------------------------------------------------------

class TProgressBar : public LProgressBar, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 150 x 16

  explicit TProgressBar(TComponent* owner);
  explicit TProgressBar(LStream* stream);

  PropertyBarMin Min{this};
  PropertyBarMax Max{this};
  PropertyBarPosition Position{this};
  int32_t mStep = 10;         // what StepIt adds
  int32_t mStyleNumber = 0;   // kept for the window objects
  bool mStyleFlag = false;    // kept for the window objects

  KOVA_RANGE_ACCESSORS(SetValue)
  virtual void StepIt();           // the value + the step, kept within the range
  virtual void StepBy(int32_t d);  // the value + d, kept within the range

  void Draw(QRegion const* region) override;
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;
};

// ---------------------------------------------------------------------------------------

// The arrow of an up-down's arrow click.
using TUDBtnType = int32_t;
inline constexpr TUDBtnType udbDown = 0;
inline constexpr TUDBtnType udbUp = 1;
using TUDClickEvent = TClosure<TObject*, TUDBtnType>;
using TUDChangingEvent = TClosure<TObject*, bool&>;  // clearing the flag vetoes the change

class TUpDown : public LLittleArrows, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 13 x 23

  explicit TUpDown(TComponent* owner);
  explicit TUpDown(LStream* stream);

  PropertyUpDownMin Min{this};
  PropertyUpDownMax Max{this};
  PropertyUpDownPosition Position{this};
  int32_t mIncrement = 1;     // the step of one arrow action
  bool mWrap = false;         // stepping past one end goes to the other
  int32_t mStyleNumber = 0;   // kept for the window objects
  TUDClickEvent OnArrowClick;  // before each arrow step that changes the value
  TUDChangingEvent OnChanging;  // before every change of the value

  KOVA_RANGE_ACCESSORS(SetValue)
  // Asks OnChanging first; a veto keeps the value.
  void SetValue(int32_t value) override;
  void DoTrackAction(int16_t part, int32_t value) override;

  void Draw(QRegion const* region) override;
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;
};

// ---------------------------------------------------------------------------------------

class TScrollBar : public LScrollBar, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 150 x 16

  explicit TScrollBar(TComponent* owner);
  explicit TScrollBar(LStream* stream);

  PropertySBarMin Min{this};
  PropertySBarMax Max{this};
  PropertySBarPosition Position{this};
  PropertySBarPageSize PageSize{this};
  int32_t SmallChange = 1;  // the arrows' step
  int32_t LargeChange = 1;  // the page areas' step
  int32_t mVertical = 0;    // kept for the window objects: 1 for an upright bar from a layout
  TNotifyEvent OnChange;    // after each step of the arrows or pages, and each thumb drag

  KOVA_RANGE_ACCESSORS(SetValue)
  virtual int32_t GetProperty_PageSize() { return mPageSize; }
  // A different size is kept and gives the thumb its proportion.
  virtual int32_t SetProperty_PageSize(int32_t size);
  // The minimum, the maximum, then the position, in that order.
  virtual void SetParams(int32_t position, int32_t minValue, int32_t maxValue);

  void DoTrackAction(int16_t part, int32_t value) override;
  void DoneTracking(int16_t part, bool inside) override;
  void Draw(QRegion const* region) override;

 private:
  int32_t mPageSize = 1;
};

// ---------------------------------------------------------------------------------------

using TTickStyle = int32_t;

class TTrackBar : public LSlider, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 150 x 30

  explicit TTrackBar(TComponent* owner);
  explicit TTrackBar(LStream* stream);

  PropertyTBarMin Min{this};
  PropertyTBarMax Max{this};
  PropertyTBarPosition Position{this};
  PropertyTBarFrequency Frequency{this};
  PropertyTBarPageSize PageSize{this};
  PropertyTBarTickStyle TickStyle{this};
  TNotifyEvent OnChange;  // after each change by the page areas or live tracking, and each drag
  // Kept for the window objects.
  int32_t mLineSize = 1;
  int32_t mOrientation = 1;
  int32_t mTickMarkPosition = 0;
  int32_t mSelectionStart = 0;
  int32_t mSelectionEnd = 0;
  bool mThumbFlag = true;
  int32_t mThumbLength = 0;

  KOVA_RANGE_ACCESSORS(SetValue)
  virtual int32_t GetProperty_Frequency() { return GetMaxValue() / 10; }  // towards zero
  virtual int32_t SetProperty_Frequency(int32_t frequency) { return frequency; }
  virtual int32_t GetProperty_PageSize() { return mPageSize; }
  virtual int32_t SetProperty_PageSize(int32_t size) { return mPageSize = size; }
  virtual TTickStyle GetProperty_TickStyle() { return 1; }
  virtual TTickStyle SetProperty_TickStyle(TTickStyle style) { return style; }
  virtual void SetTick(int32_t) {}

  void DoTrackAction(int16_t part, int32_t value) override;
  void DoneTracking(int16_t part, bool inside) override;
  void Draw(QRegion const* region) override;

 private:
  int32_t mPageSize = 2;
};

#undef KOVA_RANGE_ACCESSORS

KOVA_PROPERTY_ACCESS(PropertyBarMin, Min)
KOVA_PROPERTY_ACCESS(PropertyBarMax, Max)
KOVA_PROPERTY_ACCESS(PropertyBarPosition, Position)
KOVA_PROPERTY_ACCESS(PropertyUpDownMin, Min)
KOVA_PROPERTY_ACCESS(PropertyUpDownMax, Max)
KOVA_PROPERTY_ACCESS(PropertyUpDownPosition, Position)
KOVA_PROPERTY_ACCESS(PropertySBarMin, Min)
KOVA_PROPERTY_ACCESS(PropertySBarMax, Max)
KOVA_PROPERTY_ACCESS(PropertySBarPosition, Position)
KOVA_PROPERTY_ACCESS(PropertySBarPageSize, PageSize)
KOVA_PROPERTY_ACCESS(PropertyTBarMin, Min)
KOVA_PROPERTY_ACCESS(PropertyTBarMax, Max)
KOVA_PROPERTY_ACCESS(PropertyTBarPosition, Position)
KOVA_PROPERTY_ACCESS(PropertyTBarFrequency, Frequency)
KOVA_PROPERTY_ACCESS(PropertyTBarPageSize, PageSize)
KOVA_PROPERTY_ACCESS(PropertyTBarTickStyle, TickStyle)
