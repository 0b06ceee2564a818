// The main of a benchmark program that runs the interpreter: the libraries' tables of
// calls are filled first, as an interpreter's start fills them, since a benchmark's
// workspace may be made without a start.
#pragma once

#include <benchmark/benchmark.h>

#include "eval/eval_hooks.h"

#define KOVA_BENCHMARK_MAIN()                                                  \
  int main(int argc, char** argv) {                                            \
    kova::install_eval_hooks();                                                \
    ::benchmark::Initialize(&argc, argv);                                      \
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;        \
    ::benchmark::RunSpecifiedBenchmarks();                                     \
    ::benchmark::Shutdown();                                                   \
    return 0;                                                                  \
  }                                                                            \
  static_assert(true)
