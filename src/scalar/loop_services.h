// What the typed scalar loops and the array dispatch call outside their own
// files. The tables, kernels, cursors and error raisers come with their own
// headers; the rest is declared here in the calling form the loops rely on
// and defined with the code it belongs to: the hand-written integer vector
// loops with their overflow-checked helpers, the float-result loops, the
// attention poll and roll.
#pragma once

#include <cstdint>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/workspace.h"
#include "scalar/dispatch.h"
#include "scalar/float_kernels.h"
#include "scalar/int_kernels.h"
#include "scalar/slow_path.h"

namespace kova {

// --- Hand-written integer loops: 0 done, 8 overflow (nothing advanced).
using vector_i_ii = int32_t(int32_t** res, int32_t** left, int32_t** right, uint32_t lstride,
                            uint32_t rstride, uint32_t count, ws* w);
vector_i_ii mult_i_ii, plus_i_ii, minus_i_ii, max_i_ii, min_i_ii;

// --- Float-result loops, in the calling forms of dyadic_loops.h and
// monadic_loops.h.
using dyadic_loop = int32_t(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left,
                            uint8_t** right, uint32_t lstep, uint32_t rstep, uint32_t count, ws* w);
using monadic_loop = int32_t(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** arg,
                             uint32_t step, uint32_t count, ws* w);
dyadic_loop xdyiif, xdyiff, xdyfif, xdyfff, xdybbf, xdybif, xdybff, xdyibf, xdyfbf;
monadic_loop xmnif, xmnff;

// --- Core and structural services.
// Raises a pending interrupt; reloads the attention countdown.
void check_attention(ws* w);
// x <- a random integer from ⎕IO to x - 1 + ⎕IO; DOMAIN ERROR below 1.
void fast_roll(int32_t* x, ws* w);
// Z <- roll of R on the working values.
void slow_roll(ws* w);

}  // namespace kova
