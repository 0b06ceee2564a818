// The session output path.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Writes one internal-charset character to the session output line
// (13 ends the line), or to the capture while capturing.
void cdisp(uint8_t c, ws* w);

}  // namespace kova
