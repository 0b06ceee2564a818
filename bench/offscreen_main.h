// The main() of the widget benchmarks: the offscreen platform unless one is chosen, the
// application object, then the benchmarks named on the command line.
#pragma once

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include "platform/application.h"

namespace kova::bench {

inline void use_offscreen_platform() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline int run_offscreen(int argc, char** argv) {
  use_offscreen_platform();
  LApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kova::bench
