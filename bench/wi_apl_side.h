// The APL side of the window-object benchmarks: one interpreter with its local
// task and window objects, its set-up lines run as session lines, made at first
// use and ended by main while the application still stands (its windows'
// widgets go with it); and the main that runs the benchmarks offscreen.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/function_fixture.h"
#include "core/clear.h"
#include "session/host_channel.h"
#include "session/immediate.h"
#include "platform/application.h"
#include "task/apl_task.h"
#include "widgets/controls/application.h"
#include "wi/controls/qwi_controls.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova::bench_wi {

struct apl_side {
  apl_side(uint32_t workspace, const std::vector<std::string>& setup) : ctx(workspace) {
    // ctx is made with the evaluator's hooks in (⎕WE among them), as an interpreter starts.
    install_window_objects();
    install_window_controls();
    install_qt_window_widgets();
    w = ctx.block();
    clear_ws(w);
    task = std::make_unique<apl_task_local>(nullptr, w);
    ctx.lines = std::make_unique<session_lines>();
    install_host_channel(w);
    for (const std::string& l : setup) test::run_session_line(l, w);
  }
  void run(const std::string& line) { test::run_session_line(line, w); }
  test::started_context ctx;
  ws* w = nullptr;
  std::unique_ptr<apl_task_local> task;
};

// The sides made so far, ended together before the application goes.
inline std::vector<std::unique_ptr<apl_side>>& sides() {
  static std::vector<std::unique_ptr<apl_side>> all;
  return all;
}

// A side of its own for each `slot` (a static of the caller), made at first use.
inline apl_side& side(apl_side*& slot, uint32_t workspace, const std::vector<std::string>& setup) {
  if (!slot) {
    sides().push_back(std::make_unique<apl_side>(workspace, setup));
    slot = sides().back().get();
  }
  return *slot;
}

struct quiet_application : TApplication {
  void SpendTime(EventRecord const&) override {}
};

inline int run_benchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  LApplication app(argc, argv);
  quiet_application framework;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  sides().clear();
  return 0;
}

}  // namespace kova::bench_wi
