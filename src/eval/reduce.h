// Reduce and N-wise reduce: f/R, f⌿R, f/[K]R and N f/R, the derived
// functions of / ⌿ \ ⍀ when they are applied. An operand that turns out to
// be an array makes the call compress, replicate or expand after all; the
// folds of a function operand come with the operators.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Operator bits of a reduce-family derived entry, beside `fnb::reduce`.
namespace fnb_reduce {
constexpr uint8_t scan = 0x10;        // \ ⍀
constexpr uint8_t first_axis = 0x08;  // ⌿ ⍀
}  // namespace fnb_reduce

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

}  // namespace kova
