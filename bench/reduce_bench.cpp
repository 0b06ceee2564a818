// Reduce and scan through the derived-function call, each beside a plain
// C++ loop doing the same work on the same data in the same run:
//   +/⍳1E7 (the sum passes 2^31: the integer loop's overflow exit and the
//   float redo) and +/X on 1E7 small integers against a summing loop,
//   +/X on 1E7 booleans against a word-wise popcount loop,
//   +\X on 1E7 small integers, booleans and floats against running-sum
//   loops (the floats: multiples of 2^-16, whose running sums are exact, and
//   sevenths of both signs, whose extended running sums are cut at every
//   step; the scan carries the extended running sum its result is defined
//   by, the plain loop sums in doubles).
// The scans also count their instructions under callgrind (bench/callgrind_counts.py).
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
#include "operators/reduce.h"
#include "dyadic_call.h"
#include "instruction_count.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

constexpr uint32_t n = 10'000'000;
constexpr uint32_t ws_bytes = 160u << 20;

uint32_t xorshift(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// f/ or f\ over X, in a workspace of `ws_bytes`.
class derived_call : public bench::derived_call {
 public:
  derived_call(uint8_t type, uint32_t code, bool scan) : bench::derived_call(type, code, scan, n, ws_bytes) {}
};

// Integers 0-999 (their running sums pass 2^31 before the end: the scan's
// overflow exit and float redo), or 0-99 (the sums fit).
std::vector<int32_t> small_ints(uint32_t below = 1000) {
  std::vector<int32_t> v(n);
  uint32_t x = 12345;
  for (int32_t& i : v) i = static_cast<int32_t>(xorshift(x) % below);
  return v;
}

void BM_plus_reduce_iota(benchmark::State& s) {
  derived_call c(ty::integer, prim::plus, false);
  std::vector<int32_t> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<int32_t>(i + 1);
  std::memcpy(c.data(), v.data(), 4ull * n);
  for (auto _ : s) benchmark::DoNotOptimize(c.run());
}
void BM_plus_reduce_iota_plain(benchmark::State& s) {
  std::vector<int32_t> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<int32_t>(i + 1);
  for (auto _ : s) {
    int64_t sum = 0;
    for (int32_t x : v) sum += x;
    benchmark::DoNotOptimize(sum);
  }
}

void BM_plus_reduce_ints(benchmark::State& s) {
  derived_call c(ty::integer, prim::plus, false);
  const std::vector<int32_t> v = small_ints();
  std::memcpy(c.data(), v.data(), 4ull * n);
  for (auto _ : s) benchmark::DoNotOptimize(c.run());
}
void BM_plus_reduce_ints_plain(benchmark::State& s) {
  const std::vector<int32_t> v = small_ints();
  for (auto _ : s) {
    int64_t sum = 0;
    for (int32_t x : v) sum += x;
    benchmark::DoNotOptimize(sum);
  }
}
// Integers 0-99: the sum fits, the result stays integer.
void BM_plus_reduce_ints_fit(benchmark::State& s) {
  derived_call c(ty::integer, prim::plus, false);
  const std::vector<int32_t> v = small_ints(100);
  std::memcpy(c.data(), v.data(), 4ull * n);
  for (auto _ : s) benchmark::DoNotOptimize(c.run());
}
// The same loop over the argument's own copy in the workspace.
void BM_plus_reduce_ints_plain_in_ws(benchmark::State& s) {
  derived_call c(ty::integer, prim::plus, false);
  const std::vector<int32_t> v = small_ints();
  std::memcpy(c.data(), v.data(), 4ull * n);
  const int32_t* p = reinterpret_cast<const int32_t*>(c.data());
  for (auto _ : s) {
    int64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += p[i];
    benchmark::DoNotOptimize(sum);
  }
}
void BM_plus_reduce_bools(benchmark::State& s) {
  derived_call c(ty::boolean, prim::plus, false);
  std::vector<uint32_t> v(n / 32 + 1);
  uint32_t x = 777;
  for (uint32_t& word : v) word = xorshift(x);
  std::memcpy(c.data(), v.data(), 4ull * (n + 31) / 32);
  for (auto _ : s) benchmark::DoNotOptimize(c.run());
}
void BM_plus_reduce_bools_popcount(benchmark::State& s) {
  std::vector<uint32_t> v(n / 32 + 1);
  uint32_t x = 777;
  for (uint32_t& word : v) word = xorshift(x);
  for (auto _ : s) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n / 32; ++i) sum += static_cast<uint64_t>(__builtin_popcount(v[i]));
    if constexpr (n % 32 != 0) sum += static_cast<uint64_t>(__builtin_popcount(v[n / 32] >> (32 - n % 32)));
    benchmark::DoNotOptimize(sum);
  }
}

void BM_plus_scan_ints(benchmark::State& s) {
  derived_call c(ty::integer, prim::plus, true);
  const std::vector<int32_t> v = small_ints(100);
  std::memcpy(c.data(), v.data(), 4ull * n);
  kova::bench::CountedLoop counted(s, "plus_scan_ints");
  for (auto _ : s) benchmark::DoNotOptimize(c.run());
}
void BM_plus_scan_overflowing(benchmark::State& s) {
  derived_call c(ty::integer, prim::plus, true);
  const std::vector<int32_t> v = small_ints();
  std::memcpy(c.data(), v.data(), 4ull * n);
  kova::bench::CountedLoop counted(s, "plus_scan_overflowing");
  for (auto _ : s) benchmark::DoNotOptimize(c.run());
}
void BM_plus_scan_ints_plain(benchmark::State& s) {
  const std::vector<int32_t> v = small_ints(100);
  std::vector<int32_t> out(n);
  kova::bench::CountedLoop counted(s, "plus_scan_ints_plain");
  for (auto _ : s) {
    int32_t acc = 0;
    for (uint32_t i = 0; i < n; ++i) {
      acc += v[i];
      out[i] = acc;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_plus_scan_bools(benchmark::State& s) {
  derived_call c(ty::boolean, prim::plus, true);
  std::vector<uint32_t> v(n / 32 + 1);
  uint32_t x = 777;
  for (uint32_t& word : v) word = xorshift(x);
  std::memcpy(c.data(), v.data(), 4ull * (n + 31) / 32);
  kova::bench::CountedLoop counted(s, "plus_scan_bools");
  for (auto _ : s) benchmark::DoNotOptimize(c.run());
}
void BM_plus_scan_bools_plain(benchmark::State& s) {
  std::vector<uint32_t> v(n / 32 + 1);
  uint32_t x = 777;
  for (uint32_t& word : v) word = xorshift(x);
  std::vector<int32_t> out(n);
  kova::bench::CountedLoop counted(s, "plus_scan_bools_plain");
  for (auto _ : s) {
    int32_t acc = 0;
    for (uint32_t i = 0; i < n; ++i) {
      acc += (v[i / 32] >> (31 - i % 32)) & 1;
      out[i] = acc;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
// Multiples of 2^-16 (kind 0) or sevenths of -1E6 to 1E6 (kind 1).
std::vector<double> scan_floats(int kind) {
  std::vector<double> v(n);
  uint32_t x = 4242;
  for (double& d : v) d = kind == 0 ? xorshift(x) / 65536.0 : (static_cast<double>(xorshift(x) % 2000001) - 1e6) / 7;
  return v;
}
void plus_scan_floats(benchmark::State& s, int kind, const char* name) {
  derived_call c(ty::floating, prim::plus, true);
  const std::vector<double> v = scan_floats(kind);
  std::memcpy(c.data(), v.data(), 8ull * n);
  kova::bench::CountedLoop counted(s, name);
  for (auto _ : s) benchmark::DoNotOptimize(c.run());
}
void plus_scan_floats_plain(benchmark::State& s, int kind, const char* name) {
  const std::vector<double> v = scan_floats(kind);
  std::vector<double> out(n);
  kova::bench::CountedLoop counted(s, name);
  for (auto _ : s) {
    double acc = 0;
    for (uint32_t i = 0; i < n; ++i) {
      acc += v[i];
      out[i] = acc;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
void BM_plus_scan_floats(benchmark::State& s) { plus_scan_floats(s, 0, "plus_scan_floats"); }
void BM_plus_scan_floats_plain(benchmark::State& s) { plus_scan_floats_plain(s, 0, "plus_scan_floats_plain"); }
void BM_plus_scan_sevenths(benchmark::State& s) { plus_scan_floats(s, 1, "plus_scan_sevenths"); }
void BM_plus_scan_sevenths_plain(benchmark::State& s) { plus_scan_floats_plain(s, 1, "plus_scan_sevenths_plain"); }
// The bytes the scan moves: 8 read and 8 written per item.
void BM_plus_scan_floats_memcpy(benchmark::State& s) {
  const std::vector<double> v = scan_floats(1);
  std::vector<double> out(n);
  for (auto _ : s) {
    std::memcpy(out.data(), v.data(), 8ull * n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_plus_reduce_iota)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_reduce_iota_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_reduce_ints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_reduce_ints_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_reduce_ints_plain_in_ws)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_reduce_ints_fit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_reduce_bools)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_reduce_bools_popcount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_scan_ints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_scan_ints_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_scan_overflowing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_scan_bools)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_scan_bools_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_scan_floats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_scan_floats_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_scan_sevenths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_scan_sevenths_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plus_scan_floats_memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
