// Scalar primitives over whole arrays, through the whole primitive call
// (cursors, result allocation, loop dispatch, the loop), each beside a plain
// C++ loop doing the same arithmetic on the same data in the same run:
//   X+Y, X×Y on 10 000 000-element integer vectors (with the overflow check),
//   X×Y on float vectors, X∧Y on boolean vectors (against a word-at-a-time
//   loop) and X=Y on character vectors (against a loop that packs the
//   comparison bits).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dyadic_call.h"
#include "eval/apply.h"
#include "core/clear.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/workspace.h"
#include "scalar/vector_loops.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

// Fixed formulas and seeds 1 and 2 fill the two arguments, so the interpreter call and its plain
// counterpart work on equal data. Filling and allocation come before the timed loop. For integer
// plus and times a third variant runs the interpreter's inner loop by itself, which separates the
// cost of the loop from that of the call around it. The arithmetic benchmarks report a byte rate
// through set_bytes, while the boolean and character ones report time alone.
constexpr uint32_t n = 10'000'000;

using bench::dyadic_call;
using bench::fill_words;

// The unsigned product wraps and scatters the values, and the remainder brings them into -30000 to
// 30000. Sums and products (at most 900,000,000 in size) therefore fit in 32 bits, and the
// overflow check never finds one. With seed 1, item 0 is -29999 and item 1 is 21523. The
// subtraction must follow the cast to a signed type, or small remainders would wrap.
void fill_ints(uint8_t* p, uint32_t seed) {
  for (uint32_t i = 0; i < n; ++i) wri32(p + 4 * i, static_cast<int32_t>((i * 2654435761u + seed) % 60001u) - 30000);
}
// Values are multiples of 0.25 from -500 to 500, which doubles hold exactly, as they do the
// products. Item 0 with seed 1 is -499.75.
void fill_doubles(uint8_t* p, uint32_t seed) {
  for (uint32_t i = 0; i < n; ++i) wrf64(p + 8 * i, 0.25 * static_cast<double>((i * 2654435761u + seed) % 4001u) - 500);
}
// Codes run from 97 to 100. Seeds 1 and 2 differ by i % 3 before the remainder by 4, so the two
// vectors agree exactly where i is a multiple of 3, a third of the pairs. At i = 4 they hold 98
// and 99.
void fill_chars(uint8_t* p, uint32_t seed) {
  for (uint32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(97 + (i * 7 + seed * (i % 3)) % 4);
}

// Rounds up to whole 32-bit words, then converts to bytes: 312,500 words, 1,250,000 bytes.
constexpr uint32_t bool_bytes = 4 * ((n + 31) / 32);

// Counts both arguments and the result, so 12 bytes an item for integers and 24 for doubles.
// Widening n keeps the product in 64 bits, since a few dozen iterations would already exceed 32.
void set_bytes(benchmark::State& state, uint64_t per_element_bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * uint64_t{n} * per_element_bytes));
}

// --- X+Y, X×Y on integers ----------------------------------------------------------

void integer_call(benchmark::State& state, uint32_t code) {
  dyadic_call call(ty::integer, code, n, 4 * n);
  fill_ints(call.left_data(), 1);
  fill_ints(call.right_data(), 2);
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  set_bytes(state, 12);
}

// The operation is a template parameter rather than a function pointer, so the compiler can inline
// it and vectorise the loop.
template <class Op>
void integer_plain(benchmark::State& state, Op op) {
  // The vectors are zero-filled on construction, so the pages of z are already touched when timing
  // starts.
  std::vector<int32_t> x(n), y(n), z(n);
  fill_ints(reinterpret_cast<uint8_t*>(x.data()), 1);
  fill_ints(reinterpret_cast<uint8_t*>(y.data()), 2);
  for (auto _ : state) {
    for (uint32_t i = 0; i < n; ++i) z[i] = op(x[i], y[i]);
    benchmark::ClobberMemory();
  }
  set_bytes(state, 12);
}

void BM_apl_int_plus(benchmark::State& state) { integer_call(state, prim::plus); }
void BM_plain_int_plus(benchmark::State& state) {
  integer_plain(state, [](int32_t a, int32_t b) {
    // Adding as unsigned makes overflow wrap instead of being undefined, with no check to slow the
    // loop. The multiplication below does the same.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  });
}
void BM_apl_int_times(benchmark::State& state) { integer_call(state, prim::times); }
void BM_plain_int_times(benchmark::State& state) {
  integer_plain(state, [](int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  });
}

// The integer loops alone, on the same data, without the primitive call
// around them.
template <vector_i_ii* loop>
void loop_alone(benchmark::State& state) {
  std::vector<int32_t> x(n), y(n), z(n);
  fill_ints(reinterpret_cast<uint8_t*>(x.data()), 1);
  fill_ints(reinterpret_cast<uint8_t*>(y.data()), 2);
  for (auto _ : state) {
    // The loop receives the addresses of these pointers, so fresh copies are made each iteration;
    // it then starts at the first item even if it moves them.
    int32_t* zp = z.data();
    int32_t* a = x.data();
    int32_t* b = y.data();
    benchmark::DoNotOptimize(loop(&zp, &a, &b, 4, 4, n, nullptr));
    benchmark::ClobberMemory();
  }
  set_bytes(state, 12);
}
// The loop is chosen at compile time as a template argument, so selecting it costs nothing inside
// the timed region.
void BM_loop_int_plus(benchmark::State& state) { loop_alone<plus_i_ii>(state); }
void BM_loop_int_times(benchmark::State& state) { loop_alone<mult_i_ii>(state); }

// --- X×Y on floats -------------------------------------------------------------------

void BM_apl_float_times(benchmark::State& state) {
  dyadic_call call(ty::floating, prim::times, n, 8 * n);
  fill_doubles(call.left_data(), 1);
  fill_doubles(call.right_data(), 2);
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  set_bytes(state, 24);
}
void BM_plain_float_times(benchmark::State& state) {
  std::vector<double> x(n), y(n), z(n);
  fill_doubles(reinterpret_cast<uint8_t*>(x.data()), 1);
  fill_doubles(reinterpret_cast<uint8_t*>(y.data()), 2);
  for (auto _ : state) {
    for (uint32_t i = 0; i < n; ++i) z[i] = x[i] * y[i];
    benchmark::ClobberMemory();
  }
  set_bytes(state, 24);
}

// --- X∧Y on booleans ------------------------------------------------------------------

void BM_apl_bool_and(benchmark::State& state) {
  // Both the room and the fill use bool_bytes, the packed size, not one byte per item.
  dyadic_call call(ty::boolean, prim::and_, n, bool_bytes);
  fill_words(call.left_data(), 1, bool_bytes);
  fill_words(call.right_data(), 2, bool_bytes);
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
}
void BM_plain_bool_and(benchmark::State& state) {
  std::vector<uint32_t> x(bool_bytes / 4), y(bool_bytes / 4), z(bool_bytes / 4);
  fill_words(reinterpret_cast<uint8_t*>(x.data()), 1, bool_bytes);
  fill_words(reinterpret_cast<uint8_t*>(y.data()), 2, bool_bytes);
  for (auto _ : state) {
    // Each step combines 32 pairs at once, so the whole vector takes 312,500 steps.
    for (size_t i = 0; i < x.size(); ++i) z[i] = x[i] & y[i];
    benchmark::ClobberMemory();
  }
}

// --- X=Y on characters -------------------------------------------------------------------

void BM_apl_char_equal(benchmark::State& state) {
  dyadic_call call(ty::character, prim::equal, n, n);
  fill_chars(call.left_data(), 1);
  fill_chars(call.right_data(), 2);
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
}
void BM_plain_char_equal(benchmark::State& state) {
  std::vector<uint8_t> x(n), y(n);
  std::vector<uint32_t> z((n + 31) / 32);
  fill_chars(x.data(), 1);
  fill_chars(y.data(), 2);
  for (auto _ : state) {
    // Only full groups of 32 are packed, which covers everything because n is a multiple of 32.
    for (uint32_t k = 0; k < n / 32; ++k) {
      uint32_t v = 0;
      // Shifting left puts the first pair of a group in bit 31 and the last in bit 0. As every
      // third pair matches, the first word comes out as 0x92492492.
      for (uint32_t j = 0; j < 32; ++j) v = (v << 1) | (x[32 * k + j] == y[32 * k + j] ? 1u : 0u);
      z[k] = v;
    }
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_apl_int_plus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_int_plus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_int_times)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_int_times)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loop_int_plus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loop_int_times)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_float_times)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_float_times)->Unit(benchmark::kMillisecond);
// Packed arguments of 1.25 MB each finish fast enough for microseconds to be the readable unit.
BENCHMARK(BM_apl_bool_and)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_plain_bool_and)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_apl_char_equal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_char_equal)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova
KOVA_BENCHMARK_MAIN();
