// TButton as far as forms and the application need it: the buttons that Return, Escape and
// the close box press. Only this much until the button controls are built on it: a
// windowed control whose press can be shown, and which no form keeps once it is gone.
#pragma once

#include "widgets/controls/win_control.h"

class TButton : public TWinControl {
 public:
  TButton(LPane* pane, TComponent* owner) : TWinControl(pane, owner) {}
  TButton(LStream* stream, LPane* pane) : TWinControl(stream, pane) {}
  ~TButton() override;  // no form keeps it as its default or cancel button

  // Shows the press (the button flashes); the click event is raised by the caller.
  virtual void SimulateHotSpotClick(int16_t part);
};
