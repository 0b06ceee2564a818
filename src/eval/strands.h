// Strand notation: values written side by side (A B, 'abc' 1 (2 3)) join
// into one vector, nested when needed. A strand's block carries the open
// strand mark (bit 0x40 of its flag byte) so that a value standing to its
// left extends it; numeric constants carry it from the start, so that
// 1 2 3 A with a scalar A is one simple vector of four numbers.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The reducer of two values side by side: the left one at sp, the right one
// at sp + 6. The joined vector takes the right one's place, marked open.
// Returns mode 9.
int do_xnest(ws* w);

// Appends every element of the cursor's array to the nested result under
// construction: the item offsets go at the result cursor's `next`, the item
// blocks at its `bits_word`. A simple array's elements become scalar items
// (16 bytes; 20 for a float, 28 for a 16-byte element; a boolean is the
// word 0x80000000 or 0); a nested array gives copies of its items.
void explode_copy(argctl* c, ws* w);

// Pushes a temporary holding element i of the cursor's array: a copy of the
// item for a nested array, else a scalar of the array's type. Returns the
// temporary's block.
uint32_t push_item(argctl* c, uint32_t i, ws* w);

// Called when two values stand side by side and a dyadic user-defined
// operator stands to their left: the first item of an open strand on top
// becomes the operator's right operand, the rest of it joins the value
// below. Returns 10 when there is nothing to split, else 9.
int dyop_nasty(ws* w);

}  // namespace kova
