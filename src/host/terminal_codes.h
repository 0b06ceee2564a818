// The 7-bit APL terminal code and the composite symbols typed in it.
//
// A serial APL terminal or printer has 128 codes; a symbol it has no key for
// is typed and printed as two characters joined by a backspace (~ backspace
// ∨ for ⍱). `overstrikes` lists the pairs, `ovstin` composes two internal
// codes into one and `ovstot` splits one into the two it is typed from.
#pragma once

#include <array>
#include <cstdint>

namespace kova {

struct overstrike {
  uint8_t first;
  uint8_t second;
  uint8_t composed;
};

constexpr int overstrike_count = 70;
// Entries 0 to 61 work in both directions; 62 to 69 are only composed, so
// ⋄ & % { } ⊢ ⊣ go to a terminal as themselves.
constexpr int decomposable_overstrikes = 62;
extern const std::array<overstrike, overstrike_count> overstrikes;

// The internal code composed of a and b, in either order; a when b is the
// blank or equals a, b when a is the blank; 0 when the two do not compose.
uint8_t ovstin(uint8_t a, uint8_t b);
// The two codes a composite is typed from; the code itself and 0 for a code
// that is no composite.
void ovstot(uint8_t code, uint8_t& first, uint8_t& second);

// Terminal code to internal code, internal code to terminal code, internal
// code to printer code. The tables have 128 entries; a code of 128 or more
// has no terminal form and gives ? (81).
extern const std::array<uint8_t, 128> ttrin_table;
extern const std::array<uint8_t, 128> ttrout_table;
extern const std::array<uint8_t, 128> ptrout_table;
constexpr uint8_t no_terminal_code = 81;
inline uint8_t ttrin(uint8_t code) { return code < 128 ? ttrin_table[code] : no_terminal_code; }
inline uint8_t ttrout(uint8_t code) { return code < 128 ? ttrout_table[code] : no_terminal_code; }
inline uint8_t ptrout(uint8_t code) { return code < 128 ? ptrout_table[code] : no_terminal_code; }

}  // namespace kova
