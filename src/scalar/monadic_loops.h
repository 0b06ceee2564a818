// Monadic scalar loops and the integer and float reduction loops.
//
// A monadic loop takes the flag word (bits 0-7 the argument cursor's shape
// flags, bits 16-31 the low half of the call flags), four times the
// primitive code, the addresses of the result's and the argument's data
// pointers (advanced in place), the argument's step in bytes (0 for a single
// item), the element count and the workspace.
//
// A reduction loop takes the skip ((n - 1) × stride, in elements), the
// inner counter start (the stride), the axis length n, the stride (the
// product of the lengths after the axis), four times the primitive code,
// the result's and the argument's data pointers and the workspace. It makes
// as many results as the result cursor's count says, counting it down.
//
// Every loop returns 0 when the result is complete, int_overflow when an integer result
// does not fit (the caller redoes the call with a float result), and -1
// before writing anything when it does not handle the primitive (the caller
// goes element by element).
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "scalar/loop_services.h"

namespace kova {

monadic_loop xmnbb;  // ~ on booleans, word by word
monadic_loop xmnbi;  // boolean -> integer
monadic_loop xmnxb;  // ~ on integers or floats (DOMAIN ERROR unless 0 or 1)
monadic_loop xmnii;  // integer -> integer
monadic_loop xmnbf;  // boolean -> float
monadic_loop xmnfi;  // float -> integer (⌊ ⌈ ×)

using reduction_loop = int32_t(uint32_t skip, uint32_t inner, uint32_t n, uint32_t stride, uint32_t offset,
                               uint8_t* res, const uint8_t* arg, ws* w);
reduction_loop xrdii;  // integer -> integer
reduction_loop xrdff;  // float -> float

}  // namespace kova
