// Naming and erasing objects from outside the evaluator (⎕EX, ⎕TF, class
// definitions, the task's object transfer), and small checks and helpers
// that system functions use.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Erases the name of the symbol entry at `entry` (a workspace offset). The
// verdict, 1 erased or 0 not (a function on the state indicator, a label,
// a system name, a name without value), is returned and left in the right
// argument cursor's working value.
uint32_t erase_object(uint32_t entry, ws* w);

// Gives the variable named by the `length` characters at `name` the value
// block `block`. Returns 0, or an error code for the caller to raise, with
// ⎕ET set: 108 the symbol table is full (1 4), 8 the name is in use for
// something else (2 4), 104 its use count is exhausted (1 13).
int32_t assign_var(uint32_t length, const uint8_t* name, uint32_t block, ws* w);

// Allocates a block of `bytes` and pushes an entry that owns it (tag 0x81,
// flags 2); returns the offset of the entry's value word.
uint32_t create_temp(uint32_t bytes, ws* w);

// The free space above the heap after unused symbols have gone and garbage
// has been collected: its offset (16 bytes above the heap top) and size.
uint32_t get_ws_buffer(uint32_t& size, ws* w);


}  // namespace kova
