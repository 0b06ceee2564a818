// Definition mode: the line editor of the session. A line that begins with ∇
// opens a function; each following line is stored under the number shown
// in the prompt; line-bracket commands ([3], [⎕], [∆5], [2⎕7] ...) move,
// list, delete and re-edit lines; a closing ∇ (or ⍫, which also locks the
// function) ends the definition.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "eval/token_line.h"
#include "eval/tokeniser.h"

namespace kova {

// More bits of `defn_flags` (the tokeniser's are in eval/tokeniser.h).
namespace dfl {
constexpr uint16_t suspended = 0x100;   // the function is the one suspended at the top of the state indicator
constexpr uint16_t active = 0x200;      // it is active further down the state indicator
constexpr uint16_t new_header = 0x400;  // a new header was given while `suspended` was set
}  // namespace dfl

namespace dfm {
constexpr uint16_t copy_running = 0x0100;  // `state`: )COPY is running
constexpr uint8_t fixing_transfer = 0x80;  // `exec_flags`: the transfer-form reader fixes an object
}  // namespace dfm

// The parts of a state-indicator frame the editor reads, as offsets from the
// frame base (the link word's offset - 92), and of the 12-byte local records
// below it.
namespace sif {
constexpr uint32_t link_to_base = 92;
constexpr uint32_t record_count = 0;   // u16: records below the base - 1
constexpr uint32_t saved_fn = 52;      // u16 cur_fn_index
constexpr uint32_t saved_state = 54;   // u16 state
constexpr uint32_t saved_line_no = 72; // i32 line_no
constexpr uint32_t saved_kind = 84;    // u8 frame_kind
constexpr uint32_t link = 92;          // u32 the previous frame's link word
constexpr uint32_t record_size = 12;
constexpr uint8_t label_record = 127;
}  // namespace sif

// Calls `f(frame_base)` for every state-indicator frame of the function of
// name token `token`: frames whose saved `cur_fn_index` is the token and
// whose saved frame kind is not negative.
template <class F>
void si_frames_of(uint16_t token, ws* w, F f) {
  uint32_t link = w->si_frame;
  for (uint32_t guard = 0; link != 0 && guard < 0x1000000; ++guard) {
    const uint32_t base = link - sif::link_to_base;
    if (rd16(w->at(base + sif::saved_fn)) == token && static_cast<int8_t>(*w->at(base + sif::saved_kind)) >= 0) f(base);
    link = rd32(w->at(base + sif::link));
  }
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
uint32_t lbrki2(uint32_t number);

// The slot (an entry, or a local record, each with the value word at +4 and
// the kind at +8) that holds the outermost value of the name whose entry is
// at `entry`.
uint32_t gtglbl(uint32_t entry, ws* w);
// Sets the saved line number of every frame of the function to -1; true
// when there was one.
bool sier2(uint16_t token, ws* w);

}  // namespace kova
