// Heap allocation, freeing and compacting collection inside the workspace block.
//
// A heap block is preceded by its owner word and starts with a flag byte
// (bit 7 free, bit 6 open strand, low nibble the owner kind), three bytes,
// and its length (header included, owner word excluded, a multiple of 4).
#pragma once

#include "core/workspace.h"

namespace kova {

// Owner kinds: where the one word that refers to a block lies, relative to
// the owner word w stored just before the block.
namespace owner {
constexpr uint8_t word = 0;       // the word at w
constexpr uint8_t instance = 1;   // a slot of the object pool
constexpr uint8_t stack = 2;      // the word at w + 2: a value-stack entry or the result slot
constexpr uint8_t symbol = 4;     // the word at w + 4: a symbol-table entry
constexpr uint8_t pool_class = 5; // a class of the object pool
constexpr uint8_t block = 8;      // the word at w + 8 of another heap block
}  // namespace owner

namespace blk {
constexpr uint8_t free_bit = 0x80;
constexpr uint8_t strand_bit = 0x40;
constexpr uint8_t kind_mask = 0x0f;
constexpr uint8_t token_line_bit = 0x40;  // in byte 1
}  // namespace blk

uint32_t getspc(uint32_t n, ws* w);
uint32_t getspc_clean(uint32_t n, ws* w);
void mgarb(uint32_t block, ws* w);
void gcol(ws* w);
void force_gcol(ws* w);
// Slides the blocks down over the garbage the counters hold, and nothing
// else: the object pool is left as it is.
void compact_heap(ws* w);
void set_uncollected_garbage_limit(ws* w);
void setup_wstmp_rhos(ws* w);

// Block header access.
inline uint8_t blk_flags(const ws* w, uint32_t b) { return *w->at(b); }
inline uint32_t blk_length(const ws* w, uint32_t b) { return rd32(w->at(b + 4)); }
inline uint32_t blk_owner(const ws* w, uint32_t b) { return rd32(w->at(b - 4)); }
// Record the slot that now refers to block b: owner word and kind.
inline void set_owner(ws* w, uint32_t b, uint32_t owner_word, uint8_t kind) {
  wr32(w->at(b - 4), owner_word);
  uint8_t* f = w->at(b);
  *f = static_cast<uint8_t>((*f & ~blk::kind_mask) | kind);
}

// Whether a block of `length` bytes goes at the heap top without a collection.
inline bool heap_fits(const ws* w, uint64_t length) {
  return uint64_t{w->heap_top} + length + wsl::room_margin < w->sp;
}

// Offset of the first heap block: after the user symbol entries and the
// first owner word (17692 with the cleared table of 1026 slots).
inline uint32_t heap_first(const ws* w) { return wsl::user_symtab + 16u * w->sym_count + 4; }

// Place a block of `length` bytes (a multiple of 4, header included) at
// heap_top, collecting first when it does not fit; WS FULL when it still
// does not. The block is provisionally owned by the result slot. getspc
// and the result allocator share it; the length is 64-bit so that no
// request can wrap, and is rounded up to a whole number of words.
uint32_t heap_alloc(uint64_t length, ws* w);
// The same in the nested-build area (no owner word, no collection).
uint32_t nest_alloc(uint64_t length, ws* w);

// The slot (the one word that refers to block b) by the block's owner kind.
enum class slot_status { ok, bad_kind, no_pool, out_of_range };
slot_status owner_slot(const ws* w, uint32_t b, uint32_t& slot);

}  // namespace kova
