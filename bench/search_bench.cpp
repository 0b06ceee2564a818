// Grade and index-of through the whole primitive call, each beside the
// plain C++ library doing the same work on the same data in the same run:
//   ⍋ of 1 000 000 random floats against std::stable_sort of them,
//   ⍋ of 1 000 000 integers 0-999 against std::stable_sort of them,
//   X⍳Y with 1 000 000 random integers on each side against an
//   std::unordered_map built from X (first index kept) and probed with Y,
//   and against a flat open-addressing table doing the same;
//   X⍳Y and X∊Y with random floats, and with whole numbers past 2³¹ (which
//   are floats here), beside the same with integers.
// In each search pair half of Y's values are taken from X, so that about
// half of the probes find something.
// The search cases count their instructions too (bench/instruction_count.h):
// bench/callgrind_counts.py bench_search --benchmark_filter=floats.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "eval/apply.h"
#include "instruction_count.h"
#include "core/primitives.h"
#include "core/clear.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/workspace.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

constexpr uint32_t n = 1'000'000;
constexpr uint32_t ws_bytes = 96u << 20;

uint32_t xorshift(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}
std::vector<double> random_doubles(uint32_t seed) {
  std::vector<double> v(n);
  uint32_t x = seed;
  for (double& d : v) d = (static_cast<double>(xorshift(x)) - 2147483648.0) * (1.0 / 4096);
  return v;
}
std::vector<int32_t> random_ints(uint32_t seed, uint32_t below) {
  std::vector<int32_t> v(n);
  uint32_t x = seed;
  for (int32_t& i : v) i = static_cast<int32_t>(xorshift(x) % below);
  return v;
}

// Y for a search in X: its even elements are elements of X at random
// places, its odd ones `fresh`.
template <class T>
std::vector<T> half_found(const std::vector<T>& x, const std::vector<T>& fresh, uint32_t seed) {
  std::vector<T> y(fresh);
  uint32_t r = seed;
  for (size_t i = 0; i < y.size(); i += 2) y[i] = x[xorshift(r) % x.size()];
  return y;
}
// Floats with full significands, between ¯2¹⁹ and 2¹⁹.
std::vector<double> random_fractions(uint32_t seed) {
  std::vector<double> v(n);
  uint32_t x = seed;
  for (double& d : v) {
    const uint64_t bits = (uint64_t{xorshift(x)} << 32) | xorshift(x);
    d = std::ldexp(static_cast<double>(bits >> 11), -53 + 20) - 524288.0;
  }
  return v;
}
// Whole numbers from 2³¹ up to about 2³³.
std::vector<double> big_wholes(uint32_t seed) {
  std::vector<double> v(n);
  uint32_t x = seed;
  for (double& d : v) d = 2147483648.0 + static_cast<double>(xorshift(x)) + static_cast<double>(xorshift(x));
  return v;
}

// A workspace holding the value stack as the evaluator leaves it for a call:
// [left,] the primitive, the right argument.
class call_setup {
 public:
  call_setup() : ctx(ws_bytes), w(ctx.block()) { clear_ws(w); }
  template <class T>
  void push(uint8_t type, const std::vector<T>& v) {
    oprslt(static_cast<int32_t>(v.size()), 4, type, 0, w);
    uint8_t* p = w->at(read_entry(w, w->sp).value + 12);
    wr32(p, static_cast<uint32_t>(v.size()));
    std::memcpy(p + 4, v.data(), sizeof(T) * v.size());
    w->at(w->sp)[1] = 0;
  }
  void push_primitive(uint32_t code) {
    w->sp -= 6;
    write_entry(w, w->sp, stack{0, 0, 2 * code + 1});
  }
  void ready() { base_sp = w->sp; }
  uint32_t run(uint32_t (*reducer)(ws*)) {
    reducer(w);
    const uint32_t result = read_entry(w, w->sp).value;
    mgarb(result, w);
    w->sp = base_sp;
    return result;
  }

  ws_context ctx;
  ws* w;
  uint32_t base_sp = 0;
};

void grade_call(benchmark::State& state, const std::vector<double>* f, const std::vector<int32_t>* i) {
  call_setup call;
  if (f) call.push(ty::floating, *f); else call.push(ty::integer, *i);
  call.push_primitive(prim::grade_up);
  call.ready();
  for (auto _ : state) benchmark::DoNotOptimize(call.run(do_xmnop));
  state.SetItemsProcessed(state.iterations() * n);
}

template <class T>
void stable_sort_plain(benchmark::State& state, const std::vector<T>& data) {
  std::vector<T> v(data.size());
  for (auto _ : state) {
    std::copy(data.begin(), data.end(), v.begin());
    std::stable_sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

const std::vector<double>& floats() { static const auto v = random_doubles(12345); return v; }
const std::vector<int32_t>& small_ints() { static const auto v = random_ints(777, 1000); return v; }
const std::vector<int32_t>& left_ints() { static const auto v = random_ints(4242, 0x7FFFFFFF); return v; }
const std::vector<int32_t>& right_ints() { static const auto v = random_ints(9191, 0x7FFFFFFF); return v; }

void BM_apl_grade_floats(benchmark::State& state) { grade_call(state, &floats(), nullptr); }
void BM_plain_stable_sort_floats(benchmark::State& state) { stable_sort_plain(state, floats()); }
void BM_apl_grade_small_ints(benchmark::State& state) { grade_call(state, nullptr, &small_ints()); }
void BM_plain_stable_sort_small_ints(benchmark::State& state) { stable_sort_plain(state, small_ints()); }

void BM_apl_index_of(benchmark::State& state) {
  call_setup call;
  call.push(ty::integer, right_ints());
  call.push_primitive(prim::iota);
  call.push(ty::integer, left_ints());
  call.ready();
  for (auto _ : state) benchmark::DoNotOptimize(call.run(do_xdyop));
  state.SetItemsProcessed(state.iterations() * n);
}

// The search pairs: X and Y, n each (the first `state.range(0)` of them).
template <class T>
struct search_pair {
  std::vector<T> x, y;
};
const search_pair<int32_t>& int_pair() {
  static const search_pair<int32_t> p{left_ints(), half_found(left_ints(), right_ints(), 31)};
  return p;
}
const search_pair<double>& float_pair() {
  static const search_pair<double> p{random_fractions(555), half_found(random_fractions(555), random_fractions(666), 37)};
  return p;
}
const search_pair<double>& big_pair() {
  static const search_pair<double> p{big_wholes(808), half_found(big_wholes(808), big_wholes(909), 41)};
  return p;
}

// X⍳Y or X∊Y through the primitive call, on the first `state.range(0)`
// elements of each side.
template <class T>
void search_call(benchmark::State& state, const char* name, uint8_t type, const search_pair<T>& pair,
                 uint32_t code) {
  const size_t count = static_cast<size_t>(state.range(0));
  const std::vector<T> x(pair.x.begin(), pair.x.begin() + count), y(pair.y.begin(), pair.y.begin() + count);
  call_setup call;
  call.push(type, y);
  call.push_primitive(code);
  call.push(type, x);
  call.ready();
  {
    kova::bench::CountedLoop counted(state, name + ("/" + std::to_string(count)));
    for (auto _ : state) benchmark::DoNotOptimize(call.run(do_xdyop));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
void BM_apl_index_of_ints(benchmark::State& state) {
  search_call(state, "index_of_ints", ty::integer, int_pair(), prim::iota);
}
void BM_apl_membership_ints(benchmark::State& state) {
  search_call(state, "membership_ints", ty::integer, int_pair(), prim::epsilon);
}
void BM_apl_index_of_floats(benchmark::State& state) {
  search_call(state, "index_of_floats", ty::floating, float_pair(), prim::iota);
}
void BM_apl_membership_floats(benchmark::State& state) {
  search_call(state, "membership_floats", ty::floating, float_pair(), prim::epsilon);
}
void BM_apl_index_of_past_2_31(benchmark::State& state) {
  search_call(state, "index_of_past_2_31", ty::floating, big_pair(), prim::iota);
}
void BM_apl_membership_past_2_31(benchmark::State& state) {
  search_call(state, "membership_past_2_31", ty::floating, big_pair(), prim::epsilon);
}

// X⍳Y by a flat open-addressing table in plain C++: a power of two of
// {key, first index} slots, at least twice X's count, a multiplicative
// hash of the key, linear probing; 0 marks an empty slot, so a 0 of X is
// kept aside.
void BM_plain_open_addressing(benchmark::State& state) {
  const std::vector<int32_t>& x = int_pair().x;
  const std::vector<int32_t>& y = int_pair().y;
  struct slot {
    int32_t key;
    uint32_t index;
  };
  const uint64_t size = std::bit_ceil(uint64_t{2} * n + 1);
  const int shift = 64 - std::countr_zero(size);
  std::vector<slot> table(size);
  std::vector<uint32_t> z(n);
  auto home = [&](int32_t key) {
    uint64_t s = (static_cast<uint64_t>(static_cast<uint32_t>(key)) * 0x9E3779B97F4A7C15ull) >> shift;
    while (table[s].key != 0 && table[s].key != key) s = (s + 1) & (size - 1);
    return s;
  };
  for (auto _ : state) {
    std::memset(table.data(), 0, sizeof(slot) * size);
    uint32_t first_zero = n;
    for (uint32_t i = 0; i < n; ++i) {
      if (x[i] == 0) {
        if (first_zero == n) first_zero = i;
        continue;
      }
      slot& s = table[home(x[i])];
      if (s.key == 0) s = {x[i], i};
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (y[i] == 0) {
        z[i] = first_zero + 1;
        continue;
      }
      const slot& s = table[home(y[i])];
      z[i] = (s.key == 0 ? n : s.index) + 1;
    }
    benchmark::DoNotOptimize(z.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_plain_unordered_map(benchmark::State& state) {
  const std::vector<int32_t>& x = left_ints();
  const std::vector<int32_t>& y = right_ints();
  std::vector<uint32_t> z(n);
  for (auto _ : state) {
    std::unordered_map<int32_t, uint32_t> first;
    for (uint32_t i = 0; i < n; ++i) first.emplace(x[i], i);
    for (uint32_t i = 0; i < n; ++i) {
      const auto it = first.find(y[i]);
      z[i] = it == first.end() ? n + 1 : it->second + 1;
    }
    benchmark::DoNotOptimize(z.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_apl_grade_floats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_stable_sort_floats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_grade_small_ints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_stable_sort_small_ints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_index_of)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_unordered_map)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_open_addressing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_index_of_ints)->Arg(10'000)->Arg(100'000)->Arg(n)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_membership_ints)->Arg(10'000)->Arg(n)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_index_of_floats)->Arg(10'000)->Arg(100'000)->Arg(n)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_membership_floats)->Arg(10'000)->Arg(n)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_index_of_past_2_31)->Arg(10'000)->Arg(n)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_membership_past_2_31)->Arg(10'000)->Arg(n)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
