// Selective assignment (f X)←B: f is evaluated on a model of X whose
// elements are their own positions, and B is stored at the positions f
// returns. A pick with a plain left argument, (I⊃X)←B, stores through pick
// itself, without a model.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Continuation 48: enlist's result on the target has replaced the enlist
// call (a nested target whose items f looks into).
uint32_t make_enlist_return(ws* w);

// The end position of the simple model of the array under the left cursor,
// which it pushes as the newest value.
uint32_t make_model(uint32_t first, ws* w);

// Selective assignment (f A)←V, with its single target name on the stack,
// and its return.
int sel_asgn(ws* w);
int sel_asgn_return(ws* w);

}  // namespace kova
