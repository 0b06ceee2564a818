// Temporary double-precision element kernels on the working values.
//
// The element-at-a-time path works on the 80-bit working values L, R and Z.
// Until its extended-precision arithmetic exists, these kernels stand in for
// it: each takes L and R (or R alone) as doubles, computes in double precision
// with the same domain rules, and leaves a sound result in Z (no -0, no
// infinity or NaN: those raise DOMAIN ERROR). Each is named after the kernel
// it replaces; they go once the extended kernels are in.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Dyadic: Z <- L f R.
void resd_double_interim(ws* w);     // 4423 |
void circld_double_interim(ws* w);   // 4438 ○
void bc_double_interim(ws* w);       // 4437 !

// Monadic: Z <- f R.
void maxm_double_interim(ws* w);            // 4443 ⌈
void minm_double_interim(ws* w);            // 4444 ⌊
void fact_4_double_interim(ws* w);          // 4448 !
void circlm_double_interim(ws* w);          // 4449 ○

}  // namespace kova
