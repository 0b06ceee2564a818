// Error reports with a caret: errors found while an input line is tokenised
// or a definition line analysed. They do not pass through the error handler
// and its traps: the message, then the input text up to the failing
// character with a caret under it, then back to the line recovery point.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Line feed (no line end for the column: the session continues on the next
// line at the same column), the caret, carriage return.
extern const uint8_t _carrat[4];

// Reports the error whose numbers are already set, with the caret under the
// character at index `text_pos` of the text being tokenised (which starts at
// `ws_context::lex_text`, or at header word 444 when it lies in the block),
// gives up the token line under construction (ended at block offset
// `cursor`; 0 when there is none) and throws `line_recovery`.
[[noreturn]] void ercrt(uint32_t text_pos, uint32_t cursor, ws* w);

// Ends the token line still being built at `cursor` so that the heap is
// consistent, then frees it (nothing when no line is being built).
void give_up_token_line(uint32_t cursor, ws* w);

// Set the error's numbers and report it with `ercrt`: DEFN ERROR, and the
// caret forms of the raisers of core/errors.h for the errors a line being
// tokenised can meet (SYSTEM LIMIT has its own ⎕ET pair here).
[[noreturn]] void dfn1er(uint32_t text_pos, uint32_t cursor, ws* w);       // DEFN ERROR        ⎕ET 0 2
[[noreturn]] void symtab_full(uint32_t text_pos, uint32_t cursor, ws* w);  // SYMBOL TABLE FULL ⎕ET 1 4
[[noreturn]] void xwsfll(uint32_t text_pos, uint32_t cursor, ws* w);       // WS FULL           ⎕ET 1 3
[[noreturn]] void limit_error(uint32_t text_pos, uint32_t cursor, ws* w);  // SYSTEM LIMIT      ⎕ET 1 13

}  // namespace kova
