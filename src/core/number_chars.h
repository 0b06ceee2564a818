// Internal character codes of the characters that numbers are written with.
#pragma once

#include <cstdint>

namespace kova::nch {
constexpr uint8_t blank = 32;
constexpr uint8_t tab = 137;      // read as a blank between numbers
constexpr uint8_t point = 46;
constexpr uint8_t high_minus = 64;  // ¯
constexpr uint8_t digit0 = 48;    // digits are 48 to 57
constexpr uint8_t letter_E = 101;
constexpr uint8_t letter_e = 229;

constexpr bool is_digit(uint8_t c) { return c >= digit0 && c <= digit0 + 9; }
constexpr bool is_blank(uint8_t c) { return c == blank || c == tab; }
}  // namespace kova::nch
