// The boxed picture of an array: every array, and every non-scalar item of a
// nested array, stands in a box of its own whose markers tell the rank and
// emptiness of its axes and the kind of its elements. Made for the display
// window and )DISPLAY, which receive the picture outside the workspace.
//
// A picture is a character matrix in a block obtained with malloc; the
// receiver releases it with free:
//   0  u32  0              4  u32  block length (characters rounded up to a word)
//   8  u32  0x0008000B     12 u32  rows    16 u32  columns    20  the characters
//
// The contents of each box are the default display (`format_APL_array`),
// laid out in the workspace above the heap top for the moment it takes;
// errors raised there (WS FULL, SYSTEM LIMIT) are thrown as from any display,
// with every block built so far released first. The other failures are
// reported by code with a null result.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

namespace boxed {
constexpr int no_memory = 68;   // an allocation failed
constexpr int malformed = 12;   // the prototype of an empty nested array is not a sound block
}  // namespace boxed

// The boxed picture of the array whose block (a heap block or a sub-block
// of a nested array, anywhere in memory) starts at `array`; null with the
// code in *error when it can't be made.
uint8_t* apl_display(const uint8_t* array, int* error, ws* w);

}  // namespace kova
