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
uint32_t getspc_nest(uint32_t n, ws* w);
void mgarb(uint32_t block, ws* w);
void gcol(ws* w);
void force_gcol(ws* w);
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

}  // namespace kova
