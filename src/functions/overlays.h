// Overlays: functions, operators and variables packed into one value (⎕OV),
// and the dump of an array block (⎕1421).
//
// An overlay is an empty integer vector whose block carries, behind its
// shape word, a header (the maker's user number, the object and private
// name counts, the time and date of making, an identification text), one
// record per object (a variable's value block, or a function's header and
// line blocks, each with its first eight bytes replaced), a record per long
// name, an end record, and a private name table of 8-byte entries. The
// name tokens of the packed lines refer to that table by negative offsets
// from its end, so an overlay does not depend on the symbol table of the
// workspace that made it.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Dyadic ⎕OV and ⎕1421: left 0 packs the names of the right argument (a
// character scalar, vector or matrix), 1 and 2 disperse the overlay on the
// right (1 locks its functions), 3 lists the names in it. Pushes the result.
void sfov_common(uint32_t left, uint32_t right, ws* w);
void sfov_dyadic(uint32_t left, uint32_t right, ws* w);

// Monadic ⎕1421: the bytes of the argument's array block in hexadecimal,
// a blank after every four bytes and a CR instead after every 32.
void q1421_monadic(uint32_t right, ws* w);

}  // namespace kova
