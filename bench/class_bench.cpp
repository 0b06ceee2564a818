// Member lookup in a class of 500 members: the first member against the last.
#include <benchmark/benchmark.h>

#include <string>

#include "core/clear.h"
#include "core/object_pool.h"
#include "objects/classes.h"
#include "host/charset.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

// Each run builds its own workspace holding the class BIG, then times internal_class_member on one
// member's token and the class number. Setup happens before the timed loop, so only the search is
// measured.
std::basic_string<uint8_t> internal(const std::string& ascii) {
  std::basic_string<uint8_t> t;
  for (char c : ascii) t.push_back(fontin(static_cast<uint8_t>(c)));
  return t;
}

struct big_class {
  ws_context ctx{8u << 20};
  // Declared after ctx because members initialise in declaration order and this reads ctx.
  ws* w = ctx.block();
  uint32_t number = 0;
  uint16_t first = 0, last = 0;
  big_class() {
    clear_ws(w);
    create_empty_class(internal("BIG"), {}, 0, false, w);
    for (int i = 0; i < 500; ++i) set_named_class_property(internal("BIG"), internal("M" + std::to_string(i)), 0, w);
    number = rd32(w->at(class_def_from_name(internal("BIG"), w) + objrec::number));
    // The symbol result is divided by 8 to make the token, so 80 would give 10; the cast keeps 16
    // bits.
    first = static_cast<uint16_t>(find_symbol(internal("M0"), w) / 8);
    last = static_cast<uint16_t>(find_symbol(internal("M499"), w) / 8);
  }
};

void lookup(benchmark::State& state, bool last_member) {
  big_class c;
  const uint16_t token = last_member ? c.last : c.first;
  uint8_t kind = 0, flags = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(internal_class_member(token, c.number, kind, flags, c.w));
    benchmark::DoNotOptimize(kind);
  }
  // kind starts at 0, so a lookup that never sets it is reported as an error, not as a fast time.
  if (kind != 15) state.SkipWithError("member not found");
}

void BM_member_lookup_first(benchmark::State& state) { lookup(state, false); }
void BM_member_lookup_last(benchmark::State& state) { lookup(state, true); }
BENCHMARK(BM_member_lookup_first);
BENCHMARK(BM_member_lookup_last);

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
