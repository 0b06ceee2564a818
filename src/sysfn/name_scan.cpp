// Name scanning and function lookup by name.
#include "sysfn/name_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/defined_function.h"
#include "core/symbol_table.h"
#include "host/charset_codes.h"

namespace kova {

// Looks names up from raw text and reports what kind of thing they stand for. A text with no dot
// is scanned and checked by sffn, which leaves the name in the scratch area before symfnd searches
// for it; a text with one dot is split there and put to the class layer. The symbol's kind byte
// then decides the name class, through the table below for class members and by direct range tests
// for plain names.
const uint8_t _fttb[32] = {
    3, 3, 3,     // defined functions
    2,           // variable
    1,           // label
    2, 2, 2,     // system variable, niladic system name, shared variable
    5,           // group
    3, 3,        // system function name, 10
    4, 4, 4, 4,  // defined operators
    0,           // no value
    9,           // class
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

namespace {

bool is_blank(uint8_t c) { return c == ch::blank || c == ch::tab; }

}  // namespace

bool is_letter(uint8_t c) {
  // Dropping the top bit folds the two halves of the character set together, so 97 to 123 and 225
  // to 251 both pass: 225 & 0x7F is 97.
  const uint8_t low = c & 0x7F;
  return low >= 97 && low <= 123;
}
bool is_name_char(uint8_t c) {
  return is_letter(c) || (c >= ch::digit_0 && c <= ch::digit_0 + 9) || c == ch::underbar || c == ch::high_minus;
}

void entry_name(uint32_t e, uint8_t* out, uint32_t& n, const ws* w) {
  // No name is longer than a name is kept: a damaged length byte writes no
  // further than that.
  n = std::min<uint32_t>(sym_length(w, e), sym::max_name);
  const uint32_t name = sym_name(w, e);
  // A name of up to three characters is packed into the name word itself, the first in bits 16 to
  // 23, hence shifts of 16, 8 and 0. For a longer one the word is an offset, and the characters
  // start 8 bytes beyond it.
  if (n <= 3)
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(name >> (16 - 8 * i));
  else
    std::memcpy(out, w->at(name + 8), n);
}

int sffn(const uint8_t* text, uint32_t length, uint32_t& slot, int& found, uint32_t& entry, ws* w) {
  found = 0;
  slot = 0;
  entry = 0;
  uint32_t i = 0;
  while (i < length && is_blank(text[i])) ++i;
  if (i == length || !is_letter(text[i])) return scan::not_a_name;
  uint8_t name[sym::max_name];
  uint32_t n = 0;
  for (; i < length && !is_blank(text[i]); ++i) {
    if (!is_name_char(text[i])) return scan::not_a_name;
    // Characters past the limit are still checked but not stored, so two long names that differ
    // only beyond it find the same entry.
    if (n < sym::max_name) name[n++] = text[i];
  }
  for (; i < length; ++i)
    if (!is_blank(text[i])) return scan::not_a_name;
  std::memcpy(w->at(sym::scratch_name), name, n);
  uint32_t free_entry = 0, offset = 0;
  if (symfnd(free_entry, offset, n, w) != 0) return scan::not_found;
  slot = offset;
  entry = wsl::symtab + offset;
  found = 1;
  return scan::found;
}

uint32_t get_header_or_property(const uint8_t* text, uint32_t length, uint8_t& name_class, ws* w) {
  name_class = 0;
  uint32_t from = 0, to = length;
  while (from < to && text[from] == ch::blank) ++from;
  while (to > from && text[to - 1] == ch::blank) --to;
  const uint32_t n = to - from;
  if (n < 1 || n > 255) return 0;
  std::vector<uint8_t> t(text + from, text + to);  // the text may lie in the workspace
  uint32_t dots = 0, dot_at = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (t[i] == ch::dot) {
      ++dots;
      dot_at = i;
    }
  if (dots >= 2) return 0;
  if (dots == 0) {
    uint32_t slot, entry;
    int found;
    if (sffn(t.data(), n, slot, found, entry, w) != scan::found) return 0;
    // The localised bit is masked off first; left in, it would push the kind outside both ranges
    // tested below.
    const uint8_t kind = sym_kind(w, entry) & static_cast<uint8_t>(~sym::localised);
    if (kind <= sym::dyadic_fn) name_class = 3;
    else if (kind >= sym::monadic_op_monadic && kind <= sym::dyadic_op_dyadic) name_class = 4;
    else return 0;
    return sym_value(w, entry);
  }
  uint32_t block = 0;
  const uint8_t kind = context_of(w).objects->get_named_class_member(t.data(), dot_at, t.data() + dot_at + 1,
                                                                     n - dot_at - 1, block, w);
  if (kind == 255) return 0;
  // Tested ahead of the table, which would give class 0 for a name without a value; here the
  // member is reported as class 2.
  if (kind == sym::no_value) {
    name_class = 2;
    return block;
  }
  name_class = _fttb[kind & 31];
  // A function member named like its class is a constructor: in POINT.POINT, n is 11 and dot_at 5,
  // and 11 - 5 - 1 is 5 again. The lengths are compared first so that memcmp stays inside both
  // names.
  if (name_class == 3 && n - dot_at - 1 == dot_at && std::memcmp(t.data(), t.data() + dot_at + 1, dot_at) == 0)
    name_class = 10;
  return block;
}

}  // namespace kova
