// The name listings )FNS )VARS )OPS )GRPS )NMS )CLASSES: the names of one
// class, sorted, in fields of eight columns that fill the print width,
// optionally only those between a first and a last name.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The class character (internal code of "2" to "9") of each symbol kind, by
// the kind's low five bits; 0 for a kind that is never listed.
extern const uint8_t _type_codes[32];

// The optional first and last names of a listing; a length of 0 means none.
struct name_range {
  uint16_t first_length = 0;
  uint8_t first[30];
  uint16_t last_length = 0;
  uint8_t last[30];
};

// Reads the range from a command's list of at most two names. 0, or 12
// after "INCORRECT COMMAND".
int get_first_last(name_range& range, const uint8_t* text, uint32_t length, ws* w);

// The range test of a name of `length` characters: true when it lies in the
// range (always, when no first name is set).
bool in_range(const name_range& range, const uint8_t* name, uint32_t length);

// Writes the listing of one class character, or of every listed class with
// the class as a suffix (FOO.3) when `wanted` is 0.
void name_list_common(uint8_t wanted, const name_range& range, ws* w);

}  // namespace kova
