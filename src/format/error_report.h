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

// Reports the error whose numbers are already set, with the caret under
// `position` (a character of the text being tokenised), gives up the token
// line under construction (ended at `cursor` when given) and throws
// `line_recovery`.
[[noreturn]] void ercrt(const uint8_t* position, uint8_t* cursor, ws* w);

// Set the error's numbers and report it with `ercrt`.
[[noreturn]] void dfn1er(const uint8_t* position, uint8_t* cursor, ws* w);  // DEFN ERROR        ⎕ET 0 2
[[noreturn]] void symtfl(const uint8_t* position, uint8_t* cursor, ws* w);  // SYMBOL TABLE FULL ⎕ET 1 4
[[noreturn]] void wsfull(const uint8_t* position, uint8_t* cursor, ws* w);  // WS FULL           ⎕ET 1 3
[[noreturn]] void limit(const uint8_t* position, uint8_t* cursor, ws* w);   // SYSTEM LIMIT      ⎕ET 1 13

}  // namespace kova
