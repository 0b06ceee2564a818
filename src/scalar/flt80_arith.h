// Extended-precision arithmetic on the working values of the argument cursors.
//
// The element-at-a-time path keeps its operands in the 10-byte working values
// of the three argument cursors in the workspace header: the left value L at
// offset 514, the right value R at 558 and the result Z at 602. Each is a
// `flt80`: sign and 15-bit exponent (bias 16383; a zero word is the value
// zero), then a 64-bit significand with its leading one in bit 63, stored as
// its high and low words.
//
// Multiply and divide truncate at every step, so that the same operands
// always give the same bits.
#pragma once

#include <cstdint>

#include "core/flt80.h"
#include "core/workspace.h"

namespace kova {

// Header offsets of the three working values (the cursors' `value`).
namespace wv {
constexpr uint32_t left = offsetof(ws, left.value);
constexpr uint32_t right = offsetof(ws, right.value);
constexpr uint32_t result = offsetof(ws, rslt.value);
}  // namespace wv
static_assert(wv::left == 514 && wv::right == 558 && wv::result == 602);

// A working value taken apart: sign-and-exponent word and whole significand.
struct x80 {
  uint16_t se = 0;
  uint64_t m = 0;
  bool operator==(const x80&) const = default;
};

inline x80 rdx80(const uint8_t* p) {
  return {rd16(p), (uint64_t{rd32(p + 2)} << 32) | rd32(p + 6)};
}
inline void wrx80(uint8_t* p, x80 v) {
  wr16(p, v.se);
  wr32(p + 2, static_cast<uint32_t>(v.m >> 32));
  wr32(p + 6, static_cast<uint32_t>(v.m));
}
inline x80 rdx80(const ws* w, uint32_t off) { return rdx80(w->at(off)); }
inline void wrx80(ws* w, uint32_t off, x80 v) { wrx80(w->at(off), v); }

// One entry of the table of decimal powers: 10^power as an extended value.
struct tentab_entry {
  int16_t power;
  x80 value;
};
// 10^200, 10^100, 10^50, 10^25, 10^10, 10^5, 10^2, 10^1, largest first. The
// first three significands lie a few units of the last place below the exact
// powers; they are used as they stand.
extern const tentab_entry _tentab[8];

// Z <- L x R. Returns 4, or 0 when the result's exponent leaves the working
// range (Z is then unchanged).
uint32_t fmult(ws* w);
// Z <- L / R. Returns 4, or 0 when the result's exponent leaves the working
// range or R is zero (Z is then unchanged).
uint32_t fdiv(ws* w);

// --- Values ---------------------------------------------------------------------
// The same arithmetic on values held outside the workspace. The bool forms
// return false where the working-value forms fail; the x-forms raise DOMAIN
// ERROR instead.

constexpr uint64_t x80_top = uint64_t{1} << 63;
extern const x80 _one;      // 1
extern const x80 _onehlf;   // 0.5

inline bool x80_zero(x80 v) { return (v.se & flt80_exp_mask) == 0; }
inline bool x80_negative(x80 v) { return (v.se & flt80_sign) && !x80_zero(v); }
// Zero stays zero: no negative zero is ever made.
inline x80 x80_negate(x80 v) {
  if (!x80_zero(v)) v.se ^= flt80_sign;
  return v;
}
inline x80 x80_abs(x80 v) {
  v.se &= flt80_exp_mask;
  return v;
}
inline x80 to_x80(const flt80& f) { return {f.se, flt80_significand(f)}; }
inline flt80 to_flt80(x80 v) { return make_flt80(v.se, v.m); }

// -1, 0 or 1: by magnitude (exponent, then significand), or as signed values.
int x80_compare_magnitude(x80 a, x80 b);
int x80_compare(x80 a, x80 b);

bool x80_add(x80 a, x80 b, x80& z);
bool x80_mult(x80 a, x80 b, x80& z);
bool x80_div(x80 a, x80 b, x80& z);
x80 xadd(x80 a, x80 b, ws* w);
x80 xsub(x80 a, x80 b, ws* w);
x80 xmul(x80 a, x80 b, ws* w);
x80 xdiv(x80 a, x80 b, ws* w);
// The exact floor; `fraction` tells whether z had a fractional part.
x80 x80_floor(x80 z, bool& fraction, ws* w);
// The units bit (parity) of a whole number; 0 below 1 and at or above 2^64.
uint32_t x80_units_bit(x80 a);
// The polynomial with the n coefficients at table, highest degree first,
// at x (n >= 2), by Horner's rule.
x80 x80_poly(const x80* table, uint32_t n, x80 x, ws* w);

// --- Moves between the working values ----------------------------------------------
// Zero into a ten-byte place; returns the address just past it.
uint8_t* store_zero(uint8_t* x);
// R <- -R (nothing for zero).
void neg(ws* w);

// --- Arithmetic kernels of the element path -------------------------------------
// Dyadic, Z <- L f R; DOMAIN ERROR when the exponent leaves its range.
uint16_t plusd(ws* w);  // + ; returns Z's exponent word
void minusd(ws* w);     // - ; R is left negated
void multd(ws* w);      // ×
void divdd(ws* w);      // ÷ ; x÷0 is DOMAIN ERROR except 0÷0, which is 1
void maxd(ws* w);       // ⌈ , exact
void mind(ws* w);       // ⌊ , exact
void sfillo(ws* w);     // fill: Z <- 0
// Monadic, Z <- f R.
void reciprocal_extended(ws* w);          // ÷ ; L <- 1 first, ÷0 is DOMAIN ERROR
void minusm(ws* w);          // - ; R is negated too
void multm(ws* w);           // × ; signum
void resm(ws* w);            // | ; R loses its sign too
void sfillo_monadic(ws* w);  // fill: Z <- 0

}  // namespace kova
