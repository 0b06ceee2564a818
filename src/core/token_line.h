// Token lines as the tokeniser builds them: the line header, segment lengths,
// constant counts, the room test and the errors raised while a line is built.
//
// A token line is a heap block started at `heap_top`: flags at 0 and 1, its
// length at 4, the next-line link at 8, the line number at 12, the label at
// 16 and, from 18, its segments, each a length field and the start code 1
// followed by the segment's tokens; two zero bytes end the line. Short
// segments have a u16 length; a ⍎ line uses the long form, where the u16
// holds 65535 and a u32 length (least significant byte first) follows it.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

namespace tl {
constexpr uint32_t owner_word = 372;   // owner of the line being built: `next_line`
constexpr uint8_t line_flags = 0x42;   // byte 1 of a token line
constexpr uint32_t first_segment = 18;
constexpr uint8_t start_code = 1;
constexpr uint16_t long_marker = 65535;
constexpr uint32_t room = 50;          // bytes that must stay free before the name-block area
}  // namespace tl

// Where the tokeniser stands: the text it reads and the token line it writes.
struct lex_cursor {
  const uint8_t* text = nullptr;  // the line, in the internal character set
  uint32_t length = 0;            // characters in it
  uint32_t pos = 0;               // index of the next character to read
  uint32_t out = 0;               // block offset of the next token byte
  uint32_t seg_field = 0;         // block offset of the current segment's length field
  uint32_t total = 0;             // token bytes of the line so far
};

// True while ⍎ text is tokenised (its segments take the long form).
inline bool long_form(const ws* w) {
  return (w->state & st::executing) && !(w->state & st::fixing);
}

// Starts a token line at `heap_top` and points the cursor at its first token.
void setup_new_token_line(lex_cursor& lc, ws* w);

// True while more than 50 bytes lie between the cursor and the name-block
// area (`stack_mark`).
inline bool ckwsf2(uint32_t cursor, const ws* w) {
  return int64_t{w->stack_mark} - int64_t{cursor} > tl::room;
}

// Adds the n bytes just written before `lc.out` to the current segment's
// length and to the line's total. A short segment that would reach 65535
// bytes (the long form's marker) gives SYSTEM LIMIT, with the token taken
// back.
void lenbmp(lex_cursor& lc, uint32_t n, ws* w);

// Writes a constant's element count at the cursor (a u16, least significant
// byte first; from 65535 on a u32 followed by the marker 65535) and returns
// the offset after it.
uint32_t put_count(uint32_t cursor, uint32_t count, ws* w);

// Reads a constant's count backwards from the offset just after it, and moves
// the offset to the start of the count field.
uint32_t skpsll(uint32_t& at, const ws* w);

// ckwsf2 after zeroing the two bytes at the cursor.
bool ckwsfl(uint32_t cursor, ws* w);

// Ends the token line being built at the cursor: two zero bytes, the block
// length, `heap_top` past the block, then `fxnms`, which moves the long-name
// blocks taken during the line into the heap.
void lexfup(lex_cursor& lc, ws* w);

// Errors found while a line is tokenised or a definition is edited. The
// raisers store DEFN ERROR (⎕ET 0 2), SYMBOL TABLE FULL (1 4), WS FULL (1 3)
// or SYSTEM LIMIT (1 13) and call `ercrt`, which ends and frees the partial
// line, writes the message and the text up to the caret, notes the caret's
// text position in the context (`lex_error`, `lex_error_pos`) and unwinds to
// the line recovery point (`line_recovery`). Defined with the caret report.
[[noreturn]] void dfn1er(uint32_t text_pos, uint32_t cursor, ws* w);
[[noreturn]] void symtfl(uint32_t text_pos, uint32_t cursor, ws* w);
[[noreturn]] void wsfull(uint32_t text_pos, uint32_t cursor, ws* w);
[[noreturn]] void limit(uint32_t text_pos, uint32_t cursor, ws* w);
[[noreturn]] void ercrt(uint32_t text_pos, uint32_t cursor, ws* w);

}  // namespace kova
