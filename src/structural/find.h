// Find and without.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void findd(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);    // L⍷R
void without(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);  // L~R

// The left argument as a vector (a scalar gets one axis; rank 2 or more is
// a DOMAIN ERROR), pushed as the result.
void zisa_vector(ws* w);

}  // namespace kova
