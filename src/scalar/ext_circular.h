// Circular, hyperbolic and Pythagorean functions on the extended working values.
//
// Monadic ○ (π times) and dyadic ○, selected by the left argument from ¯7 to
// 7, from R (and L) into Z. Sine comes from u·S(u²) with u the angle reduced
// to a quarter turn and scaled by 2/π; arctangent from t·P(t²)/Q(t²) on
// 0 ≤ t ≤ 1; the other functions from these, the exponential and logarithm
// and square roots (powers of one half). A sine, cosine or tangent of 2^52 or
// more in magnitude, an argument outside a function's domain and an
// exponential beyond the double range are DOMAIN ERROR.
//
// All of the kernels may change L and R.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "scalar/flt80_arith.h"

namespace kova {

extern const x80 _onepi;   // π
extern const x80 _pid2;    // π ÷ 2
extern const x80 _twopi;   // 2π
extern const x80 _twodpi;  // 2 ÷ π
// S with sin(π·u/2) ≈ u·S(u²) on 0 ≤ u ≤ 1, nine coefficients.
extern const x80 _sinp[9];
// P and Q with arctan t ≈ t·P(t²)/Q(t²) on 0 ≤ t ≤ 1, eight coefficients
// each (highest degree first), each followed by an unused zero.
extern const x80 _arctp[9];
extern const x80 _arctq[9];

// The functions on values, with the kernels' DOMAIN ERRORs.
x80 x80_sin(x80 x, ws* w);
x80 x80_cos(x80 x, ws* w);
x80 x80_arctan(x80 x, ws* w);
x80 x80_circle(int32_t n, x80 x, ws* w);

void circlm(ws* w);  // ○ : Z <- π × R
void circld(ws* w);  // ○ : Z <- L ○ R; L must be a whole number from ¯7 to 7

}  // namespace kova
