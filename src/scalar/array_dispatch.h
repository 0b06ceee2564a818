// Scalar dispatch over whole arrays: the dyadic and monadic entries that the
// primitive call runs once it has set up the cursors and allocated the
// result. 0: the result is complete; any other value: the result does not
// fit its type, and the caller redoes the call with a float result.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

uint32_t xdy_scalar(ws* w);
uint32_t xmn_scalar(ws* w);

}  // namespace kova
