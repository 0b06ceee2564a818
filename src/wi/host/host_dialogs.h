// The host channel's matrix-defined dialogs (component 1, code 35): a
// character matrix variable describes the items, one row each (rectangle,
// type, flags, radio group, state, closing flag, chosen mark, text); the
// dialog shows them modally, keeps the states of check boxes and radio
// buttons in the variable and answers a matrix of every item's state and
// text. Escape, or closing the window, ends a dialog with no item chosen.
#pragma once

#include <cstdint>
#include <functional>

#include "session/host_devices.h"

namespace kova {

// Write 35: the dialog's rectangle (8 characters) or its definition (a
// character matrix held by a variable).
int mac_w1000_dialog(host_device_state& state, const uint8_t* value, ws* w);
// Read 35: shows the dialog and builds the result.
int mac_display_dialog(host_device_state& state, uint8_t* result, uint32_t space, ws* w);

// The dialog while it shows. A script stands in for the user where nobody
// can answer (kova without a display): it may choose items, and what it
// leaves unended ends with no item chosen.
class host_dialog {
 public:
  virtual ~host_dialog() = default;
  // As a click on item `item` (from 1) would: states, exclusion, the end.
  virtual void Choose(int item) = 0;
  virtual bool Ended() const = 0;
};
void set_host_dialog_script(std::function<void(host_dialog& dialog)> script);

// The front end's keyboard: a key typed into an editable text becomes the character its
// translation gives (the desktop's APL keyboard); without one keys are taken as typed.
using host_dialog_key_translator = char (*)(char character, int key_code, uint16_t modifiers);
void set_host_dialog_key_translator(host_dialog_key_translator translator);

}  // namespace kova
