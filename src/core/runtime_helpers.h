// Runtime helpers: bit fields in memory and in a word, 32 x 32 -> 64
// multiplies, 64 / 32 divides, test-and-set, and the traps for situations
// that must never occur at run time.
//
// Bit fields in memory are addressed by a base, a signed bit offset and a
// width of 1 to 32 (0, or any multiple of 32, means 32). Bit offset k is bit
// 7 - (k mod 8) of the byte at base + floor(k / 8): bits run from the most
// significant bit of each byte onward through memory, and negative offsets
// reach the bytes before the base. A field touches at most five bytes and
// only the bytes it touches are read or written.
//
// The condition result of a field is -1 when its first (most significant)
// bit is 1, 1 when it is otherwise not zero, and 0 when it is zero.
//
// A trap writes its failed-assertion line to standard error and hands the
// workspace to `sup_syser`, which reports it, clears the workspace and throws
// `system_error`; the process goes on.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// --- Bit fields in memory --------------------------------------------------
uint32_t _tmk_bfextu(const uint8_t* base, int32_t offset, uint32_t width);
int32_t _tmk_bfexts(const uint8_t* base, int32_t offset, uint32_t width);
// Stores the low `width` bits of value. With flags wanted the result is the
// condition result of the stored field, otherwise 0.
int32_t _tmk_bfins(uint8_t* base, int32_t offset, uint32_t width, bool flags, uint32_t value);
int32_t _tmk_bftst(const uint8_t* base, int32_t offset, uint32_t width);
// Complement, clear or set every bit of the field. With flags wanted the
// result is the condition result of the field before the change, otherwise 0.
int32_t _tmk_bfchg(uint8_t* base, int32_t offset, uint32_t width, bool flags);
int32_t _tmk_bfclr(uint8_t* base, int32_t offset, uint32_t width, bool flags);
int32_t _tmk_bfset(uint8_t* base, int32_t offset, uint32_t width, bool flags);
// offset + the index of the first 1 bit of the field; for a zero field,
// offset + (width mod 32), which is offset itself for a 32-bit field.
int32_t _tmk_bfffo(const uint8_t* base, int32_t offset, uint32_t width);

// --- Bit field in a 32-bit value ---------------------------------------------
// Bit k is 2^(31 - (k mod 32)); the field wraps round the word. Result:
// offset + the index of its first 1 bit, or offset + width (32 for a width
// of 0 or 32) when it is zero.
int32_t _tmk_bfffo_reg(uint32_t value, int32_t offset, uint32_t width);

// --- Test and set --------------------------------------------------------------
// Sets bit 7 of the byte. *zero tells whether the old byte was 0; *second,
// also the result, is 1 when bit 7 of the old byte was clear, 0 when set.
// Either flag pointer may be null.
int32_t _tmk_tas(uint8_t* byte, int32_t* zero, int32_t* second);

// --- 64-bit multiply and divide ---------------------------------------------
// The low 32 bits of the 64-bit product; its high 32 bits go to *high.
uint32_t _tmk_muls_64(int32_t a, int32_t b, int32_t* high);
uint32_t _tmk_mulu_64(uint32_t a, uint32_t b, uint32_t* high);
// The low 32 bits of the quotient of the 64-bit dividend (high word, low
// word) by the divisor; the remainder (with the dividend's sign for the
// signed divide) goes to *remainder and the quotient's high word to
// *quotient_high when that is not null. A signed divisor of -1 gives the
// negated dividend (wrapping for -2^63) and remainder 0. A divisor of 0 is
// the divide-by-zero trap.
uint32_t _tmk_divs_64(int32_t divisor, int32_t dividend_high, uint32_t dividend_low,
                      int32_t* remainder, int32_t* quotient_high, ws* w);
uint32_t _tmk_divu_64(uint32_t divisor, uint32_t dividend_high, uint32_t dividend_low,
                      uint32_t* remainder, uint32_t* quotient_high, ws* w);

// --- Traps -----------------------------------------------------------------
// Where an operand is listed it is not used.
[[noreturn]] void _tmk_divide_by_zero_trap(ws* w);
[[noreturn]] void _tmk_flow_error_trap(ws* w);
[[noreturn]] void _tmk_chk_trap(ws* w);
[[noreturn]] void _tmk_trapcc(uint32_t operand, ws* w);
[[noreturn]] void _tmk_unimplemented_instruction(uint32_t operand, ws* w);
[[noreturn]] void _tmk_reset(ws* w);
[[noreturn]] void _tmk_stop(uint32_t operand, ws* w);

}  // namespace kova
