// Structured control: :If, :While, :Repeat, :For … :In, :Select, :Try and
// their companions, :Leave and :Continue.
//
// Nothing is compiled: a keyword is reduced like any other token, with the
// value to its right already on the value stack, and decides where the line
// evaluator goes on. Each open structure keeps a 12-byte control record, one
// per nesting depth below the running function's frame (or the single record
// `local_data` of the header for session and ⍎ lines):
//   +0 u8  254: a record slot          +1 u8  kind (0 free, 48..53)
//   +2 u16 the opening line (a :Try: its catch state)
//   +4 u32 a heap block the structure holds (a :For array, a :Select value)
//   +8 u32 state (:If/:Select 1 once a branch ran; :For the next index;
//          :Repeat the passes left, ¯1 unlimited; :Try the saved trap word)
// A keyword finds the next keyword line of its structure by walking the
// function's lines forward to the next line of the same depth (or, in a
// line that opens and closes its structure itself, the line's statements).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

namespace sck {
// Kinds of an open structure.
constexpr uint8_t if_kind = 48;
constexpr uint8_t for_kind = 49;
constexpr uint8_t while_kind = 50;
constexpr uint8_t repeat_kind = 51;
constexpr uint8_t select_kind = 52;
constexpr uint8_t try_kind = 53;
// Keyword token codes.
constexpr uint8_t k_if = 97, k_for = 99, k_while = 101, k_repeat = 103, k_select = 105, k_try = 107;
constexpr uint8_t k_catchif = 109, k_catchall = 111, k_endtry = 113;
constexpr uint8_t k_else = 195, k_elseif = 197, k_andif = 199, k_orif = 201, k_case = 203, k_caselist = 205;
constexpr uint8_t k_end = 225, k_endif = 227, k_endfor = 229, k_endwhile = 231, k_endrepeat = 233,
                  k_endselect = 235, k_until = 237, k_leave = 239, k_continue = 241, k_goto = 243,
                  k_return = 245, k_in = 247;
}  // namespace sck

// The control record of depth `depth` for the line being run (the place
// only: byte 0 is not checked).
uint32_t sc_find_local_data(int32_t depth, ws* w);

// A function line that holds only the closer of a loop, :If or :Select
// (`line`, the stored line, about to be run): the structure's next step is
// taken as the closer would take it (the next pass, or the structure ends)
// and the line number set where its run would have left it. False, with
// nothing changed, when the line must be run (anything but a lone closer,
// or a step that needs more: a new block, or an error to report).
bool sc_close_line(uint32_t line, ws* w);
// The stored line `line` is :While with a true condition, taken without a
// run of the line: its record is set up as the keyword sets it. False, with
// nothing changed, where the line's depth has no record.
bool sc_while_true(uint32_t line, ws* w);

// The error handler's :Try trap: the line to go on at (the first catch line
// after the failing line), or -1 when no open :Try takes the error.
int32_t sc_find_catch_line(ws* w);

// The control keywords (the token code of the keyword on top of the stack;
// do_xbrnch hands them here; returns the mode to go on with); a redundant
// :ElseIf; the control record of a
// structure of a defined function's line.
int sc_keyword(uint8_t code, ws* w);
int sc_elseif_redundant(ws* w);
uint32_t sc_frame_record(int16_t index, ws* w);
// Walking a token line back one token from byte position p (relative to the
// line; `skipsl` of format/line_listing.h works on absolute positions).
uint32_t skipsl(uint32_t line, uint32_t p, ws* w);

}  // namespace kova
