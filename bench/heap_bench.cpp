// Heap allocation, freeing and compaction.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/clear.h"
#include "core/heap.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

constexpr uint32_t dead_man_word = offsetof(ws, dead_man);

// A heap of n blocks of 4 bytes (16 with header and owner word), each
// owned by a word of a directory block at the bottom of the heap.
uint32_t build_small_blocks(ws* w, uint32_t n) {
  const uint32_t dir = getspc(4 * n, w);
  wr32(w->at(dead_man_word), dir);
  set_owner(w, dir, dead_man_word, owner::word);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t b = getspc(4, w);
    const uint32_t slot = dir + 8 + 4 * i;
    wr32(w->at(slot), b);
    set_owner(w, b, slot, owner::word);
  }
  return dir;
}

// Allocate a block and free it again (the last block: heap_top moves back).
void BM_getspc_mgarb_last(benchmark::State& state) {
  ws_context ctx(1 << 20);
  ws* w = ctx.block();
  clear_ws(w);
  for (auto _ : state) {
    const uint32_t b = getspc(16, w);
    benchmark::DoNotOptimize(b);
    mgarb(b, w);
  }
}
BENCHMARK(BM_getspc_mgarb_last);

// Allocation alone: a bump of heap_top.
void BM_getspc(benchmark::State& state) {
  ws_context ctx(64 << 20);
  ws* w = ctx.block();
  clear_ws(w);
  for (auto _ : state) {
    if (w->sp - w->heap_top < 4096) {
      state.PauseTiming();
      clear_ws(w);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(getspc(4, w));
  }
}
BENCHMARK(BM_getspc);

// Freeing blocks that are not the last: each adds to the garbage.
void BM_mgarb_garbage(benchmark::State& state) {
  constexpr uint32_t n = 100000;
  ws_context ctx(8 << 20);
  ws* w = ctx.block();
  clear_ws(w);
  build_small_blocks(w, n);
  const uint32_t dir = w->dead_man;
  std::vector<uint8_t> image(w->at(0), w->at(w->heap_top));
  uint32_t i = n;
  for (auto _ : state) {
    if (i == n) {
      state.PauseTiming();
      std::memcpy(w->at(0), image.data(), image.size());
      i = 0;
      state.ResumeTiming();
    }
    mgarb(rd32(w->at(dir + 8 + 4 * i)), w);
    i += 2;
  }
}
BENCHMARK(BM_mgarb_garbage);

// A full collection of a heap of n small blocks, every other one free.
void BM_force_gcol(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  ws_context ctx(32 << 20);
  ws* w = ctx.block();
  clear_ws(w);
  const uint32_t dir = build_small_blocks(w, n);
  for (uint32_t i = 0; i < n; i += 2) mgarb(rd32(w->at(dir + 8 + 4 * i)), w);
  std::vector<uint8_t> image(w->at(0), w->at(w->heap_top));
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(w->at(0), image.data(), image.size());
    state.ResumeTiming();
    force_gcol(w);
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_force_gcol)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

// Steady churn: a ring of 1000 live blocks of 4 to 64 bytes, the oldest
// freed and a new one made each step; collections come as the heap fills.
void BM_churn(benchmark::State& state) {
  constexpr uint32_t ring = 1000;
  ws_context ctx(1 << 20);
  ws* w = ctx.block();
  clear_ws(w);
  const uint32_t dir = getspc(4 * ring, w);
  wr32(w->at(dead_man_word), dir);
  set_owner(w, dir, dead_man_word, owner::word);
  auto make = [&](uint32_t i) {
    const uint32_t b = getspc(4 + 4 * (i % 16), w);
    wr32(w->at(w->dead_man + 8 + 4 * i), b);
    set_owner(w, b, w->dead_man + 8 + 4 * i, owner::word);
  };
  for (uint32_t i = 0; i < ring; ++i) make(i);
  uint32_t i = 0;
  for (auto _ : state) {
    mgarb(rd32(w->at(w->dead_man + 8 + 4 * i)), w);
    make(i);
    i = (i + 1) % ring;
  }
}
BENCHMARK(BM_churn);

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
