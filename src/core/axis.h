// The axis operator: a bracket after a function (f[K], +/[1], ,[0.5]) is an
// list of axes. The evaluator builds the bracket's contents as an
// index list and reduces it with the function entry above it (`do_xaxis`):
// a single axis is carried in bytes 4 and 5 of the function's stack entry
// (byte 4 the axis counted from 1, byte 5 set for a fractional one; the
// file functions ⍐ ⍗ ⍇ ⍈ keep the bracket's value there as a 16-bit
// number); several axes, or an axis on a derived function, give a derived
// function that holds the function and its axis list. Primitives read the
// axes back through `multiple_axis`.
#pragma once

#include <cstdint>

#include "core/values.h"
#include "core/workspace.h"

namespace kova {

// The header's work buffers (`work_bufs`) that hold decoded axes (origin 0)
// and the strides of `build_multiplier`.
constexpr uint32_t axis_scratch = 1;    // header word 952
constexpr uint32_t stride_scratch = 2;  // header word 956

// The derived-function block an axis list is kept in: `dfx` in core/values.h.

// Decodes the axes of a call for an argument of rank rank4 / 4 into the axis
// scratch (origin 0): `count` receives their number (0: no axis), `first`
// the first one, `derived` the derived-function block (when `flags` has the
// derived-call bit; `call` is then its operand entry). Returns first × 4,
// or 0 without axes. AXIS ERROR for an axis out of range, a repeated axis
// or a fractional one; RANK ERROR for more than 63 axes.
uint32_t multiple_axis(uint32_t& first, uint32_t rank4, uint32_t& count, uint32_t flags, uint32_t& derived,
                       uint32_t call, ws* w);

// The strides of the array `block` (last axis 1) into the stride scratch;
// its rank and the offset of its shape come back. RANK ERROR for a scalar.
void build_multiplier(uint32_t& rank, uint32_t block, uint32_t& shape, ws* w);

}  // namespace kova
