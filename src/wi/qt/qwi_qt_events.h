// The raw events of the window objects: every event the application's dispatcher takes
// is numbered as an APL program sees it; a Form's two masks (the System object's at the
// prompt) say whether it goes on to ordinary dispatching and whether it is queued as a
// raw event. Key events also fill the task's key record that the objects' key handlers
// read. The desktop's application and the terminal's windows both dispatch through here.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/events.h"

class LWindow;
class TApplication;
class TForm;

namespace kova {
class qwi_object;
class QwiSystem;
}  // namespace kova

// The raw events an APL program can see, numbered as its events.
namespace raw_event {
constexpr int key_down = 1;
constexpr int key_up = 2;
constexpr int mouse_down = 3;
constexpr int mouse_up = 4;
constexpr int menu = 5;
constexpr int disk_inserted = 6;
constexpr int activate = 7;
constexpr int deactivate = 8;
constexpr int update = 9;
constexpr int close_box = 10;
constexpr int drag = 11;
constexpr int grow = 12;
constexpr int zoom = 13;
// The bit of a code in a mask.
constexpr uint32_t bit(int code) { return uint32_t{1} << (code - 1); }
}  // namespace raw_event

namespace kova {

// Where an event on a window goes: its form and window object, the task's System object,
// the object's tie, and the two masks that apply.
struct raw_event_route {
  TForm* form = nullptr;
  qwi_object* object = nullptr;
  QwiSystem* system = nullptr;
  int32_t tie = 0;  // the tie of the form's window object (0: none)
  uint32_t dispatch = 0xFFFFFFFF;
  uint32_t queue = 0;
};
raw_event_route route_raw_event(LWindow* window);

// Takes an event as the application's dispatcher does: numbered, queued through the
// masks, the key record filled, and handed to `dispatch` (the application's own
// dispatching) when the masks let it go on; `app` translates the keys.
void dispatch_through_masks(TApplication& app, const EventRecord& event,
                            const std::function<void(const EventRecord&)>& dispatch);
// A window's close box through the masks: whether the ordinary close goes on.
bool close_box_through_masks(TForm& form);

}  // namespace kova
