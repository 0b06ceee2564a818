// Default display of arrays.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Shows the array whose block offset is in *value on the session. The
// first three arguments return the picture's size to the nested branch.
void display_array(int32_t* a, int32_t* b, int32_t* c, uint32_t* value, ws* w);
void exprn(uint32_t block, ws* w);

}  // namespace kova
