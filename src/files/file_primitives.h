// The file primitives ⍇ (read) ⍈ (write) ⍐ (limits and holds) and ⍗
// (delete): files addressed by number inside the file system of a logical
// unit, the function's axis as written whatever ⎕IO is (none: 0). Logical
// unit 1000 is the host channel, 999 the help file, any other number the
// shared component file of that workspace library. The right argument is
// F C U P: file number, component number (a fractional x inserts before
// component ⌊x+1), user number (0: the current user's) and lock passnumber.
// Argument errors are raised before any file is touched; an entry point's
// failure code is raised as the ⎕F functions raise it.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Handlers, called with the arguments' data, the function's stack entry and
// the call flags (as the evaluator's mixed-primitive tables call them).
void fread_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);              // ⍇ R
void frdd(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);        // L ⍇ R
void fwrit(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);       // L ⍈ R
void fhold_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);              // ⍐ R
void fhld(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);        // L ⍐ R
void fdrop_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);              // ⍗ R
void fdrd(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);        // L ⍗ R

// The logical unit of a call: the axis as written (0 without one); DOMAIN
// ERROR for an axis list or a negative axis.
int32_t getlu(uint32_t flags, uint32_t call, ws* w);

}  // namespace kova
