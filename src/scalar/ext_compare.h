// Tolerant comparison on the extended working values, and the relational
// kernels of the element path.
//
// Two numbers of which at least one is a float (cursor type 9) are equal when
// |a - b| <= ⎕CT × max(|a|, |b|); integers and booleans compare exactly.
// a >= b holds when a > b or the two are tolerantly equal. ⎕CT is read from
// the header as an extended value.
//
// The tests return 0 when the relation holds and 4 when it does not, and
// leave L, R and Z as they found them. The kernels leave 1 or 0 in Z.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "scalar/flt80_arith.h"

namespace kova {

// Tolerant a = b and a >= b on two numbers, with ⎕CT from the header.
bool x80_tolerant_equal(x80 a, x80 b, ws* w);
bool x80_tolerant_gte(x80 a, x80 b, ws* w);

// L = R: characters and object references equal only their own kind with
// the same code; exact unless L or R is a float.
uint32_t ckeq(ws* w);
// L >= R, tolerant when L or R is a float.
uint32_t ckgte(ws* w);

void equalo(ws* w);   // =
void nequalo(ws* w);  // ≠
void gteo(ws* w);     // ≥
void lto(ws* w);      // <
void lteo(ws* w);     // ≤ (R >= L)
void gto(ws* w);      // > (not R >= L)

}  // namespace kova
