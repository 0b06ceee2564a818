// The evaluator's modes at the end of a statement or a line: showing a value
// that was not assigned, moving to the next statement, ending the line, and
// fetching the next line of the running defined function.
#pragma once

#include <cstdint>

#include "core/defined_function.h"
#include "core/workspace.h"

namespace kova {

// Mode 17: a statement ended with values left over. Returns the next mode.
int xrsltp(ws* w);

// Finds the segment after the current one (`tok_ptr` stands on the current
// segment's start code): its header's offset in the line and its length.
// Returns 1 when the line has no further segment, else 0.
int eolck(uint32_t& start, uint32_t& length, uint32_t& line, ws* w);

// Mode 15: the line has ended. Returns the next mode.
int eol(ws* w);

// Mode 12: the next line of the running defined function. Returns the next mode.
int eolfnx(ws* w);

// Whether the stored line `stored` of the running function runs at its line
// end without a stop, a trace or a single step.
inline bool line_runs_plainly(ws* w, uint32_t stored) {
  return !(*w->at(stored + 1) & (dfn::stop_mark | dfn::trace_mark)) && !(w->out_flags & outb::skip_trace) &&
         !(w->input_kind & inb::single_step);
}

// Frees the error-message block; returns its old offset.
uint32_t kill_dead_man(ws* w);

}  // namespace kova
