// Outer product L∘.g R: g between every item of L and every item of R, in a
// result of shape (⍴L),⍴R. A scalar primitive on simple arguments runs one
// row per left element through the typed dyadic loops (element by element
// when they decline); ∘.≡ on two nested arguments compares the items
// directly; anything else calls g through the evaluator once per pair
// (continuation 8; empty arguments: the fill call, continuation 64).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The call at sp: the left argument, the derived function (block `derived`,
// operand entry at `operand`) at sp + 6, the right argument at sp + 12, the
// cursors set up. Returns the evaluator's next mode.
uint32_t prod(uint32_t derived, uint32_t operand, ws* w);
// Continuations 8 and 64.
uint32_t outer_return(ws* w);
uint32_t outer_empret(ws* w);

// The ∘. binding and the product's result.
int do_xprod(ws* w);
int do_xprod_res(ws* w);

}  // namespace kova
