// Shared helpers of the desktop's tests: a settings folder of the tests' own,
// alerts recorded instead of shown, and the first task driven to its prompt
// and to its end through the application's own event loop.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "../platform/platform_test_support.h"
#include "host/charset.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win_stand_in.h"

struct recorded_alert {
  std::string text, caption;
  int flags;
};

// Every alert is recorded and answered OK.
inline std::vector<recorded_alert>& RecordAlerts() {
  static std::vector<recorded_alert> alerts;
  alerts.clear();
  TApplication::SetMessageBoxHandler([](const char* text, const char* caption, int flags) {
    alerts.push_back({text, caption, flags});
    return 1;
  });
  return alerts;
}

// The settings file is looked for in an empty folder.
inline void PrivateSettings() {
  static const std::string folder = [] {
    char name[] = "/tmp/kova_ide_test_XXXXXX";
    const char* made = ::mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

// Event-loop passes until the first task waits at its prompt (false: it never does).
inline bool PumpToPrompt(DEVID& app) {
  for (int pass = 0; pass < 200000; ++pass) {
    kova::apl_task_local* task = app.FirstTask();
    if (!task || !kova::apl_task::first_task()) return false;
    if (task->IsAwaitingInput() && task->state() == kova::apl_task::thread_state::suspended) return true;
    app.ProcessNextEvent();
  }
  return false;
}

// Asks the first task to end and passes until it has.
inline void EndFirstTask(DEVID& app) {
  kova::apl_task_local* task = app.FirstTask();
  if (!task || !kova::apl_task::first_task()) return;
  task->request_quit();
  task->ResumeAPL();
  for (int pass = 0; pass < 200000 && kova::apl_task::first_task(); ++pass) app.ProcessNextEvent();
}

// Types a line into the session and presses Return.
inline void TypeLine(DEVID& app, const std::string& utf8) {
  for (uint8_t c : kova::utf8_to_internal(utf8).text) app.SessionWindow()->TypeKey(c);
  app.SessionWindow()->Return();
}

// The session's lines in UTF-8.
inline std::vector<std::string> SessionLines(const DEVID& app) {
  std::vector<std::string> lines;
  std::string text = app.SessionWindow()->TextUtf8();
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  lines.push_back(text.substr(at));
  return lines;
}
