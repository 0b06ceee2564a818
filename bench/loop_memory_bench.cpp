// A long loop whose live data stays the same: `Z←X+Y` on 10⁷ integers, 200
// times, in a workspace of 256 MB and of 2 GB (2047 MB: the largest block whose offsets fit). The time per line should not
// depend on the workspace's size, and the process's peak resident size
// (VmHWM, reset before the workspace is made) should stay near the live
// data: X, Y and Z, 40 MB each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "session_workspace.h"
#include "interpreter_bench_main.h"

namespace {

constexpr uint64_t count = 10000000;
constexpr double live_mb = 3.0 * 4 * count / (1 << 20);

// A field of /proc/self/status in MB.
double status_mb(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(f, line))
    if (line.compare(0, n, field) == 0) return std::stod(line.substr(n + 1)) / 1024;
  return 0;
}

// Writing 5 to clear_refs makes VmHWM the present resident size.
void reset_peak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

void BM_loop_sum(benchmark::State& state) {
  const auto ws_mb = static_cast<uint32_t>(state.range(0));
  reset_peak();
  const double before = status_mb("VmRSS:");
  auto c = kova::bench::session_workspace(ws_mb << 20, {"X←" + std::to_string(count) + "⍴1 2 3 4 5 6 7",
                                                        "Y←" + std::to_string(count) + "⍴10 20 30", "Z←X+Y"});
  kova::ws* w = c->block();
  for (auto _ : state) kova::test::run_session_line("Z←X+Y", w);
  state.counters["ws_MB"] = ws_mb;
  state.counters["live_MB"] = live_mb;
  state.counters["peak_MB"] = status_mb("VmHWM:") - before;
  state.counters["peak_per_live"] = (status_mb("VmHWM:") - before) / live_mb;
  state.counters["heap_MB"] = double(w->heap_top) / (1 << 20);
}
BENCHMARK(BM_loop_sum)->Arg(256)->Arg(2047)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
KOVA_BENCHMARK_MAIN();
