// The interpreter's error tables: the message of each error code, its error
// number (the first item of ⎕LER) and the ⎕ET pairs that ⎕ES and ⎕ERS look
// up. An error code is four times an index into the message table.
#pragma once

#include <cstdint>

namespace kova {

constexpr uint32_t error_entries = 33;          // indices 0 to 32
constexpr uint32_t unknown_error_number = 15;   // the number of an index above 32

// Messages as length-prefixed internal-charset texts (a length byte, then
// the characters, in capitals). Entry 0 is the empty text.
extern const uint8_t* const _ertab[error_entries];
// Error number of each index.
extern const uint16_t _ertabn[error_entries];

// One row of the event-type table: a ⎕ET pair and the error number that
// selects its message through `_ertabn`.
struct et_row {
  int32_t major;
  int32_t minor;
  int32_t number;
};
constexpr uint32_t et_rows = 44;
extern const et_row _et_tab[et_rows];

// The message text of a code, or nullptr when its index is beyond the table.
const uint8_t* error_message(int32_t code);
// The error number of a code: `_ertabn`[code / 4], or 15 beyond the table.
uint32_t error_number(int32_t code);
// The row of `_et_tab` that holds the pair, or nullptr.
const et_row* find_et(int32_t major, int32_t minor);

// "COULD NOT TRAP ERROR. MISMATCHED :TRY BLOCK?", NUL-terminated.
extern const uint8_t mismatched_try_text[];

}  // namespace kova
