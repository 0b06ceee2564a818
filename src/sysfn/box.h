// ⎕BOX: a delimited vector to a matrix of its segments, and back.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void sfbox_monadic(uint32_t right, ws* w);
void sfbox_dyadic(uint32_t left, uint32_t right, ws* w);

// The conversion with the given delimiter and fill (characters in the low
// byte for a character argument) and the left argument's type code (0 for
// none): the result type is the larger of it and the right argument's.
void sfbox_common(double delimiter, double fill, uint8_t left_type, uint32_t right, ws* w);

}  // namespace kova
