// Default display of simple arrays: boolean, integer, float, character and
// object-reference arrays of any rank, laid out in columns and folded at ⎕PW.
// Every character goes out through `cdisp`, so the layout can be captured.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Shows the array whose block offset is in *value; a nested array goes to
// `display_nested`, which may collect the garbage first and then updates
// *value. The first three arguments are not used (and may be null).
void display_array(int32_t* a, int32_t* b, int32_t* c, uint32_t* value, ws* w);

// Lays out a simple array: 0 when the display may be closed with a line end,
// 4 when nothing was shown (an empty array of rank 2 or more).
int exprn(uint32_t block, ws* w);

// Shows a simple array of rank 2 or more without items as display_array
// does, which shows nothing of it (an indented output line is ended); false,
// with nothing done, for any other array.
bool display_empty_table(uint32_t block, ws* w);

// The digit count of an integer (a high minus counted).
int16_t fmt_width(int32_t n);

// Writes n blanks and a line end.
void print_blanks(int16_t n, ws* w);

}  // namespace kova
