// Scalar primitives against the machine's limit. Each operation is run three
// ways in the same process, on 10 000 000 elements:
//   apl/OP     the whole primitive call (cursors, result allocation, loop
//              dispatch, the loop), as the evaluator makes it;
//   plain/OP   the best plain C++ loop of the same work: AVX2 intrinsics
//              where the processor has them (a portable loop otherwise),
//              into a result buffer whose pages are already touched;
//   memcpy/OP  memcpy moving as many bytes as the operation must (every
//              argument read once, the result written once: a copy of half
//              that total, which reads one half and writes the other).
// The float comparisons are tolerant (⎕CT at its default) in the plain loop
// as in the primitive. The boolean rows work on 1 250 000-byte arguments.
//
// fresh/int_plus and fresh/float_times are the first call of X+Y (X×Y) on a
// workspace whose free space has never been touched, one new workspace per
// iteration (its set-up is not timed); repeat/... is the same call on the
// same workspace, warmed up once. Both count the minor page faults of an
// iteration ("faults", the process's: the prefault thread's are among
// them). Each fresh iteration also times the call repeated on its own
// workspace ("repeat_ms"), and "ratio" is fresh over that repeat.
//
// The reductions and scans (+/X, +\X) on 10 000 000 integers (0 to 99: the
// running sums fit), floats (sevenths of ¯1E6 to 1E6, whose extended running
// sums are cut at every step) and booleans, each beside its plain loop: a
// 64-bit sum (eight items a vector), a fold from the right in doubles (the
// order the primitive folds in), a popcount a 64-bit word; for the scans the
// running sum stored item by item (in doubles for the floats). The float scan
// is also run by each slower kernel (apl/float_scan_avx2, _portable).
//
// Run with --benchmark_repetitions=N: the medians are the figures to read.
#include <benchmark/benchmark.h>

#include <immintrin.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "eval/eval_hooks.h"
#include "core/clear.h"
#include "core/heap.h"
#include "core/system_variable_store.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/workspace.h"
#include "dyadic_call.h"
#include "eval/apply.h"
#include "operators/reduce.h"
#include "scalar/scan_loops.h"

namespace kova {
namespace {

constexpr uint32_t n = 10'000'000;
constexpr uint32_t bool_words = (n + 31) / 32;
constexpr uint32_t bool_bytes = 4 * bool_words;
constexpr double default_ct = 1e-13;

using bench::drop_result;
using bench::dyadic_call;
using bench::fill_words;

bool avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// --- Data ------------------------------------------------------------------------

void fill_ints(uint8_t* p, uint32_t seed) {
  for (uint32_t i = 0; i < n; ++i) wri32(p + 4 * i, static_cast<int32_t>((i * 2654435761u + seed) % 60001u) - 30000);
}
void fill_doubles(uint8_t* p, uint32_t seed) {
  for (uint32_t i = 0; i < n; ++i) wrf64(p + 8 * i, 0.25 * static_cast<double>((i * 2654435761u + seed) % 4001u) - 500);
}
// Characters over four letters: about a quarter of the pairs are equal.
void fill_chars(uint8_t* p, uint32_t seed) {
  for (uint32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(97 + (i * 7 + seed * (i % 3)) % 4);
}
void fill(uint8_t type, uint8_t* p, uint32_t seed) {
  switch (type) {
    case ty::integer: fill_ints(p, seed); break;
    case ty::floating: fill_doubles(p, seed); break;
    case ty::character: fill_chars(p, seed); break;
    default: fill_words(p, seed, bool_bytes); break;
  }
}
uint64_t arg_bytes(uint8_t type) {
  switch (type) {
    case ty::integer: return 4ull * n;
    case ty::floating: return 8ull * n;
    case ty::character: return n;
    default: return bool_bytes;
  }
}

// --- The primitive call -------------------------------------------------------------

// Minor page faults of this process so far (first touches of memory pages).
long minor_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

void apl(benchmark::State& state, uint8_t type, uint32_t code) {
  dyadic_call call(type, code, n, arg_bytes(type));
  fill(type, call.left_data(), 1);
  fill(type, call.right_data(), 2);
  call.run();
  const long faults = minor_faults();
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  state.counters["faults"] = benchmark::Counter(double(minor_faults() - faults), benchmark::Counter::kAvgIterations);
}

// --- memcpy of the bytes moved ------------------------------------------------------

void copy_floor(benchmark::State& state, uint64_t read, uint64_t written) {
  const size_t half = static_cast<size_t>((read + written) / 2);
  std::vector<uint8_t> from(half, 1), to(half, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), half);
    benchmark::ClobberMemory();
  }
}

// --- Plain loops ------------------------------------------------------------------

// Arithmetic: z[i] = op(x[i], y[i]), eight (four) elements a vector.
template <class T, class Op, class Vec>
[[gnu::target("avx2")]] void arith_avx2(const T* x, const T* y, T* z, Vec vec) {
  constexpr uint32_t lanes = 32 / sizeof(T);
  uint32_t i = 0;
  for (; i + lanes <= n; i += lanes) vec(x + i, y + i, z + i);
  for (; i < n; ++i) z[i] = Op{}(x[i], y[i]);
}

template <class T, class Op, class Vec>
void plain_arith(benchmark::State& state, Vec vec) {
  std::vector<T> x(n), y(n), z(n);
  fill(sizeof(T) == 4 ? ty::integer : ty::floating, reinterpret_cast<uint8_t*>(x.data()), 1);
  fill(sizeof(T) == 4 ? ty::integer : ty::floating, reinterpret_cast<uint8_t*>(y.data()), 2);
  for (auto _ : state) {
    if (avx2()) {
      arith_avx2<T, Op>(x.data(), y.data(), z.data(), vec);
    } else {
      for (uint32_t i = 0; i < n; ++i) z[i] = Op{}(x[i], y[i]);
    }
    benchmark::ClobberMemory();
  }
}

struct wrap_plus { int32_t operator()(int32_t a, int32_t b) const { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); } };
struct wrap_minus { int32_t operator()(int32_t a, int32_t b) const { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); } };
struct wrap_times { int32_t operator()(int32_t a, int32_t b) const { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); } };

#define KOVA_VEC_I(name, intrinsic)                                                                   \
  struct name {                                                                                        \
    [[gnu::target("avx2")]] void operator()(const int32_t* x, const int32_t* y, int32_t* z) const {   \
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));                      \
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));                      \
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(z), intrinsic(a, b));                            \
    }                                                                                                  \
  };
KOVA_VEC_I(vec_plus_i, _mm256_add_epi32)
KOVA_VEC_I(vec_minus_i, _mm256_sub_epi32)
KOVA_VEC_I(vec_times_i, _mm256_mullo_epi32)
#undef KOVA_VEC_I

#define KOVA_VEC_F(name, intrinsic)                                                                 \
  struct name {                                                                                      \
    [[gnu::target("avx2")]] void operator()(const double* x, const double* y, double* z) const {    \
      _mm256_storeu_pd(z, intrinsic(_mm256_loadu_pd(x), _mm256_loadu_pd(y)));                       \
    }                                                                                                \
  };
KOVA_VEC_F(vec_plus_f, _mm256_add_pd)
KOVA_VEC_F(vec_minus_f, _mm256_sub_pd)
KOVA_VEC_F(vec_times_f, _mm256_mul_pd)
#undef KOVA_VEC_F

// Booleans, a word (eight words) at a time.
template <class Op, class Vec>
[[gnu::target("avx2")]] void bool_avx2(const uint32_t* x, const uint32_t* y, uint32_t* z, Vec vec) {
  uint32_t i = 0;
  for (; i + 8 <= bool_words; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + i), vec(a, b));
  }
  for (; i < bool_words; ++i) z[i] = Op{}(x[i], y[i]);
}
template <class Op, class Vec>
void plain_bool(benchmark::State& state, Vec vec) {
  std::vector<uint32_t> x(bool_words), y(bool_words), z(bool_words);
  fill_words(reinterpret_cast<uint8_t*>(x.data()), 1, bool_bytes);
  fill_words(reinterpret_cast<uint8_t*>(y.data()), 2, bool_bytes);
  for (auto _ : state) {
    if (avx2()) {
      bool_avx2<Op>(x.data(), y.data(), z.data(), vec);
    } else {
      for (uint32_t i = 0; i < bool_words; ++i) z[i] = Op{}(x[i], y[i]);
    }
    benchmark::ClobberMemory();
  }
}
struct vec_and { [[gnu::target("avx2")]] __m256i operator()(__m256i a, __m256i b) const { return _mm256_and_si256(a, b); } };
struct vec_or { [[gnu::target("avx2")]] __m256i operator()(__m256i a, __m256i b) const { return _mm256_or_si256(a, b); } };
struct vec_xor { [[gnu::target("avx2")]] __m256i operator()(__m256i a, __m256i b) const { return _mm256_xor_si256(a, b); } };

// Comparisons packed 32 to a word, element k of a word in bit 31 - k.
// Portable: a bit at a time.
template <class T, class Rel>
void pack_portable(const T* x, const T* y, uint32_t* z, Rel rel) {
  for (uint32_t k = 0; k < n / 32; ++k) {
    uint32_t v = 0;
    for (uint32_t j = 0; j < 32; ++j) v = (v << 1) | (rel(x[32 * k + j], y[32 * k + j]) ? 1u : 0u);
    z[k] = v;
  }
}

// Characters: one vector of 32 makes a word.
template <bool less>
[[gnu::target("avx2")]] void pack_chars_avx2(const uint8_t* x, const uint8_t* y, uint32_t* z) {
  const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                           15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  for (uint32_t k = 0; k < n / 32; ++k) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 32 * k));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 32 * k));
    // Unsigned a < b: a ≠ b and max(a, b) = b.
    const __m256i m = less ? _mm256_andnot_si256(_mm256_cmpeq_epi8(a, b), _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), b))
                           : _mm256_cmpeq_epi8(a, b);
    const __m256i e = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(m, reverse), 0x4E);
    z[k] = static_cast<uint32_t>(_mm256_movemask_epi8(e));
  }
}

// Integers: four vectors of eight make a word.
template <bool less>
[[gnu::target("avx2")]] void pack_ints_avx2(const int32_t* x, const int32_t* y, uint32_t* z) {
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  for (uint32_t k = 0; k < n / 32; ++k) {
    uint32_t word = 0;
    for (int g = 0; g < 4; ++g) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 32 * k + 8 * g));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 32 * k + 8 * g));
      const __m256i m = _mm256_permutevar8x32_epi32(less ? _mm256_cmpgt_epi32(b, a) : _mm256_cmpeq_epi32(a, b), reverse);
      word |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m))) << (24 - 8 * g);
    }
    z[k] = word;
  }
}

// Floats, tolerantly: a = b when a == b or |a - b| ≤ ⎕CT × max(|a|, |b|);
// a < b when b > a and not a = b. Eight vectors of four make a word.
template <bool less>
[[gnu::target("avx2")]] void pack_floats_avx2(const double* x, const double* y, uint32_t* z, double ct) {
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffll));
  const __m256d tolerance = _mm256_set1_pd(ct);
  for (uint32_t k = 0; k < n / 32; ++k) {
    uint32_t word = 0;
    for (int g = 0; g < 8; ++g) {
      const __m256d a = _mm256_loadu_pd(x + 32 * k + 4 * g);
      const __m256d b = _mm256_loadu_pd(y + 32 * k + 4 * g);
      const __m256d big = _mm256_max_pd(_mm256_and_pd(a, magnitude), _mm256_and_pd(b, magnitude));
      const __m256d near = _mm256_cmp_pd(_mm256_mul_pd(big, tolerance), _mm256_and_pd(_mm256_sub_pd(b, a), magnitude), _CMP_GE_OQ);
      const __m256d eq = _mm256_or_pd(_mm256_cmp_pd(a, b, _CMP_EQ_OQ), near);
      const __m256d m = less ? _mm256_andnot_pd(eq, _mm256_cmp_pd(b, a, _CMP_GT_OQ)) : eq;
      const __m256d r = _mm256_permute4x64_pd(m, 0x1B);  // element 0 to the top lane
      word |= static_cast<uint32_t>(_mm256_movemask_pd(r)) << (28 - 4 * g);
    }
    z[k] = word;
  }
}

template <class T>
bool tolerant_equal(T a, T b) {
  const double x = a, y = b;
  return x == y || std::fmax(std::fabs(x), std::fabs(y)) * default_ct >= std::fabs(y - x);
}

template <class T, bool less>
void plain_compare(benchmark::State& state, uint8_t type) {
  std::vector<T> x(n), y(n);
  std::vector<uint32_t> z(bool_words);
  fill(type, reinterpret_cast<uint8_t*>(x.data()), 1);
  fill(type, reinterpret_cast<uint8_t*>(y.data()), 2);
  for (auto _ : state) {
    if (avx2()) {
      if constexpr (std::is_same_v<T, uint8_t>) pack_chars_avx2<less>(x.data(), y.data(), z.data());
      else if constexpr (std::is_same_v<T, int32_t>) pack_ints_avx2<less>(x.data(), y.data(), z.data());
      else pack_floats_avx2<less>(x.data(), y.data(), z.data(), default_ct);
    } else if constexpr (std::is_same_v<T, double>) {
      pack_portable(x.data(), y.data(), z.data(), [](T a, T b) { return less ? b > a && !tolerant_equal(a, b) : tolerant_equal(a, b); });
    } else {
      pack_portable(x.data(), y.data(), z.data(), [](T a, T b) { return less ? a < b : a == b; });
    }
    benchmark::ClobberMemory();
  }
}

// --- Reductions and scans ------------------------------------------------------------

// f/ or f\ over X, with room for three times its items in floats.
class derived_call : public bench::derived_call {
 public:
  derived_call(uint8_t type, uint32_t code, bool scan)
      : bench::derived_call(type, code, scan, n, static_cast<uint32_t>(3 * 8ull * n + (16u << 20))) {}
};

std::vector<int32_t> small_ints() {
  std::vector<int32_t> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<int32_t>((i * 2654435761u + 7) % 100u);
  return v;
}
std::vector<double> sevenths() {
  std::vector<double> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = (static_cast<double>((i * 2654435761u + 7) % 2000001u) - 1e6) / 7;
  return v;
}
std::vector<uint32_t> bool_words_of() {
  std::vector<uint32_t> v(bool_words);
  fill_words(reinterpret_cast<uint8_t*>(v.data()), 3, bool_bytes);
  return v;
}

template <class T>
void derived(benchmark::State& state, uint8_t type, bool scan, const std::vector<T>& v) {
  derived_call call(type, prim::plus, scan);
  std::memcpy(call.data(), v.data(), sizeof(T) * v.size());
  call.run();
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
}

[[gnu::target("avx2")]] int64_t sum_ints_avx2(const int32_t* x) {
  __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    a = _mm256_add_epi64(a, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)));
    b = _mm256_add_epi64(b, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)));
  }
  alignas(32) int64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(a, b));
  int64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  for (; i < n; ++i) sum += x[i];
  return sum;
}
void plain_sum_ints(benchmark::State& state) {
  const std::vector<int32_t> v = small_ints();
  for (auto _ : state) {
    int64_t sum = 0;
    if (avx2()) {
      sum = sum_ints_avx2(v.data());
    } else {
      for (int32_t x : v) sum += x;
    }
    benchmark::DoNotOptimize(sum);
  }
}
void plain_sum_floats(benchmark::State& state) {
  const std::vector<double> v = sevenths();
  for (auto _ : state) {
    double acc = v[n - 1];
    for (uint32_t i = n - 1; i-- > 0;) acc = v[i] + acc;
    benchmark::DoNotOptimize(acc);
  }
}
[[gnu::target("popcnt")]] uint64_t count_bits_popcnt(const uint32_t* words) {
  uint64_t sum = 0;
  uint32_t i = 0;
  for (; i + 2 <= n / 32; i += 2) {
    uint64_t pair;
    std::memcpy(&pair, words + i, 8);
    sum += static_cast<uint64_t>(__builtin_popcountll(pair));
  }
  for (; i < n / 32; ++i) sum += static_cast<uint64_t>(__builtin_popcount(words[i]));
  if constexpr (n % 32 != 0) sum += static_cast<uint64_t>(__builtin_popcount(words[n / 32] >> (32 - n % 32)));
  return sum;
}
void plain_sum_bools(benchmark::State& state) {
  const std::vector<uint32_t> v = bool_words_of();
  for (auto _ : state) benchmark::DoNotOptimize(count_bits_popcnt(v.data()));
}
template <class T>
void plain_running_sums(benchmark::State& state, const std::vector<T>& v) {
  std::vector<T> out(n);
  for (auto _ : state) {
    T acc = 0;
    for (uint32_t i = 0; i < n; ++i) {
      acc += v[i];
      out[i] = acc;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
void plain_scan_bools(benchmark::State& state) {
  const std::vector<uint32_t> v = bool_words_of();
  std::vector<int32_t> out(n);
  for (auto _ : state) {
    int32_t acc = 0;
    for (uint32_t i = 0; i < n; ++i) {
      acc += (v[i / 32] >> (31 - i % 32)) & 1;
      out[i] = acc;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// --- A fresh workspace region -------------------------------------------------------

// X and Y of n elements pushed on a new workspace as dyadic_call does, but
// with the free space left as the kernel hands it over.
class fresh_call {
 public:
  fresh_call(uint8_t type, uint32_t code)
      : ctx(static_cast<uint32_t>(3 * arg_bytes(type) + (16u << 20))), w(ctx.block()) {
    clear_ws(w);
    push(type);
    fill(type, data_of(w->sp), 2);
    w->sp -= 6;
    write_entry(w, w->sp, stack{0, 0, 2 * code + 1});
    push(type);
    fill(type, data_of(w->sp), 1);
    base_sp = w->sp;
  }
  // One call; its result is freed again, as dyadic_call does.
  uint32_t run() {
    do_xdyop(w);
    return drop_result(w, base_sp);
  }

 private:
  void push(uint8_t type) {
    uint8_t* p = oprslt(static_cast<int32_t>(n), 4, type, 0, w);
    wr32(p, n);
    w->at(w->sp)[1] = 0;
  }
  uint8_t* data_of(uint32_t entry) { return w->at(arr_data(w, read_entry(w, entry).value)); }

  ws_context ctx;
  ws* w;
  uint32_t base_sp = 0;
};

double seconds_of(void (*f)(fresh_call&), fresh_call& call) {
  const auto start = std::chrono::steady_clock::now();
  f(call);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time is the first call's. Each iteration then runs the call once more
// and times a third on the same workspace: "repeat_ms" and "ratio" (the
// sum of first calls over the sum of third calls) pair every first call
// with a repeated one made moments later, so that the machine's swings
// between runs do not enter the ratio.
void fresh(benchmark::State& state, uint8_t type, uint32_t code) {
  long faults = 0;
  double first = 0, repeated = 0;
  const auto call_once = [](fresh_call& c) { benchmark::DoNotOptimize(c.run()); };
  for (auto _ : state) {
    auto call = std::make_unique<fresh_call>(type, code);
    const long before = minor_faults();
    const double t = seconds_of(call_once, *call);
    faults += minor_faults() - before;
    state.SetIterationTime(t);
    first += t;
    call->run();
    repeated += seconds_of(call_once, *call);
    call.reset();
  }
  state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
  state.counters["repeat_ms"] = benchmark::Counter(1e3 * repeated, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = first / repeated;
}

// --- The rows ----------------------------------------------------------------------

template <class F>
void reg(const std::string& name, F f) {
  benchmark::RegisterBenchmark(name.c_str(), f)->Unit(benchmark::kMillisecond)->UseRealTime();
}

template <class F>
void reg_manual(const std::string& name, F f) {
  benchmark::RegisterBenchmark(name.c_str(), f)->Unit(benchmark::kMillisecond)->UseManualTime();
}

void register_all() {
  const uint64_t ib = 4ull * n, fb = 8ull * n;
  // Arithmetic.
  reg("apl/int_plus", [](benchmark::State& s) { apl(s, ty::integer, prim::plus); });
  reg("plain/int_plus", [](benchmark::State& s) { plain_arith<int32_t, wrap_plus>(s, vec_plus_i{}); });
  reg("memcpy/int_plus", [=](benchmark::State& s) { copy_floor(s, 2 * ib, ib); });
  reg("apl/int_times", [](benchmark::State& s) { apl(s, ty::integer, prim::times); });
  reg("plain/int_times", [](benchmark::State& s) { plain_arith<int32_t, wrap_times>(s, vec_times_i{}); });
  reg("apl/int_minus", [](benchmark::State& s) { apl(s, ty::integer, prim::minus); });
  reg("plain/int_minus", [](benchmark::State& s) { plain_arith<int32_t, wrap_minus>(s, vec_minus_i{}); });
  reg("apl/float_plus", [](benchmark::State& s) { apl(s, ty::floating, prim::plus); });
  reg("plain/float_plus", [](benchmark::State& s) { plain_arith<double, std::plus<>>(s, vec_plus_f{}); });
  reg("memcpy/float_plus", [=](benchmark::State& s) { copy_floor(s, 2 * fb, fb); });
  reg("apl/float_times", [](benchmark::State& s) { apl(s, ty::floating, prim::times); });
  reg("plain/float_times", [](benchmark::State& s) { plain_arith<double, std::multiplies<>>(s, vec_times_f{}); });
  reg("apl/float_minus", [](benchmark::State& s) { apl(s, ty::floating, prim::minus); });
  reg("plain/float_minus", [](benchmark::State& s) { plain_arith<double, std::minus<>>(s, vec_minus_f{}); });
  // Booleans.
  reg("apl/bool_and", [](benchmark::State& s) { apl(s, ty::boolean, prim::and_); });
  reg("plain/bool_and", [](benchmark::State& s) { plain_bool<std::bit_and<>>(s, vec_and{}); });
  reg("memcpy/bool_and", [](benchmark::State& s) { copy_floor(s, 2ull * bool_bytes, bool_bytes); });
  reg("apl/bool_or", [](benchmark::State& s) { apl(s, ty::boolean, prim::or_); });
  reg("plain/bool_or", [](benchmark::State& s) { plain_bool<std::bit_or<>>(s, vec_or{}); });
  reg("apl/bool_nequal", [](benchmark::State& s) { apl(s, ty::boolean, prim::not_equal); });
  reg("plain/bool_nequal", [](benchmark::State& s) { plain_bool<std::bit_xor<>>(s, vec_xor{}); });
  // Comparisons.
  reg("apl/char_equal", [](benchmark::State& s) { apl(s, ty::character, prim::equal); });
  reg("plain/char_equal", [](benchmark::State& s) { plain_compare<uint8_t, false>(s, ty::character); });
  reg("memcpy/char_equal", [](benchmark::State& s) { copy_floor(s, 2ull * n, bool_bytes); });
  reg("apl/int_equal", [](benchmark::State& s) { apl(s, ty::integer, prim::equal); });
  reg("plain/int_equal", [](benchmark::State& s) { plain_compare<int32_t, false>(s, ty::integer); });
  reg("memcpy/int_equal", [=](benchmark::State& s) { copy_floor(s, 2 * ib, bool_bytes); });
  reg("apl/int_less", [](benchmark::State& s) { apl(s, ty::integer, prim::less); });
  reg("plain/int_less", [](benchmark::State& s) { plain_compare<int32_t, true>(s, ty::integer); });
  reg("apl/float_equal", [](benchmark::State& s) { apl(s, ty::floating, prim::equal); });
  reg("plain/float_equal", [](benchmark::State& s) { plain_compare<double, false>(s, ty::floating); });
  reg("memcpy/float_equal", [=](benchmark::State& s) { copy_floor(s, 2 * fb, bool_bytes); });
  reg("apl/float_less", [](benchmark::State& s) { apl(s, ty::floating, prim::less); });
  reg("plain/float_less", [](benchmark::State& s) { plain_compare<double, true>(s, ty::floating); });
  // Reductions and scans.
  reg("apl/int_sum", [](benchmark::State& s) { derived(s, ty::integer, false, small_ints()); });
  reg("plain/int_sum", plain_sum_ints);
  reg("apl/float_sum", [](benchmark::State& s) { derived(s, ty::floating, false, sevenths()); });
  reg("plain/float_sum", plain_sum_floats);
  reg("apl/bool_sum", [](benchmark::State& s) { derived(s, ty::boolean, false, bool_words_of()); });
  reg("plain/bool_sum", plain_sum_bools);
  reg("apl/int_scan", [](benchmark::State& s) { derived(s, ty::integer, true, small_ints()); });
  reg("plain/int_scan", [](benchmark::State& s) { plain_running_sums(s, small_ints()); });
  reg("apl/float_scan", [](benchmark::State& s) { derived(s, ty::floating, true, sevenths()); });
  reg("plain/float_scan", [](benchmark::State& s) { plain_running_sums(s, sevenths()); });
  // The float scan by each kernel below the best one the processor has.
  for (scan_kernel k : {scan_kernel::avx2, scan_kernel::portable}) {
    if (k >= best_scan_kernel()) continue;
    reg(k == scan_kernel::avx2 ? "apl/float_scan_avx2" : "apl/float_scan_portable", [k](benchmark::State& s) {
      const scan_kernel before = use_scan_kernel(k);
      derived(s, ty::floating, true, sevenths());
      use_scan_kernel(before);
    });
  }
  reg("apl/bool_scan", [](benchmark::State& s) { derived(s, ty::boolean, true, bool_words_of()); });
  reg("plain/bool_scan", plain_scan_bools);
  // A fresh region against the same call repeated.
  reg_manual("fresh/int_plus", [](benchmark::State& s) { fresh(s, ty::integer, prim::plus); });
  reg("repeat/int_plus", [](benchmark::State& s) { apl(s, ty::integer, prim::plus); });
  reg_manual("fresh/float_times", [](benchmark::State& s) { fresh(s, ty::floating, prim::times); });
  reg("repeat/float_times", [](benchmark::State& s) { apl(s, ty::floating, prim::times); });
}

}  // namespace
}  // namespace kova

int main(int argc, char** argv) {
  kova::install_eval_hooks();  // as an interpreter's start does
  kova::register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
