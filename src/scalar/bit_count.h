// The number of set bits in whole words of a boolean array.
#pragma once

#include <cstdint>

namespace kova {

// The set bits of the `count` 32-bit words from `words` (any alignment), by the
// processor's population count where it has one.
uint64_t count_word_bits(const uint8_t* words, uint64_t count);

}  // namespace kova
