// System-function handlers beside plain C++ doing the same work in the same
// run:
//   the row sort of ⎕NL over 30 000 names of up to 12 characters against
//   std::sort of the same rows (the symbol table holds at most about a
//   thousand names, so the rows are sorted as ⎕NL sorts its result), and
//   ⎕NL 2 over a full symbol table;
//   ⎕UCS and ⎕AF of 10 000 000 characters and back against a loop that
//   looks every element up in a table;
//   dyadic ⎕DR of 10 000 000 integers into characters (4 ⎕DR, every word's
//   bytes reversed) and into floats (3 ⎕DR, the halves of every 8 bytes
//   exchanged) against a copy that reverses the bytes of every word.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/clear.h"
#include "core/cursors.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/workspace.h"
#include "host/charset.h"
#include "sysfn/data_representation.h"
#include "sysfn/name_queries.h"
#include "sysfn/quad_conversions.h"
#include "sysfn/sort.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

constexpr uint32_t ws_bytes = 128u << 20;
constexpr uint32_t names = 30'000;
constexpr uint32_t width = 12;
constexpr uint32_t chars = 10'000'000;

uint32_t xorshift(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// Blank-padded rows of random capitals and digits.
std::vector<uint8_t> name_rows() {
  std::vector<uint8_t> rows(size_t{names} * width, 32);
  uint32_t x = 2463534242u;
  for (uint32_t r = 0; r < names; ++r) {
    const uint32_t len = 1 + xorshift(x) % width;
    for (uint32_t i = 0; i < len; ++i) {
      const uint32_t k = xorshift(x) % 36;
      rows[size_t{r} * width + i] = static_cast<uint8_t>(k < 26 ? 97 + k : 48 + (k - 26));
    }
  }
  return rows;
}

void BM_nl_row_sort(benchmark::State& state) {
  ws_context ctx(1u << 20);
  clear_ws(ctx.block());
  const std::vector<uint8_t> rows = name_rows();
  std::vector<uint8_t> work(rows.size());
  for (auto _ : state) {
    std::memcpy(work.data(), rows.data(), rows.size());
    shell_sort(names, width, work.data(), ctx.block());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_nl_row_sort)->Unit(benchmark::kMillisecond);

void BM_std_sort_rows(benchmark::State& state) {
  const std::vector<uint8_t> rows = name_rows();
  using row = std::array<uint8_t, width>;
  std::vector<row> source(names), work(names);
  for (uint32_t r = 0; r < names; ++r) std::memcpy(source[r].data(), rows.data() + size_t{r} * width, width);
  for (auto _ : state) {
    work = source;
    std::sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_std_sort_rows)->Unit(benchmark::kMillisecond);

// ⎕NL 2 over a symbol table filled with variables of up to three characters.
void BM_nl_full_table(benchmark::State& state) {
  ws_context ctx(ws_bytes);
  ws* w = ctx.block();
  clear_ws(w);
  uint32_t x = 88172645u;
  uint32_t made = 0;
  while (made + 16 < w->sym_count) {
    uint8_t* name = w->at(sym::scratch_name);
    const uint32_t len = 1 + xorshift(x) % 3;  // kept in the entries themselves
    for (uint32_t i = 0; i < len; ++i) {
      const uint32_t k = xorshift(x) % 36;
      name[i] = static_cast<uint8_t>(i == 0 ? 97 + k % 26 : k < 26 ? 97 + k : 48 + (k - 26));
    }
    uint32_t entry = 0, offset = 0;
    if (symfnd(entry, offset, len, w) == 0 || entry == 0) continue;
    offset = syment(entry, len, w);
    *w->at(wsl::symtab + offset + sym::f_kind) = sym::variable;
    ++made;
  }
  // ⎕NL's right argument: the scalar 2.
  uint8_t* p = oprslt(1, 0, ty::integer, 0, w);
  wri32(p, 2);
  const uint32_t arg = read_entry(w, w->sp).value;
  const uint32_t base = w->sp;
  for (auto _ : state) {
    sfnl_monadic(arg, w);
    const uint32_t result = read_entry(w, w->sp).value;
    benchmark::DoNotOptimize(result);
    mgarb(result, w);
    w->sp = base;
  }
  state.counters["names"] = made;
}
BENCHMARK(BM_nl_full_table)->Unit(benchmark::kMicrosecond);

// A workspace with one argument on the value stack and the right cursor on it.
class conversion_setup {
 public:
  explicit conversion_setup(bool text, int32_t left_value = 0) : ctx(ws_bytes), w(ctx.block()) {
    clear_ws(w);
    if (left_value != 0) {
      wri32(oprslt(1, 0, ty::integer, 0, w), left_value);
      left = read_entry(w, w->sp).value;
    }
    uint8_t* p = oprslt(static_cast<int32_t>(chars), 4, text ? ty::character : ty::integer, 0, w);
    wr32(p, chars);
    uint32_t x = 1234567u;
    for (uint32_t i = 0; i < chars; ++i) {
      const uint32_t c = 32 + xorshift(x) % 200;
      if (text) p[4 + i] = static_cast<uint8_t>(c);
      else wri32(p + 4 + 4 * i, static_cast<int32_t>(c));
    }
    w->at(w->sp)[1] = 0;
    xopafx(0, &w->right, w->sp, w);
    base = w->sp;
  }
  void run(void (*handler)(uint32_t, ws*)) {
    handler(cursor_block(&w->right, w), w);
    const uint32_t result = read_entry(w, w->sp).value;
    benchmark::DoNotOptimize(result);
    mgarb(result, w);
    w->sp = base;
  }
  void run(void (*handler)(uint32_t, uint32_t, ws*)) {
    handler(left, cursor_block(&w->right, w), w);
    const uint32_t result = read_entry(w, w->sp).value;
    benchmark::DoNotOptimize(result);
    mgarb(result, w);
    w->sp = base;
  }
  ws_context ctx;
  ws* w;
  uint32_t left = 0;
  uint32_t base = 0;
};

void BM_ucs_of_text(benchmark::State& state) {
  conversion_setup s(true);
  for (auto _ : state) s.run(sfucs_monadic);
}
BENCHMARK(BM_ucs_of_text)->Unit(benchmark::kMillisecond);

void BM_af_of_text(benchmark::State& state) {
  conversion_setup s(true);
  for (auto _ : state) s.run(sfaf_monadic);
}
BENCHMARK(BM_af_of_text)->Unit(benchmark::kMillisecond);

void BM_ucs_of_numbers(benchmark::State& state) {
  conversion_setup s(false);
  for (auto _ : state) s.run(sfucs_monadic);
}
BENCHMARK(BM_ucs_of_numbers)->Unit(benchmark::kMillisecond);

void BM_af_of_numbers(benchmark::State& state) {
  conversion_setup s(false);
  for (auto _ : state) s.run(sfaf_monadic);
}
BENCHMARK(BM_af_of_numbers)->Unit(benchmark::kMillisecond);

// The plain loops: characters through a 256-entry table into integers, and
// integers through a 65 536-entry table into characters.
void BM_table_lookup_text(benchmark::State& state) {
  std::vector<uint8_t> in(chars);
  uint32_t x = 1234567u;
  for (uint8_t& c : in) c = static_cast<uint8_t>(32 + xorshift(x) % 200);
  std::array<int32_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = convert_to_unicode(static_cast<uint8_t>(i));
  std::vector<int32_t> out(chars);
  for (auto _ : state) {
    for (uint32_t i = 0; i < chars; ++i) out[i] = table[in[i]];
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_table_lookup_text)->Unit(benchmark::kMillisecond);

void BM_table_lookup_numbers(benchmark::State& state) {
  std::vector<int32_t> in(chars);
  uint32_t x = 1234567u;
  for (int32_t& c : in) c = static_cast<int32_t>(32 + xorshift(x) % 200);
  std::vector<uint8_t> table(65536);
  for (uint32_t p = 0; p < 65536; ++p) table[p] = convert_from_unicode(static_cast<uint16_t>(p));
  std::vector<uint8_t> out(chars);
  for (auto _ : state) {
    for (uint32_t i = 0; i < chars; ++i) {
      const uint32_t v = static_cast<uint32_t>(in[i]);
      out[i] = v < 65536 ? table[v] : 81;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_table_lookup_numbers)->Unit(benchmark::kMillisecond);

void BM_dr_ints_to_chars(benchmark::State& state) {
  conversion_setup s(false, 4);
  for (auto _ : state) s.run(sfdr_dyadic);
  state.SetBytesProcessed(int64_t{state.iterations()} * 4 * chars);
}
BENCHMARK(BM_dr_ints_to_chars)->Unit(benchmark::kMillisecond);

void BM_dr_ints_to_floats(benchmark::State& state) {
  conversion_setup s(false, 3);
  for (auto _ : state) s.run(sfdr_dyadic);
  state.SetBytesProcessed(int64_t{state.iterations()} * 4 * chars);
}
BENCHMARK(BM_dr_ints_to_floats)->Unit(benchmark::kMillisecond);

// The plain copy of the same 40 000 000 bytes, reversing every word's bytes.
void BM_copy_reversing_bytes(benchmark::State& state) {
  std::vector<uint32_t> in(chars), out(chars);
  uint32_t x = 1234567u;
  for (uint32_t& v : in) v = xorshift(x);
  for (auto _ : state) {
    for (uint32_t i = 0; i < chars; ++i) out[i] = __builtin_bswap32(in[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t{state.iterations()} * 4 * chars);
}
BENCHMARK(BM_copy_reversing_bytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
