// Numbers for display: one number becomes its session text in the number
// buffer of the workspace header.
//
// The buffer is a u16 count at header offset 56 and the text, in the internal
// character set, from offset 58. A blank always follows the last counted
// character, so that a caller may take it as a separator. Integers are
// written in decimal, booleans as 0 and 1, floats to ⎕PP significant digits
// (15 while bit 0x0001 of `state` asks for full precision) in fixed or
// exponential form, ¯ for a negative value.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

namespace numbuf {
constexpr uint32_t count = 56;  // u16
constexpr uint32_t text = 58;   // up to 48 characters
constexpr uint32_t size = 48;
}  // namespace numbuf

// The powers 10 to 10^9, for counting the digits of an integer.
extern const uint32_t _tentab_int[9];

// The buffer becomes the decimal text of n.
void fmtint(int32_t n, ws* w);
// The buffer becomes 1 or 0 by bit 31 of the word; returns the word shifted
// left by one, so that 32 calls give the elements of a boolean word.
uint32_t fmtbin(uint32_t word, ws* w);

// A double given as its low and high words. An infinity or NaN shows as the
// largest finite double of its sign. With force_e set, the exponential form
// with all digits. Returns what `fmtfls` returns.
uint16_t fmtflt(uint32_t low, uint32_t high, int16_t force_e, ws* w);
// The text fmtflt(low, high, 0, w) leaves in the buffer, written at `out`
// instead (room for 48 characters); returns the address after it. The
// buffer's contents are undefined afterwards.
uint8_t* fmtflt_to(uint32_t low, uint32_t high, uint8_t* out, ws* w);
// The conversion itself, of an extended value given as its sign-and-exponent
// word and its significand's high and low words. Returns the exponent written
// after the E when the exponential form was produced; otherwise 0.
uint16_t fmtfls(uint16_t se, uint32_t hi, uint32_t lo, int16_t force_e, ws* w);

}  // namespace kova
