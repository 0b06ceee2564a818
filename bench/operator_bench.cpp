// Operators through whole piped sessions: X∘.×Y on two 3000-element float
// vectors (ten products a session) against a plain nested C++ loop in the
// same run, and F¨⍳1E6 with a one-line defined F (calls per second, as
// items per second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/clear.h"
#include "core/heap.h"
#include "core/primitive_flags.h"
#include "core/primitives.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/workspace.h"
#include "eval/apply.h"
#include "session/immediate.h"
#include "eval/operator_framework.h"
#include "task/console_task.h"
#include "interpreter_bench_main.h"

namespace {

// Measures an outer product at three depths, as a whole session, as the bare derived-function call
// and as a C++ loop, and also the calling of a defined function once per item. The session
// benchmarks build a script as text and hand it to run_session, which plays it from a temporary
// file into a new workspace on each iteration. The three outer-product benchmarks share side and
// products, so each reports 3000 × 3000 × 10 = 90000000 items per iteration and their rates
// compare directly.
constexpr int side = 3000;
constexpr int products = 10;

void run_session(benchmark::State& state, const std::string& s, uint32_t ws_bytes) {
  char path[] = "/tmp/kova_operator_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size())) {
    state.SkipWithError("cannot write the script");
    return;
  }
  close(fd);
  const int null_fd = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    // Opened anew each time so that reading starts at the first line again. Creating the workspace
    // and the task is part of the measured time.
    const int in = open(path, O_RDONLY);
    kova::ws_context ctx(ws_bytes);
    ctx.lines = std::make_unique<kova::session_lines>();
    kova::console_options o;
    o.in_fd = in;
    o.out_fd = null_fd;
    // Declared after ctx and so destroyed before it, as the task works on ctx's block.
    kova::console_task task(o, ctx.block());
    try {
      // The scripts finish with )OFF; task_ended is taken as the normal end of a session, and any
      // other exception passes through.
      kova::apl(kova::start_settings{}, ctx.block());
    } catch (const kova::task_ended&) {
    }
    close(in);
  }
  close(null_fd);
  unlink(path);
}

void BM_OuterTimes(benchmark::State& state) {
  std::string s = "X←0.5×⍳" + std::to_string(side) + "\nY←0.25×⍳" + std::to_string(side) + "\n";
  for (int i = 0; i < products; ++i) s += "Z←X∘.×Y\n";
  s += ")OFF\n";
  run_session(state, s, 400u << 20);
  state.SetItemsProcessed(state.iterations() * products * int64_t{side} * side);
}
BENCHMARK(BM_OuterTimes)->Unit(benchmark::kMillisecond);

void BM_OuterTimesPlainLoop(benchmark::State& state) {
  std::vector<double> x(side), y(side), z(size_t{side} * side);
  for (int i = 0; i < side; ++i) {
    // The same values as the session's 0.5×⍳3000, counted from 1.
    x[i] = 0.5 * (i + 1);
    y[i] = 0.25 * (i + 1);
  }
  for (auto _ : state) {
    for (int k = 0; k < products; ++k) {
      for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) z[size_t(i) * side + j] = x[i] * y[j];
      // Together with ClobberMemory this makes the stores count as used; otherwise the compiler
      // could merge the ten identical products or drop them.
      benchmark::DoNotOptimize(z.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * products * int64_t{side} * side);
}
BENCHMARK(BM_OuterTimesPlainLoop)->Unit(benchmark::kMillisecond);

// The derived call alone, the stack as the evaluator leaves it for X∘.×Y:
// X, the derived function, Y; the result freed after each call.
void BM_OuterTimesCall(benchmark::State& state) {
  using namespace kova;
  ws_context ctx(200u << 20);
  ws* w = ctx.block();
  clear_ws(w);
  auto push_vector = [w](double step) {
    oprslt(side, 4, ty::floating, 0, w);
    const uint32_t b = read_entry(w, w->sp).value;
    wr32(w->at(b + 12), side);
    w->at(w->sp)[1] = 0;
    for (int i = 0; i < side; ++i) wrf64(w->at(arr_data(w, b) + 8 * i), step * (i + 1));
  };
  // The stack grows downwards and is filled from right to left: Y first, then the function, then X
  // on top.
  push_vector(0.25);
  w->sp -= 6;
  write_entry(w, w->sp, stack{0, 0, 2 * prim::times + 1});
  uint32_t entry;
  build_derived(entry, 0, w);
  stack e = read_entry(w, entry);
  // The derived entry is read, marked as an outer product and written back before X goes on top of
  // it.
  e.flags = fnb::outer;
  write_entry(w, entry, e);
  push_vector(0.5);
  const uint32_t base_sp = w->sp;
  for (auto _ : state) {
    for (int k = 0; k < products; ++k) {
      do_xdy_derfn(w);
      const uint32_t result = read_entry(w, w->sp).value;
      // The second item of the first row, 0.5 × 0.5 = 0.25.
      benchmark::DoNotOptimize(rdf64(w->at(arr_data(w, result) + 8)));
      mgarb(result, w);
      // Puts the stack back to X, function, Y, so that each call starts from the same entries; the
      // result has to be read and released first.
      w->sp = base_sp;
    }
  }
  state.SetItemsProcessed(state.iterations() * products * int64_t{side} * side);
}
BENCHMARK(BM_OuterTimesCall)->Unit(benchmark::kMillisecond);

void BM_EachDefined(benchmark::State& state) {
  const std::string s = "∇R←F X\nR←X\n∇\nZ←F¨⍳1000000\n)OFF\n";
  run_session(state, s, 200u << 20);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_EachDefined)->Unit(benchmark::kMillisecond);

}  // namespace

KOVA_BENCHMARK_MAIN();
