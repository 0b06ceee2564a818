// Primitive and function application: the reducers that the line evaluator
// calls when a function has its arguments on the value stack. Each returns
// the next syntax mode.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Apply the primitive whose stack entry is at offset `entry`, dyadically
// (left argument at sp, right at sp + 12) or monadically (argument at
// sp + 6 of the entry).
int xdyop_common(uint32_t call_flags, uint32_t entry, ws* w);
int xmnop_common(uint32_t call_flags, uint32_t entry, ws* w);
// Apply the derived function at sp + 6 (dyadic) or sp (monadic).
int do_xdy_derfn(ws* w);
int do_xmn_derfn(ws* w);
// Mode 2: put a call's result in the place of the call.
int do_xmnopd(ws* w);
// Resume the operator waiting for the result just made.
int x_do_next_opr(ws* w);

}  // namespace kova
