// Heap allocation, freeing and compacting collection inside the workspace block.
//
// Blocks lie one after another from the first heap block up to heap_top,
// each preceded by its owner word: block b, of length L, is followed by the
// owner word of the next block at b + L and that block at b + L + 4.
// Allocation bumps heap_top; freeing marks the block (and lowers heap_top
// when it is the last); collection slides the live blocks above the lowest
// free one down over the free ones, rewriting the one slot that refers to
// each moved block.
#include "core/heap.h"
#include "core/heap_reuse.h"
#include "core/defined_function.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/primitives.h"
#include "core/symbol_table.h"
#include "core/object_pool.h"

namespace kova {

namespace {

constexpr const char* unit = "aplflex";
constexpr uint32_t result_owner = wsl::result_slot;
// Bytes ahead of the compaction's walk asked of memory early: each block's
// place depends on the length read before it.
constexpr uint32_t prefetch_ahead = 1024;

// One past the last byte that may be read or written: the header's end of
// the block, never beyond the memory that really holds it.
uint32_t block_end(ws* w) { return std::min(w->ws_end, context_of(w).size()); }

// Object-pool blocks (owner kinds 1 and 5): their sub-blocks are listed
// from +76, one word every 12 bytes, the count of them at +60; +52 links
// the next block of a chain. Byte 2 non-zero: the sub-blocks are not theirs.
constexpr uint32_t pool_count = 60;
constexpr uint32_t pool_first = 76;
constexpr uint32_t pool_step = 12;
constexpr uint32_t pool_link = 52;

bool is_pool_kind(uint8_t kind) { return kind == owner::instance || kind == owner::pool_class; }

// Number of sub-block words of a pool block that lie inside its length.
uint32_t pool_sub_count(const ws* w, uint32_t b, uint32_t length) {
  if (w->at(b)[2] != 0 || length < pool_count + 4) return 0;
  const int32_t count = rdi32(w->at(b + pool_count));
  if (count <= 0 || length < pool_first + 4) return 0;
  const uint32_t room = (length - pool_first - 4) / pool_step + 1;
  return std::min(static_cast<uint32_t>(count), room);
}

// Moves the owner word of the block that `ref` names by `delta`.
void shift_owner(ws* w, uint32_t ref, uint32_t delta, uint32_t end) {
  if (ref == 0) return;
  if (ref < 4 || uint64_t{ref} + 8 > end) sup_syser(unit, 5266, w);
  wr32(w->at(ref - 4), rd32(w->at(ref - 4)) + delta);
}

// What heap_alloc_reuse may take again, kept with each workspace's context.
// Small blocks: by length in words, the block of that length freed last
// below the heap top. Large blocks (from `large_block` bytes): every such
// free block below the heap top, by offset and by length, each merged with
// the free blocks next to it when it was freed.
constexpr uint32_t large_block = 4096;
// A block taken from a larger free one leaves the rest as a free block of
// its own: its owner word and header take 12 bytes at least.
constexpr uint32_t least_rest = 12;

struct freed_list : layer_state {
  static constexpr uint32_t slots = 64;
  uint32_t at[slots] = {};
  std::map<uint32_t, uint32_t> large_at;                    // offset -> length
  std::set<std::pair<uint32_t, uint32_t>> large_by_length;  // (length, offset)
  // Large blocks freed by the mgarb in progress: they are merged and listed
  // when it returns, once nothing reads their contents any more.
  std::vector<uint32_t> pending;
  int depth = 0;

  void clear() {
    std::memset(at, 0, sizeof at);
    large_at.clear();
    large_by_length.clear();
  }
  // The small blocks listed inside [from, to) are part of another block now.
  void drop_small_within(uint32_t from, uint32_t to) {
    for (uint32_t& b : at)
      if (b >= from && b < to) b = 0;
  }
  void drop_large(uint32_t b, uint32_t length) {
    large_at.erase(b);
    large_by_length.erase({length, b});
  }
  void add_large(uint32_t b, uint32_t length) {
    large_at[b] = length;
    large_by_length.insert({length, b});
  }
};

__attribute__((noinline)) layer_state* make_freed_lists(ws* w) {
  context_of(w).freed_blocks = std::make_unique<freed_list>();
  return context_of(w).freed_blocks.get();
}

inline freed_list& freed_of(ws* w) {
  layer_state* lists = context_of(w).freed_blocks.get();
  if (lists == nullptr) [[unlikely]] lists = make_freed_lists(w);
  return *static_cast<freed_list*>(lists);
}

void forget_freed(ws* w) {
  if (layer_state* lists = context_of(w).freed_blocks.get()) {
    auto* f = static_cast<freed_list*>(lists);
    f->clear();
    f->pending.clear();
  }
}

// A listed large block is still what was listed: free, of that length,
// below the heap top and counted as garbage.
bool still_free(const ws* w, uint32_t b, uint32_t length) {
  if (b < w->low_free || b < heap_first(w) || uint64_t{b} + length + 4 > w->heap_top) return false;
  const uint8_t* p = w->at(b);
  return (p[0] & blk::free_bit) && rd32(p + 4) == length;
}

// The large free block b, freed by the mgarb that has just returned, joins
// the free blocks that follow it and the listed free block below it when
// only free blocks lie between them; the result is listed. A block merged into another is no block
// any more: its flag byte is cleared, so that no list takes it.
void settle_freed(freed_list& f, uint32_t b, ws* w) {
  uint8_t* p = w->at(b);
  if (!(p[0] & blk::free_bit) || uint64_t{b} + 8 > w->heap_top) return;  // merged into an earlier one
  uint32_t length = rd32(p + 4);
  if (uint64_t{b} + length + 4 > w->heap_top) return;
  for (;;) {
    const uint64_t next = uint64_t{b} + length + 4;
    if (next + 8 > w->heap_top) break;
    uint8_t* q = w->at(static_cast<uint32_t>(next));
    if (!(q[0] & blk::free_bit)) break;
    const uint32_t more = rd32(q + 4);
    if (more < 8 || next + more + 4 > w->heap_top) break;
    f.drop_large(static_cast<uint32_t>(next), more);
    q[0] = 0;
    length += more + 4;
  }
  // The listed block below, when only free blocks lie between it and b.
  auto before = f.large_at.lower_bound(b);
  if (before != f.large_at.begin()) {
    --before;
    const uint32_t a = before->first, a_length = before->second;
    uint32_t between = a + a_length + 4;
    while (between < b && (w->at(between)[0] & blk::free_bit)) between += rd32(w->at(between + 4)) + 4;
    if (between == b && still_free(w, a, a_length)) {
      f.drop_large(a, a_length);
      for (uint32_t q = a + a_length + 4; q <= b; q += rd32(w->at(q + 4)) + 4) w->at(q)[0] = 0;
      length += b - a;
      b = a;
      p = w->at(b);
    }
  }
  wr32(p + 4, length);
  f.add_large(b, length);
}

// Takes a listed large free block for a block of `length` bytes: the one
// of that length, or the shortest that leaves room for a free block after
// it. 0 when there is none.
uint32_t take_large(freed_list& f, uint32_t length, ws* w) {
  auto it = f.large_by_length.lower_bound({length, 0});
  while (it != f.large_by_length.end()) {
    const auto [have, b] = *it;
    if (!still_free(w, b, have)) {
      it = f.large_by_length.erase(it);
      f.large_at.erase(b);
      continue;
    }
    if (have != length && have < length + least_rest) {
      ++it;
      continue;
    }
    f.large_by_length.erase(it);
    f.large_at.erase(b);
    // Small blocks merged into this one once are no blocks of their own:
    // what it is taken for may look like one anywhere inside it.
    f.drop_small_within(b, b + have + 4);
    if (have != length) {
      // The rest stays free where it lies, still counted as garbage.
      const uint32_t rest = b + length + 4;
      const uint32_t rest_length = have - length - 4;
      wr32(w->at(rest - 4), 0);
      uint8_t* r = w->at(rest);
      r[0] = blk::free_bit;
      r[1] = r[2] = r[3] = 0;
      wr32(r + 4, rest_length);
      if (rest_length >= large_block) f.add_large(rest, rest_length);
    }
    return b;
  }
  return 0;
}

// Slide every live block from low_free upwards down over the free ones.
void compact(ws* w) {
  forget_freed(w);
  const uint32_t top = w->heap_top;
  const uint32_t end = block_end(w);
  uint32_t src = w->low_free;
  if (src < heap_first(w) || src > top || top > end) sup_syser(unit, 5311, w);
  uint32_t dst = src;
  int64_t expected = w->garbage;
  w->low_free = 0;
  w->garbage = 0;
  while (src != top) {
    if (src > top || uint64_t{src} + 8 > top) sup_syser(unit, 5202, w);
    uint8_t* from = w->at(src);
    __builtin_prefetch(from + prefetch_ahead);
    const uint32_t length = rd32(from + 4);
    const uint64_t next = uint64_t{src} + length + 4;
    if (length < 8 || next > top) sup_syser(unit, 5202, w);
    if (from[0] & blk::free_bit) {
      expected -= int64_t{length} + 4;
      src = static_cast<uint32_t>(next);
      continue;
    }
    uint32_t slot = 0;
    switch (owner_slot(w, src, slot)) {
      case slot_status::ok: break;
      case slot_status::bad_kind: sup_syser(unit, 5257, w);
      case slot_status::no_pool: sup_syser(unit, 5251, w);
      case slot_status::out_of_range: sup_syser(unit, 5266, w);
    }
    if (rd32(w->at(slot)) != src) sup_syser(unit, 5266, w);
    const uint8_t kind = from[0] & blk::kind_mask;
    const bool token_line = from[1] & blk::token_line_bit;
    wr32(w->at(dst - 4), rd32(from - 4));
    std::memmove(w->at(dst), from, length);
    wr32(w->at(slot), dst);
    const uint32_t delta = dst - src;
    if (is_pool_kind(kind)) {
      const uint32_t subs = pool_sub_count(w, dst, length);
      for (uint32_t i = 0; i < subs; ++i) shift_owner(w, rd32(w->at(dst + pool_first + pool_step * i)), delta, end);
      shift_owner(w, rd32(w->at(dst + pool_link)), delta, end);
    } else if (token_line) {
      const uint32_t attached = rd32(w->at(dst + 8));
      if (attached != 0) {
        if (attached < 4 || uint64_t{attached} + 8 > end) sup_syser(unit, 5266, w);
        wr32(w->at(attached - 4), dst);
      }
    }
    dst += length + 4;
    src = static_cast<uint32_t>(next);
  }
  if (expected != 0) sup_syser(unit, 5311, w);
  // The word before the new heap top is the owner word of the next block.
  if (dst != top) wr32(w->at(dst - 4), 0);
  w->heap_top = dst;
}

}  // namespace

slot_status owner_slot(const ws* w, uint32_t b, uint32_t& slot) {
  const uint32_t end = std::min(w->ws_end, context_of(const_cast<ws*>(w)).size());
  const uint8_t kind = blk_flags(w, b) & blk::kind_mask;
  const uint64_t owner_word = blk_owner(w, b);
  uint64_t s = 0;
  switch (kind) {
    case owner::word: s = owner_word; break;
    case owner::stack: s = owner_word + 2; break;
    case owner::symbol: s = owner_word + 4; break;
    case owner::block: s = owner_word + 8; break;
    case owner::instance:
    case owner::pool_class: {
      if (w->obj_pool == 0) return slot_status::no_pool;
      if (uint64_t{b} + 20 > end) return slot_status::out_of_range;
      s = uint64_t{w->obj_pool} + 40 + 4 * uint64_t{rd32(w->at(b + 16))};
      break;
    }
    default: return slot_status::bad_kind;
  }
  if (s + 4 > end) return slot_status::out_of_range;
  slot = static_cast<uint32_t>(s);
  return slot_status::ok;
}

uint32_t heap_alloc(uint64_t length, ws* w) {
  length = (length + 3) & ~uint64_t{3};  // blocks start on word boundaries
  if (!heap_fits(w, length)) {
    // One collection gathers all the garbage there is: if the block does
    // not fit after it, it never will.
    if (w->garbage != 0) force_gcol(w);
    if (!heap_fits(w, length)) xwsfll(w);
  }
  const uint32_t b = w->heap_top;
  context_of(w).fresh_heap_range(b - 4, static_cast<uint32_t>(b + length));
  uint8_t* p = w->at(b);
  wr32(p - 4, result_owner);
  p[0] = owner::stack;
  p[1] = p[2] = p[3] = 0;
  wr32(p + 4, static_cast<uint32_t>(length));
  w->heap_top = static_cast<uint32_t>(b + length + 4);
  return b;
}

namespace {

// The listed free block b, of `length` bytes now, is live again and no
// longer garbage. With no garbage left the lists are stale; the next block
// freed below the heap top empties them before anything is listed or taken.
uint32_t take_again(uint32_t b, uint32_t length, ws* w) {
  uint8_t* p = w->at(b);
  wr32(p - 4, result_owner);
  p[0] = owner::stack;
  p[1] = p[2] = p[3] = 0;
  wr32(p + 4, length);
  w->garbage -= length + 4;
  if (w->garbage == 0) w->low_free = 0;
  return b;
}

__attribute__((noinline)) uint32_t large_reuse(uint64_t length, ws* w) {
  if (length < large_block || length > UINT32_MAX) return heap_alloc(length, w);
  const uint32_t b = take_large(freed_of(w), static_cast<uint32_t>(length), w);
  return b != 0 ? take_again(b, static_cast<uint32_t>(length), w) : heap_alloc(length, w);
}

}  // namespace

uint32_t heap_alloc_reuse(uint64_t length, ws* w) {
  length = (length + 3) & ~uint64_t{3};
  if (w->low_free == 0 || (w->state & st::defining) || w->garbage < length + 4) return heap_alloc(length, w);
  if (length / 4 >= freed_list::slots) return large_reuse(length, w);
  uint32_t& slot = freed_of(w).at[length / 4];
  const uint32_t b = slot;
  if (b >= w->low_free && uint64_t{b} + length + 4 <= w->heap_top) {
    const uint8_t* p = w->at(b);
    if ((p[0] & blk::free_bit) && rd32(p + 4) == length) {
      slot = 0;
      return take_again(b, static_cast<uint32_t>(length), w);
    }
  }
  return heap_alloc(length, w);
}

uint32_t nest_alloc(uint64_t length, ws* w) {
  length = (length + 3) & ~uint64_t{3};
  if (!(uint64_t{w->nest_low} + length + wsl::room_margin < w->nest_high)) xwsfll(w);
  const uint32_t b = w->nest_low;
  uint8_t* p = w->at(b);
  wr32(p, 0);
  wr32(p + 4, static_cast<uint32_t>(length));
  w->nest_low = static_cast<uint32_t>(b + length);
  return b;
}

namespace {
uint64_t block_length_for(uint32_t n) { return (uint64_t{n} + 11) & ~uint64_t{3}; }
}  // namespace

uint32_t getspc(uint32_t n, ws* w) { return heap_alloc(block_length_for(n), w); }
uint32_t getspc_clean(uint32_t n, ws* w) { return heap_alloc(block_length_for(n), w); }

namespace {

// While a freed block's contents are being read, to free what it owns, the
// large blocks given back meanwhile wait: the outermost mgarb settles them.
struct nested_free {
  freed_list& f;
  explicit nested_free(ws* w) : f(freed_of(w)) { ++f.depth; }
  ~nested_free() { --f.depth; }
  nested_free(const nested_free&) = delete;
  nested_free& operator=(const nested_free&) = delete;
};

// What a freed block owns, freed while its contents are read; kept apart
// from the common path of a block that owns nothing.
__attribute__((noinline)) void free_sub_blocks(uint32_t b, uint32_t subs, ws* w) {
  nested_free nested(w);
  for (uint32_t i = 0; i < subs; ++i) mgarb(rd32(w->at(b + pool_first + pool_step * i)), w);
}

__attribute__((noinline)) bool free_class(uint32_t b, ws* w) {
  ++context_of(w).definition_changes;
  nested_free nested(w);
  context_of(w).objects->delete_class_contents(b, w);
  return true;
}

__attribute__((noinline)) bool free_line(uint32_t b, ws* w) {
  // A line held by a word or a stack entry (a session line, ⍎) is in no
  // definition's chain; a header, or a line of a chain, changes one.
  const uint8_t* p = w->at(b);
  const uint8_t kind = p[0] & blk::kind_mask;
  if ((kind != owner::word && kind != owner::stack) || (p[1] & dfn::header_mark)) ++context_of(w).definition_changes;
  nested_free nested(w);
  clnlin(b, w);
  return true;
}

__attribute__((noinline)) bool free_references(uint32_t b, uint8_t type, ws* w) {
  nested_free nested(w);
  if (type == ty::derived_fn) dec_derfn_reference_counts(b, w);
  else dec_array_reference_counts(b, w);
  return true;
}

// Frees block b and what it owns; true when large blocks may be waiting to
// be settled.
bool free_chain(uint32_t b, ws* w) {
  const uint32_t end = block_end(w);
  bool waiting = false;
  while (b != 0) {
    // Only a live block inside the heap (or the areas above it) can be freed.
    if (b < heap_first(w) || uint64_t{b} + 8 > end) sup_syser(unit, 5001, w);
    uint8_t* p = w->at(b);
    const uint32_t length = rd32(p + 4);
    if ((p[0] & blk::free_bit) || length < 8 || uint64_t{b} + length > end) sup_syser(unit, 5001, w);
    p[0] |= blk::free_bit;
    const uint8_t kind = p[0] & blk::kind_mask;
    if (uint64_t{b} + length + 4 == w->heap_top && !(w->state & st::defining)) {
      w->heap_top = b;
    } else {
      // No garbage counted: the heap was collected or replaced since the
      // blocks on the list were freed.
      if (w->garbage == 0) forget_freed(w);
      if (w->low_free == 0 || w->low_free >= b) w->low_free = b;
      w->garbage += length + 4;
      if (kind != owner::instance && kind != owner::pool_class) {
        freed_list& f = freed_of(w);
        if (length / 4 < freed_list::slots) {
          f.at[length / 4] = b;
        } else if (length >= large_block) {
          f.pending.push_back(b);
          waiting = true;
        }
      }
    }
    if (kind == owner::instance) {
      if (const uint32_t subs = pool_sub_count(w, b, length)) {
        free_sub_blocks(b, subs, w);
        waiting = true;
      }
      b = length >= pool_link + 4 ? rd32(w->at(b + pool_link)) : 0;
      continue;
    }
    if (kind == owner::pool_class) return free_class(b, w);
    if (p[1] & blk::token_line_bit) return free_line(b, w);
    if (length <= 12 || w->obj_pool == 0) return waiting;
    // Only the object pool's references are given back: with no pool there
    // are none.
    const uint8_t type = p[8];
    if (type != ty::object_ref && type != ty::nested && type != ty::derived_fn) return waiting;
    return free_references(b, type, w);
  }
  return waiting;
}

}  // namespace

namespace {

// The common case of freeing, without the walk of free_chain: a block
// below the heap top that owns nothing, of a length the small lists keep.
// False, with nothing done, for any other block: free_chain takes it, with
// its checks.
inline bool free_plain(uint32_t b, ws* w) {
  if (b < heap_first(w) || uint64_t{b} + 8 > w->heap_top) return false;
  uint8_t* p = w->at(b);
  const uint8_t flags = p[0];
  const uint32_t length = rd32(p + 4);
  if ((flags & blk::free_bit) || length < 8 || length / 4 >= freed_list::slots ||
      uint64_t{b} + length + 4 > w->heap_top)
    return false;
  const uint8_t kind = flags & blk::kind_mask;
  if (kind == owner::instance || kind == owner::pool_class || (p[1] & blk::token_line_bit)) return false;
  if (length > 12 && w->obj_pool != 0) {
    const uint8_t type = p[8];
    if (type == ty::object_ref || type == ty::nested || type == ty::derived_fn) return false;
  }
  p[0] = static_cast<uint8_t>(flags | blk::free_bit);
  if (b + length + 4 == w->heap_top && !(w->state & st::defining)) {
    w->heap_top = b;
    return true;
  }
  // No garbage counted: the heap was collected or replaced since the
  // blocks on the list were freed.
  if (w->garbage == 0) forget_freed(w);
  if (w->low_free == 0 || w->low_free >= b) w->low_free = b;
  w->garbage += length + 4;
  freed_of(w).at[length / 4] = b;
  return true;
}

__attribute__((noinline)) void free_and_settle(uint32_t b, ws* w) {
  if (!free_chain(b, w)) return;
  freed_list& f = freed_of(w);
  if (f.depth != 0 || f.pending.empty()) return;
  // Every large block this freeing gave back is settled, in the order freed.
  for (size_t i = 0; i < f.pending.size(); ++i) settle_freed(f, f.pending[i], w);
  f.pending.clear();
}

}  // namespace

void mgarb(uint32_t b, ws* w) {
  if (free_plain(b, w)) [[likely]] return;
  free_and_settle(b, w);
}

void gcol(ws* w) {
  ws_context& c = context_of(w);
  ++c.collections;
  // Blocks may move, and the object pool's may be renumbered: what is kept
  // by position is found again. A collection that moves nothing keeps it.
  if (w->obj_pool != 0) ++c.definition_changes;
  compact_object_pool(w);
  // Unsigned: in a block above 2 GB the garbage may pass 2^31 and must
  // still be collected.
  if (w->garbage == 0 || w->garbage <= w->gc_limit) return;
  ++c.definition_changes;
  compact(w);
}

void force_gcol(ws* w) {
  const uint32_t limit = w->gc_limit;
  w->gc_limit = 0;
  gcol(w);  // a system error clears the workspace and does not come back here
  w->gc_limit = limit;
}

void compact_heap(ws* w) {
  if (w->garbage == 0) return;
  ++context_of(w).collections;
  ++context_of(w).definition_changes;
  compact(w);
}

void heap_reuse_forget(ws* w) {
  ++context_of(w).definition_changes;
  forget_freed(w);
}

void set_uncollected_garbage_limit(ws* w) {
  w->gc_limit = (w->sp - w->heap_top) / 100;
  ++context_of(w).definition_changes;
  forget_freed(w);  // a cleared or loaded heap
}

void setup_wstmp_rhos(ws* w) {
  for (int i = 0; i < 8; ++i) w->work_bufs[i] = static_cast<uint32_t>(-static_cast<int32_t>(sup::work_buf_below[i]));
}

}  // namespace kova
