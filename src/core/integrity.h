// Workspace integrity check.
#pragma once

#include "core/workspace.h"

namespace kova {

// Fault codes of check_integrity (0: the workspace is sound).
namespace integrity {
constexpr int sound = 0;
constexpr int name_too_long = 1;        // a name longer than 30 characters
constexpr int short_name_length = 2;    // inline name whose length byte differs from the entry's
constexpr int name_block_length = 3;    // name block of the wrong length
constexpr int short_name_tail = 4;      // non-zero bytes after an inline name's last character
constexpr int bad_kind = 7;             // symbol kind above 16
constexpr int value_owner_kind = 8;     // a symbol's value block not owned by a symbol entry
constexpr int value_owner = 9;          // a symbol's value block owned by another entry
constexpr int chain_overrun = 10;       // the heap chain runs past heap_top
constexpr int block_owner_kind = 11;    // owner kind outside the table, or a pool kind without a pool
constexpr int slot_mismatch = 12;       // a block's slot does not hold its offset
constexpr int token_line_value = 13;    // a variable-like symbol whose value is a token line
constexpr int garbage_count = 14;       // garbage differs from the free bytes above low_free
constexpr int out_of_range = 15;        // an offset beyond heap_top (name, value) or ws_end (slot)
}  // namespace integrity

// Check the user symbol entries, the ownership of their values and the
// chain of heap blocks; returns the code of the first fault found. Reads
// only, except that an entry of kind 15 with a length and no name is freed.
int check_integrity(ws* w);

}  // namespace kova
