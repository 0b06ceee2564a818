// Scanning a name out of a text, the class of a symbol kind, and looking a
// function (or a member of a class) up by name. Shared by the name queries,
// the definition functions, the listings and the front end.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The name class of each symbol kind (the kind byte without its top bit).
extern const uint8_t _fttb[32];

// Results of `sffn`.
namespace scan {
constexpr int not_a_name = 0;
constexpr int not_found = 4;
constexpr int found = 8;
}  // namespace scan

// A character that may begin a name (a letter, ∆ or ⍙, either case), and one
// that may follow it (also a digit, _ or ¯).
bool is_letter(uint8_t c);
bool is_name_char(uint8_t c);

// Scans one name from `length` characters at `text` (blanks and tabs around
// it allowed; characters after the thirtieth are checked and dropped) and
// looks it up. 0: not a simple name; 4: a valid name not in the table; 8:
// found, `slot` the entry's offset from the table start and `entry` its
// workspace offset. `found` is set to 1 for 8, else 0. The name is left in
// the name scratch area (header 56).
int sffn(const uint8_t* text, uint32_t length, uint32_t& slot, int& found, uint32_t& entry, ws* w);

// The characters of the name of the symbol entry at workspace offset `e`
// (at most 30 of them, as the table keeps them) into `out`; their number
// goes into `n`.
void entry_name(uint32_t e, uint8_t* out, uint32_t& n, const ws* w);

// The header block of the function or operator named by the text (blanks at
// both ends dropped; CLASS.MEMBER asks the class), or 0; the name class goes
// through `name_class` (3 function, 4 operator, 10 a constructor, the
// member's class, or 0 when nothing was found).
uint32_t get_header_or_property(const uint8_t* text, uint32_t length, uint8_t& name_class, ws* w);

}  // namespace kova
