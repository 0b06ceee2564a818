// What the typed scalar loops and the array dispatch call outside their own
// files. The tables, kernels, cursors and error raisers come with their own
// headers (the hand-written integer vector loops and the float-result loops
// among them); the rest is declared here in the calling form the loops rely
// on and defined with the code it belongs to: the attention poll and roll.
#pragma once

#include <cstdint>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/workspace.h"
#include "scalar/dispatch.h"
#include "scalar/float_kernels.h"
#include "scalar/float_loops.h"
#include "scalar/int_kernels.h"
#include "scalar/slow_path.h"
#include "scalar/vector_loops.h"

namespace kova {

// --- Core and structural services.
// Raises a pending interrupt; reloads the attention countdown.
void check_attention(ws* w);
// x <- a random integer from ⎕IO to x - 1 + ⎕IO; DOMAIN ERROR below 1.
void fast_roll(int32_t* x, ws* w);
// Z <- roll of R on the working values.
void slow_roll(ws* w);

}  // namespace kova
