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

// a to the power b with the rules of the extended power: 0*0 is 1, 0 to a
// negative power and a negative base whose exponent is no fraction with an
// odd denominator are DOMAIN ERROR, ¯8*÷3 is ¯2; an overflow is DOMAIN ERROR.
double power_double_interim(double a, double b, ws* w);

// Dyadic: Z <- L f R.
void plusd_double_interim(ws* w);    // 4419 +
void minusd_double_interim(ws* w);   // 4418 -
void multd_double_interim(ws* w);    // 4425 ×
void divdd_double_interim(ws* w);    // 4421 ÷ (0÷0 is 1)
void maxd_double_interim(ws* w);     // 4434 ⌈
void mind_double_interim(ws* w);     // 4435 ⌊
void resd_double_interim(ws* w);     // 4423 |
void stard_double_interim(ws* w);    // 4417 *
void logd_double_interim(ws* w);     // 4436 ⍟ (1⍟1 is 1)
void circld_double_interim(ws* w);   // 4438 ○
void bc_double_interim(ws* w);       // 4437 !
void sfillo_double_interim(ws* w);   // 4424 fill
void equalo_double_interim(ws* w);   // 4422 =
void nequalo_double_interim(ws* w);  // 4394 ≠
void gteo_double_interim(ws* w);     // 4430 ≥
void lto_double_interim(ws* w);      // 4431 <
void gto_double_interim(ws* w);      // 4432 >
void lteo_double_interim(ws* w);     // 4433 ≤

// Monadic: Z <- f R.
void rtoz_double_interim(ws* w);            // 4108 + (copy)
void divd_4_double_interim(ws* w);          // 4420 ÷
void sfillo_monadic_double_interim(ws* w);  // 4439 fill
void multm_double_interim(ws* w);           // 4440 ×
void minusm_double_interim(ws* w);          // 4441 -
void maxm_double_interim(ws* w);            // 4443 ⌈
void minm_double_interim(ws* w);            // 4444 ⌊
void log_4_double_interim(ws* w);           // 4445 ⍟
void star_4_double_interim(ws* w);          // 4446 *
void resm_double_interim(ws* w);            // 4447 |
void fact_4_double_interim(ws* w);          // 4448 !
void circlm_double_interim(ws* w);          // 4449 ○

}  // namespace kova
