// The branch arrow: →N continues the running function at line N, → followed
// by an empty vector does nothing, → alone abandons the execution in
// progress down to the next session level; typed in the session at a
// suspension, →N resumes the suspended function at line N. :GoTo N and
// :Return are the keyword forms of →N and →0.
//
// A branch to the line being executed restarts that line in place (one
// attention poll, the read position and the bottom entry reset): no copy of
// the line is made and nothing is thrown.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The evaluator's reduction of → (token 187), with its value or alone.
int branch_arrow(ws* w);
// The keyword forms; the keyword's entry is on top of the value stack.
int sc_goto(ws* w);
int sc_return(ws* w);

// Starts reading the current line again from its first statement.
void linsusm(ws* w);

// Branching: the branch reducer, the branch of a line (traced first when
// the line is traced), and the branch after the trace.
int do_xbrnch(ws* w);
int xbrn(ws* w);
int branch_after_trace(ws* w);

}  // namespace kova
