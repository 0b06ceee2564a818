// Roll and deal: random numbers from the multiplicative congruential
// generator whose state is ⎕RL (header offset 404):
// seed ← (16807 × seed) mod (2^31 - 1).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Steps the generator; returns the new seed.
uint32_t getrnd(ws* w);
// Steps the generator; returns floor(n × seed ÷ 2^31), from 0 to n - 1.
uint32_t dealrl(uint32_t n, ws* w);
// ?n for an integer n (at least 1, else DOMAIN ERROR), in place.
void fast_roll(int32_t* n, ws* w);
// ?R for the right working value, into the result working value.
void slow_roll(ws* w);
// L?R: L distinct integers from ⍳R (structural handler).
void deal(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);

}  // namespace kova
