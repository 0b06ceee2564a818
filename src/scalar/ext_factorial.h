// Factorial, gamma, binomial, residue, floor and ceiling on the extended
// working values.
//
// !x is Γ(x + 1): a product of whole steps times Γ(1 + f) for the fraction
// f of x, with Γ(2 + f) ≈ P(f)/Q(f) on 0 ≤ f < 1. A!B is the binomial
// coefficient, from the factorials or, for whole numbers, a running product.
// The residue uses the tolerant floor and ceiling, which do their work only
// for a float argument (right cursor type 9): integers are their own floor.
//
// All of the kernels may change L and R.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "scalar/flt80_arith.h"

namespace kova {

// Γ(2 + f) ≈ P(f)/Q(f): P nine coefficients, Q seven (monic), highest degree
// first; Q is followed by two unused zeros.
extern const x80 _gamp[9];
extern const x80 _gamq[9];

// Header slots: `factorial_extended` leaves the fraction and the running product
// in two; `bc` keeps its three classification words.
namespace fslot {
constexpr uint32_t fraction = 56;
constexpr uint32_t product = 96;
constexpr uint32_t classes = 116;
}  // namespace fslot

// Classification word of a value: 0 not whole, 0xFF00 a whole number ≥ 0,
// 0xFFFF a negative whole number.
constexpr uint16_t class_fraction = 0;
constexpr uint16_t class_whole = 0xFF00;
constexpr uint16_t class_negative_whole = 0xFFFF;

// The functions on values, with the kernels' DOMAIN ERRORs.
x80 x80_factorial(x80 x, ws* w);
x80 x80_binomial(x80 a, x80 b, ws* w);

void factorial_extended(ws* w);     // ! : Z <- Γ(R + 1); a negative whole number is DOMAIN ERROR
void bc(ws* w);         // ! : Z <- L!R
void resd(ws* w);       // | : Z <- L|R, tolerant
void maxm(ws* w);       // ⌈ : Z <- tolerant ceiling of R
void minm(ws* w);       // ⌊ : Z <- tolerant floor of R

// Stores the classification word of the value at x through `out` (advancing
// it by 2) and returns x + 10.
const uint8_t* bcsub(const uint8_t* x, uint8_t*& out, ws* w);
// x = R against ⎕CT: 0 when |x| ≤ ⎕CT (Z is 0); otherwise x is copied to
// `out`, R and Z become ⌊x⌋, `whole` tells whether x was already whole, and
// the result is 4.
uint32_t frelct(uint8_t* out, ws* w, uint32_t& whole);

}  // namespace kova
