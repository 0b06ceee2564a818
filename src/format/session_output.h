// The session output path: every character the interpreter writes to the
// session, or into a text it builds from display output, passes `cdisp`.
// It keeps the output column (header 392) and a line counter (396), folds
// lines at ⎕PW with a six-blank indent, and sends the character down one of
// five routes: the capture buffer in the free space of the workspace, count
// only, the selected-line filter, the buffer route, or the session
// (`sup_snd1c`).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The capture and route bits are `st::capture_*` and `outb::` (core/workspace.h).

// Length-prefixed six blanks: the session prompt and the fold indent.
extern const uint8_t _sixspt[7];

void cdisp(uint8_t c, ws* w);
void cdispt(uint8_t c, ws* w);
void cdisp_store(uint8_t c, ws* w);
void ldprt(const uint8_t* text, int32_t count, ws* w);
// Writes a length-prefixed text; returns the address after it.
const uint8_t* erprt(const uint8_t* text, ws* w);
void sixsp(ws* w);

// --- Output-line routines --------------------------------------------------------
uint8_t cond_suppress_control_chars(uint8_t c, ws* w);

}  // namespace kova
