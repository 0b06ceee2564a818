// The set bits of whole words (see the header).
#include "scalar/bit_count.h"

#include <bit>
#include <cstring>

namespace kova {

namespace {

template <class Pop>
inline uint64_t count_with(const uint8_t* words, uint64_t count, Pop pop) {
  uint64_t a = 0, b = 0;
  uint64_t i = 0;
  // Two words at a time as one 64-bit word, in two sums so that the counts overlap.
  for (; i + 4 <= count; i += 4) {
    uint64_t p, q;
    std::memcpy(&p, words + 4 * i, 8);
    std::memcpy(&q, words + 4 * i + 8, 8);
    a += pop(p);
    b += pop(q);
  }
  for (; i < count; ++i) {
    uint32_t v;
    std::memcpy(&v, words + 4 * i, 4);
    a += pop(uint64_t{v});
  }
  return a + b;
}

[[gnu::target("popcnt")]] uint64_t count_popcnt(const uint8_t* words, uint64_t count) {
  return count_with(words, count, [](uint64_t v) { return static_cast<uint64_t>(__builtin_popcountll(v)); });
}

}  // namespace

uint64_t count_word_bits(const uint8_t* words, uint64_t count) {
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  if (popcnt) return count_popcnt(words, count);
  return count_with(words, count, [](uint64_t v) { return static_cast<uint64_t>(std::popcount(v)); });
}

}  // namespace kova
