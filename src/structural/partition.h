// Partition: L⊂R and L⊂[K]R.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Structural handler (see core/frame.h for the calling convention).
void partition(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);

// The number of partitions the left argument marks out (a new one starts
// at a non-zero count greater than the one before it); its cursor is
// rewound afterwards. DOMAIN ERROR for a negative or non-integer count.
uint32_t count_breaks(ws* w);

}  // namespace kova
