// A scalar primitive over whole arrays.
//
// The primitive call has set up the argument cursors (left at header offset
// 512, right at 556; a monadic call uses the right one), checked ranks and
// lengths, chosen the result type and allocated the result over the result
// cursor (600), and put four times the primitive code in `prim_code`.
// `xdy_scalar` and `xmn_scalar` pick a typed loop by the type triple
// through _xdyoptab / _xmnoptab and run it; when there is no loop, or the
// loop declines (-1), they go element by element on the working values.
//
// Result: 0 when the result is complete; non-zero when it cannot be held
// in the result's type (the caller frees it, adds 0x10 to the call flags,
// rewinds the cursors and calls again with a float result).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

uint32_t xdy_scalar(ws* w);
uint32_t xmn_scalar(ws* w);

}  // namespace kova
