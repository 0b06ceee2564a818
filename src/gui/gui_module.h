// The windows' module: the Qt side of the terminal session, a shared
// library that kova loads (dlopen) on the first request that needs
// windows, so that a session without them never loads Qt. Its two entry
// points are C functions; everything else crosses as the plain table
// below, filled by kova.
#pragma once

#include <cstddef>

namespace kova {

// The session as the module's event loop drives it. The loop runs on the
// main stack: the tasks' fibers are resumed only from `turn`.
struct gui_loop {
  void* context;
  // One turn of the tasks and the console: the wait in milliseconds before
  // the next turn (0: at once), or -1 when the session has ended.
  int (*turn)(void* context);
  // The session's input: the loop watches it while `wants_input` says so,
  // and calls `input_ready` when it can be read.
  int input_fd;
  bool (*wants_input)(void* context);
  void (*input_ready)(void* context);
};

// The module's file, in the program's "lib" folder or beside the program.
inline constexpr const char gui_module_file[] = "kova_gui.so";

}  // namespace kova

extern "C" {
// Makes the application object and the hidden main form: 0, else a text
// saying why not in `message` (at most `size` bytes) and 1.
using kova_gui_open_fn = int (*)(char* message, size_t size);
// Runs the event loop until a turn answers -1.
using kova_gui_run_fn = void (*)(const kova::gui_loop* loop);
}
