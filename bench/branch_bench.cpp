// Iterations per second of a branch loop in a defined function: the loop
// on one line (L:I←I+1 ⋄ →(I<N)/L, which restarts its line in place) and
// over two lines (L:I←I+1 / →(I<N)/L), 1 000 000 iterations a call.
#include <benchmark/benchmark.h>

#include "../tests/support/function_fixture.h"
#include "core/clear.h"
#include "eval/state_indicator.h"
#include "interpreter_bench_main.h"

namespace {

using namespace kova;

constexpr int64_t iterations = 1000000;

// Lines as the definition editor stores them: no single-line-structure bit.
void as_stored(const std::string& name, ws* w) {
  const uint32_t e = sym::entry_of_token(test::name_token(name, w));
  for (uint32_t l = rd32(w->at(sym_value(w, e) + 8)); l != 0; l = rd32(w->at(l + 8))) *w->at(l + 1) &= 0xfd;
}

void run_loop(benchmark::State& state, const test::function_spec& f) {
  ws_context ctx(1 << 20);
  ws* w = ctx.block();
  clear_ws(w);
  if (!test::define_function("LP", f, w)) {
    state.SkipWithError("the function does not tokenise");
    return;
  }
  as_stored("LP", w);
  for (auto _ : state) test::run_session_line("R←LP 1000000", w);
  state.SetItemsProcessed(state.iterations() * iterations);
  if (!si_empty(w)) state.SkipWithError("the state indicator is not empty");
}

void BM_branch_one_line(benchmark::State& state) {
  run_loop(state, {"R←LP N;I", 1, true, 1, {"I←0", "I←I+1 ⋄ →(I<N)/L", "R←I"}, {"", "L", ""}, false});
}

void BM_branch_two_lines(benchmark::State& state) {
  run_loop(state, {"R←LP N;I", 1, true, 1, {"I←0", "I←I+1", "→(I<N)/L", "R←I"}, {"", "L", "", ""}, false});
}

}  // namespace

BENCHMARK(BM_branch_one_line)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_branch_two_lines)->Unit(benchmark::kMillisecond)->Iterations(5);

KOVA_BENCHMARK_MAIN();
