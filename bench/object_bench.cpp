// Collection of the object pool: a workspace of n instance records, half of
// them reachable from a variable, the other half in unreachable pairs that
// refer to each other. One `gcol` marks, sweeps the pairs, renumbers the
// survivors into the freed low slots and slides the heap; its time should
// grow with n alone (compare the per-object times of the two sizes).
// Instructions per collection:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*timed_collection*'
//     bench_object --benchmark_filter=/300000 --benchmark_min_time=0.01
#include <benchmark/benchmark.h>

#include "core/clear.h"
#include "core/heap.h"
#include "core/object_pool.h"
#include "core/primitives.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

uint32_t ref_array(ws* w, uint32_t n, bool scalar) {
  const uint32_t rank4 = scalar ? 0 : 4;
  const uint32_t b = heap_alloc(array_block_length(rank4, 4ull * n), w);
  set_arr_header(w, b, ty::object_ref, static_cast<uint16_t>(rank4));
  if (!scalar) wr32(w->at(b + arr::shape), n);
  return b;
}

uint32_t make_instance(ws* w) {
  const uint32_t rec = create_object_instance(objrec::record_size(1), w);
  w->at(rec)[objrec::arch] = objrec::arch_apl;
  wri32(w->at(rec + objrec::members), 1);
  return rd32(w->at(rec + objrec::number));
}

void set_member(ws* w, uint32_t n, uint32_t target) {
  const uint32_t v = ref_array(w, 1, true);
  wr32(w->at(arr_data(w, v)), target);
  inc_array_reference_counts(v, w);
  const uint32_t word = objrec::member_value_word(find_object_instance(n, w), 0);
  wr32(w->at(word), v);
  w->at(objrec::member(find_object_instance(n, w), 0))[objrec::m_kind] = sym::variable;
  set_owner(w, v, word, owner::word);
}

// n objects: the even ones held by a variable, the odd ones in pairs.
void build(ws* w, uint32_t n) {
  clear_ws(w);
  for (uint32_t i = 0; i < n; ++i) make_instance(w);
  const uint32_t v = ref_array(w, n / 2, false);
  for (uint32_t i = 0; i < n / 2; ++i) wr32(w->at(arr_data(w, v) + 4 * i), 2 * (i + 1));
  inc_array_reference_counts(v, w);
  const uint32_t e = wsl::user_symtab;
  uint8_t* p = w->at(e);
  wr32(p, (1u << 24) | (97u << 16));
  wr32(p + 4, v);
  p[8] = sym::variable;
  p[9] = 1;
  set_owner(w, v, e, owner::symbol);
  for (uint32_t i = 1; i + 2 <= n; i += 4) {
    set_member(w, i, i + 2);
    set_member(w, i + 2, i);
  }
  // The pairs' last outside references go: the collection is due.
  for (uint32_t i = 1; i + 2 <= n; i += 4) {
    const uint32_t t = ref_array(w, 2, false);
    wr32(w->at(arr_data(w, t)), i);
    wr32(w->at(arr_data(w, t) + 4), i + 2);
    inc_array_reference_counts(t, w);
    mgarb(t, w);
  }
}

// The collection measured, apart from the building (which collects too),
// for `valgrind --tool=callgrind --toggle-collect='*timed_collection*'`.
__attribute__((noinline)) void timed_collection(ws* w) { force_gcol(w); }

void BM_gcol_objects(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  ws_context ctx(128u << 20);
  ws* w = ctx.block();
  for (auto _ : state) {
    state.PauseTiming();
    build(w, n);
    state.ResumeTiming();
    timed_collection(w);
    benchmark::DoNotOptimize(object_pool_count(w));
  }
  state.counters["objects"] = n;
  state.counters["left"] = object_pool_count(w) - 1;
  state.SetItemsProcessed(int64_t{state.iterations()} * n);
}
BENCHMARK(BM_gcol_objects)->Arg(10000)->Arg(30000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova
KOVA_BENCHMARK_MAIN();
