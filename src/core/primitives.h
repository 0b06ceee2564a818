// The interpreter's codes, each named once: array type codes, syntax
// classes, one-byte tokens, primitive codes, handler ids and element-op
// codes. The numbers stand in primitives.def (one row per code) and in the
// short lists below; every table that the evaluator, the primitive call and
// the scalar loops look codes up in is generated from them.
//
// A primitive function is identified by a code 0-127: the position of its
// glyph in the internal character set, except that the glyphs 167-175
// (≡ ≢ ⍷ ⍸ ⌻ ⍂ ⍤ ⍥ ⌷) take their position less 64. In a token line it is
// the one-byte token 2 × code + 1; while it runs, `prim_code` holds
// 4 × code, the byte offset into the 128-entry tables.
#pragma once

#include <array>
#include <cstdint>

#include "host/charset_codes.h"

namespace kova {

// Array type codes (byte 8 of an array block).
namespace ty {
constexpr uint8_t derived_fn = 2;   // a derived function (rank 0)
constexpr uint8_t boolean = 5;      // bits packed in 32-bit words, first element in the top bit
constexpr uint8_t integer = 7;      // signed 32-bit
constexpr uint8_t floating = 9;     // IEEE double, native order
constexpr uint8_t character = 11;   // one byte, internal character set
constexpr uint8_t wide16 = 13;      // 16 bytes per element
constexpr uint8_t object_ref = 14;  // 32-bit reference into the object pool
constexpr uint8_t nested = 15;      // item offsets from the block start, items inside the block
constexpr uint8_t progression = 19; // one word: the first element; element i is that + i
}  // namespace ty

// The simple types that the scalar loops take.
constexpr bool is_simple_type(uint8_t t) {
  return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::character;
}

// Syntax classes: the tag of the current token and of stack entries, & 0x7F.
namespace cls {
constexpr uint8_t primitive = 0;
constexpr uint8_t array = 1;
constexpr uint8_t assign = 2;
constexpr uint8_t control = 3;       // control keyword or branch arrow
constexpr uint8_t rbracket = 4;
constexpr uint8_t rparen = 5;        // with byte 2 = 0: the primer
constexpr uint8_t semicolon = 6;
constexpr uint8_t slash = 7;         // / ⌿ \ ⍀
constexpr uint8_t named_fn = 8;
constexpr uint8_t index_list = 9;
constexpr uint8_t bound_dot = 10;
constexpr uint8_t dot = 11;
constexpr uint8_t constant = 12;
constexpr uint8_t resolve = 13;      // name resolved when shifted
constexpr uint8_t sysvar = 14;       // ⎕, ⍞, system or shared variable
constexpr uint8_t start = 15;        // start of statement
constexpr uint8_t lparen = 16;
constexpr uint8_t lbracket = 17;
constexpr uint8_t each = 18;
constexpr uint8_t user_monadic_op = 19;
constexpr uint8_t user_dyadic_op = 20;
constexpr uint8_t derived = 21;
constexpr uint8_t left_arg = 22;
constexpr uint8_t reserved = 23;
constexpr uint8_t invalid = 128;
constexpr uint8_t count = 24;
}  // namespace cls

// The primitive code of a glyph, and the glyph of a primitive code.
constexpr uint8_t glyph_code(uint8_t glyph) {
  return glyph >= ch::equal_underbar && glyph <= ch::squad ? static_cast<uint8_t>(glyph - 64) : glyph;
}
constexpr uint8_t code_glyph(uint32_t code) {
  return code >= glyph_code(ch::equal_underbar) && code <= glyph_code(ch::squad) ? static_cast<uint8_t>(code + 64)
                                                                                 : static_cast<uint8_t>(code);
}

// The control keywords: keyword i (row i of the tokeniser's `sctab`) is the
// one-byte token of keyword_code(i), the codes of the digits 0-8, then of
// the letters A-F and P-∆.
constexpr uint32_t keyword_count = 27;
constexpr uint8_t keyword_code(uint32_t i) {
  return static_cast<uint8_t>(i <= 8 ? ch::digit_0 + i : i <= 14 ? ch::A + (i - 9) : ch::P + (i - 15));
}
// The keyword whose code is c, or -1.
constexpr int keyword_of_code(uint32_t c) {
  for (uint32_t i = 0; i < keyword_count; ++i)
    if (keyword_code(i) == c) return static_cast<int>(i);
  return -1;
}
namespace keyword {
constexpr uint32_t elseif = 10;
constexpr uint32_t orif = 12;
constexpr uint32_t go_to = 24;
constexpr uint32_t return_ = 25;
}  // namespace keyword

// Handler ids.
namespace hid {
#define KOVA_HANDLER(name, id) inline constexpr uint32_t name = id;
#include "core/primitives.def"
}  // namespace hid

// Element-op codes (none: the table has no operation for the primitive).
namespace eop {
inline constexpr uint32_t none = 0;
#define KOVA_ELEMENT_OP(name, code) inline constexpr uint32_t name = code;
#include "core/primitives.def"
}  // namespace eop

// Primitive codes.
namespace prim {
#define KOVA_PRIMITIVE(name, glyph, text, flags, monadic, dyadic) inline constexpr uint32_t name = glyph_code(glyph);
#include "core/primitives.def"
}  // namespace prim

// One-byte tokens.
namespace tok {
// The one-byte token of character (or primitive) code c.
constexpr uint8_t of(uint32_t c) { return static_cast<uint8_t>(2 * c + 1); }
#define KOVA_TOKEN(name, code, syntax) inline constexpr uint8_t name = code;
#include "core/primitives.def"
}  // namespace tok

// The element-op tables, in the order of the columns of a scalar row.
namespace optab {
enum : uint32_t {
  monadic_i_i, monadic_f_f, dyadic_i_ii, dyadic_f_ff, dyadic_b_bb, relational_integer, dyadic_i_ff,
  superopt_i_ii, superopt_b_ii, superopt_f_ff, dyadic_slow, monadic_slow, count
};
}  // namespace optab

// One row of the primitive list.
struct primitive_row {
  uint32_t code;
  const char* text;  // the glyph, UTF-8
  uint32_t flags;    // the `_opflg` word
  uint32_t monadic;  // handler ids of the two forms
  uint32_t dyadic;
  bool scalar;
  std::array<uint32_t, optab::count> ops;  // element-op codes (scalar rows only)
};

inline constexpr primitive_row primitive_rows[] = {
#define KOVA_PRIMITIVE(name, glyph, text, flags, monadic, dyadic) \
  {prim::name, text, flags, hid::monadic, hid::dyadic, false, {}},
#define KOVA_SCALAR(name, glyph, text, flags, monadic, dyadic, mi_i, mf_f, di_ii, df_ff, db_bb, rel_i, di_ff,   \
                    so_i_ii, so_b_ii, so_f_ff, slow_d, slow_m)                                               \
  {prim::name, text, flags, hid::monadic, hid::dyadic, true,                                                  \
   {eop::mi_i, eop::mf_f, eop::di_ii, eop::df_ff, eop::db_bb, eop::rel_i, eop::di_ff, eop::so_i_ii, eop::so_b_ii, \
    eop::so_f_ff, eop::slow_d, eop::slow_m}},
#include "core/primitives.def"
};

constexpr bool one_row_per_code() {
  bool seen[128] = {};
  for (const primitive_row& r : primitive_rows) {
    if (r.code >= 128 || seen[r.code]) return false;
    seen[r.code] = true;
  }
  return true;
}
static_assert(one_row_per_code());

// A 128-entry table of the primitive codes: `filler` for a code without a
// row, `pick(row)` for the others.
template <class Pick>
constexpr std::array<uint32_t, 128> primitive_table(uint32_t filler, Pick pick) {
  std::array<uint32_t, 128> t{};
  t.fill(filler);
  for (const primitive_row& r : primitive_rows) t[r.code] = pick(r);
  return t;
}

// The row of a primitive code, or null.
constexpr const primitive_row* primitive_row_of(uint32_t code) {
  for (const primitive_row& r : primitive_rows)
    if (r.code == code) return &r;
  return nullptr;
}

}  // namespace kova
