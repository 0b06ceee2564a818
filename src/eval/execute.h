// Execute (⍎T), alternate execute (L ⎕EA R) and controlled execute (⎕EC R).
//
// Each runs its text as a line of a new level: a state-indicator frame of
// the execute kind (2 ⍎, 3 ⎕EA, 4 ⎕EC in `exec_kind`) with state bits 0x4000
// and 0x1000, whose token line is in the long form. The call leaves an
// empty entry on top of the caller's stack, in the layout of a call's
// result (mode 2), and asks the result step to start the new line
// (`cmd_flags` 0x40). The level ends with a value (it takes the empty
// entry's place), with no value, with a branch, or with an error, which an
// ⎕EA level answers by executing its left argument and an ⎕EC level by its
// three-item result: code, ⎕ET and the value or the ⎕EM matrix.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// ⍎ in the structural calling convention.
void xeq_monadic(uint8_t* right, uint32_t call, uint32_t flags, ws* w);
// ⍎ of the text held by the right argument entry of the call at sp (the
// dyadic layout: left at sp, function at sp + 6, right at sp + 12), for a
// caller that set up the call itself (⎕WE's handlers). Leaves the empty
// entry on top and answers mode 2, as the handler of ⍎ does.
int execute_call(ws* w);
// The system functions; the argument cursors are loaded.
void quadea_dyadic(uint32_t left, uint32_t right, ws* w);
void quadec_monadic(uint32_t right, ws* w);

// The ends of a level, from the evaluator: the last statement left a value
// (the level is current; returns the mode), or the line ended without one.
int execute_value(ws* w);
int execute_line_end(ws* w);

// The end of a level whose text the tokeniser took (a system command, a
// definition line); also run after a load whose image was saved by a
// command run from an executed expression, to end that expression in the
// loaded workspace. Returns the mode to go on with; with no execute level
// left it restarts the session loop instead.
int xeqload(ws* w);

// ⎕EC's branch ends: with a target inside the level (already popped), and
// the naked branch.
int quadec_branch(int32_t target, ws* w);
int quadec_naked_branch(ws* w);

// The error handler's steps: an error in an ⎕EA level runs the left
// argument (true: the mode to resume with is 2); an error in an ⎕EC level
// gives its result (true, mode 2); popping the execute levels that cover
// the failing line; the error exit when no trap took an error raised in an
// execute level.
bool qea_left(ws* w);
bool quadec_error(ws* w);
void pop_execute_levels(ws* w);
void xeqer(ws* w);

// A name's use count is exhausted while the line of an ⎕EA level is being
// tokenised: the levels of the ⎕EA are left before SYSTEM LIMIT is raised.
// `cursor` is where the partial token line ends.
void ea_symuse_limit(uint32_t cursor, ws* w);

// ⍎ and ⎕EC results.
int xeqe(ws* w);
int quadec_value(ws* w);
int quadec_no_value(ws* w);

}  // namespace kova
