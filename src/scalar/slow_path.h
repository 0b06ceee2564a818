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
// The word operation of `_prims_scalar_dyadic_b_bb` with y the left and x the
// right word.
uint32_t scalar_opt_b_bb(uint32_t offset, uint32_t x, uint32_t y, ws* w);
// Z <- 1 when the relation of `_prims_scalar_relational_integer` holds for L
// and R; Z is left as it was otherwise.
void scalar_rel_i_ii(uint32_t offset, int32_t L, int32_t R, ws* w);

// The same by element-op code.
void dyadic_slow_kernel(uint32_t code, ws* w);
uint32_t bool_word_kernel_apply(uint32_t code, uint32_t x, uint32_t y, ws* w);
void int_rel_kernel_apply(uint32_t code, int32_t L, int32_t R, ws* w);

// Z <- f R on the working values, by an element-op code of
// `_prims_scalar_monadic_slow` (the monadic element path). Roll (eop::slow_roll) is
// not among them: it belongs with the random-number generator.
void monadic_slow_kernel(uint32_t code, ws* w);

// The kernels that the two slow tables select, or null for any other code.
using slow_kernel = void (*)(ws* w);
slow_kernel dyadic_slow_kernel_for(uint32_t code);
slow_kernel monadic_slow_kernel_for(uint32_t code);

}  // namespace kova
