// Reverse, rotate and transpose.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void revm(uint8_t* right, uint32_t call, uint32_t flags, ws* w);                          // ⌽R ⊖R ⌽[K]R
void rotd(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);          // L⌽R L⊖R L⌽[K]R
void trans_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);                // ⍉R
void trans_dyadic(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);  // L⍉R

}  // namespace kova
