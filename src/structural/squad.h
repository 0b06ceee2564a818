// Squad: I⌷A selects from A by one index array per axis, I⌷[K]A by index
// arrays for the axes K only.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void squid_dyadic(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);  // I⌷A I⌷[K]A

}  // namespace kova
