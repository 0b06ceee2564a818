// Decode (A⊥B, base value) and encode (A⊤B, representation), with the result
// store and the small element steps over a step record that the operators'
// element-at-a-time paths share with them.
//
// Both primitives compute in 32-bit integers when both arguments are boolean
// or integer, and detect overflow exactly: the partial result is then freed
// and the call starts again with a float result, computing on the extended
// working values L, R and Z of the argument cursors.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The dyadic handlers, called with both argument cursors set up. `left` and
// `right` point at byte 8 (the type byte) of the arguments' blocks and go
// stale once the result is allocated; `call` is the offset of the function's
// value-stack entry, `flags` the call flags. The result is pushed with
// `oprslt`. AXIS ERROR with an axis, DOMAIN ERROR for a nested (or other
// non-numeric) argument, LENGTH ERROR for decode's unequal lengths, SYSTEM
// LIMIT above 63 result axes, WS FULL for an element count beyond 32 bits.
void decode(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);
void encode(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);

// Stores the result working value Z as element i of the result cursor's
// array: boolean sets (Z non-zero) or clears the element's bit, integer
// converts Z exactly (a value that does not fit discards the result and
// marks the float redo, `xoproe`, and 0 is returned), float converts to a
// double (DOMAIN ERROR out of range), character stores Z's character byte.
// Returns 4 when stored; any other result type is a system error.
uint32_t imvr(uint32_t i, ws* w);

// The step record of a caller walking the left and right arguments in step.
struct prd {
  uint32_t f;               // four times the code of the reducing function
  uint32_t right_step;      // right elements per step
  uint32_t left_base;       // element index the left walk starts from
  uint32_t right_base;
  uint32_t left_advances;   // non-zero when the left index moves
  uint32_t right_advances;
  uint32_t left_index;
  uint32_t right_index;
};

// Z ← right element (right base + right index); the right index advances by
// the right step when the right moves. Returns the element's index.
uint32_t decode_right_element(prd& p, ws* w);
// Z ← left element (left base + left index); the left index advances by one
// when the left moves. Returns the advance flag.
uint32_t decode_left_element(prd& p, ws* w);
// The left index advances by one when the left moves.
void decode_advance_left(prd& p, ws* w);
// The same right and left elements as integers (a boolean as its bit) from
// the argument's data (its first element), with the same index steps.
int32_t decode_right_integer(prd& p, const uint8_t* data, ws* w);
int32_t decode_left_integer(prd& p, const uint8_t* data, ws* w);

// Left element i as an integer (a boolean as its bit).
int32_t encdlif(uint32_t i, const uint8_t* data, ws* w);
// Copies the shape words of the array block at `src` (block offset 0) to
// `dst`; returns the byte count.
uint32_t copy_shape_words(const uint8_t* src, uint8_t* dst);

}  // namespace kova
