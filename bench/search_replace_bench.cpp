// ⎕SS over 100 MB of random small letters, each beside plain C++ doing the
// same work in the same run:
//   0 ⎕SS of a 3-character string against std::boyer_moore_horspool_searcher
//   collecting the same positions;
//   1 ⎕SS of a regular expression against a direct pcre2_match loop
//   collecting the same positions and lengths.
#include <benchmark/benchmark.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/clear.h"
#include "core/cursors.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/workspace.h"
#include "host/charset.h"
#include "sysfn/search_replace.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

constexpr uint32_t text_length = 100'000'000;
// 256u << 20 is 268,435,456 bytes: the 100,000,000 one-byte characters fit, with room left for the
// search string and the results.
constexpr uint32_t ws_bytes = 256u << 20;
const std::string plain_string = "abc";
// On uniform letters "abc" should turn up about 100,000,000 / 26³ ≈ 5,690 times and this pattern
// about 100,000,000 × 2 / 26⁴ ≈ 438 times, a rough check on the "found" counters.
const std::string pattern = "ab[cd]e";

// The state is updated in place and must start nonzero, since zero shifts and xors to zero for
// good.
uint32_t xorshift(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// The text in the display font (a to z).
const std::string& font_text() {
  // Built on the first call and kept for the whole process. The fixed seed gives the same text in
  // each run, so the contenders search identical input and their "found" counters can be compared.
  static const std::string t = [] {
    std::string s(text_length, 'a');
    uint32_t x = 2463534242u;
    for (char& c : s) c = static_cast<char>('a' + xorshift(x) % 26);
    return s;
  }();
  return t;
}

// A workspace whose value stack holds (text search) with the right cursor on it.
class search_setup {
 public:
  explicit search_setup(const std::string& search) : ctx(ws_bytes), w(ctx.block()) {
    clear_ws(w);
    const std::string& text = font_text();
    const uint64_t text_block = array_block_length(4, text.size());
    const uint64_t search_block = array_block_length(4, search.size());
    // One allocation holds the outer array and both character vectors, so the size asked for is
    // the sum of the two inner blocks.
    uint8_t* shape = oprslt(2, 4, ty::nested, static_cast<uint32_t>(text_block + search_block), w);
    uint8_t* block = shape - arr::shape;
    wr32(shape, 2);
    // The items start 12 bytes past the shape: 4 for the length (2), then two 4-byte offsets.
    uint8_t* item = shape + 12;
    auto put = [&](const std::string& s, int i) {
      // Items are recorded as offsets from the start of the outer block, not as pointers. The
      // first one is arr::shape + 12.
      wr32(shape + 4 + 4 * i, static_cast<uint32_t>(item - block));
      wr32(item, 0);
      wr32(item + 4, static_cast<uint32_t>(array_block_length(4, s.size())));
      item[arr::type] = ty::character;
      item[arr::type + 1] = 0;
      wr16(item + arr::rank4, 4);
      wr32(item + arr::shape, static_cast<uint32_t>(s.size()));
      for (size_t k = 0; k < s.size(); ++k) item[16 + k] = fontin(static_cast<uint8_t>(s[k]));
      item += array_block_length(4, s.size());
    };
    // The order matters: put writes at item and then moves it past the block just written, so the
    // text becomes item 0 and the search string item 1.
    put(text, 0);
    put(search, 1);
    w->at(w->sp)[1] = 0;
    xopafx(0, &w->right, w->sp, w);
    // Taken after the argument is in place; run returns the stack to this level.
    base = w->sp;
  }
  // Takes the match count from the first axis of the result. The shape has to be read before mgarb
  // releases the array, and sp goes back to base so that the next iteration starts from the same
  // stack.
  uint32_t run(int mode) {
    qss_common(mode, 0, w);
    const uint32_t result = read_entry(w, w->sp).value;
    const uint32_t found = arr_shape(w, result, 0);
    mgarb(result, w);
    w->sp = base;
    return found;
  }
  // Declared before w because w is initialised from ctx.block(), and members are built in
  // declaration order.
  ws_context ctx;
  ws* w;
  uint32_t base = 0;
};

// ⎕SS in a mode (0 plain, 1 regular expression) with the search string.
void BM_ss(benchmark::State& state, int mode, const std::string* search) {
  // Built outside the timed loop, so copying 100 MB into the workspace is not measured.
  search_setup s(*search);
  uint32_t found = 0;
  for (auto _ : state) found = s.run(mode);
  state.counters["found"] = found;
}
BENCHMARK_CAPTURE(BM_ss, plain, 0, &plain_string)->Unit(benchmark::kMillisecond);

void BM_std_horspool(benchmark::State& state) {
  const std::string& text = font_text();
  const std::boyer_moore_horspool_searcher searcher(plain_string.begin(), plain_string.end());
  std::vector<int32_t> positions;
  for (auto _ : state) {
    // clear keeps the capacity, so later iterations do not pay for growing the vector again.
    positions.clear();
    for (auto at = text.begin();;) {
      const auto hit = searcher(at, text.end()).first;
      if (hit == text.end()) break;
      // Positions count from 1 and matches do not overlap: a hit at offset 7 is stored as 8, and
      // the search goes on at offset 10.
      positions.push_back(static_cast<int32_t>(hit - text.begin()) + 1);
      at = hit + static_cast<std::ptrdiff_t>(plain_string.size());
    }
    benchmark::DoNotOptimize(positions.data());
  }
  state.counters["found"] = static_cast<double>(positions.size());
}
BENCHMARK(BM_std_horspool)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_ss, regex, 1, &pattern)->Unit(benchmark::kMillisecond);

void BM_pcre2_match_loop(benchmark::State& state) {
  const std::string& text = font_text();
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Compiled once, outside the timing. There is no JIT step, so pcre2_match runs its interpreter.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), PCRE2_ZERO_TERMINATED, 0, &error,
                                   &offset, nullptr);
  pcre2_match_data* match = pcre2_match_data_create(30, nullptr);
  std::vector<int32_t> rows;
  for (auto _ : state) {
    rows.clear();
    for (PCRE2_SIZE at = 0;;) {
      // A negative return, no match or an error, ends the scan.
      if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at, 0, match, nullptr) <= 0) break;
      const PCRE2_SIZE* v = pcre2_get_ovector_pointer(match);
      // Pair 0 of the vector is the whole match: v = {7, 11} stores 8 and 4, and the next search
      // starts at 11. The loop moves on because this pattern cannot match an empty string.
      rows.push_back(static_cast<int32_t>(v[0]) + 1);
      rows.push_back(static_cast<int32_t>(v[1] - v[0]));
      at = v[1];
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["found"] = static_cast<double>(rows.size() / 2);
  pcre2_match_data_free(match);
  pcre2_code_free(code);
}
BENCHMARK(BM_pcre2_match_loop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
