// Statements of defined functions that assign a scalar expression to a name,
// made directly: `S←S+I`, `Z←X+1`, `I←(I×2)-1`. A statement of that shape (names,
// numeric scalar constants, parentheses and the scalar functions + - × and
// the comparisons, each dyadic) is read once into a short program, kept
// with a copy of its tokens; each time it runs it checks that every name is
// a variable with a simple numeric scalar and that the result is one the
// scalar pair of the evaluator makes (no overflow, no float comparison).
// Anything else takes the evaluator's own path for the whole statement,
// which has then not been touched: the results, the errors and the state
// after the statement are those of that path.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Runs the statement whose rightmost token ends at `w->tok_ptr` of the
// current line, when it has the shape above; the register is then the
// statement's start token, as at the end of the evaluator's own path, and
// the result is true. False leaves everything as it was.
bool run_fast_statement(ws* w);

// Whether statements may be made directly in this workspace (on unless a
// test compares with the evaluator's own path).
bool fast_statements_enabled(ws* w);
void set_fast_statements(ws* w, bool on);
// Statements made directly so far in this workspace.
uint64_t fast_statement_runs(ws* w);

}  // namespace kova
