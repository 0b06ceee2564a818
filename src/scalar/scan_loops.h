// The one-pass integer scan of + × ⌊ ⌈ over an integer or boolean argument
// seen as A × n × B (n items along the axis, B the product of the lengths
// after it): result item k along the axis is item k-1's result combined
// with argument item k. Returns 0 when the result is complete, -1 for a
// primitive it does not handle (nothing written) and int_overflow when an
// integer result does not fit (the caller redoes the scan in floating
// point).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

int32_t xscii(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg, bool bits);

}  // namespace kova
