// Component 1's requests on the windowing side (see the header).
#include "wi/host/host_misc_windowing.h"

#include <vector>

#include "core/byte_order.h"
#include "core/primitives.h"
#include "core/task_io.h"
#include "core/workspace.h"
#include "host/settings.h"
#include "platform/events.h"
#include "task/apl_task.h"
#include "task/session_sink.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/form.h"
#include "widgets/controls/printer.h"
#include "widgets/controls/screen.h"
#include "wi/host/host_windows.h"

namespace kova {

namespace {

// Answers the channel's requests for the cursor, the keyboard, the mouse, the typeahead and the
// two printing dialogs. Writes and reads enter separately and each picks its work by the request
// code. Writes leave the cursor flag and the last dialog's answer in the device state, while reads
// check the room and then build a vector in the caller's buffer. The typeahead comes from a reader
// that a front end has to set first; until then that read gives 12.
constexpr int ok = 0, space_short = 4, wrong_value = 12, unknown = 24, not_found = 88;
constexpr int32_t typeahead_read = 2, mouse_read = 3, arrow_cursor = 5, watch_cursor = 6, apl_keys = 7,
                  plain_keys = 8, page_setup = 25, print_job = 26;
constexpr int keyboard_switched = 103;  // the message every window of the task's session hears
constexpr int kArrowCursor = 1, kWatchCursor = 10;

typeahead_reader g_typeahead = nullptr;

// The answer of a dialog run on the main side (no event loop runs on a task's fiber).
bool run_dialog(TCommonDialog& dialog, ws* w) {
  // Filled in through the lambda's reference, so RunOnMainSide must not return before the dialog
  // has closed.
  bool answer = false;
  auto* task = dynamic_cast<apl_task*>(task_of(w));
  if (task)
    task->RunOnMainSide([&] { answer = dialog.Execute(); });
  else
    answer = dialog.Execute();
  return answer;
}

}  // namespace

void set_typeahead_reader(typeahead_reader reader) { g_typeahead = reader; }

int mac_w1000_misc_windowing(host_device_state& state, int32_t code, ws* w) {
  switch (code) {
    case arrow_cursor:
    case watch_cursor:
      if (Screen != nullptr) Screen->Cursor = code == arrow_cursor ? kArrowCursor : kWatchCursor;
      state.cursor_set = true;
      return ok;
    case apl_keys:
    case plain_keys: {
      // The keyboard switches when it is not that way already; the session's windows hear.
      const bool apl = code == apl_keys;
      if (settings().apl_keyboard == apl) return ok;
      SetKeyboardLayout(apl ? 3 : 4);
      // A task without a sink still gets the new layout, but no window is told.
      if (auto* task = dynamic_cast<apl_task*>(task_of(w)); task && task->sink())
        task->sink()->broadcast(keyboard_switched);
      return ok;
    }
    case page_setup: {
      TPrinterSetupDialog dialog;
      state.last_print_answer = run_dialog(dialog, w) ? 1 : 0;
      return ok;
    }
    case print_job: {
      TPrintDialog dialog;
      state.last_print_answer = run_dialog(dialog, w) ? 1 : 0;
      return ok;
    }
    default: return unknown;
  }
}

int mac_r1000_misc_windowing(host_device_state& state, int32_t code, uint8_t* result, uint32_t space, ws* w) {
  if (code == typeahead_read) {
    if (!g_typeahead) return wrong_value;
    // Tested before the reader runs, because reading empties the typeahead.
    if (space < 20) return space_short;
    // With 28 bytes of space the buffer takes 9 characters; the result then ends at byte 25, or 28
    // when rounded up to a multiple of four.
    std::vector<uint8_t> text(space - 20 + 1);
    int count = 0;
    const int rc = g_typeahead(w, text.data(), int(text.size()), &count);
    if (rc != ok) return rc;
    result_header(result, ty::character, 1, 16 + uint32_t(count));
    wr32(result + 12, uint32_t(count));
    for (int i = 0; i < count; ++i) result[16 + i] = text[size_t(i)];
    return ok;
  }
  if (code == mouse_read) {
    if (space < 28) return space_short;
    int rc = ok;
    // GetMouse answers in the current port's coordinates, so the port is set first and restored
    // once the mouse is read.
    TCanvas* canvas = set_port_state(state, w, rc);
    if (!canvas) return not_found;
    Point where;
    GetMouse(where);
    const bool down = Button();
    canvas->RestoreGraphicsState();
    // 16 bytes of head and three integers make the 28: vertical, horizontal, then 1 or 0 for the
    // button.
    result_header(result, ty::integer, 1, 28);
    wr32(result + 12, 3);
    wri32(result + 16, where.v);
    wri32(result + 20, where.h);
    wri32(result + 24, down ? 1 : 0);
    return ok;
  }
  return unknown;
}

}  // namespace kova
