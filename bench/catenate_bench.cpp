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

#include "core/values.h"
#include "core/workspace.h"
#include "dyadic_call.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

constexpr uint32_t n = 10'000'000;
constexpr uint32_t rows = 1000, half = n / rows / 2;
constexpr uint32_t bool_left = n / 2 + 7;  // the right half starts inside a word

using bench::dyadic_call;
using bench::fill_words;


void set_bytes(benchmark::State& state, uint64_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// --- Integer vectors -------------------------------------------------------------------

void BM_apl_cat_int_vectors(benchmark::State& state) {
  dyadic_call call(ty::integer, prim::comma, {n / 2}, {n / 2}, 4 * n);
  fill_words(call.left_data(), 1, 2 * n);
  fill_words(call.right_data(), 2, 2 * n);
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
  dyadic_call call(ty::integer, prim::comma, {rows, half}, {rows, half}, 4 * n);
  fill_words(call.left_data(), 1, 2 * n);
  fill_words(call.right_data(), 2, 2 * n);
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
  dyadic_call call(ty::boolean, prim::comma, {bool_left}, {n - bool_left}, n / 8 + 8);
  fill_words(call.left_data(), 1, data_size(ty::boolean, bool_left));
  fill_words(call.right_data(), 2, data_size(ty::boolean, n - bool_left));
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

KOVA_BENCHMARK_MAIN();
