// Default display of simple arrays.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Displays the character-vector block at `block` (an error message: its
// carriage returns start new lines; no line end is added after the last
// line).
void exprn(uint32_t block, ws* w);

}  // namespace kova
