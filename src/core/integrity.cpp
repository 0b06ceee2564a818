// Workspace integrity check.
#include "core/integrity.h"

#include <algorithm>
#include <cstring>

#include "core/heap.h"
#include "core/symbol_table.h"

namespace kova {

namespace {

using sym::entry_size;
constexpr uint32_t e_value = sym::f_value;
constexpr uint32_t e_kind = sym::f_kind;
constexpr uint32_t e_length = sym::f_length;
constexpr uint8_t kind_empty = sym::no_value;
// Strips the localised flag, so that a localised name is judged by its kind alone.
constexpr uint8_t kind_mask = static_cast<uint8_t>(~sym::localised);

bool holds_variable_like(uint8_t kind) {
  switch (kind & kind_mask) {
    case 3: case 4: case 7: case 8: case 10: case 16: return true;
    default: return false;
  }
}
// Kinds whose value word check_values leaves alone, since it need not be the offset of a heap
// block.
bool holds_no_block(uint8_t kind) {
  const uint8_t k = kind & kind_mask;
  return k == kind_empty || k == 9 || k == 6;
}

int check_names(ws* w, uint32_t end) {
  for (uint32_t i = 0; i < w->sym_count; ++i) {
    const uint32_t e = wsl::user_symtab + entry_size * i;
    uint8_t* p = w->at(e);
    const uint8_t length = p[e_length];
    if (length == 0) continue;
    const uint32_t name = rd32(p);
    const uint8_t kind = p[e_kind];
    // The only write of the whole check. The kind byte is compared unmasked, so an entry with the
    // localised flag set goes on to the tests below.
    if (kind == kind_empty && name == 0) {
      std::memset(p + e_value, 0, 8);  // value, kind, length, use count
      continue;
    }
    if (length > 30) return integrity::name_too_long;
    if (length > 3) {
      if (name > w->heap_top || uint64_t{name} + 8 > end) return integrity::out_of_range;
      // Eight header bytes plus the characters, rounded up to a multiple of 4: 4 characters give
      // 12, 5 give 16. A length word 2 smaller is accepted too.
      const uint32_t expected = (length + 11u) & ~3u;
      const uint32_t actual = rd32(w->at(name + 4));
      if (actual != expected && actual != expected - 2) return integrity::name_block_length;
    } else {
      // A name of up to 3 characters sits in the word itself: its length in the top byte, then the
      // characters downwards. The bytes left over must be 0, so the mask is 0xFFFF for length 1
      // and 0xFF for length 2.
      if ((name >> 24) != length) return integrity::short_name_length;
      const uint32_t tail = length == 3 ? 0 : (uint32_t{1} << (8 * (3 - length))) - 1;
      if (name & tail) return integrity::short_name_tail;
    }
    if ((kind & kind_mask) > 16) return integrity::bad_kind;
    if (holds_variable_like(kind)) {
      const uint32_t v = rd32(p + e_value);
      if (v > w->heap_top || uint64_t{v} + 8 > end) return integrity::out_of_range;
      // Offset 0 passes here as no value; check_values is stricter and takes no offset below the
      // first block.
      if (v != 0 && (w->at(v)[1] & blk::token_line_bit)) return integrity::token_line_value;
    }
  }
  return integrity::sound;
}

int check_values(ws* w) {
  const uint32_t first = heap_first(w);
  for (uint32_t i = 0; i < w->sym_count; ++i) {
    const uint32_t e = wsl::user_symtab + entry_size * i;
    const uint8_t* p = w->at(e);
    if (p[e_length] == 0 || holds_no_block(p[e_kind])) continue;
    const uint32_t v = rd32(p + e_value);
    // A value must be a heap block: below the first one it would be read
    // out of the header.
    if (v > w->heap_top || v < first) return integrity::out_of_range;
    if ((blk_flags(w, v) & blk::kind_mask) != owner::symbol) return integrity::value_owner_kind;
    // The link must hold both ways: the entry names the block and the block names this very entry,
    // so two entries cannot share one value.
    if (blk_owner(w, v) != e) return integrity::value_owner;
  }
  return integrity::sound;
}

}  // namespace

int check_integrity(ws* w) {
  const uint32_t end = std::min(w->ws_end, context_of(w).size());
  // The symbol table must lie inside the block before anything is read.
  if (uint64_t{wsl::user_symtab} + entry_size * uint64_t{w->sym_count} + 4 > end || w->heap_top > end)
    return integrity::out_of_range;
  // The order of the passes decides which code is returned when there are several faults.
  if (int r = check_names(w, end)) return r;
  if (int r = check_values(w)) return r;

  // Kept in 64 bits so that adding a corrupt length cannot wrap round and send the walk backwards.
  uint64_t p = heap_first(w);
  uint64_t free_bytes = 0;
  // The walk must land exactly on the heap top. Each step is at least 4 bytes, even for length 0,
  // so it always ends.
  while (p != w->heap_top) {
    if (p > w->heap_top || p + 8 > w->heap_top) return integrity::chain_overrun;
    const uint32_t b = static_cast<uint32_t>(p);
    const uint32_t length = blk_length(w, b);
    if (blk_flags(w, b) & blk::free_bit) {
      // Free blocks below low_free are not part of the garbage count.
      if (w->low_free != 0 && b >= w->low_free) free_bytes += uint64_t{length} + 4;
    } else {
      uint32_t slot = 0;
      switch (owner_slot(w, b, slot)) {
        case slot_status::ok: break;
        case slot_status::bad_kind:
        case slot_status::no_pool: return integrity::block_owner_kind;
        case slot_status::out_of_range: return integrity::out_of_range;
      }
      // The place that owns the block must hold the block's offset, whatever kind of owner it is.
      if (rd32(w->at(slot)) != b) return integrity::slot_mismatch;
    }
    p += uint64_t{length} + 4;
  }
  // With low_free 0 nothing was summed, so the garbage count is not compared.
  if (w->low_free == 0 || w->garbage == free_bytes) return integrity::sound;
  return integrity::garbage_count;
}

}  // namespace kova
