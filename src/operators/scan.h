// Scan: f\R, f⍀R and f\[K]R. Item k along the axis is the reduction of the
// items up to it, R[0] f (R[1] f ( ... f R[k])). Entered from the reduce
// operator when the derived entry has the scan bit.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "operators/reduce.h"

namespace kova {

// A scalar primitive (`code`, prim_code and call flags set) over a simple
// argument; returns mode 2 with the result on the stack.
uint32_t scan_scalar(const fold_axis& g, uint32_t code, ws* w);

}  // namespace kova
