// Case and class tables of the internal character set, indexed by internal
// code: the capital and the small form of each letter (every other code maps
// to itself), which codes are capitals and which small letters, and which
// codes print nothing.
//
// The letters are A-Z (capitals 97-122, small 225-250) and fifteen accented
// pairs. Code 183 (small a acute) has no capital and is not marked small.
#pragma once

#include <array>
#include <cstdint>

namespace kova {

extern const std::array<uint8_t, 256> apl_uppercase_table;
extern const std::array<uint8_t, 256> apl_lowercase_table;
extern const std::array<uint8_t, 256> apl_is_uppercase_table;
extern const std::array<uint8_t, 256> apl_is_lowercase_table;
extern const std::array<uint8_t, 256> non_printing_quad_av;

}  // namespace kova
