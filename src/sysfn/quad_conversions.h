// ⎕UCS and ⎕AF (characters to numbers and back) and ⎕VI and ⎕FI (numbers
// read out of a text).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void sfucs_monadic(uint32_t right, ws* w);
void sfaf_monadic(uint32_t right, ws* w);

// `fix` false for ⎕VI (one bit per field), true for ⎕FI (each field's value).
void sfvi_common(bool fix, uint32_t right, ws* w);
void sfvi_monadic(uint32_t right, ws* w);
void sffi_monadic(uint32_t right, ws* w);

}  // namespace kova
