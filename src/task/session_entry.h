// What a task asks of the interpreter: the same for the terminal session and
// the desktop.
#pragma once

#include <string>

#include <unistd.h>

#include "commands/libraries.h"
#include "commands/workspace_commands.h"
#include "core/clear.h"
#include "session/immediate.h"
#include "host/settings.h"
#include "task/apl_task.h"

namespace kova {

struct session_entry final : interpreter_entry {
  [[noreturn]] void start(const start_settings& settings, ws* w) override { apl(settings, w); }
  [[noreturn]] void clear(ws* w) override { sup_clear(w); }
  void rebound(ws* w) override { rebind_libraries(w); }
  std::string workspace_name(ws* w) override { return wscmd::workspace_name(w); }
  bool workspace_exists(const std::string& name, ws* w) override {
    const std::string path = wscmd::workspace_path(0, name, 0, w);
    return ::access(path.c_str(), F_OK) == 0 || ::access((path + ".aws").c_str(), F_OK) == 0;
  }
};

// The interpreter's start settings from the settings read (the time format
// stays the settings' own text).
inline start_settings start_settings_from_prefs() {
  start_settings start;
  const workspace_prefs prefs = get_prefs();
  start.quad_pw = prefs.print_width;
  start.time_fmt = settings().time_fmt.c_str();
  start.user_number = static_cast<uint32_t>(prefs.user_number);
  start.terminal_type = static_cast<uint32_t>(prefs.termtype);
  return start;
}

}  // namespace kova
