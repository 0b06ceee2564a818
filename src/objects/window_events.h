// ⎕WE: waiting for the events of the window objects. The wait reads the
// event queue (component 15 of the host channel, core/host_links.h) and
// runs each event's handler expression as ⍎ runs text; when the handler has
// finished, the evaluator comes back to the wait through continuation 52
// and it goes on, its time limit counted afresh from then. It ends with an
// event that has no handler (its record, 9 integers, is the result), when
// its time is up, when the named object has gone or when an attention
// comes, and then with an empty integer vector.
//
// Right argument: an object name (wait until that object has gone), a
// number of seconds (negative: no limit; 0: look once). Left argument: not
// 0 empties the queue first.
//
// The wait keeps a continuation frame (an operator control block of code 52,
// eval/operator_framework.h) over ⎕WE's call: its count word holds the wait
// mode (¯2 until the object has gone, ¯1 without limit, 0 look once, n > 0
// at most n milliseconds), its done word the deadline on the ⎕AI clock. An
// error or interrupt in a handler unwinds the frame with the rest of the
// stack.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void sfwe_monadic(uint32_t right, ws* w);
void sfwe_dyadic(uint32_t left, uint32_t right, ws* w);

// Continuation 52: a handler started by the wait has left its value on top
// of the frame's pointer entry; the value goes and the wait goes on.
// Returns the evaluator's next mode.
uint32_t sfwe_return(ws* w);

}  // namespace kova
