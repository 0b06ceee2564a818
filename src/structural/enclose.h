// Enclose (with the partial-enclose axis form), enlist, depth and match.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Structural handlers (core/frame.h has the calling convention).
void enclose_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);        // ⊂R ⊂[K]R
void enlist(uint8_t* right, uint32_t call, uint32_t flags, ws* w);                 // ∊R
void depth_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);          // ≡R
void match(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);   // L≡R

// Enlist's two walks over the simple leaves of `block` (block offset 0):
// the census adds each leaf's element count to the counter of its type
// (boolean, integer, float, character, 16-byte, object reference); the copy
// moves every leaf's elements, depth first, into the current result.
constexpr uint32_t enlist_counters = 6;
void enlist_explore(uint64_t* counters, uint32_t block, ws* w);
void enlist_copy(uint32_t block, ws* w);

}  // namespace kova
