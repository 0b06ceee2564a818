// Iterations per second of the loops of a defined function: a :For over
// ⍳1000000 adding to a total, the same loop calling a one-line function, and
// a :While loop of as many passes. The functions are defined through the
// definition editor, as typed in the session, and run as a session line.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/support/function_fixture.h"
#include "quiet_task.h"
#include "core/clear.h"
#include "core/task_io.h"
#include "core/values.h"
#include "eval/immediate.h"
#include "eval/state_indicator.h"
#include "eval/system_variables.h"

namespace {

using namespace kova;

using bench::quiet_task;

constexpr int64_t passes = 1000000;

// Defines the functions (each a list of editor lines) and times `run`,
// which makes `passes` iterations; the total must come out as `expect`.
void run_loop(benchmark::State& state, const std::vector<std::string>& lines, const std::string& run) {
  ws_context ctx(1 << 22);
  ws* w = ctx.block();
  clear_ws(w);
  quiet_task task;
  task.w = w;
  ctx.task = &task;
  ctx.lines = std::make_unique<session_lines>();
  for (const auto& l : lines) test::run_session_line(l, w);
  for (auto _ : state) test::run_session_line(run, w);
  state.SetItemsProcessed(state.iterations() * passes);
  if (!si_empty(w)) state.SkipWithError("the state indicator is not empty");
  test::run_session_line("OK←R=500000500000", w);
  const uint32_t ok = sym_value(w, sym::entry_of_token(test::name_token("OK", w)));
  if (ok == 0 || getint(arr_type(w, ok), w->at(arr_data(w, ok)), w) != 1)
    state.SkipWithError("the loop did not make the expected total");
}

void BM_for_scalar(benchmark::State& state) {
  run_loop(state, {"∇LOOP", "R←0", ":For I :In ⍳1000000", "R←R+I", ":EndFor", "∇"}, "LOOP");
}

void BM_for_calling(benchmark::State& state) {
  run_loop(state,
           {"∇Z←F X", "Z←X", "∇", "∇LOOP", "R←0", ":For I :In ⍳1000000", "R←R+F I", ":EndFor", "∇"},
           "LOOP");
}

void BM_while(benchmark::State& state) {
  run_loop(state, {"∇LOOP;I", "R←I←0", ":While I<1000000", "I←I+1", "R←R+I", ":EndWhile", "∇"}, "LOOP");
}

}  // namespace

BENCHMARK(BM_for_scalar)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_for_calling)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_while)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
