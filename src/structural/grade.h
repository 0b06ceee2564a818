// Grade up and grade down, monadic and with a collating sequence.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void gradeu_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);                // ⍋R
void graded_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);                // ⍒R
void gradeu_dyadic(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);  // L⍋R
void graded_dyadic(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);  // L⍒R

}  // namespace kova
