// Scans and boolean loops through the derived-function and primitive calls,
// each beside a plain C++ loop doing the same work on the same data in the
// same run (the plain loops compiled for AVX2 where the processor has it, as
// the primitives' own loops are):
//   +\X on 1E7 small integers and on 1E7 floats against a running-sum loop;
//   +\X on 1E7 integers whose running sums leave 32 bits early, in the
//   middle and only near the end (the scan goes on in floats from there);
//   ×\ ⌈\ ⌊\ on integers, ⌈\ ⌊\ on floats, ∧\ ∨\ ≠\ on booleans;
//   +/X and ∧/X on 1E7 booleans and X∧Y, X∨Y, X≠Y on 1E7 booleans against
//   word loops (population count, AND of 64-bit words).
// The loops also count their instructions under callgrind (bench/callgrind_counts.py).
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <cstring>
#include <vector>

#include "core/primitives.h"
#include "core/values.h"
#include "dyadic_call.h"
#include "instruction_count.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

constexpr uint32_t n = 10'000'000;
constexpr uint32_t ws_bytes = 256u << 20;
constexpr uint32_t bool_words = (n + 31) / 32;
constexpr uint32_t bool_bytes = 4 * bool_words;

uint32_t xorshift(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

const bool avx2 = __builtin_cpu_supports("avx2");

// --- the data -----------------------------------------------------------------------------

// Integers 0 to below-1.
std::vector<int32_t> small_ints(uint32_t below) {
  std::vector<int32_t> v(n);
  uint32_t x = 12345;
  for (int32_t& i : v) i = static_cast<int32_t>(xorshift(x) % below);
  return v;
}

// Integers 0-99 with large ones (up to 10^6) from item `from` on: the running sums leave
// 32 bits a little after it.
std::vector<int32_t> overflowing_at(uint32_t from) {
  std::vector<int32_t> v = small_ints(100);
  uint32_t x = 999;
  for (uint32_t i = from; i < n; ++i) v[i] = static_cast<int32_t>(xorshift(x) % 1'000'000);
  return v;
}

// Integers of both signs, for ⌈ and ⌊.
std::vector<int32_t> signed_ints() {
  std::vector<int32_t> v(n);
  uint32_t x = 2468;
  for (int32_t& i : v) i = static_cast<int32_t>(xorshift(x)) / 2;
  return v;
}

// Ones with a two every so often and a zero near the end: ×\ stays integer.
std::vector<int32_t> product_ints() {
  std::vector<int32_t> v(n, 1);
  for (uint32_t i = 0; i < 30; ++i) v[i * (n / 31)] = 2;
  v[n - 10] = 0;
  return v;
}

// Multiples of 2^-16 (their running sums exact), or sevenths of both signs.
std::vector<double> floats(int kind) {
  std::vector<double> v(n);
  uint32_t x = 4242;
  for (double& d : v) d = kind == 0 ? xorshift(x) / 65536.0 : (static_cast<double>(xorshift(x) % 2000001) - 1e6) / 7;
  return v;
}

std::vector<uint32_t> bool_data(uint32_t seed) {
  std::vector<uint32_t> v(bool_words);
  for (uint32_t& word : v) word = xorshift(seed);
  v.back() &= ~0u << ((32 - n % 32) % 32);
  return v;
}

// Ones but for one clear bit: near the end for ∧\ (which then runs to it), near the start
// for ∧/ (which goes from the end).
std::vector<uint32_t> bool_ones(uint32_t clear) {
  std::vector<uint32_t> v(bool_words, ~0u);
  v.back() &= ~0u << ((32 - n % 32) % 32);
  v[clear / 32] &= ~(0x80000000u >> (clear % 32));
  return v;
}

// --- the calls ----------------------------------------------------------------------------

template <class T>
void derived_run(benchmark::State& s, uint8_t type, uint32_t code, bool scan, const std::vector<T>& v,
                 uint64_t bytes, const char* name) {
  bench::derived_call c(type, code, scan, n, ws_bytes);
  std::memcpy(c.data(), v.data(), bytes);
  bench::CountedLoop counted(s, name);
  for (auto _ : s) benchmark::DoNotOptimize(c.run());
}

void scan_ints(benchmark::State& s, uint32_t code, const std::vector<int32_t>& v, const char* name) {
  derived_run(s, ty::integer, code, true, v, 4ull * n, name);
}
void scan_floats(benchmark::State& s, uint32_t code, const std::vector<double>& v, const char* name) {
  derived_run(s, ty::floating, code, true, v, 8ull * n, name);
}
void bools(benchmark::State& s, uint32_t code, bool scan, const std::vector<uint32_t>& v, const char* name) {
  derived_run(s, ty::boolean, code, scan, v, bool_bytes, name);
}

// --- the plain loops ----------------------------------------------------------------------

template <class T>
[[gnu::target("avx2"), gnu::noinline]] void running_sum_avx2(const T* x, T* z, uint32_t count) {
  T acc = 0;
  for (uint32_t i = 0; i < count; ++i) {
    acc += x[i];
    z[i] = acc;
  }
}
template <class T>
[[gnu::noinline]] void running_sum(const T* x, T* z, uint32_t count) {
  T acc = 0;
  for (uint32_t i = 0; i < count; ++i) {
    acc += x[i];
    z[i] = acc;
  }
}

template <class T>
void plain_running_sum(benchmark::State& s, const std::vector<T>& v, const char* name) {
  std::vector<T> out(n);
  bench::CountedLoop counted(s, name);
  for (auto _ : s) {
    if (avx2)
      running_sum_avx2(v.data(), out.data(), n);
    else
      running_sum(v.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// Four sums, so that the counts overlap.
[[gnu::target("popcnt,avx2"), gnu::noinline]] uint64_t popcount_words(const uint64_t* x, uint32_t count) {
  uint64_t a = 0, b = 0, c = 0, d = 0;
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    a += static_cast<uint64_t>(__builtin_popcountll(x[i]));
    b += static_cast<uint64_t>(__builtin_popcountll(x[i + 1]));
    c += static_cast<uint64_t>(__builtin_popcountll(x[i + 2]));
    d += static_cast<uint64_t>(__builtin_popcountll(x[i + 3]));
  }
  for (; i < count; ++i) a += static_cast<uint64_t>(__builtin_popcountll(x[i]));
  return a + b + c + d;
}

// Four words a step.
[[gnu::target("avx2"), gnu::noinline]] void and_words(const uint64_t* x, const uint64_t* y, uint64_t* z,
                                                      uint32_t count) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + i),
                        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i))));
  for (; i < count; ++i) z[i] = x[i] & y[i];
}

// --- + scan ---------------------------------------------------------------------------------

void BM_plus_scan_ints(benchmark::State& s) { scan_ints(s, prim::plus, small_ints(100), "plus_scan_ints"); }
void BM_plus_scan_ints_plain(benchmark::State& s) { plain_running_sum(s, small_ints(100), "plus_scan_ints_plain"); }
void BM_plus_scan_floats(benchmark::State& s) { scan_floats(s, prim::plus, floats(0), "plus_scan_floats"); }
void BM_plus_scan_sevenths(benchmark::State& s) { scan_floats(s, prim::plus, floats(1), "plus_scan_sevenths"); }
void BM_plus_scan_floats_plain(benchmark::State& s) { plain_running_sum(s, floats(0), "plus_scan_floats_plain"); }

// The sums leave 32 bits after about a tenth, a half and nine tenths of the items.
void BM_plus_scan_overflow_early(benchmark::State& s) {
  scan_ints(s, prim::plus, overflowing_at(n / 10), "plus_scan_overflow_early");
}
void BM_plus_scan_overflow_middle(benchmark::State& s) {
  scan_ints(s, prim::plus, overflowing_at(n / 2), "plus_scan_overflow_middle");
}
void BM_plus_scan_overflow_late(benchmark::State& s) {
  scan_ints(s, prim::plus, overflowing_at(n / 10 * 9), "plus_scan_overflow_late");
}
// The same result type built in one pass: a running sum in 64 bits stored as doubles.
void BM_plus_scan_overflow_plain(benchmark::State& s) {
  const std::vector<int32_t> v = overflowing_at(n / 2);
  std::vector<double> out(n);
  for (auto _ : s) {
    int64_t acc = 0;
    for (uint32_t i = 0; i < n; ++i) {
      acc += v[i];
      out[i] = static_cast<double>(acc);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// --- × ⌈ ⌊ scans ----------------------------------------------------------------------------

void BM_times_scan_ints(benchmark::State& s) { scan_ints(s, prim::times, product_ints(), "times_scan_ints"); }
void BM_max_scan_ints(benchmark::State& s) { scan_ints(s, prim::ceiling, signed_ints(), "max_scan_ints"); }
void BM_min_scan_ints(benchmark::State& s) { scan_ints(s, prim::floor, signed_ints(), "min_scan_ints"); }
void BM_max_scan_floats(benchmark::State& s) { scan_floats(s, prim::ceiling, floats(1), "max_scan_floats"); }
void BM_min_scan_floats(benchmark::State& s) { scan_floats(s, prim::floor, floats(1), "min_scan_floats"); }
void BM_max_scan_ints_plain(benchmark::State& s) {
  const std::vector<int32_t> v = signed_ints();
  std::vector<int32_t> out(n);
  for (auto _ : s) {
    int32_t acc = v[0];
    for (uint32_t i = 0; i < n; ++i) {
      acc = v[i] > acc ? v[i] : acc;
      out[i] = acc;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// --- boolean scans ----------------------------------------------------------------------------

void BM_and_scan_bools(benchmark::State& s) { bools(s, prim::and_, true, bool_ones(n - 3), "and_scan_bools"); }
void BM_or_scan_bools(benchmark::State& s) {
  std::vector<uint32_t> v(bool_words, 0);
  v.back() = 0x00010000u;
  bools(s, prim::or_, true, v, "or_scan_bools");
}
void BM_nequal_scan_bools(benchmark::State& s) { bools(s, prim::not_equal, true, bool_data(777), "nequal_scan_bools"); }

// --- boolean reductions and dyadic functions -----------------------------------------------------

void BM_plus_reduce_bools(benchmark::State& s) { bools(s, prim::plus, false, bool_data(777), "plus_reduce_bools"); }
void BM_and_reduce_bools(benchmark::State& s) { bools(s, prim::and_, false, bool_ones(2), "and_reduce_bools"); }
void BM_plus_reduce_bools_popcount(benchmark::State& s) {
  const std::vector<uint32_t> v = bool_data(777);
  std::vector<uint64_t> words((bool_words + 1) / 2, 0);
  std::memcpy(words.data(), v.data(), bool_bytes);
  bench::CountedLoop counted(s, "plus_reduce_bools_popcount");
  for (auto _ : s) benchmark::DoNotOptimize(popcount_words(words.data(), static_cast<uint32_t>(words.size())));
}

void dyadic_bools(benchmark::State& s, uint32_t code, const char* name) {
  bench::dyadic_call call(ty::boolean, code, n, bool_bytes);
  const std::vector<uint32_t> x = bool_data(1), y = bool_data(2);
  std::memcpy(call.left_data(), x.data(), bool_bytes);
  std::memcpy(call.right_data(), y.data(), bool_bytes);
  bench::CountedLoop counted(s, name);
  for (auto _ : s) benchmark::DoNotOptimize(call.run());
}
void BM_and_bools(benchmark::State& s) { dyadic_bools(s, prim::and_, "and_bools"); }
void BM_or_bools(benchmark::State& s) { dyadic_bools(s, prim::or_, "or_bools"); }
void BM_nequal_bools(benchmark::State& s) { dyadic_bools(s, prim::not_equal, "nequal_bools"); }
void BM_and_bools_words(benchmark::State& s) {
  const size_t words = (bool_words + 1) / 2;
  std::vector<uint64_t> x(words, 0), y(words, 0), z(words);
  const std::vector<uint32_t> a = bool_data(1), b = bool_data(2);
  std::memcpy(x.data(), a.data(), bool_bytes);
  std::memcpy(y.data(), b.data(), bool_bytes);
  bench::CountedLoop counted(s, "and_bools_words");
  for (auto _ : s) {
    and_words(x.data(), y.data(), z.data(), static_cast<uint32_t>(words));
    benchmark::DoNotOptimize(z.data());
    benchmark::ClobberMemory();
  }
}

#define KOVA_MS(b) BENCHMARK(b)->Unit(benchmark::kMillisecond)
#define KOVA_US(b) BENCHMARK(b)->Unit(benchmark::kMicrosecond)
KOVA_MS(BM_plus_scan_ints);
KOVA_MS(BM_plus_scan_ints_plain);
KOVA_MS(BM_plus_scan_floats);
KOVA_MS(BM_plus_scan_sevenths);
KOVA_MS(BM_plus_scan_floats_plain);
KOVA_MS(BM_plus_scan_overflow_early);
KOVA_MS(BM_plus_scan_overflow_middle);
KOVA_MS(BM_plus_scan_overflow_late);
KOVA_MS(BM_plus_scan_overflow_plain);
KOVA_MS(BM_times_scan_ints);
KOVA_MS(BM_max_scan_ints);
KOVA_MS(BM_min_scan_ints);
KOVA_MS(BM_max_scan_ints_plain);
KOVA_MS(BM_max_scan_floats);
KOVA_MS(BM_min_scan_floats);
KOVA_MS(BM_and_scan_bools);
KOVA_MS(BM_or_scan_bools);
KOVA_MS(BM_nequal_scan_bools);
KOVA_US(BM_plus_reduce_bools);
KOVA_US(BM_and_reduce_bools);
KOVA_US(BM_plus_reduce_bools_popcount);
KOVA_US(BM_and_bools);
KOVA_US(BM_or_bools);
KOVA_US(BM_nequal_bools);
KOVA_US(BM_and_bools_words);

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
