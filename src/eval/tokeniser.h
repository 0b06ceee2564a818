// The tokeniser: one line of internal-charset text becomes a token line (a
// heap block that the evaluator reads right to left), or goes to the system
// commands or to function definition.
//
// Token line layout (offsets from the block start):
//   0 u8 0   1 u8 0x42   2 u16 indentation   4 u32 block length
//   8 u32 next-line link   12 u32 line number   16 u16 label token (native order)
//   18 segments, one per ⋄-separated statement, then two zero bytes.
// A segment is its length (u16 native, counting its header; or 65535 and a
// u32 least significant byte first in the long form used for ⍎ text), the
// start code 1, and its tokens in text order. The last byte of a token is its
// code: odd, a one-byte token (2c+1 for character code c) or a constant's
// code; even, the low byte of a two-byte name token (2 x the symbol index,
// high byte first). Constants are [data][count][code]: the count a u16 least
// significant byte first, or from 65535 on a u32 and the marker 65535; the
// numeric data most significant byte first (see numeric_literal.h).
#pragma once

#include <cstdint>

#include "eval/token_line.h"
#include "core/workspace.h"

namespace kova {

// Bits of `defn_flags`.
namespace dfl {
constexpr uint16_t del_seen = 0x01;
constexpr uint16_t closed = 0x02;
constexpr uint16_t locked = 0x04;
constexpr uint16_t header_bracket = 0x08;
constexpr uint16_t line_bits = 0x80 | 0x08 | 0x02;  // cleared at the start of every line
}  // namespace dfl

// Tokenises `length` characters at `text`. Results: 0 the line was consumed
// (system command, definition line, empty line); 4 the token line in
// `next_line` is to be executed; 8 consumed, no prompt to follow; or what the
// system command or class-line handler returned. Errors unwind (apl_error)
// after `ercrt`.
int lexcal(const uint8_t* text, uint32_t length, ws* w);

// A name starts with a byte whose low seven bits lie in 97..123 (capitals,
// ∆, small letters, ⍙).
inline bool cmpalp(uint8_t c) { return (c & 0x7f) >= 97 && (c & 0x7f) <= 123; }
inline bool cmpdig(uint8_t c) { return c >= 48 && c <= 57; }

// One more use of the symbol whose entry lies `entry_offset` bytes from the
// table start; SYSTEM LIMIT (with the caret at `text_pos`) past 65535.
void symuse(uint32_t entry_offset, uint32_t text_pos, uint32_t cursor, ws* w);

// For its life, the lines the tokeniser takes are those of a fix (`on`),
// or lines executed inside one: a fix inside ⍎ keeps a class's lines its own.
class fixing_line_mark {
 public:
  fixing_line_mark(ws* w, bool on) : c_(context_of(w)), was_(c_.fixing_line) { c_.fixing_line = on; }
  ~fixing_line_mark() { c_.fixing_line = was_; }
  fixing_line_mark(const fixing_line_mark&) = delete;
  fixing_line_mark& operator=(const fixing_line_mark&) = delete;

 private:
  ws_context& c_;
  bool was_;
};

}  // namespace kova
