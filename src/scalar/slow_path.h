// One element (or one boolean word) of a dyadic scalar primitive at a time.
//
// The operators (reduce, scan, inner and outer product) and the element path
// of the scalar dispatchers combine single pairs of elements through these.
// The offset forms take four times the primitive code and look its element-op
// code up in the dispatch tables; the code forms take the element-op code
// itself, for a caller that has looked it up once. An element-op code that is
// not in the listed set is an impossible value: a system error.
#pragma once

#include <cstdint>

#include "core/primitives.h"
#include "core/workspace.h"

namespace kova {

// Z <- L f R on the working values, by `_prims_scalar_dyadic_slow`.
void scalar_prim_dyadic_slow(uint32_t offset, ws* w);
// The same by element-op code.
void dyadic_slow_kernel(uint32_t code, ws* w);

// The kernels that the two slow tables select, or null for any other code. Roll
// (eop::slow_roll) is not among the monadic ones: it belongs with the
// random-number generator.
using slow_kernel = void (*)(ws* w);
slow_kernel dyadic_slow_kernel_for(uint32_t code);
slow_kernel monadic_slow_kernel_for(uint32_t code);

}  // namespace kova
