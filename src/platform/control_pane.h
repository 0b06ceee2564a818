// The base of the control panes: a pane with a value kept between a minimum and a maximum,
// a message it broadcasts when the value changes, a title, the text traits set it draws
// its title with, and the toolbox-style font that overrides those traits.
#pragma once

#include <string>

#include "platform/attachments.h"
#include "platform/events.h"
#include "platform/pane.h"
#include "platform/text_traits.h"

// Control data of a layout stream, after the pane data: value message, value, minimum,
// maximum (int32 each), then the title (length-prefixed) and the text traits id (int16).
struct SControlInfo {
  MessageT valueMessage = msg_Nothing;
  int32_t value = 0;
  int32_t minValue = 0;
  int32_t maxValue = 0;
};

class LControlPane : public LPane, public LBroadcaster {
 public:
  LControlPane(const SPaneInfo& pane, const SControlInfo& control, const std::string& title = {},
               ResIDT textTraitsID = 0);
  explicit LControlPane(LStream* stream);

  // The value, always within [minimum, maximum] (the maximum wins when they cross). A change
  // refreshes the pane and broadcasts the value message (param: the int32 value), unless the
  // message is msg_Nothing.
  int32_t GetValue() const { return mValue; }
  virtual void SetValue(int32_t value);
  int32_t GetMinValue() const { return mMinValue; }
  virtual void SetMinValue(int32_t minValue);  // the value follows into the new range
  int32_t GetMaxValue() const { return mMaxValue; }
  virtual void SetMaxValue(int32_t maxValue);
  MessageT GetValueMessage() const { return mValueMessage; }
  void SetValueMessage(MessageT message) { mValueMessage = message; }

  std::string GetDescriptor() const override { return mTitle; }
  void SetDescriptor(const std::string& title) override;  // cut to 255 bytes; refreshes

  ResIDT GetTextTraitsID() const { return mTextTraitsID; }
  virtual void SetTextTraitsID(ResIDT id);
  // The font the title is drawn with: the text traits, with the fields the style's flags
  // name taken from the style instead.
  virtual void SetFontStyle(const ControlFontStyleRec& style);
  const ControlFontStyleRec& GetFontStyle() const { return mFontStyle; }
  TextTraitsRecord GetEffectiveTextTraits() const;

  // Clicks: the hot spot under the click is tracked while the button is held (the pane
  // shows itself pressed while the mouse is inside it); the release is swallowed, and a
  // release inside gives HotSpotResult. SimulateHotSpotClick shows a press without the
  // mouse and gives the result.
  void ClickSelf(const SMouseDownEvent& mouseDown) override;
  virtual int16_t FindHotSpot(Point localPt) const;  // 0: none; 1: the whole pane
  virtual bool PointInHotSpot(Point localPt, int16_t part) const;
  virtual bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers);
  virtual void HotSpotResult(int16_t part);
  virtual void SimulateHotSpotClick(int16_t part);
  bool IsPressed() const { return mPressed; }

 protected:
  virtual void ValueChanged();  // after every change of the value: refresh, broadcast

  MessageT mValueMessage = msg_Nothing;
  int32_t mValue = 0;
  int32_t mMinValue = 0;
  int32_t mMaxValue = 0;
  std::string mTitle;
  ResIDT mTextTraitsID = 0;
  ControlFontStyleRec mFontStyle;
  bool mPressed = false;
};
