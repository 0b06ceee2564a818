// Bracket indexing and indexed assignment through whole session lines,
// each beside a plain C++ loop doing the same work on the same data in the
// same run:
//   Y←X[I] with 1 000 000 random indices into a 1 000 000-element integer
//   vector, against a gather loop;
//   X[I]←V with the same indices, against a scatter loop;
//   X[5]←0 on a 1 000 000-element vector, run 1 000 000 times: stored in
//   place, so each run costs the same whatever the length of X.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clear.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/task_io.h"
#include "core/values.h"
#include "core/workspace.h"
#include "eval/evaluator.h"
#include "eval/tokeniser.h"
#include "host/charset.h"
#include "interpreter_bench_main.h"

namespace {

using namespace kova;

constexpr uint32_t n = 1'000'000;

struct quiet_task : task_io {
  void linein(const uint8_t** text, int32_t* length) override {
    *text = nullptr;
    *length = -1;
  }
  int cget() override { return 3; }
  void csend(uint8_t) override {}
  void msgout(const uint8_t*, size_t) override {}
  void ascii_line_send(const uint8_t*, size_t) override {}
  void get_cur_line(const uint8_t** text, size_t* length) override {
    *text = nullptr;
    *length = 0;
  }
  void flush_buffer() override {}
  int check_event_attention() override { return 0; }
  int set_attention(int) override { return 0; }
  [[noreturn]] void off(int status) override { throw task_ended{status}; }
};

struct session {
  session() : ctx(96u << 20) {
    clear_ws(ctx.block());
    ctx.task = &task;
  }
  ws* w() { return ctx.block(); }
  void run(const char* utf8) {
    const auto t = utf8_to_internal(utf8).text;
    if (lexcal(t.data(), static_cast<uint32_t>(t.size()), w()) == 4) syntax(mode::new_line, w());
  }
  // The integer elements of a variable, by its one-letter name.
  std::vector<int32_t> ints(const char* utf8_name) {
    const auto t = utf8_to_internal(utf8_name).text;
    for (uint32_t i = 0; i < t.size(); ++i) w()->at(sym::scratch_name)[i] = t[i];
    uint32_t entry = 0, offset = 0;
    std::vector<int32_t> v;
    if (symfnd(entry, offset, static_cast<uint32_t>(t.size()), w()) != 0) return v;
    const uint32_t b = sym_value(w(), wsl::symtab + offset);
    v.resize(static_cast<size_t>(arr_count(w(), b)));
    std::memcpy(v.data(), w()->at(arr_data(w(), b)), 4 * v.size());
    return v;
  }
  ws_context ctx;
  quiet_task task;
};

// X (random values), I (random indices 1..n) and V (1..n).
void set_up(session& s) {
  s.run("X←?1000000⍴1000000");
  s.run("I←?1000000⍴1000000");
  s.run("V←⍳1000000");
}

void BM_index_gather(benchmark::State& state) {
  session s;
  set_up(s);
  for (auto _ : state) s.run("Y←X[I]");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_index_gather)->Unit(benchmark::kMillisecond);

void BM_cpp_gather(benchmark::State& state) {
  session s;
  set_up(s);
  const std::vector<int32_t> x = s.ints("X"), i = s.ints("I");
  std::vector<int32_t> y(n);
  for (auto _ : state) {
    for (uint32_t k = 0; k < n; ++k) y[k] = x[static_cast<uint32_t>(i[k] - 1)];
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_cpp_gather)->Unit(benchmark::kMillisecond);

void BM_index_scatter(benchmark::State& state) {
  session s;
  set_up(s);
  for (auto _ : state) s.run("X[I]←V");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_index_scatter)->Unit(benchmark::kMillisecond);

void BM_cpp_scatter(benchmark::State& state) {
  session s;
  set_up(s);
  std::vector<int32_t> x = s.ints("X");
  const std::vector<int32_t> i = s.ints("I"), v = s.ints("V");
  for (auto _ : state) {
    for (uint32_t k = 0; k < n; ++k) x[static_cast<uint32_t>(i[k] - 1)] = v[k];
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_cpp_scatter)->Unit(benchmark::kMillisecond);

// One element stored into a 1 000 000-element vector, the line tokenised
// and run each time as the session runs it.
// The same on a 10-element vector: as fast, since nothing is copied.
void BM_store_one_in_place(benchmark::State& state, const char* setup) {
  session s;
  s.run(setup);
  for (auto _ : state) s.run("X[5]←0");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_store_one_in_place, million, "X←⍳1000000")->Iterations(1'000'000);
BENCHMARK_CAPTURE(BM_store_one_in_place, ten, "X←⍳10")->Iterations(1'000'000);

}  // namespace

KOVA_BENCHMARK_MAIN();
