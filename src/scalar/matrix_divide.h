// Matrix divide and inverse (⌹). B⌹A solves A X = B in the least-squares
// sense for every column of B; ⌹A is I⌹A. A square system is offered to a
// double-precision elimination first; whatever it declines is solved by
// Householder reflections with column pivoting on extended values, in
// scratch space taken from the workspace's free space.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The primitive's handlers (structural calling convention).
void domdy(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);
void domino_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);

// Refusals of the double-precision elimination.
namespace hmd {
constexpr uint32_t solved = 0;
constexpr uint32_t room = 4;        // scratch smaller than 16 n² + 256 bytes
constexpr uint32_t singular = 12;   // no usable pivot, or a result not finite
constexpr uint32_t not_matrix = 16; // rank other than 2, or an element type it can't read
constexpr uint32_t lengths = 20;    // the four lengths are not all equal
}  // namespace hmd

// Gauss-Jordan elimination in IEEE doubles, with partial pivoting: solves
// coef +.× X = rhs for an n × n `coef` and `rhs` (array blocks in the
// workspace), writing n × n doubles at `result`. `scratch` must be free
// workspace memory of `size` bytes. Polls attention once per column.
uint32_t hardware_mat_div(uint32_t rhs_block, uint32_t coef_block, uint8_t* result, uint8_t* scratch, uint64_t size,
                          ws* w);

}  // namespace kova
