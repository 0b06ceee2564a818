// Primitive and function application: the reducers the line evaluator calls
// when a function stands with its argument or arguments on the value stack,
// the primitive flag table `_opflg`, the handler-id tables of the non-scalar
// forms, and the result step (mode 2) that puts a result in the place of
// the call.
//
// A primitive function is identified by its primitive code (primitives.h);
// its one-byte token is kept in byte 2 of its value-stack entry, and
// `prim_code` holds 4 × code while it runs.
#pragma once

#include <array>
#include <cstdint>

#include "core/primitive_flags.h"
#include "core/primitives.h"
#include "core/workspace.h"

namespace kova {

// The handler ids of the non-scalar forms (hid::scalar for a scalar form,
// hid::no_function for no form of that valence), generated from the
// primitive list.
extern const std::array<uint32_t, 128> _prims_mixed_dyadic;
extern const std::array<uint32_t, 128> _prims_mixed_monadic;

// The reducers. Each returns the evaluator's next syntax mode (2 after a
// primitive has pushed its result).
uint32_t xdyop_common(uint32_t call_flags, uint32_t fn_entry, ws* w);
uint32_t xmnop_common(uint32_t call_flags, uint32_t fn_entry, ws* w);
// A primitive as the evaluator's stack holds it: inline, so that the mode loop's call is
// the one above.
inline uint32_t do_xdyop(ws* w) { return xdyop_common(0, w->sp + 6, w); }  // left at sp, primitive at sp+6, right at sp+12
inline uint32_t do_xmnop(ws* w) { return xmnop_common(0, w->sp, w); }      // primitive at sp, argument at sp+6
uint32_t do_xdy_derfn(ws* w);
uint32_t do_xmn_derfn(ws* w);
// Mode 2: the result at sp replaces the call (function, arguments or
// placeholder); returns 13, 9 or the mode of an operator continuation.
uint32_t do_xmnopd(ws* w);
uint32_t x_do_next_opr(ws* w);

}  // namespace kova
