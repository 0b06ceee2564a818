// The stored form of a token line, as the tokeniser writes it and the line
// lister and the evaluator read it: a heap block with flags at 0 and 1, its
// length at 4, the next-line link at 8, the line number at 12, the label at
// 16 and, from 18, its segments, each a length field and the start code 1
// followed by the segment's tokens; two zero bytes end the line. Short
// segments have a u16 length; a ⍎ line uses the long form, where the u16
// holds 65535 and a u32 length (least significant byte first) follows it.
// Token lines are kept in defined functions and saved workspaces.
#pragma once

#include <cstdint>

#include "core/primitives.h"
#include "core/workspace.h"

namespace kova {

namespace tl {
constexpr uint8_t line_flags = 0x42;   // byte 1 of a token line
constexpr uint32_t first_segment = 18;
constexpr uint8_t start_code = 1;
constexpr uint16_t long_marker = 65535;
constexpr uint32_t room = 50;          // bytes that must stay free before the name-block area
}  // namespace tl

// True while ⍎ text is tokenised (its segments take the long form).
inline bool long_form(const ws* w) {
  return (w->state & st::executing) && !(w->state & st::fixing);
}

// Reads a constant's count backwards from the offset just after it, and moves
// the offset to the start of the count field.
uint32_t skpsll(uint32_t& at, const ws* w);

// The control keywords: the keyword with its colon, zero padded; keyword i
// is the one-byte token of `keyword_code(i)` (primitives.h).
extern const uint8_t sctab[keyword_count][12];

}  // namespace kova
