// A+.×B on two 500×500 float matrices through the derived-function call,
// beside a cache-friendly (i-k-j) C++ triple loop on the same data in the
// same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/clear.h"
#include "core/heap.h"
#include "core/primitives.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/workspace.h"
#include "eval/apply.h"
#include "eval/operator_framework.h"
#include "dyadic_call.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

using bench::drop_result;
using bench::touch_free_space;

constexpr uint32_t n = 500;

// A xorshift generator, so a seed gives the same matrix in both benchmarks. The seed must not be
// 0, which the shifts would keep at 0. Seed 1 makes x 270369 first, giving 3.69.
std::vector<double> matrix(uint32_t seed) {
  std::vector<double> v(uint64_t{n} * n);
  uint32_t x = seed;
  for (double& d : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    d = (x % 10000) / 100.0;
  }
  return v;
}

// The value stack as the evaluator leaves it for A+.×B: B, the derived
// function +.×, then A.
class inner_call {
 public:
  inner_call() : ctx(64u << 20), w(ctx.block()) {
    clear_ws(w);
    push_matrix();
    // The stack grows downward in 6-byte entries; this opens the slot below B.
    w->sp -= 6;
    write_entry(w, w->sp, stack{0, 0, 2 * prim::times + 1});
    uint32_t entry;
    const uint32_t d = build_derived(entry, 0, w);
    *w->at(d + dfx::kind) = dfx::kind_inner;
    write_entry(w, d + 24, stack{0, 0, 2 * prim::plus + 1});
    push_matrix();
    // Taken once A is on top: A is at base_sp, the derived function at +6 and B at +12, as left()
    // and right() expect.
    base_sp = w->sp;
    touch_free_space(w);
  }
  uint8_t* data(uint32_t entry) { return w->at(arr_data(w, read_entry(w, entry).value)); }
  uint8_t* left() { return data(base_sp); }
  uint8_t* right() { return data(base_sp + 12); }
  // Nothing is pushed again between runs, so the same three entries must stand at base_sp before
  // each call.
  uint32_t run() {
    do_xdy_derfn(w);
    return drop_result(w, base_sp);
  }

 private:
  // Writes only the shape, two lengths of 500; the elements are filled later through left() and
  // right().
  void push_matrix() {
    uint8_t* p = oprslt(static_cast<int32_t>(n * n), 8, ty::floating, 0, w);
    wr32(p, n);
    wr32(p + 4, n);
    w->at(w->sp)[1] = 0;
  }
  ws_context ctx;
  ws* w;
  uint32_t base_sp;
};

void BM_plus_times_500(benchmark::State& s) {
  inner_call c;
  const auto a = matrix(1), b = matrix(2);
  std::memcpy(c.left(), a.data(), 8 * a.size());
  std::memcpy(c.right(), b.data(), 8 * b.size());
  for (auto _ : s) benchmark::DoNotOptimize(c.run());
}

void BM_plus_times_500_plain_ikj(benchmark::State& s) {
  const auto a = matrix(1), b = matrix(2);
  std::vector<double> z(uint64_t{n} * n);
  for (auto _ : s) {
    // Timed with the product, since the loop below adds onto z and would otherwise carry over the
    // previous pass's sums.
    std::fill(z.begin(), z.end(), 0.0);
    for (uint32_t i = 0; i < n; ++i) {
      double* zi = z.data() + uint64_t{i} * n;
      // With i = 1 and k = 2, aik is a[502] and bk starts at b[1000]; j then walks both rows in
      // address order.
      for (uint32_t k = 0; k < n; ++k) {
        const double aik = a[uint64_t{i} * n + k];
        const double* bk = b.data() + uint64_t{k} * n;
        for (uint32_t j = 0; j < n; ++j) zi[j] += aik * bk[j];
      }
    }
    benchmark::DoNotOptimize(z.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_plus_times_500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_times_500_plain_ikj)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
