// Index-of and membership.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void iotad(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);       // L⍳R
void membership(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);  // L∊R

}  // namespace kova
