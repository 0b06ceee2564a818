// The host channel's windows (component 5): plain windows a program opens
// by number, 10 to 99, writes text into, sizes, brings forward and asks the
// drawing port of. A host window is a window object of the task named
// "{wnN" (class Window, or Document when it has a text view); numbers below
// 2 are the task's session window, 2 the printer's page. The window number
// whose port drawing and the mouse use is the task's current port.
#pragma once

#include <cstdint>

#include "session/host_devices.h"

class TCanvas;
class TForm;
class TPrinter;
class TRichEdit;

namespace kova {

// What the front end offers of the task's session window: its form and its
// text view (null in kova, which has none).
struct host_window_hooks {
  TForm* (*session_window)(ws* w) = nullptr;
  TRichEdit* (*session_text)(ws* w) = nullptr;
};
void set_host_window_hooks(const host_window_hooks& hooks);

// Window n of the task of `w`: below 2 the session window, 2 none, else the
// first window object of the task whose window number is n; null when there
// is none.
TForm* FindWindowFromTieNum(ws* w, int32_t n);

// Component 5's read and write requests (the channel's text buffer holds a
// new window's title).
int mac_r1000_window(host_device_state& state, int32_t code, int32_t a, uint8_t* result, uint32_t space, ws* w);
int mac_w1000_window(host_device_state& state, int32_t code, int32_t a, const uint8_t* value, ws* w);

// The drawing surface of the current port made current, its drawing state saved (the
// caller restores it with `RestoreGraphicsState`): the printer's canvas for port 2 while
// a printer page is open, else the canvas of that window; null when there is none, with
// `rc` 12 for port 2 and 88 for the others.
TCanvas* set_port_state(host_device_state& state, ws* w, int& rc);
// The printer while a printer page is open; null otherwise.
TPrinter* open_printer_page();

// The graphics port of a window as the number APL is given: a small number
// issued per task, the same for the same window.
int32_t host_port_id(host_device_state& state, const void* port);

}  // namespace kova
