// Reduction loops over boolean arguments and the integer-to-float reduction.
//
// The argument is seen as A × n × B: n items along the axis (n at least 1),
// B the product of the lengths after the axis. The result has A × B cells in
// row-major order; cell (a, b) reduces the elements a·n·B + k·B + b for
// k = 0 … n − 1, right to left: the accumulator starts as item n − 1 and
// becomes item(k) f accumulator for k = n − 2 down to 0. Boolean positions
// are bit numbers from the most significant bit of the first data word.
//
// Every loop takes (skip = (n − 1) × B, the block countdown (B), n, B, four
// times the primitive code, the result's data, the argument's data, ws),
// counts the cells down in the result cursor's element count (0 after a
// complete run) and returns 0 when every cell is stored, -1 before storing
// anything when it does not handle the primitive (the reduce operator then
// applies the function one pair at a time), or the non-zero code of an
// integer kernel (int_overflow: redo with a float result).
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "scalar/monadic_loops.h"

namespace kova {

reduction_loop xrdbb;  // boolean -> boolean: ∨/ and ∧/ only
reduction_loop xrdbi;  // boolean -> integer
reduction_loop xrdif;  // integer -> float

}  // namespace kova
