// Indexed assignment A[I;J;...]←B: the selected elements of the variable A
// become the elements of B (one element of B goes to every position).
//
// Every index and the shape of B are checked before anything is stored, so
// an assignment that fails leaves A as it was. A simple A whose type can
// hold the values is changed in place; a numeric A that cannot is widened
// once (boolean to integer to float); a character, reference or numeric A
// given values of another kind, and every nested A or B, is rebuilt as a
// nested array, which becomes simple again when its items all end up
// simple scalars of one kind. Repeated positions are stored in order, so
// the last one wins.
//
// A reference to A still waiting on the value stack (between B and the
// statement's bottom, B itself included) keeps A's old value: it is given
// a copy before A changes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/workspace.h"

namespace kova {

// Reducer step: A (a name) at sp, the index list at sp + 6, the arrow at
// sp + 12 and B at sp + 18. B is left on the stack, not to be displayed.
// SYNTAX ERROR when A is not a name, VALUE ERROR when B has no value, RANK
// ERROR and LENGTH ERROR when B's shape does not fit the selection, and the
// errors of indexing. Returns the evaluator's reduce mode.
// ⎕LX and ⎕FC (while they hold a value) take indexed values too: the value
// changed in place is then given to the variable's own assignment, which
// checks it; a value it refuses leaves the variable as it was. Every other
// system variable is an INDEX ERROR.
int indexed_assignment(ws* w);

// The assignment of system variable `token` with the array `value`, which
// the evaluator's layer sets.
extern void (*sysvar_store)(uint16_t token, uint32_t value, ws* w);

}  // namespace kova
