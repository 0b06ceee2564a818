// Instruction counts beside the wall clock, for figures a loaded machine makes noisy.
// Under `valgrind --tool=callgrind --collect-atstart=no` a `CountedLoop` collects only its
// own benchmark loop and dumps it as one profile named "<case> iterations=<n>";
// bench/callgrind_counts.py runs a program so and prints instructions per iteration for
// each case. Outside valgrind the requests are a few instructions that do nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KOVA_HAVE_CALLGRIND 1
#endif

namespace kova::bench {

class CountedLoop {
 public:
  CountedLoop(benchmark::State& state, std::string name) : state_(state), name_(std::move(name)) {
#ifdef KOVA_HAVE_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
  }
  ~CountedLoop() {
#ifdef KOVA_HAVE_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
    const std::string label = name_ + " iterations=" + std::to_string(state_.iterations());
    CALLGRIND_DUMP_STATS_AT(label.c_str());
#endif
  }
  CountedLoop(const CountedLoop&) = delete;
  CountedLoop& operator=(const CountedLoop&) = delete;

 private:
  benchmark::State& state_;
  std::string name_;
};

// Inside a CountedLoop, leaves a stretch out of the count (a round's untimed set-up).
class Uncounted {
 public:
  Uncounted() {
#ifdef KOVA_HAVE_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
  }
  ~Uncounted() {
#ifdef KOVA_HAVE_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
  }
  Uncounted(const Uncounted&) = delete;
  Uncounted& operator=(const Uncounted&) = delete;
};

}  // namespace kova::bench
