// The free queue of a component file: at most 62 extents of free blocks,
// allocated by best fit and given back with merging. Both operations work
// on the queue in memory; the operation that called them writes it back.
#pragma once

#include <cstdint>

#include "files/cf_format.h"

namespace kova {

struct file_state;  // cf_access.h

namespace cf {
// The first block of a run of n free blocks, taken from the front of the
// smallest extent that holds n (the last such extent on equal lengths);
// 0 when no extent does (block 0 is never free).
uint32_t queue_take(free_queue& q, uint32_t n);
// Gives the extent (first, length) back, merged with every extent it
// touches; a full queue drops its shortest extent. Never fails.
void queue_give(free_queue& q, uint32_t first, uint32_t length);
// Removes entry i, the later entries moving up one place.
void queue_remove(free_queue& q, uint32_t i);
}  // namespace cf

// The same on the queue of the file state; `fgtspc` raises DISK FULL (72)
// through the engine's error path when no extent holds n blocks.
uint32_t fgtspc(file_state& fs, uint32_t n);
void ffrspc(file_state& fs, uint32_t first, uint32_t length);
// Blocks of the record of a value of L bytes.
inline uint32_t fgclen(uint32_t length) { return cf::record_blocks(length); }

}  // namespace kova
