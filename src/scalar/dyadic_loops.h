// Dyadic scalar loops over integers, booleans and characters, and the
// loops whose boolean result is a comparison.
//
// Every loop takes
//   flags   bits 0-7 the right cursor's shape flags, bits 8-15 the left's
//           (0x80 / 0x8000: that argument is one item applied to every
//           element), bits 16-31 the low half of the call flags (0x20000:
//           a function of booleans only, ∧ ∨ ⍲ ⍱);
//   offset  four times the primitive code;
//   res, left, right  the addresses of the three data pointers, advanced
//           in place;
//   lstep, rstep  bytes per element (0 for a single item); a boolean
//           argument moves one bit per element unless it is single;
//   count   the number of result elements;
// and returns 0 when the result is complete, -1 when the loop does not
// handle the primitive (the caller goes element by element), and
// int_overflow when an integer result does not fit (the caller frees the
// result and redoes the call with a float result).
//
// Boolean data are 32-bit words, first element in the top bit; bits after
// the last element of a word are never read as data, and a boolean result
// may hold anything there.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "scalar/loop_services.h"

namespace kova {

dyadic_loop xdybbb;    // b, b -> b, 32 elements per word
dyadic_loop xdybbi;    // b, b -> i
dyadic_loop xdyibi;    // b left, i right -> i
dyadic_loop xdybii;    // i left, b right -> i
dyadic_loop xdyiii;    // i, i -> i
dyadic_loop xdyiib;    // i, i -> b (comparisons; -1 for the logical functions)
dyadic_loop xdybib;    // i left, b right -> b
dyadic_loop xdyibb;    // b left, i right -> b
dyadic_loop xdyxxb;    // a float with anything -> b, tolerant comparisons
dyadic_loop xdyfalse;  // a character with a number -> b (= all 0, ≠ all 1)
dyadic_loop xdyccb;    // c, c -> b

}  // namespace kova
