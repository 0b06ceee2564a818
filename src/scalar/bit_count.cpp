// The set bits of whole words (see the header).
#include "scalar/bit_count.h"

#include <immintrin.h>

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

// The bit counts of 32 bytes, in four 64-bit lanes: the count of each half byte looked up
// in a register, the byte counts summed.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i count_32_bytes(const uint8_t* p) {
  const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                         0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i low = _mm256_set1_epi8(0x0f);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i n = _mm256_add_epi8(_mm256_shuffle_epi8(table, _mm256_and_si256(v, low)),
                                    _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), low)));
  return _mm256_sad_epu8(n, _mm256_setzero_si256());
}

// Sixty-four bytes a step; `done` is left at the first word not counted.
[[gnu::target("avx2")]] uint64_t count_avx2(const uint8_t* words, uint64_t count, uint64_t& done) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i a = zero, b = zero;
  uint64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    a = _mm256_add_epi64(a, count_32_bytes(words + 4 * i));
    b = _mm256_add_epi64(b, count_32_bytes(words + 4 * i + 32));
  }
  a = _mm256_add_epi64(a, b);
  done = i;
  alignas(32) uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), a);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

}  // namespace

uint64_t count_word_bits(const uint8_t* words, uint64_t count) {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  if (avx2 && count >= 64) {
    uint64_t done = 0;
    const uint64_t head = count_avx2(words, count, done);
    return head + count_popcnt(words + 4 * done, count - done);
  }
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  if (popcnt) return count_popcnt(words, count);
  return count_with(words, count, [](uint64_t v) { return static_cast<uint64_t>(std::popcount(v)); });
}

}  // namespace kova
