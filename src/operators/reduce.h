// Reduce and N-wise reduce: f/R, f⌿R, f/[K]R and N f/R, the derived
// functions of / ⌿ \ ⍀ when they are applied (scan is dispatched from here
// too, operators/scan.h). An operand that turns out to be an array makes the call
// compress, replicate or expand after all. A scalar primitive on a simple
// argument folds through the reduction loops or element by element; any
// other operand, or a nested argument, folds through the evaluator one call
// at a time (continuation 12, scan 16).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The entries: `derived` is the derived function's block and `operand` the
// offset of its operand entry. The stack holds the placeholder (monadic) or
// the left argument (dyadic) at sp, the derived function at sp + 6 and the
// right argument at sp + 12. Each returns the evaluator's next mode.
uint32_t do_reduce(uint32_t derived, uint32_t operand, ws* w);
uint32_t nwise_reduce(uint32_t derived, uint32_t operand, ws* w);
uint32_t do_reduce_common(uint32_t derived, uint32_t operand, ws* w);

// The derived function at sp + 6, whose operand is an array (held inline or
// named), becomes the primitive / ⌿ \ or ⍀ again, with its axis, and the
// array its left argument at sp.
void reduce_dogma(ws* w);

// The geometry of a fold along an axis: the argument seen as A × n × B.
struct fold_axis {
  uint32_t rank;   // of the argument
  uint32_t axis;   // origin 0
  uint32_t n, A, B;
};
// Decodes the axis of the derived function (`derived`, entry flags `flags`)
// for the array `block`: AXIS ERROR for one beyond the rank.
fold_axis decode_fold_axis(uint32_t derived, uint8_t flags, uint32_t block, ws* w);
// Folds `count` items of the right argument through the scalar primitive at
// `prim_code`, the accumulator starting at item `start` and each next item
// `step` items further on: acc <- item f acc. Leaves the value in the result
// cursor's working value.
void fold_slow(uint32_t start, int64_t step, uint32_t count, ws* w);
// Element e of a fold through the evaluator: the call sequence set up by
// `fold_nest` (reduce when `scan` is false) for the derived call at sp.
uint32_t fold_nest(bool scan, const fold_axis& g, uint32_t window, bool nwise, bool reversed, ws* w);
// Continuations 12 and 16.
uint32_t reduce_return(ws* w);

}  // namespace kova
