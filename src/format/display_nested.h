// Display of nested arrays. Every item is first turned into a picture (a
// rectangle of characters, its own display built recursively), then the
// pictures are set side by side in rows and columns with spacing that
// depends on the rank and kind of the neighbouring items.
//
// Pictures are built in the capture buffer (the free space between the heap
// top and the value stack), so the size of every item is known before
// anything is printed. Two block layouts live there:
//
// Character-matrix picture (every finished item is one):
//   0  u16  rank of the item shown (0 for a numeric scalar formatted in its
//           column and for a nested item)
//   2  u8   1: not a character array (numbers, object references) or nested
//   3  u8   1: a numeric (or object) scalar, right-aligned in its column
//   4  u32  block length, a multiple of 4
//   8  u32  0x0008000B: type 11, rank × 4 = 8 (a character matrix block)
//   12 u32  rows    16 u32  columns    20  rows × columns characters
//
// Node picture (a nested array while its items are built):
//   0  u16  0   2 u8  1: some item is not a scalar, or is nested   3 u8 0
//   4  u32  block length
//   8  type 15, the byte after it copied, u16 rank × 4, the shape words,
//      then one u32 per item: its picture's offset from the node.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

namespace picture {
constexpr uint32_t rank = 0;        // u16
constexpr uint32_t not_char = 2;    // u8
constexpr uint32_t num_scalar = 3;  // u8
constexpr uint32_t length = 4;      // u32
constexpr uint32_t type_word = 8;   // u32
constexpr uint32_t rows = 12;       // u32
constexpr uint32_t cols = 16;       // u32
constexpr uint32_t text = 20;
constexpr uint32_t char_matrix = 0x0008000B;
}  // namespace picture

// The nested branch of `display_array`: builds the picture of the nested
// array whose block offset is in *value and prints it to the session.
// Returns 0 when the display may be closed with a line end, 4 when nothing
// was shown (an empty array of rank 2 or more). A garbage collection may
// move the array; *value is updated.
int display_nested(uint32_t* value, ws* w);

// Builds the picture of the array at `block` at the capture pointer and
// returns its offset (the capture pointer moves past it). Capture and
// character-matrix building must be on.
uint32_t make_display_array(uint32_t block, ws* w);

// Prints a node picture through `cdisp`: a node of rank 0 or 1 as one row,
// one of rank 2 or more over its rows and planes.
void print_display_array(uint32_t node, ws* w);

// Prints line `line` (from 0) of a picture in a field of `width`; sets
// *more when the picture has lines below this one.
void print_sub_array(uint32_t width, uint32_t line, bool* more, uint32_t pic, ws* w);

// `count` blanks (none when rank4 is 4), then a line end.
void pda_blanks(uint32_t count, uint16_t rank4, ws* w);

// The display of any array as one character-matrix picture at the heap
// top, nothing printed; returns the picture's offset (also in *result).
// The top bit of the block's first byte asks for compact spacing. The
// caller copies the matrix away before the heap top moves.
uint32_t format_APL_array(ws* w, uint32_t block, uint32_t* result);

}  // namespace kova
