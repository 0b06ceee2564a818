// The tokeniser (declaration used by the immediate-execution loop).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Tokenises one line of internal-charset text: 0 consumed, 4 the token line
// in next_line is to be executed, 8 consumed with the next prompt suppressed.
int lexcal(const uint8_t* text, int32_t length, ws* w);

}  // namespace kova
