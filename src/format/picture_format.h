// The ⍺ primitive: L⍺R formats the numbers of R into fields. A numeric L
// gives widths and decimals, as L⍕R does (a leading 0 before the point of a
// number below 1, no sign in fields narrower than 3, a "*" fill for a number
// that does not fit). A character L holds business pictures separated by
// ";": digit selectors 9, Z and |, the point "." and the inserted point ⌊,
// inserted characters, fixed, sign and floating characters before the
// digits, characters shown only for negative values after them, and quoted
// texts. ⎕FC plays no part in the pictures.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Structural handler: L⍺R.
void alpha(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);

}  // namespace kova
