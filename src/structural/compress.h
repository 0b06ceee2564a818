// Compress and replicate (L/R, L⌿R, L/[K]R) and expand (L\R, L⍀R, L\[K]R).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Structural handlers (see core/frame.h for the calling convention).
void cmprs(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);
void expnd(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);

// One pass over the counts of the left argument (its cursor is rewound
// afterwards): returns the sum of their absolute values and stores how many
// are 0 and how many are positive. DOMAIN ERROR for a count that is not an
// integer, WS FULL when the sum passes 2^31 - 1.
uint32_t compress_count_sum(uint32_t& zeros, uint32_t& positives, ws* w);

}  // namespace kova
