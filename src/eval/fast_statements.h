// Statements of defined functions made directly: a scalar expression
// assigned to a name (`S←S+I`, `Z←X+1`, `I←(I×2)-1`), branched to
// (`→(I<N)/L`), or given to :If, :While or :Until. An expression of names,
// numeric scalar constants, parentheses and the scalar functions + - × and
// the comparisons, each dyadic, and for a branch the compress B/V, is read
// once into a short program, kept with a copy of the statement's tokens;
// each time it runs it checks that every name is a variable with a simple
// numeric scalar and that the result is one the scalar pair of the
// evaluator makes (no overflow, no float comparison). Inside a method of
// an instance a name is the current object's member first, as the
// evaluator reads it; its own properties are read and assigned.
// Anything else takes the evaluator's own path for the whole statement,
// which has then not been touched: the results, the errors and the state
// after the statement are those of that path.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Runs the statement whose rightmost token ends at `w->tok_ptr` of the
// current line, when it has one of the shapes above, and returns the
// evaluator's next mode, with everything as the evaluator's own path
// leaves it there. -1 leaves the statement untouched to that path.
int run_fast_statement(ws* w);

// Runs the stored function line `line` without a copy when it is one
// statement that assigns, branches or calls as above, or :While with a true
// condition, as the evaluator would run a copy of it, up to the end of the
// line: 0 when it did not run, 1 when it ran and the next line follows it,
// 2 when it ran and branched.
int run_fast_line(uint32_t line, ws* w);

// A new run of a function's lines by the line ends. Between the lines of
// one run only statements made directly and closers run, which change no
// line: a line found made directly is known for the rest of its run.
void begin_line_run(ws* w);
// Runs the stored line `line` again when it was found made directly
// earlier in this run, as run_fast_line does, and the lines after it that
// were, with the line end's steps between them as eolfnx takes them.
// Answers for the last line it met: `made` -1 when that line (`line`) is not
// known so (the line end's steps before it taken), else what run_fast_line
// answers for it (`line` the line that ran), or 3 when it branched to the
// line it branched to before in this run (`line` that line's stored place,
// kept by keep_jump).
struct known_run {
  int made;
  uint32_t line;
};
known_run run_known_lines(uint32_t line, ws* w);
// Keeps `to` as the stored place of line `number`, where the known line
// `from` has just branched to.
void keep_jump(uint32_t from, int32_t number, uint32_t to, ws* w);

// With the operand of each, a defined function, and the next item set up
// for its call on the stack: makes the call in place, as above, when the
// item is a simple numeric scalar; the item's place then holds the result,
// as the call's result step leaves it. False leaves everything as it was.
bool run_fast_each_item(ws* w);

// Whether statements may be made directly in this workspace (on unless a
// test compares with the evaluator's own path).
void set_fast_statements(ws* w, bool on);
// Statements made directly so far in this workspace.
uint64_t fast_statement_runs(ws* w);

}  // namespace kova
