// Catenate and laminate: L,R L⍪R L,[K]R, and with a fractional axis the
// join along a new axis of length 2.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Structural handler (core/frame.h has the calling convention); the
// first-axis form comes with `opf::first_axis`.
void catd(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);

// Allocates the result of `type` in the result shape buffer (header word
// 952: rank × 4 at byte 2, the lengths from byte 4) and copies the shape;
// WS FULL when the element count passes 2^31 - 1 and no length is 0. A
// nested result is allocated last in a compacted heap and the item area is
// opened behind it. Returns the rank × 4.
uint32_t catalc(uint8_t type, ws* w);
// Appends `count` items of the nested array that `source` walks to the
// nested result being built (a single item repeats); WS FULL when an item
// would leave less than 1000 bytes of the item area.
void cat_nest_copy(uint32_t count, argctl* source, ws* w);

}  // namespace kova
