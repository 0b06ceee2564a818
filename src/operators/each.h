// Each: f¨R and L f¨R. The operand runs through the evaluator once per item
// (continuations 0 and 4); an empty argument runs the fill function once on
// the prototypes (continuations 32 and 36) and the result is empty with the
// cleared call result as its prototype. A scalar primitive on simple
// arguments is applied to the whole arrays, which gives the same result.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The stack holds the placeholder (monadic) or left argument at sp, the
// derived function at sp + 6 and the right argument at sp + 12, the cursors
// set up. Return the evaluator's next mode.
uint32_t each_monadic(ws* w);
uint32_t each_dyadic(ws* w);
// Continuations 0, 4, 32 and 36.
uint32_t each_return(ws* w);
uint32_t each_empret(ws* w);

// Clears the array block at `b` in place into its prototype: zeros, blanks,
// and each item (or an empty array's stored prototype) likewise, at most
// `depth` levels deep (SYSTEM LIMIT beyond).
void clear_proto(uint32_t b, uint32_t depth, ws* w);
// Walks a named argument's value through a copy the call owns, so that an
// operand that assigns the name leaves the walk alone; `entry` is the
// argument's stack entry and `c` its cursor.
void own_argument(uint32_t entry, argctl* c, ws* w);
// The empty result of shape rank4 / shape from the cleared prototype on
// top of the stack (in the control pointer's slot below K): a simple scalar
// gives its type, anything else an empty nested array holding it.
uint32_t empty_result(uint32_t K, uint32_t rank4, const uint32_t* shape, ws* w);

// The each operator's reducer.
int do_xeach(ws* w);

}  // namespace kova
