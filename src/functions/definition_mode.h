// Definition mode: the line editor of the session. A line that begins with ∇
// opens a function; each following line is stored under the number shown
// in the prompt; line-bracket commands ([3], [⎕], [∆5], [2⎕7] ...) move,
// list, delete and re-edit lines; a closing ∇ (or ⍫, which also locks the
// function) ends the definition.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "eval/state_indicator.h"
#include "eval/token_line.h"
#include "eval/tokeniser.h"

namespace kova {

// More bits of `defn_flags` (the tokeniser's are in eval/tokeniser.h).
namespace dfl {
constexpr uint16_t suspended = 0x100;   // the function is the one suspended at the top of the state indicator
constexpr uint16_t active = 0x200;      // it is active further down the state indicator
constexpr uint16_t new_header = 0x400;  // a new header was given while `suspended` was set
}  // namespace dfl

// Calls `f(frame_base)` for every state-indicator frame of the function of
// name token `token`: frames whose saved `cur_fn_index` is the token and
// whose saved frame kind is not negative (the function's levels below the
// current one).
template <class F>
void si_frames_of(uint16_t token, ws* w, F f) {
  si_walk(w, [&](const si_level& l) {
    if (rd16(w->at(l.base + sif::cur_fn_index)) == token && static_cast<int8_t>(w->at(l.base)[sif::frame_kind]) >= 0)
      f(l.base);
    return true;
  });
}

// The tokeniser's calls.
// The token line in `next_line` is the next definition line.
void dfnent(ws* w);
// A line-bracket command group at lc.pos (the [): 5 go on tokenising at
// lc.pos, 6 the line is done, 7 done and no prompt, 8 the rest from lc.pos is
// a system command.
int lbrksv(lex_cursor& lc, ws* w);

// Closes the definition; result 6.
int dfnend(ws* w);

// Writes the prompt [n] of line number `number` padded with blanks to 5
// characters, and returns its width; `dfnfmt` does so for the next number.
uint32_t dfnfmc(uint32_t number, ws* w);
void dfnfmt(ws* w);

// The line numbered `number` of the function being defined (0 the header):
// true with its offset in `block` when it exists.
bool findl(uint32_t& block, uint32_t number, ws* w);
// The step after [n]: one unit of the last non-zero digit, at most 1.
uint32_t line_number_step(uint32_t number);

// The slot (an entry, or a local record, each with the value word at +4 and
// the kind at +8) that holds the outermost value of the name whose entry is
// at `entry`.
uint32_t gtglbl(uint32_t entry, ws* w);
// Sets the saved line number of every frame of the function to -1; true
// when there was one.
bool clear_saved_lines(uint16_t token, ws* w);

}  // namespace kova
