// Calls per second of a one-line defined function: the line R←R+F 1,
// tokenised once and copied into a fresh block for each run as a defined
// function's line is, with F a function whose one line is R←X. The loop is
// a counted loop: bench/callgrind_counts.py bench_call --phases gives the
// instructions of one call and where they go.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/support/function_fixture.h"
#include "instruction_count.h"
#include "quiet_task.h"
#include "core/clear.h"
#include "core/task_io.h"
#include "eval/state_indicator.h"
#include "interpreter_bench_main.h"

namespace {

using namespace kova;

using bench::quiet_task;

void BM_defined_call(benchmark::State& state) {
  ws_context ctx(1 << 20);
  ws* w = ctx.block();
  clear_ws(w);
  quiet_task task;
  task.w = w;
  ctx.task = &task;
  if (!test::define_function("F", {"R←F X", 1, true, 0, {"R←X"}, {}, false}, w)) {
    state.SkipWithError("the function does not tokenise");
    return;
  }
  test::run_session_line("R←0", w);
  const uint32_t line = test::tokenise("R←R+F 1", w);
  if (line == 0) {
    state.SkipWithError("not an executable line");
    return;
  }
  std::vector<uint8_t> stored(w->at(line), w->at(line) + blk_length(w, line));
  mgarb(line, w);
  stored[1] &= 0x1a;  // the copy holds no symbol uses
  bench::CountedLoop counted(state, "BM_defined_call");
  for (auto _ : state) {
    const uint32_t b = heap_alloc(stored.size(), w);
    set_owner(w, b, offsetof(ws, next_line), owner::word);
    std::memcpy(w->at(b + 1), stored.data() + 1, 3);
    std::memcpy(w->at(b + 8), stored.data() + 8, stored.size() - 8);
    *w->at(b) = 0;
    w->next_line = b;
    syntax(mode::new_line, w);
  }
  state.SetItemsProcessed(state.iterations());
  if (!si_empty(w)) state.SkipWithError("the state indicator is not empty");
}

}  // namespace

BENCHMARK(BM_defined_call)->Iterations(1000000);

KOVA_BENCHMARK_MAIN();
