// Quad and quote-quad input and output, the evaluated-input level, shared
// variables as the evaluator meets them, and the niladic system names.
//
// ⎕←X and ⍞←X display X (⍞ leaves the line open, so that a ⍞ read after it
// finds the prompt). A reference to ⍞ reads a line: the characters the
// prompt still shows come back as ⎕PR. A reference to ⎕ pushes an
// evaluated-input level (a state-indicator frame without a function) and
// prompts with ⎕:; the line typed is run and its value is the value of ⎕.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// ⍞ read: the line becomes a character vector (a scalar for one
// character) owned by the result slot.
void quote_quad_input(ws* w);
// ⎕ read: pushes the evaluated-input level and prompts; the mode to go on
// with (13 runs the line typed).
int quad_input_reference(ws* w);
// ⎕←, ⍞←: displays the value of the entry at `value_entry`.
void quad_output(bool quote_quad, uint32_t value_entry, ws* w);

// Pushes the frame of an evaluated-input level: the caller's state is saved
// in a state-indicator frame with one empty local record below it; the
// level runs with `state` 0x4000 and 0x40.
void push_quad_input_frame(ws* w);

// A shared variable's value into the result slot, and its assignment.
void shared_variable_reference(uint16_t symbol, ws* w);
void shared_variable_assignment(uint16_t symbol, uint32_t value, ws* w);

// The current token is a ⎕ name read like a variable (⎕TS, ⎕A ...): its
// value, from the system-name dispatch, becomes the current token. Returns
// the mode to go on with. (`xnilfn` hands such names here.)
int xnilfn_system(ws* w);

// The evaluated-input (⎕) prompt loop; returns the mode to resume with.
int do_quadin(uint16_t state, ws* w);

}  // namespace kova
