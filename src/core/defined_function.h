// The stored form of a defined function or operator.
//
// A defined function is a chain of token lines (core/token_format.h). Its
// value, the word at +4 of its symbol-table entry, is the offset of the
// header line (line 0), owned by that entry (owner kind 4); each further
// line is owned by the line before it (owner kind 8) through the link word
// at +8, which holds the offset of the next line (0 after the last). The
// lines stay sorted by their numbers.
//
// Every line:
//   +1  u8  flags: 0x40 token line, 0x04 header, 0x80 locked (header only),
//           0x08 stop, 0x10 trace, 0x02 a control structure opened and
//           closed on this line
//   +2  u16 indentation level; in the header the deepest control-structure
//           level of the lines (taken as i16: negative when there is none)
//   +4  u32 block length
//   +8  u32 next line
//   +12 u32 line number, packed decimal (see below)
//   +16 u16 label token (0 none)
//   +18 the segments
// The header instead holds at +12 a u16, the number of arguments of the
// function or derived function (0, 1, 2) plus 0x8000 when it has a result,
// and at +14 a u16, the number of local names. The header's time stamp, two
// u32 words (time, then date, as `sup_tds` gives them), follows its tokens
// and their two closing zero bytes at the next multiple of 4; it is present
// when the block reaches 8 bytes past that place and the date word is not 0.
//
// Line numbers are 8 packed decimal digits, four before and four after the
// point, one digit per 4 bits: line 1 is 0x00010000, line 3.25 0x00032500.
// They compare as unsigned words.
//
// The name's kind byte (symbol entry +8, bit 7 the localised bit): 0, 1, 2
// for a niladic, monadic, dyadic function; for an operator 8 + arguments +
// 2 x operands (11, 12 a monadic operator; 13, 14 a dyadic one).
#pragma once

#include <cstdint>

#include "core/symbol_table.h"
#include "core/workspace.h"

namespace kova {

namespace dfn {
// Byte +1.
constexpr uint32_t f_flags = 1;
constexpr uint8_t single_line = 0x02;  // a structure opened and closed on the line
constexpr uint8_t header_mark = 0x04;
constexpr uint8_t stop_mark = 0x08;
constexpr uint8_t trace_mark = 0x10;
constexpr uint8_t locked = 0x80;
// Words.
constexpr uint32_t f_level = 2;       // u16
constexpr uint32_t f_length = 4;      // u32
constexpr uint32_t f_next = 8;        // u32
constexpr uint32_t f_number = 12;     // u32, lines
constexpr uint32_t f_valence = 12;    // u16, header
constexpr uint32_t f_locals = 14;     // u16, header
constexpr uint32_t f_label = 16;      // u16
constexpr uint32_t f_segments = 18;
constexpr uint16_t has_result = 0x8000;
constexpr uint16_t arg_mask = 0x0003;
// Line numbers.
constexpr uint32_t line_one = 0x00010000;
constexpr uint32_t number_max = 0x99999999;
}  // namespace dfn

// --- Any line ---------------------------------------------------------------------------

inline uint8_t dfn_flags(const ws* w, uint32_t line) { return *w->at(line + dfn::f_flags); }
inline uint32_t dfn_next(const ws* w, uint32_t line) { return rd32(w->at(line + dfn::f_next)); }
inline uint32_t dfn_number(const ws* w, uint32_t line) { return rd32(w->at(line + dfn::f_number)); }
inline uint16_t dfn_label(const ws* w, uint32_t line) { return rd16(w->at(line + dfn::f_label)); }
inline uint16_t dfn_level(const ws* w, uint32_t line) { return rd16(w->at(line + dfn::f_level)); }

// --- The header -------------------------------------------------------------------------

// The header of the function of a symbol entry (a workspace offset), 0 when
// the entry holds no defined function or operator.
inline bool dfn_kind_is_function(uint8_t kind) {
  kind &= static_cast<uint8_t>(~sym::localised);
  return kind <= sym::dyadic_fn || (kind >= sym::monadic_op_monadic && kind <= sym::dyadic_op_dyadic);
}
inline uint32_t dfn_header_of(const ws* w, uint32_t entry) {
  return dfn_kind_is_function(sym_kind(w, entry)) ? sym_value(w, entry) : 0;
}

inline bool dfn_locked(const ws* w, uint32_t hdr) { return dfn_flags(w, hdr) & dfn::locked; }
inline uint32_t dfn_first_line(const ws* w, uint32_t hdr) { return dfn_next(w, hdr); }
inline uint16_t dfn_valence_word(const ws* w, uint32_t hdr) { return rd16(w->at(hdr + dfn::f_valence)); }
inline unsigned dfn_arg_count(const ws* w, uint32_t hdr) { return dfn_valence_word(w, hdr) & dfn::arg_mask; }
inline bool dfn_has_result(const ws* w, uint32_t hdr) { return dfn_valence_word(w, hdr) & dfn::has_result; }
inline uint16_t dfn_local_count(const ws* w, uint32_t hdr) { return rd16(w->at(hdr + dfn::f_locals)); }
// The deepest control-structure level, negative when the lines open none.
inline int16_t dfn_max_level(const ws* w, uint32_t hdr) { return static_cast<int16_t>(dfn_level(w, hdr)); }

// Where the time stamp of a header lies: after the first segment and the two
// closing zero bytes, at the next multiple of 4.
inline uint32_t dfn_stamp_offset(const ws* w, uint32_t hdr) {
  return (uint32_t{rd16(w->at(hdr + dfn::f_segments))} + 23u) & ~3u;
}
inline bool dfn_has_stamp(const ws* w, uint32_t hdr) {
  const uint32_t at = dfn_stamp_offset(w, hdr);
  return rd32(w->at(hdr + dfn::f_length)) >= at + 8 && rd32(w->at(hdr + at + 4)) != 0;
}

// --- Line numbers -----------------------------------------------------------------------

// The packed number of a whole line number n (0 to 9999).
constexpr uint32_t dfn_line_number(uint32_t n) {
  uint32_t v = 0;
  for (int shift = 16; shift < 32; shift += 4, n /= 10) v |= (n % 10) << shift;
  return v;
}
// The whole part of a packed number.
constexpr uint32_t dfn_line_whole(uint32_t packed) {
  uint32_t n = 0;
  for (int shift = 28; shift >= 16; shift -= 4) n = n * 10 + ((packed >> shift) & 0xF);
  return n;
}
// Decimal addition digit by digit; a carry out of the top digit gives
// 0x99999999.
constexpr uint32_t dfn_number_add(uint32_t a, uint32_t b) {
  uint32_t r = 0, carry = 0;
  for (int shift = 0; shift < 32; shift += 4) {
    uint32_t d = ((a >> shift) & 0xF) + ((b >> shift) & 0xF) + carry;
    carry = d >= 10;
    if (carry) d -= 10;
    r |= d << shift;
  }
  return carry ? dfn::number_max : r;
}
static_assert(dfn_line_number(1) == 0x00010000 && dfn_line_number(1234) == 0x12340000);
static_assert(dfn_number_add(0x00029000, 0x00001000) == 0x00030000);
static_assert(dfn_number_add(0x99990000, 0x00010000) == dfn::number_max);

// The names of a header, as name tokens (0 for none). For a function `name`
// is the function; for an operator `name` is the operator and the operands
// are set. The locals follow the function part as ";name" groups: local i
// is the name token (high byte first) at `first_local + 3 i`, a block
// offset that holds only while the header does not move.
struct header_names {
  uint16_t result = 0;
  uint16_t left = 0;
  uint16_t name = 0;
  uint16_t right = 0;
  uint16_t left_operand = 0;
  uint16_t right_operand = 0;
  bool is_operator = false;
  uint16_t local_count = 0;
  uint32_t first_local = 0;
};

inline uint16_t header_local(const ws* w, const header_names& h, uint32_t i) {
  const uint8_t* p = w->at(h.first_local + 3 * i);
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

}  // namespace kova
