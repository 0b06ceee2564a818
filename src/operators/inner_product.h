// Inner product L f.g R: the f-reduction, right to left, of the g products
// of each row of L (its last axis) with each column of R (its first axis).
#pragma once

#include <cstdint>

#include "core/values.h"
#include "core/workspace.h"

namespace kova {

// f.g with f at sp, the dot at sp + 6 and g at sp + 12: the derived
// function (kind dfx::kind_inner, g in the first operand entry, f in the
// second) replaces the three entries. Returns the evaluator mode.
int inner_bind(ws* w);
// The dyadic call of the derived function at `derived`, with both argument
// cursors set. Scalar primitive operands on simple arguments are computed
// here; other operands run through the evaluator one row and column at a
// time (nested arguments are a NONCE ERROR for now).
uint32_t inner(uint32_t derived, ws* w);
// The continuation of an inner product through the evaluator (codes 20
// and 24): a call's result on top, the control pointer below it.
uint32_t inner_return(ws* w);

}  // namespace kova
