// )OUT and )IN of a vector of 1 000 000 floats against std::to_chars and
// std::from_chars of the same numbers (15 significant digits). Each loop is
// a counted loop: bench/callgrind_counts.py gives its instructions, which
// the machine's load does not change.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/function_fixture.h"
#include "core/clear.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "session/immediate.h"
#include "instruction_count.h"
#include "session_workspace.h"
#include "interpreter_bench_main.h"

namespace {

// 96 MiB, or 100 663 296 bytes, of which the 1 000 000 doubles of V take 8 000 000.
constexpr uint32_t block_size = 96u << 20;
// Must equal the length written out in the V←1000000⍴0.5 line, since big() copies this many
// doubles over V.
constexpr size_t count = 1000000;
// The process id in the name keeps two runs at the same time from writing one another's file.
const std::string file = "/tmp/kova_bench_tf_" + std::to_string(getpid()) + ".atf";

// The generator is seeded afresh with the same constant, so each call returns the same sequence
// and the APL and C++ loops convert equal values.
std::vector<double> numbers() {
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  std::vector<double> v(count);
  for (double& x : v) x = d(g);
  return v;
}

// Made at first use and then shared by the )OUT and )IN benchmarks. V is created by a session
// line, 0.5 making its elements floats, and its data is then overwritten in place.
kova::ws_context& big() {
  static std::unique_ptr<kova::ws_context> c = [] {
    auto p = kova::bench::session_workspace(block_size, {"V←1000000⍴0.5"});
    kova::ws* w = p->block();
    // The same numbers as the baselines.
    const auto v = numbers();
    uint32_t entry = 0;
    // The scan has no end test, so it relies on the set-up line having defined V, the one variable
    // that line makes.
    for (uint32_t e = kova::wsl::user_symtab;; e += kova::sym::entry_size)
      if (kova::sym_length(w, e) != 0 && kova::sym_kind(w, e) == kova::sym::variable) {
        entry = e;
        break;
      }
    const uint32_t b = kova::sym_value(w, entry);
    std::memcpy(w->at(kova::arr_data(w, b)), v.data(), count * 8);
    return p;
  }();
  return *c;
}

void BM_OutFloats(benchmark::State& state) {
  kova::ws* w = big().block();
  const std::string line = ")OUT " + file + " V";
  {
    kova::bench::CountedLoop counted(state, "OutFloats");
    for (auto _ : state) kova::test::run_session_line(line, w);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_OutFloats)->Unit(benchmark::kMillisecond);

void BM_InFloats(benchmark::State& state) {
  kova::ws* w = big().block();
  // Writes the file before counting starts, so this benchmark also works when BM_OutFloats is
  // filtered out.
  kova::test::run_session_line(")OUT " + file + " V", w);
  const std::string line = ")IN " + file;
  {
    kova::bench::CountedLoop counted(state, "InFloats");
    for (auto _ : state) kova::test::run_session_line(line, w);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_InFloats)->Unit(benchmark::kMillisecond);

void BM_ToChars(benchmark::State& state) {
  const auto v = numbers();
  // 32 bytes a number is ample: a sign, 15 digits, a point and an exponent such as e-05 make 21,
  // and the space 22.
  std::vector<char> out(count * 32);
  kova::bench::CountedLoop counted(state, "ToChars");
  for (auto _ : state) {
    char* p = out.data();
    for (double x : v) {
      p = std::to_chars(p, out.data() + out.size(), x, std::chars_format::general, 15).ptr;
      *p++ = ' ';
    }
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_ToChars)->Unit(benchmark::kMillisecond);

void BM_FromChars(benchmark::State& state) {
  const auto v = numbers();
  std::string text;
  char buffer[32];
  for (double x : v) {
    text.append(buffer, std::to_chars(buffer, buffer + 32, x, std::chars_format::general, 15).ptr);
    text += ' ';
  }
  std::vector<double> back(count);
  kova::bench::CountedLoop counted(state, "FromChars");
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    // from_chars does not skip leading spaces, so the + 1 steps over the separator; after the last
    // number it brings p to end.
    for (size_t i = 0; i < count; ++i) p = std::from_chars(p, end, back[i]).ptr + 1;
    benchmark::DoNotOptimize(back.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_FromChars)->Unit(benchmark::kMillisecond);

}  // namespace

KOVA_BENCHMARK_MAIN();
