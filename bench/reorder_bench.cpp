// Reverse, rotate, transpose, take and drop through the whole primitive
// call, each beside the plain C++ that moves the same bytes in the same run:
//   ⌽M, 1⌽M and ⍉M of a 3000-by-3000 integer matrix (against a reversed
//   copy of each row, two memcpy calls per row, and a tiled transpose),
//   ⌽V of 10 000 000 booleans (against a word-wise bit reversal),
//   9000000↑V and 1000000↓V of 10 000 000 integers (against one memcpy),
//   0 1↓M of a 10000-by-1000 integer matrix (against a memcpy per row).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/primitives.h"
#include "core/values.h"
#include "core/workspace.h"
#include "dyadic_call.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

// Each interpreter benchmark here is paired with plain C++ that does the same movement, so the gap
// between the two is the cost of the primitive call over the raw work. Both sides of a pair fill
// their input with the same seed and length before the timed loop, leaving only the call or the
// copy inside it. After the loop both pass set_bytes the same result size, which makes their rates
// directly comparable. The registrations at the end decide what runs and in which unit it is
// reported.
constexpr uint32_t side = 3000, cells = side * side;
constexpr uint32_t n = 10'000'000;
constexpr uint32_t rows = 10'000, cols = 1000;

using bench::dyadic_call;
using bench::fill_words;
using bench::monadic_call;

// Call this after the timed loop, when state.iterations() holds the final count. The bytes are
// those of one iteration's result, not of input plus output: 36,000,000 for the square matrices.
void set_bytes(benchmark::State& state, uint64_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Seed 3 and the length match the fill_words calls of the interpreter matrix benchmarks, so both
// sides of a pair ask for the same data.
std::vector<int32_t> random_matrix() {
  std::vector<int32_t> v(cells);
  fill_words(reinterpret_cast<uint8_t*>(v.data()), 3, 4ull * cells);
  return v;
}

// --- ⌽M -----------------------------------------------------------------------------

void BM_apl_reverse_matrix(benchmark::State& state) {
  monadic_call call(ty::integer, prim::reverse, {side, side}, 4ull * cells);
  fill_words(call.right_data(), 3, 4ull * cells);
  // DoNotOptimize keeps the call's return value alive, so the compiler cannot treat the work as
  // dead.
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  set_bytes(state, 4ull * cells);
}
void BM_plain_reverse_matrix(benchmark::State& state) {
  const std::vector<int32_t> x = random_matrix();
  std::vector<int32_t> z(cells);
  for (auto _ : state) {
    // Row r occupies items r * side up to (r + 1) * side. The largest index, 9,000,000, fits
    // easily in 32 bits.
    for (uint32_t r = 0; r < side; ++r)
      std::reverse_copy(x.begin() + r * side, x.begin() + (r + 1) * side, z.begin() + r * side);
    // Nothing reads z afterwards. The clobber makes the compiler assume that it is read, so the
    // stores stay in every iteration.
    benchmark::ClobberMemory();
  }
  set_bytes(state, 4ull * cells);
}

// --- 1⌽M ----------------------------------------------------------------------------

void BM_apl_rotate_matrix(benchmark::State& state) {
  // The code is the one used for the monadic reversal; supplying a left argument turns it into a
  // rotation. The empty shape makes that argument a scalar, so a single count applies to every
  // row.
  dyadic_call call(ty::integer, prim::reverse, {}, {side, side}, 4ull * cells);
  wr32(call.left_data(), 1);
  fill_words(call.right_data(), 3, 4ull * cells);
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  set_bytes(state, 4ull * cells);
}
void BM_plain_rotate_matrix(benchmark::State& state) {
  const std::vector<int32_t> x = random_matrix();
  std::vector<int32_t> z(cells);
  for (auto _ : state) {
    for (uint32_t r = 0; r < side; ++r) {
      // Items 1 to 2999 move to places 0 to 2998 as one block of 11,996 bytes, then the row's
      // first item wraps round to place 2999.
      std::memcpy(z.data() + r * side, x.data() + r * side + 1, 4 * (side - 1));
      z[r * side + side - 1] = x[r * side];
    }
    benchmark::ClobberMemory();
  }
  set_bytes(state, 4ull * cells);
}

// --- ⍉M -----------------------------------------------------------------------------

void BM_apl_transpose_matrix(benchmark::State& state) {
  monadic_call call(ty::integer, prim::transpose, {side, side}, 4ull * cells);
  fill_words(call.right_data(), 3, 4ull * cells);
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  set_bytes(state, 4ull * cells);
}
void BM_plain_transpose_matrix(benchmark::State& state) {
  const std::vector<int32_t> x = random_matrix();
  std::vector<int32_t> z(cells);
  // A tile covers 32 by 32 items, 4 KB on each side. A plain row-by-row walk would write each item
  // 12,000 bytes from the last, touching a new cache line every time.
  constexpr uint32_t tile = 32;
  for (auto _ : state) {
    // The std::min bounds cut off the last tile of each axis: 3000 is 93 * 32 + 24, so the tile
    // starting at 2976 is only 24 wide.
    for (uint32_t i0 = 0; i0 < side; i0 += tile)
      for (uint32_t j0 = 0; j0 < side; j0 += tile)
        for (uint32_t i = i0; i < std::min(side, i0 + tile); ++i)
          for (uint32_t j = j0; j < std::min(side, j0 + tile); ++j) z[j * side + i] = x[i * side + j];
    benchmark::ClobberMemory();
  }
  set_bytes(state, 4ull * cells);
}

// --- ⌽ of booleans ------------------------------------------------------------------

void BM_apl_reverse_bools(benchmark::State& state) {
  // Booleans are packed eight to a byte, so the 10,000,000 items need 1,250,000 bytes; the other 8
  // are spare room and are not counted in the rate below.
  monadic_call call(ty::boolean, prim::reverse, {n}, n / 8 + 8);
  fill_words(call.right_data(), 5, data_size(ty::boolean, n));
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  set_bytes(state, n / 8);
}
void BM_plain_reverse_bools(benchmark::State& state) {
  // Reversing whole words is right only when the last word has no padding bits. With a length that
  // is not a multiple of 32, the padding would land at the front of the result. Here there are
  // exactly 312,500 full words.
  static_assert(n % 32 == 0);
  constexpr uint32_t words = n / 32;
  std::vector<uint32_t> x(words), z(words);
  fill_words(reinterpret_cast<uint8_t*>(x.data()), 5, 4ull * words);
  for (auto _ : state) {
    for (uint32_t i = 0; i < words; ++i) {
      // Words are taken from the far end, and then the bits inside each are reversed, which
      // together reverses the whole vector.
      uint32_t v = x[words - 1 - i];
      // The three steps swap neighbouring bits, then pairs, then half-bytes, and the byte swap
      // finishes the job. For example 0x00000001 becomes 0x2, 0x8, 0x80 and finally 0x80000000.
      v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
      v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
      v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
      z[i] = __builtin_bswap32(v);
    }
    benchmark::ClobberMemory();
  }
  set_bytes(state, n / 8);
}

// --- ↑ and ↓ --------------------------------------------------------------------------

void vector_take(benchmark::State& state, uint32_t code, int32_t count, uint64_t kept) {
  // The left argument is a scalar holding the count. The number of items kept is passed separately
  // because it equals the count only for take: dropping 1,000,000 of 10,000,000 keeps 9,000,000.
  dyadic_call call(ty::integer, code, {}, {n}, 4ull * n);
  wr32(call.left_data(), static_cast<uint32_t>(count));
  fill_words(call.right_data(), 7, 4ull * n);
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  set_bytes(state, 4 * kept);
}
void BM_apl_take_vector(benchmark::State& state) { vector_take(state, prim::take, 9'000'000, 9'000'000); }
void BM_apl_drop_vector(benchmark::State& state) { vector_take(state, prim::drop, 1'000'000, 9'000'000); }
// One baseline serves both take and drop, since each keeps 9,000,000 items. The source offset is
// the drop's, and 1,000,000 + 9,000,000 ends exactly at the end of x.
void BM_plain_copy_vector(benchmark::State& state) {
  std::vector<int32_t> x(n), z(n);
  fill_words(reinterpret_cast<uint8_t*>(x.data()), 7, 4ull * n);
  for (auto _ : state) {
    std::memcpy(z.data(), x.data() + 1'000'000, 4ull * 9'000'000);
    benchmark::ClobberMemory();
  }
  set_bytes(state, 4ull * 9'000'000);
}

void BM_apl_drop_columns(benchmark::State& state) {
  // The left shape {2} gives one count per axis. The data size may use n because rows * cols is
  // also 10,000,000.
  dyadic_call call(ty::integer, prim::drop, {2}, {rows, cols}, 4ull * n);
  // Drop no rows and one column; the second count sits 4 bytes after the first.
  wr32(call.left_data(), 0);
  wr32(call.left_data() + 4, 1);
  fill_words(call.right_data(), 7, 4ull * n);
  for (auto _ : state) benchmark::DoNotOptimize(call.run());
  set_bytes(state, 4ull * rows * (cols - 1));
}
void BM_plain_drop_columns(benchmark::State& state) {
  std::vector<int32_t> x(n), z(n);
  fill_words(reinterpret_cast<uint8_t*>(x.data()), 7, 4ull * n);
  for (auto _ : state) {
    // Source rows are 1000 items apart but result rows only 999, so the result is packed without
    // gaps. Each copy skips one item and moves 3,996 bytes; the tail of z stays unused.
    for (uint32_t r = 0; r < rows; ++r)
      std::memcpy(z.data() + r * (cols - 1), x.data() + r * cols + 1, 4 * (cols - 1));
    benchmark::ClobberMemory();
  }
  set_bytes(state, 4ull * rows * (cols - 1));
}

BENCHMARK(BM_apl_reverse_matrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_reverse_matrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_rotate_matrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_rotate_matrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_transpose_matrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_transpose_matrix)->Unit(benchmark::kMillisecond);
// The boolean pair moves only 1.25 MB an iteration, hence microseconds instead of milliseconds.
BENCHMARK(BM_apl_reverse_bools)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_plain_reverse_bools)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_apl_take_vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_drop_vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_copy_vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_drop_columns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_drop_columns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
