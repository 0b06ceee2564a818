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

#include "core/token_format.h"
#include "core/workspace.h"
#include "eval/error_report.h"

namespace kova {


// Where the tokeniser stands: the text it reads and the token line it writes.
struct lex_cursor {
  const uint8_t* text = nullptr;  // the line, in the internal character set
  uint32_t length = 0;            // characters in it
  uint32_t pos = 0;               // index of the next character to read
  uint32_t out = 0;               // block offset of the next token byte
  uint32_t seg_field = 0;         // block offset of the current segment's length field
  uint32_t total = 0;             // token bytes of the line so far
};


// Starts a token line at `heap_top` and points the cursor at its first token.
void setup_new_token_line(lex_cursor& lc, ws* w);

// True while more than 50 bytes lie between the cursor and the name-block
// area (`stack_mark`).
inline bool has_token_room(uint32_t cursor, const ws* w) {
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


// Ends the token line being built at the cursor: two zero bytes, the block
// length, `heap_top` past the block, then `fxnms`, which moves the long-name
// blocks taken during the line into the heap.
void lexfup(lex_cursor& lc, ws* w);

// After names were created above the heap top (the tokeniser, )GROUP,
// )COPY): the gap from `heap_top` to `stack_mark` becomes a free block, the
// heap top moves above the name blocks, and a full compacting collection
// slides the name blocks down into the heap. The lowest-free-block and
// garbage counters are kept out of it (and restored) when the garbage
// already counted does not exceed the collection limit.
void fxnms(ws* w);

// Errors found while a line is tokenised or a definition is edited: DEFN
// ERROR (⎕ET 0 2), SYMBOL TABLE FULL (1 4), WS FULL (1 3) or SYSTEM LIMIT
// (1 13), raised through the caret report (eval/error_report.h), which ends
// and frees the partial line, writes the message and the text up to the
// caret, notes the caret's text position in the context (`lex_error`,
// `lex_error_pos`) and unwinds to the line recovery point (`line_recovery`).

}  // namespace kova
