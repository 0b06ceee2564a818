// The raw events of the window objects (see the header).
#include "wi/qt/qwi_qt_events.h"

#include <cctype>

#include "host/charset.h"
#include "platform/window.h"
#include "task/apl_task.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form.h"
#include "wi/core/qwi.h"

namespace kova {

// Sends window events through two masks, one deciding whether an event goes on to ordinary
// dispatching, the other whether it is queued for the APL program. A window is first resolved to
// its form, object, task and System object, and the masks are chosen from these. The event
// dispatcher then numbers the event, fills the key record, dispatches and queues according to the
// masks, while the close box takes the same route through a function of its own. A route without a
// System object has an empty queue mask, and the queuing code relies on that.
raw_event_route route_raw_event(LWindow* window) {
  raw_event_route r;
  r.form = dynamic_cast<TForm*>(window);
  apl_task* task = nullptr;
  if (r.form) {
    r.object = static_cast<qwi_object*>(r.form->mOwnerWord);
    task = static_cast<apl_task*>(r.form->mTask);
  }
  // A null window, a window that is no form and a form without a task all fall back to the first
  // task, so its prompt masks and key record still apply.
  if (!task) task = apl_task::first_task();
  r.system = task ? dynamic_cast<QwiSystem*>(task->system_object) : nullptr;
  auto* object = dynamic_cast<QwiObj*>(r.object);
  if (object) r.tie = object->tie();
  if (r.system && task->IsAwaitingInput()) {
    // At the prompt the System object's masks apply to every window.
    r.dispatch = r.system->mask1;
    r.queue = r.system->mask2;
  } else if (r.form) {
    r.dispatch = r.form->mDispatchMask;
    r.queue = r.form->mQueueMask;
    // The masks a program gave its form's window object.
    if (r.system && object) {
      // An entry here replaces both masks of the form together; without one the form's own two
      // stay in force.
      const auto at = r.system->form_masks.find(object);
      if (at != r.system->form_masks.end()) {
        r.dispatch = at->second.dispatch;
        r.queue = at->second.queue;
      }
    }
  }
  // Callers use route.system unchecked once a queue bit is set, so this line is what keeps them
  // from a null pointer.
  if (!r.system) r.queue = 0;  // nothing to queue on
  return r;
}

void dispatch_through_masks(TApplication& app, const EventRecord& event,
                            const std::function<void(const EventRecord&)>& dispatch) {
  int code = 0;
  LWindow* window = nullptr;
  switch (event.what) {
    case keyDown:
    case autoKey: code = raw_event::key_down; break;
    case keyUp: code = raw_event::key_up; break;
    case mouseDown:
    case mouseUp: {
      const int16_t part = LWindow::FindWindow(event.where, window);
      // A mouse up counts only in the content. Released elsewhere, or pressed in a part not listed
      // here, the code stays 0.
      if (part == inContent) code = event.what == mouseDown ? raw_event::mouse_down : raw_event::mouse_up;
      else if (event.what == mouseDown && part == inDrag) code = raw_event::drag;
      else if (event.what == mouseDown && part == inGrow) code = raw_event::grow;
      else if (event.what == mouseDown && (part == inZoomIn || part == inZoomOut)) code = raw_event::zoom;
      break;
    }
    default: break;
  }
  // Events without a number skip the masks and are dispatched unchanged.
  if (code == 0) {
    dispatch(event);
    return;
  }
  if (code == raw_event::key_down || code == raw_event::key_up) {
    window = LWindow::FrontWindow();
    // The modifiers held are those of the key being handled, whatever was posted after it.
    UEventQueue::sKeyModifiers = event.modifiers;
  }
  const raw_event_route route = route_raw_event(window);
  // Code n is bit n - 1, so drag, 11, is tested with 0x400.
  const bool dispatched = (route.dispatch & raw_event::bit(code)) != 0;
  const bool queued = (route.queue & raw_event::bit(code)) != 0;

  int32_t a[4] = {0, 0, 0, 0};
  if (code == raw_event::key_down || code == raw_event::key_up) {
    const auto typed = static_cast<uint8_t>(event.message & charCodeMask);
    const int key_code = static_cast<int>((event.message & keyCodeMask) >> 8);
    auto translated = static_cast<uint8_t>(app.TranslateKey(static_cast<char>(typed), key_code, event.modifiers));
    a[0] = typed;
    a[1] = fontin(translated);
    a[2] = key_code;
    a[3] = QwiSystem::shift_bits((event.modifiers & shiftKey) != 0, (event.modifiers & optionKey) != 0,
                                       (event.modifiers & controlKey) != 0, (event.modifiers & cmdKey) != 0);
    // The task's key record, which its objects' key handlers read.
    if (route.system) route.system->key = {a[0], a[1], a[2], a[3]};
    if (dispatched) {
      // Command keys reach the menus as typed, in lower case, whatever the keymap gives.
      if (event.modifiers & cmdKey) translated = static_cast<uint8_t>(std::tolower(typed));
      // The caller's event is const, so a copy takes the new character in its low byte; the key
      // code above it is kept.
      EventRecord copy = event;
      copy.message = (event.message & ~static_cast<uint32_t>(charCodeMask)) | translated;
      dispatch(copy);
    }
  } else {
    // Mouse positions are relative to the form's content: a click at 150 with the origin at 100
    // gives 50.
    if ((code == raw_event::mouse_down || code == raw_event::mouse_up) && route.form && queued) {
      const SPoint32 origin = route.form->GetContentOrigin();
      a[0] = event.where.h - origin.h;
      a[1] = event.where.v - origin.v;
      a[2] = (event.modifiers & 0x0080) ? 1 : 0;
    }
    if (dispatched) dispatch(event);
    // Measured after dispatching, so the frame includes any move or resize made there. A drag
    // reports left and top, a grow width and height: edges 40 and 340 give a width of 300.
    if ((code == raw_event::drag || code == raw_event::grow) && route.form && queued) {
      Rect frame;
      route.form->GetContentRect(frame);
      a[0] = code == raw_event::drag ? frame.left : frame.right - frame.left;
      a[1] = code == raw_event::drag ? frame.top : frame.bottom - frame.top;
    }
  }
  if (queued) route.system->AddEventToQueue(code, route.tie, a[0], a[1], a[2], a[3], nullptr);
}

// Queues the event before answering, so the program's event is posted even when the result lets
// the caller go on to close.
bool close_box_through_masks(TForm& form) {
  const raw_event_route route = route_raw_event(&form);
  if (route.queue & raw_event::bit(raw_event::close_box))
    route.system->AddEventToQueue(raw_event::close_box, route.tie, 0, 0, 0, 0, nullptr);
  return (route.dispatch & raw_event::bit(raw_event::close_box)) != 0;
}

}  // namespace kova
