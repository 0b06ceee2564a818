// ⎕STOP and ⎕TRACE: the stop and trace marks of a defined function's lines.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void sfst_monadic(uint32_t right, ws* w);
void sfst_dyadic(uint32_t left, uint32_t right, ws* w);
void sftrace_monadic(uint32_t right, ws* w);
void sftrace_dyadic(uint32_t left, uint32_t right, ws* w);

// The listing and the setting for the mark bit `mask` (stop 0x08, trace 0x10).
void sfstcm(uint8_t mask, uint32_t right, ws* w);
void sfstcd(uint8_t mask, uint32_t left, uint32_t right, ws* w);

}  // namespace kova
