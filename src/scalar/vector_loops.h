// The hand-written integer loops of + − × ⌈ ⌊ over 32-bit integer vectors,
// and the overflow-checked integer helpers that shape and count arithmetic
// uses throughout the interpreter.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "scalar/int_step.h"

namespace kova {

// --- Integer vector loops ------------------------------------------------------
// res, left and right are the addresses of the caller's element pointers.
// A stride of 0 marks an argument that is one element used for every result
// element (its pointer stays where it is); any other stride means consecutive
// words. count (at least 1) is the number of result elements.
//
// Return 0: every element is stored; the result pointer and the pointer of
// each argument that was walked are advanced past them.
// Return int_overflow (+ − × only): an element does not fit in 32 bits. The elements
// before it are stored, that one is not, and no pointer is moved; the caller
// redoes the whole primitive with a float result.
//
// Subtraction is always left minus right. ⌈ keeps the left value only when it
// is strictly greater, ⌊ only when it is strictly less.
using vector_i_ii = int32_t(int32_t** res, int32_t** left, int32_t** right, uint32_t lstride,
                            uint32_t rstride, uint32_t count, ws* w);
vector_i_ii mult_i_ii;   // ×
vector_i_ii plus_i_ii;   // +
vector_i_ii minus_i_ii;  // −
vector_i_ii max_i_ii;    // ⌈
vector_i_ii min_i_ii;    // ⌊

// --- Overflow-checked helpers: int_overflow on overflow, else 0 -------------------
// *p <- low 32 bits of the signed product *p × v.
uint32_t mul32(int32_t* p, int32_t v);
// *p <- the wrapped signed sum *p + v.
uint32_t add32(int32_t* p, int32_t v);

// The attention hook of the integer vector loops: they do not poll, so it
// returns at once.
void opt_check_atn();

}  // namespace kova
