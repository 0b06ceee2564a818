// Power, logarithm and exponential on the extended working values.
//
// The logarithm reduces its argument to s × 2^k with s between √½ and √2 and
// takes ln s = z·P(z²)/Q(z²) with z = (s - 1)/(s + 1); the exponential works
// in base 2: 2^g = (Q + gP)/(Q - gP) for the half fraction g of x/ln 2, which
// is then squared and scaled. Every step uses the truncating arithmetic of
// the working values; a result beyond the double range is DOMAIN ERROR, one
// below it is 0.
//
// All of the kernels may change L and R.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "scalar/flt80_arith.h"

namespace kova {

extern const x80 _sq2;     // √2
extern const x80 _ln2d2;   // ln 2 ÷ 2
extern const x80 _invln2;  // 1 ÷ ln 2
extern const x80 _sqcon;   // first square-root guess: x ÷ 2 + this
extern const x80 _ct;      // 1E¯13, the base tolerance of the fraction test
extern const x80 _lnc1[4];   // logarithm, numerator
extern const x80 _lnc2[4];   // logarithm, denominator
extern const x80 _etop1[3];  // exponential, P
extern const x80 _etoq1[3];  // exponential, Q

// The functions on values: DOMAIN ERROR as the kernels below.
x80 x80_ln(x80 x, ws* w);
x80 x80_exp(x80 x, ws* w);
x80 x80_power(x80 a, x80 b, ws* w);

void ln_extended(ws* w);   // ⍟ : Z <- ln R; R <= 0 is DOMAIN ERROR
void logd(ws* w);    // ⍟ : Z <- ln R ÷ ln L; 1⍟1 is 1, 1⍟B otherwise DOMAIN ERROR
void exp_extended(ws* w);  // * : Z <- e to the power R
void stard(ws* w);   // * : Z <- L to the power R
// Whether R (not negative) is tolerantly a fraction p/q, by its continued
// fraction: returns the parity of p and leaves that of q in `out`; both are
// 1 when the expansion does not end within its step limit. L and R are kept.
uint32_t raprx(uint32_t& out, ws* w);

}  // namespace kova
