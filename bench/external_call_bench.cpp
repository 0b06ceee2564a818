// External calls beside the plain C call in the same run:
//   execute_external of 'I4 libc.so.6|abs I4' on an integer scalar, its
//   answer built in the workspace's free space, against abs called through
//   a pointer the compiler cannot see through;
//   the session line R←abs¨⍳1E6, a million calls of the ⎕NA function
//   through the evaluator (items are calls).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "core/host_links.h"
#include "core/values.h"
#include "session/external_call.h"
#include "host/charset.h"
#include "session_workspace.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

constexpr uint32_t ws_bytes = 64u << 20;

std::unique_ptr<ws_context> external_workspace() {
  auto ctx = bench::session_workspace(ws_bytes, {});
  install_external_calls(ctx->block());
  test::run_session_line("⎕NA 'I4 libc.so.6|abs I4'", ctx->block());
  return ctx;
}

void BM_ExecuteExternalAbs(benchmark::State& state) {
  auto ctx = external_workspace();
  ws* w = ctx->block();
  const std::vector<uint8_t> descriptor = utf8_to_internal("I4 libc.so.6|abs I4").text;
  std::vector<uint8_t> right(16, 0);
  wr32(right.data() + 4, 16);
  right[8] = ty::integer;
  wri32(right.data() + 12, -42);
  external_calls& layer = *context_of(w).externals;
  uint8_t* space = w->at(w->heap_top);
  const uint32_t size = w->sp - w->heap_top - 100;
  for (auto _ : state) {
    const int32_t r = layer.execute_external(nullptr, right.data(), descriptor.data(),
                                             static_cast<uint32_t>(descriptor.size()), space, size, w);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(space[12]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExecuteExternalAbs);

int (*volatile abs_pointer)(int) = &std::abs;

void BM_DirectAbs(benchmark::State& state) {
  int v = -42;
  for (auto _ : state) {
    int r = abs_pointer(v);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectAbs);

void BM_AbsEachMillion(benchmark::State& state) {
  auto ctx = external_workspace();
  ws* w = ctx->block();
  for (auto _ : state) test::run_session_line("R←abs¨⍳1E6", w);
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_AbsEachMillion)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
