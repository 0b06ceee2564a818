// The numeric-literal scanner: a run of numbers in a line (1 2 3, ¯0.5E3 2)
// becomes one constant of the token line, boolean, integer or float.
//
// Decimal to binary conversion is done in the system's extended precision,
// truncating at every step, so that the same text always gives the same
// bits. The data of the constant are stored most significant byte first:
// booleans 32 to a word from the top bit, integers as 32-bit words, floats as
// IEEE doubles; then the element count and the type code (5, 7 or 9).
//
// With bit 0x10 of `eval_flags` set (value-only mode, for ⎕VI, ⎕FI and the
// transfer-form reader) only the data are stored; the caller reads the count
// and the type from the header's scratch words.
#pragma once

#include <cstdint>

#include "eval/token_line.h"
#include "core/workspace.h"
#include "scalar/flt80_arith.h"

namespace kova {

namespace numlit {
// Flag bits of the number being scanned. `not_boolean` and `is_float` hold
// for the whole vector; the others start afresh with every number.
constexpr uint32_t negative = 0x01;
constexpr uint32_t digit_seen = 0x02;
constexpr uint32_t point_seen = 0x04;
constexpr uint32_t exp_negative = 0x08;
constexpr uint32_t nonzero_seen = 0x10;
constexpr uint32_t in_progress = 0x20;
constexpr uint32_t not_boolean = 0x40;
constexpr uint32_t is_float = 0x80;
constexpr uint32_t out_of_range = 0x100;
constexpr uint32_t stray = 0x200;  // stopped at a ¯ or . that belongs to no number
constexpr uint32_t vector_bits = not_boolean | is_float;

// Header scratch words while a vector is converted.
constexpr uint32_t count_word = 56;  // u32 element count
constexpr uint32_t data_word = 60;   // u32 block offset where the data begin
constexpr uint32_t type_byte = 64;   // u8 type code chosen

constexpr uint32_t max_count = 65535;  // elements of one constant outside ⍎
}  // namespace numlit

// How the scan stopped. `ch` is the character at `pos` for the two last kinds.
enum class scan_status : int {
  end = 0,       // the text is used up
  dispatch = 1,  // the character is the next one for the tokeniser
  token = 2,     // the character (a ¯ or . that starts no number) is a one-byte token
};
struct scan_stop {
  scan_status status;
  uint8_t ch;
};

// Converts the run of numbers that starts at `lc.text[lc.pos]` (a ¯, . or
// digit) into one constant at `lc.out`, and accounts for it in the current
// segment. On return `lc.pos` is at the stop character (not consumed) and
// `lc.out` after the constant. A ¯ or . that starts no number stores nothing
// of its own. Raises SYSTEM LIMIT for 65535 elements outside ⍎ and value-only
// mode, and WS FULL when fewer than 50 bytes are left before `stack_mark`.
scan_stop do_numeric_scan(lex_cursor& lc, ws* w);

// The type that a run of numbers takes, by looking at its characters only:
// boolean or integer (the integer way may be tried), float when it needs the
// general way.
int pre_scan_numeric(const uint8_t* text, uint32_t length);

// Reads one number starting at text[pos]; leaves pos at the character that
// ended it and returns that character, or -1 at the end of the text. The
// value comes back as the two words of a double (when a number was read:
// flag `in_progress`), the flags as above.
int scan_one_number(const uint8_t* text, uint32_t length, uint32_t& pos, uint32_t& flags,
                    uint32_t& high, uint32_t& low, ws* w);

// scan_one_number for the plain forms ([¯]digits[.digits][E[¯]digits],
// at most 18 significant digits, an exponent up to 399, ended by the end of
// the text or a character that belongs to no number): the same position,
// flags and bits, without the working values. False, with nothing changed,
// for any other text (scan_one_number reads it).
bool scan_plain_number(const uint8_t* text, uint32_t length, uint32_t& pos, uint32_t& flags, uint32_t& high,
                       uint32_t& low);
// numend's result, flags and bits without the working values.
uint32_t numend_direct(uint32_t& flags, uint64_t mantissa, int16_t dexp, uint32_t& high);
// x80_div(l, 10^p, z) for the entry `index` of the table of powers.
bool x80_div_by_power(x80 l, int index, x80& z);

// The value of a scanned number as a double: mantissa, decimal exponent and
// flags in; the high word through `high`, the low word returned. Marks the
// vector float or not boolean as the number requires.
uint32_t numend(uint32_t& flags, uint64_t mantissa, int16_t dexp, uint32_t& high, ws* w);

// mantissa x 10 + digit, when that stays below 2^63: returns 4 and stores it;
// otherwise 0 and the mantissa is unchanged.
uint32_t nummlt(uint32_t digit, uint64_t& mantissa);

// Adds an exponent part to the decimal exponent: marks the vector float,
// applies the exponent's sign, and marks out of range on 16-bit overflow.
int16_t numefx(uint32_t exp_part, int16_t dexp, uint32_t& flags);

}  // namespace kova
