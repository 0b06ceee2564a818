// Extended-precision arithmetic on the working values of the argument cursors.
//
// The element-at-a-time path keeps its operands in the 10-byte working values
// of the three argument cursors in the workspace header: the left value L at
// offset 514, the right value R at 558 and the result Z at 602. Each is a
// `flt80`: sign and 15-bit exponent (bias 16383; a zero word is the value
// zero), then a 64-bit significand with its leading one in bit 63, stored as
// its high and low words.
//
// Multiply and divide truncate at every step, so that the same operands
// always give the same bits.
#pragma once

#include <cstdint>

#include "core/flt80.h"
#include "core/workspace.h"

namespace kova {

// Header offsets of the three working values.
namespace wv {
constexpr uint32_t left = 514;
constexpr uint32_t right = 558;
constexpr uint32_t result = 602;
}  // namespace wv

// A working value taken apart: sign-and-exponent word and whole significand.
struct x80 {
  uint16_t se = 0;
  uint64_t m = 0;
  bool operator==(const x80&) const = default;
};

inline x80 rdx80(const uint8_t* p) {
  return {rd16(p), (uint64_t{rd32(p + 2)} << 32) | rd32(p + 6)};
}
inline void wrx80(uint8_t* p, x80 v) {
  wr16(p, v.se);
  wr32(p + 2, static_cast<uint32_t>(v.m >> 32));
  wr32(p + 6, static_cast<uint32_t>(v.m));
}
inline x80 rdx80(const ws* w, uint32_t off) { return rdx80(w->at(off)); }
inline void wrx80(ws* w, uint32_t off, x80 v) { wrx80(w->at(off), v); }

// One entry of the table of decimal powers: 10^power as an extended value.
struct tentab_entry {
  int16_t power;
  x80 value;
};
// 10^200, 10^100, 10^50, 10^25, 10^10, 10^5, 10^2, 10^1, largest first. The
// first three significands lie a few units of the last place below the exact
// powers; they are used as they stand.
extern const tentab_entry _tentab[8];

// Z <- L x R. Returns 4, or 0 when the result's exponent leaves the working
// range (Z is then unchanged).
uint32_t fmult(ws* w);
// Z <- L / R. Returns 4, or 0 when the result's exponent leaves the working
// range. A zero divisor is not tested for (callers test it first).
uint32_t fdiv(ws* w);

}  // namespace kova
