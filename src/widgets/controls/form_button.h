// TButton: the push button of forms. It can be its form's default button (drawn with the
// default ring, pressed by Return) and its cancel button (pressed by Escape and, in the
// OK/Cancel dialog, by the close box); no form keeps it once it is gone. Its press raises
// OnClick through the form's made-up mouse-up after the button's own tracking.
#pragma once

#include "platform/button_panes.h"
#include "widgets/controls/win_control.h"

class TButton;

class PropertyCancel : public TProperty<PropertyCancel, TButton, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyCancel)
};
class PropertyDefault : public TProperty<PropertyDefault, TButton, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyDefault)
};

class TButton : public LPushButton, public TWinControl {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 70 x 20 at 0,0

  explicit TButton(TComponent* owner);
  TButton(SPaneInfo const& info, TComponent* owner);  // placed and sized by the caller
  explicit TButton(LStream* stream);
  ~TButton() override;  // no form keeps it as its default or cancel button

  PropertyCancel Cancel{this};
  PropertyDefault Default{this};

  virtual bool GetProperty_Cancel();
  virtual bool SetProperty_Cancel(bool cancel);
  virtual bool GetProperty_Default();
  virtual bool SetProperty_Default(bool isDefault);

  void Draw(QRegion const* region) override;
  bool TrackHotSpot(int16_t part, Point localPt, int16_t modifiers) override;
  void SetTextTraitsID(ResIDT id) override;
  void FontChanged() override;

 private:
  void StoreControlHandle();
  bool mCancel = false;
};

KOVA_PROPERTY_ACCESS(PropertyCancel, Cancel)
KOVA_PROPERTY_ACCESS(PropertyDefault, Default)

// What every standard control does after its tracking: the form that dispatched the click
// is told whether the release was inside, and makes up the swallowed mouse-up.
void TellFormAfterTracking(TComponent* control, bool inside);
