// Catenate through the whole primitive call (cursors, result allocation,
// the copy), each beside the plain C++ copy of the same bytes in the same
// run, all giving 10 000 000 elements:
//   X,Y on integer vectors of 5 000 000 each (against two memcpy calls),
//   X,Y on 1000-by-5000 integer matrices, row by row (against a memcpy per
//   half row), and X,Y on boolean vectors whose join is not word-aligned
//   (against one memcpy of all the words).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/clear.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/workspace.h"
#include "eval/apply.h"

namespace kova {
namespace {

constexpr uint32_t n = 10'000'000;
constexpr uint32_t comma = 44;
constexpr uint32_t rows = 1000, half = n / rows / 2;
constexpr uint32_t bool_left = n / 2 + 7;  // the right half starts inside a word

// A workspace holding X, the primitive and Y on its value stack, as the
// evaluator leaves them for a dyadic call.
class dyadic_call {
 public:
  dyadic_call(uint8_t type, std::vector<uint32_t> xshape, std::vector<uint32_t> yshape, uint32_t bytes)
      : ctx(3 * bytes + (16u << 20)), w(ctx.block()) {
    clear_ws(w);
    right = push(type, yshape);
    w->sp -= 6;
    write_entry(w, w->sp, stack{0, 0, 2 * comma + 1});
    left = push(type, xshape);
    base_sp = w->sp;
  }
  uint8_t* data(bool of_left) {
    const uint32_t b = read_entry(w, of_left ? left : right).value;
    return w->at(arr_data(w, b));
  }
  // One call: the result is pushed, then freed again (it is the last block,
  // so the heap top falls back).
  uint32_t run() {
    do_xdyop(w);
    const uint32_t result = read_entry(w, w->sp).value;
    mgarb(result, w);
    w->sp = base_sp;
    return result;
  }

 private:
  uint32_t push(uint8_t type, const std::vector<uint32_t>& shape) {
    uint32_t count = 1;
    for (uint32_t s : shape) count *= s;
    uint8_t* p = oprslt(static_cast<int32_t>(count), 4 * static_cast<uint32_t>(shape.size()), type, 0, w);
    for (size_t i = 0; i < shape.size(); ++i) wr32(p + 4 * i, shape[i]);
    w->at(w->sp)[1] = 0;
    return w->sp;
  }

  ws_context ctx;
  ws* w;
  uint32_t right, left, base_sp;
};

void fill_words(uint8_t* p, uint32_t seed, uint64_t bytes) {
  uint32_t x = seed * 2654435761u + 1;
  for (uint64_t i = 0; i < bytes / 4; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    wr32(p + 4 * i, x);
  }
}

void set_bytes(benchmark::State& state, uint64_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// --- Integer vectors -------------------------------------------------------------------

void BM_apl_cat_int_vectors(benchmark::State& state) {
  dyadic_call call(ty::integer, {n / 2}, {n / 2}, 4 * n);
  fill_words(call.data(true), 1, 2 * n);
  fill_words(call.data(false), 2, 2 * n);
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  set_bytes(state, 4ull * n);
}
void BM_plain_cat_int_vectors(benchmark::State& state) {
  std::vector<int32_t> x(n / 2), y(n / 2), z(n);
  fill_words(reinterpret_cast<uint8_t*>(x.data()), 1, 2 * n);
  fill_words(reinterpret_cast<uint8_t*>(y.data()), 2, 2 * n);
  for (auto _ : state) {
    std::memcpy(z.data(), x.data(), 2 * n);
    std::memcpy(z.data() + n / 2, y.data(), 2 * n);
    benchmark::ClobberMemory();
  }
  set_bytes(state, 4ull * n);
}

// --- Integer matrices, along the last axis -------------------------------------------------

void BM_apl_cat_int_rows(benchmark::State& state) {
  dyadic_call call(ty::integer, {rows, half}, {rows, half}, 4 * n);
  fill_words(call.data(true), 1, 2 * n);
  fill_words(call.data(false), 2, 2 * n);
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  set_bytes(state, 4ull * n);
}
void BM_plain_cat_int_rows(benchmark::State& state) {
  std::vector<int32_t> x(n / 2), y(n / 2), z(n);
  fill_words(reinterpret_cast<uint8_t*>(x.data()), 1, 2 * n);
  fill_words(reinterpret_cast<uint8_t*>(y.data()), 2, 2 * n);
  for (auto _ : state) {
    for (uint32_t r = 0; r < rows; ++r) {
      std::memcpy(z.data() + 2 * r * half, x.data() + r * half, 4 * half);
      std::memcpy(z.data() + (2 * r + 1) * half, y.data() + r * half, 4 * half);
    }
    benchmark::ClobberMemory();
  }
  set_bytes(state, 4ull * n);
}

// --- Boolean vectors ----------------------------------------------------------------------

void BM_apl_cat_bool_vectors(benchmark::State& state) {
  dyadic_call call(ty::boolean, {bool_left}, {n - bool_left}, n / 8 + 8);
  fill_words(call.data(true), 1, data_size(ty::boolean, bool_left));
  fill_words(call.data(false), 2, data_size(ty::boolean, n - bool_left));
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  set_bytes(state, n / 8);
}
void BM_plain_cat_bool_vectors(benchmark::State& state) {
  std::vector<uint32_t> x(n / 64 + 1), y(n / 64 + 1), z(n / 32 + 1);
  fill_words(reinterpret_cast<uint8_t*>(x.data()), 1, 4 * x.size());
  fill_words(reinterpret_cast<uint8_t*>(y.data()), 2, 4 * y.size());
  for (auto _ : state) {
    std::memcpy(z.data(), x.data(), 4 * x.size());
    std::memcpy(z.data() + x.size() - 1, y.data(), 4 * y.size());
    benchmark::ClobberMemory();
  }
  set_bytes(state, n / 8);
}

BENCHMARK(BM_apl_cat_int_vectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_cat_int_vectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_cat_int_rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_cat_int_rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_cat_bool_vectors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_plain_cat_bool_vectors)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kova

BENCHMARK_MAIN();
