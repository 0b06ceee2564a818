// Take and drop, with or without an axis.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void taked(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);  // L↑R L↑[K]R
void drop(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);   // L↓R L↓[K]R

}  // namespace kova
