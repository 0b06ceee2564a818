// Native files: the conversion codes that say what the bytes of a file stand
// for, and the conversions between file bytes and APL data in both
// directions (⎕NREAD; ⎕NWRITE, ⎕NREPLACE and ⎕NAPPEND).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// One row of the code table: the code, the APL element type, the bits one
// element takes in the file.
struct native_code {
  int16_t code;
  int16_t type;
  int16_t bits;
};
// The codes in table order, ended by a row of zeros.
extern const native_code _sfnread_codes[25];
// The row of a code (the search stops at the first row of 0 bits), or null.
const native_code* find_native_code(int32_t code);

// Element i of simple numeric data of `type` as a whole 32-bit number
// (a float within the comparison fuzz of one): false when it is none.
bool native_integer_at(uint8_t type, const uint8_t* data, uint64_t i, int32_t& v);

// Byte reversal of each 32-bit or 64-bit element in place; answers the
// position after the last one.
uint8_t* swap_int32(uint64_t count, uint8_t* words);
uint8_t* swap_int64(uint64_t count, uint8_t* doubles);
// Reverses each element of `bits` in the staged bytes of a negative code.
void reverse_elements(int bits, uint8_t* data, uint64_t bytes);

// The bytes read for `count` elements of a code (not 4 or 8, which the read
// itself converts) made element data of the code's type in place. The area
// must hold the data of the wider type: 4 × ⌈count ÷ 32⌉ bytes for booleans,
// 4 bytes an element for 16-bit integers, 8 for singles.
void convert_read(const native_code& c, uint8_t* data, uint32_t count);

// Converts elements of `source` (`total` of them; `remaining` not done yet,
// in and out) of the APL type `source_type` to the file form of the code into
// `staging` as far as they fit; `produced` gets the bytes made. On the first
// call every element not converted is checked as well. Answers 0, or 12
// (DOMAIN ERROR) for a type pair without conversion or a value the code
// cannot hold, and then nothing counts as converted.
int convert_data(int32_t code, uint8_t source_type, const uint8_t* source, uint64_t total, uint64_t& remaining,
                 uint8_t target_type, int bits, uint8_t* staging, uint64_t staging_size, uint64_t& produced,
                 bool first);

// ⎕NREAD with its arguments parsed (count nat::all, start nat::current for
// the defaults): the result vector goes on the value stack.
void native_read(int32_t tie, int32_t code, int32_t count, int32_t start, ws* w);
// The writing functions with the left argument (the data) in the left
// cursor: start is a byte position, nat::current or nat::at_end. Pushes the
// empty result.
void sfnwrite_common(int32_t tie, int32_t start, int32_t code, ws* w);

}  // namespace kova
