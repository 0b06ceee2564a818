// Dyadic ⎕DR: the bytes of a simple array taken as an array of another type.
//
// The left argument is a code, optionally followed by a width and an order:
// 1 boolean, 2 integer, 3 float, 4 character (a negative code: the
// processor's byte order), and the fixed codes 7 11 82 83 163 323 325 643
// 645. Without a width the data are reinterpreted as they would lie in the
// memory of a machine that stores the most significant byte first (order 0)
// or as they lie in this one (order 1); with a width each element of the
// character side is that many bytes.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void sfdr_dyadic(uint32_t left, uint32_t right, ws* w);

// The byte-order steps applied to a result's data after a conversion
// between two types, in this order: `swap_halves` exchanges the 32-bit
// halves of every 8-byte unit, `reverse` reverses the bytes of every 32-bit
// word. `dr_copy` copies `bytes` (a multiple of 4, of 8 with `swap_halves`)
// from `from` to `to` doing both in one pass; they may be the same place.
struct dr_pass {
  bool swap_halves = false;
  bool reverse = false;
};
dr_pass dr_byte_pass(uint8_t target, uint8_t source, int order);
void dr_copy(uint8_t* to, const uint8_t* from, uint64_t bytes, dr_pass pass);

}  // namespace kova
