// Shape, reshape, ravel and the index generator.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Structural handlers (see core/frame.h for the calling convention).
void rho_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);              // ⍴R
void rhod(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);      // L⍴R
void ravel(uint8_t* right, uint32_t call, uint32_t flags, ws* w);                    // ,R ,[K]R ⍪R
void iota_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);             // ⍳R

// Fills the data of the reshape result that `rhod` has made (`count`
// elements of `type` at `data`) from the right argument.
void reshape_fill(uint32_t rank4, uint8_t& type, uint32_t& count, uint8_t*& data, ws* w);
// True when the value-stack entry n entries below the top is the bottom
// of the current line.
bool is_primer(uint32_t n, ws* w);

}  // namespace kova
