// Heap allocation for temporaries that may take a freed block again.
#pragma once

#include "core/workspace.h"

namespace kova {

// heap_alloc for a temporary that is complete in itself (never grown over
// the heap top after it is placed): it takes the block of the same length
// freed last below the heap top when there is one, so that a loop that
// frees and makes such blocks keeps reusing them instead of spreading its
// garbage over fresh memory. The blocks are listed by length up to 252
// bytes; from 4096 bytes a freed block, merged with the free blocks beside
// it, is taken whole or in part (the rest staying a free block). The lists
// are kept with the workspace's context and forgotten whenever the heap is
// collected, cleared or loaded.
uint32_t heap_alloc_reuse(uint64_t length, ws* w);
// Forgets the blocks listed for w.
void heap_reuse_forget(ws* w);

}  // namespace kova
