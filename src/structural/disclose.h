// Disclose: a nested array becomes an array one rank higher per level,
// each item's elements placed along new axes and padded to the largest
// item.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Structural handler (core/frame.h has the calling convention).
void disclose_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);  // ⊃R ⊃[K]R

}  // namespace kova
