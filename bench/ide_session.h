// The kova-ide benchmarks' session: the desktop application started offscreen with its
// settings in a folder of its own, its first task at the prompt, the benchmarks run, then
// the task asked to quit; and the key typed and taken back that their loops repeat.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "ide/shell/app.h"
#include "offscreen_main.h"
#include "platform/application.h"
#include "platform/events.h"
#include "task/apl_task.h"
#include "widgets/controls/application.h"

namespace kova::bench {

// Events handled until the first task waits at the prompt; false when there is no task
// or a minute goes by.
inline bool pump_to_prompt(DEVID& app) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    kova::apl_task_local* task = app.FirstTask();
    if (!task) return false;
    if (task->IsAwaitingInput() && task->state() == kova::apl_task::thread_state::suspended) return true;
    app.ProcessNextEvent();
  }
  return false;
}

// `folder` is a mkdtemp pattern for the settings; `app` is set to the application for the
// benchmarks; `ready`, when given, runs at the prompt before them and may refuse (exit 1).
inline int run_in_ide_session(int argc, char** argv, const char* folder, DEVID*& app,
                              const std::function<bool(DEVID&)>& ready = {}) {
  use_offscreen_platform();
  std::string settings = folder;
  if (const char* made = ::mkdtemp(settings.data())) ::setenv("XDG_CONFIG_HOME", made, 1);
  LApplication qt(argc, argv);
  TApplication::SetMessageBoxHandler([](const char*, const char*, int) { return 1; });
  DEVID session;
  app = &session;
  if (!session.StartUp() || !pump_to_prompt(session)) return 1;
  if (ready && !ready(session)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  kova::apl_task_local* task = session.FirstTask();
  task->request_quit();
  task->ResumeAPL();
  while (kova::apl_task::first_task()) session.ProcessNextEvent();
  return 0;
}

// A key pressed through the desktop's event queue, the queue then drained.
inline void post_key(DEVID& app, uint8_t ch, uint8_t code) {
  UEventQueue::PostKey(keyDown, ch, code, 0);
  while (UEventQueue::Count() > 0) app.ProcessNextEvent();
}

// An x typed, or taken back with Backspace.
inline void post_x_or_backspace(DEVID& app, bool& insert) {
  if (insert) post_key(app, 'x', 7);
  else post_key(app, char_Backspace, 51);
  insert = !insert;
}

// The same key sent to a plain editor, with a synchronous repaint.
inline void send_x_or_backspace(QPlainTextEdit& edit, bool& insert) {
  QKeyEvent press(QEvent::KeyPress, insert ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                  insert ? QStringLiteral("x") : QString());
  insert = !insert;
  QCoreApplication::sendEvent(&edit, &press);
  edit.viewport()->repaint();
}

}  // namespace kova::bench
