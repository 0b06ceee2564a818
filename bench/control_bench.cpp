// Iterations per second of the loops of a defined function, each of
// 1000000 passes, side by side in one run:
//   - a :For adding to a total (S←S+I), the same body under :While and as a
//     branch loop over lines (L:I←I+1 / S←S+I / →(I<N)/L);
//   - a :For calling a one-line function (Z←F I, with Z←X+1) beside the
//     same loop with the body inlined (Z←I+1), and F¨⍳1000000;
//   - a :For adding the function's result to a total (S←S+G I, with Z←X).
//   - a :For calling a function of 16 lines with two labels (Z←H I): where
//     the call and its line fetches cost more with the function's length.
// The functions are defined through the definition editor, as typed in the
// session, and run as a session line. Each case's loop is a counted loop
// (bench/instruction_count.h): bench/callgrind_counts.py bench_control gives
// the instructions of one run of the loop, divided by the passes with
// --per=1000000 for the instructions of one pass.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/support/function_fixture.h"
#include "instruction_count.h"
#include "quiet_task.h"
#include "core/clear.h"
#include "core/task_io.h"
#include "core/values.h"
#include "session/immediate.h"
#include "eval/state_indicator.h"
#include "eval/system_variables.h"
#include "interpreter_bench_main.h"

namespace {

using namespace kova;

using bench::quiet_task;

constexpr int64_t passes = 1000000;

struct loop_workspace {
  ws_context ctx{1u << 26};
  ws* w = ctx.block();
  quiet_task task;

  loop_workspace() {
    clear_ws(w);
    task.w = w;
    ctx.task = &task;
    ctx.lines = std::make_unique<session_lines>();
  }

  // The value of a Boolean expression, false when it gives anything else.
  bool is_true(const std::string& expression) {
    test::run_session_line("OK←0", w);
    test::run_session_line("OK←" + expression, w);
    const uint32_t ok = sym_value(w, sym::entry_of_token(test::name_token("OK", w)));
    return ok != 0 && arr_type(w, ok) != ty::nested && arr_count(w, ok) == 1 &&
           getint(arr_type(w, ok), w->at(arr_data(w, ok)), w) == 1;
  }
};

// Defines the functions (each a list of editor lines) and times `run`,
// which makes `passes` iterations; afterwards `check` must hold.
void run_loop(benchmark::State& state, const char* name, const std::vector<std::string>& lines,
              const std::string& run, const std::string& check) {
  loop_workspace l;
  for (const auto& line : lines) test::run_session_line(line, l.w);
  {
    bench::CountedLoop counted(state, name);
    for (auto _ : state) test::run_session_line(run, l.w);
  }
  state.SetItemsProcessed(state.iterations() * passes);
  if (!si_empty(l.w)) state.SkipWithError("the state indicator is not empty");
  else if (!l.is_true(check)) state.SkipWithError("the loop did not make the expected result");
}

const std::string total = "S=500000500000";

void BM_for_scalar(benchmark::State& state) {
  run_loop(state, "BM_for_scalar", {"∇LOOP;I", "S←0", ":For I :In ⍳1000000", "S←S+I", ":EndFor", "∇"}, "LOOP", total);
}

void BM_while(benchmark::State& state) {
  run_loop(state, "BM_while", {"∇LOOP;I", "S←I←0", ":While I<1000000", "I←I+1", "S←S+I", ":EndWhile", "∇"}, "LOOP",
           total);
}

void BM_branch(benchmark::State& state) {
  run_loop(state, "BM_branch", {"∇LOOP;I", "S←I←0", "L:I←I+1", "S←S+I", "→(I<1000000)/L", "∇"}, "LOOP", total);
}

void BM_for_call(benchmark::State& state) {
  run_loop(state, "BM_for_call", {"∇Z←F X", "Z←X+1", "∇", "∇LOOP;I", ":For I :In ⍳1000000", "Z←F I", ":EndFor", "∇"}, "LOOP",
           "Z=1000001");
}

void BM_for_inline(benchmark::State& state) {
  run_loop(state, "BM_for_inline", {"∇LOOP;I", ":For I :In ⍳1000000", "Z←I+1", ":EndFor", "∇"}, "LOOP", "Z=1000001");
}

void BM_each_defined(benchmark::State& state) {
  run_loop(state, "BM_each_defined", {"∇Z←F X", "Z←X+1", "∇", "X←⍳1000000"}, "Z←F¨X", "(Z[1]=2)∧Z[1000000]=1000001");
}

void BM_for_calling(benchmark::State& state) {
  run_loop(state, "BM_for_calling", {"∇Z←G X", "Z←X", "∇", "∇LOOP;I", "S←0", ":For I :In ⍳1000000", "S←S+G I", ":EndFor", "∇"},
           "LOOP", total);
}

}  // namespace

void BM_for_call_long(benchmark::State& state) {
  std::vector<std::string> lines{"∇Z←H X", "Z←X"};
  for (int i = 0; i < 14; ++i) lines.push_back(i == 3 ? "A:Z←Z" : i == 9 ? "B:Z←Z" : "Z←Z");
  lines.insert(lines.end(), {"Z←Z+1", "∇", "∇LOOP;I", ":For I :In ⍳1000000", "Z←H I", ":EndFor", "∇"});
  run_loop(state, "BM_for_call_long", lines, "LOOP", "Z=1000001");
}

BENCHMARK(BM_for_scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_while)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_branch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_for_call)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_for_inline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_each_defined)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_for_calling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_for_call_long)->Unit(benchmark::kMillisecond);

KOVA_BENCHMARK_MAIN();
