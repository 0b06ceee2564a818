// ⎕EM (the last error message as a matrix), ⎕ERX (the trap line of the
// running function) and ⎕DBR (deleting superfluous blanks).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// ⎕EM: the message text kept by the error handler as a 3-row character
// matrix: three lines fill it, one or two lie below a blank first row; 3 by
// 0 when there is none.
void sfem(ws* w);
// Pushes the ⎕EM matrix made from the character block at `text` (0: none).
void sfem_common(uint32_t text, ws* w);

// ⎕ERX n: sets the trap line (low 24 bits of the trap word), returns the
// previous one as a one-element vector.
void sferx_monadic(uint32_t right, ws* w);

// ⎕DBR: `delimiters` marks the characters around which blanks go (the blank
// alone for the monadic form).
void qdbr_monadic(uint32_t right, ws* w);
void qdbr_dyadic(uint32_t left, uint32_t right, ws* w);
void qdbr_common(const bool (&delimiters)[256], uint32_t right, ws* w);

// A service's failure: its message (internal characters, zero-terminated;
// none when empty) on a line of its own unless a trap covers the line, then
// the error of its code.
[[noreturn]] void raise_with_message(int code, const char* message, ws* w);

}  // namespace kova
