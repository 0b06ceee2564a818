// One row of an outer product of a scalar primitive: the typed dyadic loop
// of `code` (an _xdyoptab entry) between a single left element, held by the
// caller in a local word (an integer, a double, a character byte, or 32
// copies of a bit), and the whole right argument. No element-by-element
// fallback: whatever the loop cannot do is handed back.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// flags: as for the whole-array loops, bits 8-15 with 0x80 (single) set.
// Returns 0 when the row is complete, -1 when the loop does not handle the
// primitive, anything else when an integer result does not fit.
int32_t scalar_optimised_dyadic(uint16_t code, uint32_t flags, uint32_t offset, uint8_t** z, uint8_t** l,
                                uint8_t** r, uint32_t lstep, uint32_t rstep, uint32_t count, ws* w);

}  // namespace kova
