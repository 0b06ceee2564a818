// The session output path: every character the interpreter writes goes
// through `cdisp`, which keeps the output column (`out_indent`) and the line
// count (`msg_lines`), folds at ⎕PW and routes the character to the capture
// buffer, the buffer route (`out_flags` 0x04, at `scratch_ptr`, a block
// offset) or the session.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void cdisp(uint8_t ch, ws* w);
// Writes `count` characters of the text through `cdisp`.
void ldprt(const uint8_t* text, int count, ws* w);
// Writes a length-prefixed text through `cdisp`; returns the address after it.
const uint8_t* erprt(const uint8_t* text, ws* w);
// Writes the six blanks of the session prompt.
void sixsp(ws* w);

}  // namespace kova
