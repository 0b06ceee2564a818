// The array editor's working copy against plain loops in the same run:
//   - widening a boolean copy of 10 000 000 elements to integer, beside a loop that turns
//     the same bits into 32-bit integers;
//   - compacting a nested copy of 100 000 items all held apart (RebuildNest), beside
//     copying the same items into one block with memcpy.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/primitives.h"
#include "ide/editors/array_working_copy.h"
#include "marshal/marshal.h"

namespace {

using kova::ide::ArrayWorkingCopy;
using kova::ide::block_data;
using kova::ide::set_block_word;
namespace blk = kova::ide::blk;

constexpr uint32_t kBits = 10'000'000;
constexpr uint32_t kItems = 100'000;

std::vector<uint8_t> boolean_vector() {
  std::vector<uint8_t> b(16 + 4 * ((kBits + 31) / 32));
  set_block_word(b.data(), blk::length, static_cast<uint32_t>(b.size()));
  b[blk::type] = kova::ty::boolean;
  b[blk::rank4] = 4;
  set_block_word(b.data(), blk::shape, kBits);
  for (size_t i = 16; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 37);
  return b;
}

void BM_PromoteBooleanToInteger(benchmark::State& state) {
  std::vector<uint8_t> source = boolean_vector();
  ArrayWorkingCopy copy;
  for (auto _ : state) {
    state.PauseTiming();
    copy.TakeCopy(source.data());
    state.ResumeTiming();
    benchmark::DoNotOptimize(copy.PromoteArrayType(kova::ty::integer));
  }
}
BENCHMARK(BM_PromoteBooleanToInteger)->Unit(benchmark::kMillisecond);

void BM_PlainBitsToIntegers(benchmark::State& state) {
  std::vector<uint8_t> source = boolean_vector();
  for (auto _ : state) {
    auto* out = static_cast<int32_t*>(std::malloc(16 + 4 * static_cast<size_t>(kBits)));
    const uint8_t* words = source.data() + 16;
    for (uint32_t i = 0; i < kBits; ++i) {
      uint32_t w;
      std::memcpy(&w, words + 4 * (i / 32), 4);
      out[4 + i] = static_cast<int32_t>((w >> (31 - i % 32)) & 1);
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
}
BENCHMARK(BM_PlainBitsToIntegers)->Unit(benchmark::kMillisecond);

// A nested vector of integer scalars, each then replaced by a two-element vector apart.
void make_tagged(ArrayWorkingCopy& copy) {
  std::vector<uint8_t> b(16 + 4 * kItems + 16 * kItems);
  set_block_word(b.data(), blk::length, static_cast<uint32_t>(b.size()));
  b[blk::type] = kova::ty::nested;
  b[blk::rank4] = 4;
  set_block_word(b.data(), blk::shape, kItems);
  for (uint32_t i = 0; i < kItems; ++i) {
    uint32_t at = 16 + 4 * kItems + 16 * i;
    set_block_word(b.data() + 16, 4 * i, at);
    kova::return_integer_scalar(b.data() + at, static_cast<int32_t>(i));
  }
  copy.TakeCopy(b.data());
  uint8_t pair[24] = {};
  kova::return_integer_pair(pair, 1, 2);
  for (uint32_t i = 0; i < kItems; ++i) copy.ReplaceItem(i, pair);
}

void BM_RebuildNestTagged(benchmark::State& state) {
  ArrayWorkingCopy copy;
  for (auto _ : state) {
    state.PauseTiming();
    make_tagged(copy);
    state.ResumeTiming();
    benchmark::DoNotOptimize(copy.RebuildNest());
  }
}
BENCHMARK(BM_RebuildNestTagged)->Unit(benchmark::kMillisecond);

void BM_MemcpyItems(benchmark::State& state) {
  std::vector<uint8_t*> items(kItems);
  for (auto& p : items) {
    p = static_cast<uint8_t*>(std::malloc(24));
    kova::return_integer_pair(p, 1, 2);
  }
  for (auto _ : state) {
    auto* out = static_cast<uint8_t*>(std::malloc(16 + 4 * kItems + 24 * kItems));
    size_t at = 16 + 4 * kItems;
    for (uint32_t i = 0; i < kItems; ++i) {
      std::memcpy(out + at, items[i], 24);
      set_block_word(out + 16, 4 * i, static_cast<uint32_t>(at));
      at += 24;
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  for (auto* p : items) std::free(p);
}
BENCHMARK(BM_MemcpyItems)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
