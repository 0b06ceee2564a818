// The argument cursors: the left, right and result `argctl` records of the
// header (offsets 512, 556, 600), through which scalar primitives, operators
// and most structural handlers walk their arguments and build their result
// element by element. Elements are exchanged in a cursor's 10-byte working
// value: an extended number, a character (first byte) or a 32-bit object
// reference or item offset.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Masks for the character test of `xopafx` (matched against `call_flags`).
constexpr uint32_t mask_left = 0x300;
constexpr uint32_t mask_right = 0x100;

// Setting up. `xopafx` sets a cursor over the value-stack entry at `entry`;
// SYNTAX ERROR for an entry that is no value, VALUE ERROR for a value that is
// missing, NONCE ERROR for an element type the cursors do not walk, DOMAIN
// ERROR for characters under the mask or object references the call does
// not accept (both only for a non-empty array).
void xopafx(uint32_t mask, argctl* c, uint32_t entry, ws* w);
// The same over the array whose offset is in the ws word at `word`.
void xopafx_nest(uint32_t mask, argctl* c, uint32_t word, ws* w);
// Steps into the current item: a nested cursor is re-targeted to the item
// (its offset goes into `word`, and is returned); a simple cursor holds its
// current element as a scalar item, and `r` is returned.
uint32_t get_sub_arg(uint32_t mask, argctl* c, uint32_t word, uint32_t r, ws* w);
// Conformability of the left and right cursors (RANK ERROR, LENGTH ERROR);
// returns the cursor whose shape the result takes.
argctl* xdy_shape(ws* w);
// Looks the primitive of the stack entry up in `_opflg`: SYNTAX ERROR for a
// code without function; stores the word in `flags`, merges it into
// `call_flags` (argument and header) and sets `prim_code`. Returns 4 × code.
uint32_t xopsu(uint32_t& flags, uint32_t& call_flags, uint32_t entry, ws* w);

// Moving and fetching.
void bump_argument(argctl* c, ws* w);
void point_nth(uint32_t n, argctl* c, ws* w);
void xopftc(argctl* c, ws* w);
void fetch_nth(uint32_t n, argctl* c, ws* w);
// The next bit (0 or 1) of a boolean cursor.
uint32_t xopfbt(argctl* c, ws* w);

// Storing. `stuff_value` stores the result cursor's working value as the
// next result element: 0 more to come, 4 that was the last, 8 an integer
// result that is not a whole number in range (nothing stored).
uint32_t stuff_value(ws* w);
// The float-redo reset for a result on top of the value stack: float result
// flag set, result freed and popped, both argument cursors rewound. Returns
// the new call flags.
uint32_t xoproe(ws* w);
// The same for a result block in the nested-build area.
uint32_t xoproe_nest(uint32_t& block, ws* w);
// Rewinds a cursor to its first element.
inline void rewind_cursor(argctl* c) {
  c->bits_left = 0;
  c->next = c->first_off;
}

// Result type of a scalar primitive from the low byte of `call_flags`; the
// type minus 7 is stored in `t_minus_7`.
uint8_t xoprfs(int32_t& t_minus_7, uint8_t flag_byte, ws* w);
// Allocates a scalar primitive's result (value stack, result cursor) in the
// shape of `source` and copies the shape. Returns rank × 4.
uint32_t xoprfx(uint8_t& type, int32_t& t_minus_7, uint8_t flag_byte, argctl* source, ws* w);

// Conversions of the working value.
void intflt(int32_t i, uint32_t& lo, uint32_t& hi, uint16_t& se);
flt80 intflt(int32_t i);
void fltdb(flt80& x, const double& d);
// Extended to double in place (high word first): the significand is cut to
// 52 bits, zero and magnitudes below the double range give +0, magnitudes
// above it DOMAIN ERROR.
void dblflt(uint16_t se, uint32_t& hi, uint32_t& lo, ws* w);
// The same cut into the bits of a double; false where dblflt raises DOMAIN ERROR.
bool cut_to_double(uint16_t se, uint64_t m, uint64_t& bits);

// The block a cursor walks.
inline uint32_t cursor_block(const argctl* c, const ws* w) { return rd32(w->at(c->slot)); }

}  // namespace kova
