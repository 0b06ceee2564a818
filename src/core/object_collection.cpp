// Collection of unreachable objects (mark and sweep, for the cycles that
// reference counts never free) and compaction of the object pool
// (renumbering objects into low slots and shrinking the pool block).
// `gcol` runs `compact_object_pool` first, every time.
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/heap.h"
#include "core/object_pool.h"
#include "core/primitives.h"
#include "core/symbol_table.h"
#include "core/values.h"

namespace kova {

namespace {

constexpr const char* unit = "aplobj";
constexpr uint32_t frame_saved_object = 48;  // below a frame's link word
constexpr uint32_t prefetch_ahead = 1024;     // bytes ahead of a walk over the heap
constexpr uint32_t prefetch_objects = 8;      // objects ahead of a walk over the slots

uint32_t slot_value(const ws* w, uint32_t n) { return rd32(w->at(object_slot(w, n))); }
uint32_t pool_field(const ws* w, uint32_t off) { return rd32(w->at(w->obj_pool + off)); }
void set_pool_field(ws* w, uint32_t off, uint32_t v) { wr32(w->at(w->obj_pool + off), v); }

// Calls f(block) for every live heap block, from the first to the heap top.
// A block kind that cannot occur is a system error at `bad_line`.
template <typename F>
void each_heap_block(ws* w, int bad_line, F&& f) {
  const uint32_t top = w->heap_top;
  uint32_t b = heap_first(w);
  while (b < top) {
    if (uint64_t{b} + 8 > top) sup_syser(unit, bad_line, w);
    const uint8_t* p = w->at(b);
    // Each block's place depends on the length read before it: the blocks
    // ahead are asked for early, so that the walk does not wait on memory
    // block by block.
    __builtin_prefetch(p + prefetch_ahead);
    const uint32_t length = rd32(p + 4);
    const uint64_t next = uint64_t{b} + length + 4;
    if (length < 8 || next > uint64_t{top} + 4) sup_syser(unit, bad_line, w);
    if (!(p[0] & blk::free_bit)) {
      const uint8_t kind = p[0] & blk::kind_mask;
      if (kind > 8 || kind == 3 || kind == 6 || kind == 7) sup_syser(unit, bad_line, w);
      f(b, kind, length);
    }
    b = static_cast<uint32_t>(next);
  }
}

// True for the blocks that hold values whose references count from
// outside the objects: those of the value stack and the result slot, of
// names (variables, named derived functions, class names, also the saved
// values of localised names), and values held by a single word outside the
// heap (a control structure's value, a header word). Member values and the
// display forms, whose owner words lie inside their records, count only
// through their objects.
bool is_root_block(const ws* w, uint32_t b, uint8_t kind) {
  switch (kind) {
    case owner::stack: return true;
    case owner::symbol: {
      const uint8_t k = w->at(blk_owner(w, b) + sym::f_kind)[0] & 0x7f;
      return k == sym::variable || k == 10 || k == sym::class_kind;
    }
    case owner::word: {
      if (w->at(b)[1] & blk::token_line_bit) return false;
      const uint32_t o = blk_owner(w, b);
      return o < heap_first(w) || o >= w->heap_top;
    }
    default: return false;
  }
}

// The walk over the element words of the type-14 arrays in a value block
// (an array, at any depth, or the array of a derived function's chain).
template <typename F>
void each_reference_word(const ws* w, uint32_t b, F&& f) {
  uint8_t t = arr_type(w, b);
  if (t == ty::derived_fn) {
    if (blk_length(w, b) <= 53) return;
    b = derfn_inline_array(b, w);
    if (b == 0) return;
    t = arr_type(w, b);
  }
  if (t != ty::object_ref && t != ty::nested) return;
  const uint64_t n = arr_count(w, b);
  const uint32_t data = arr_data(w, b);
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t word = static_cast<uint32_t>(data + 4 * i);
    if (t == ty::object_ref) {
      f(word);
    } else {
      const uint32_t off = rd32(w->at(word));
      if (off != 0) each_reference_word(w, b + off, f);
    }
  }
}

// The mark phase: objects are marked from the roots; what a marked object
// refers to through its members (and its class and parent) is marked in
// turn, by a work list rather than recursion, so that long chains do not
// run the machine stack down. Which objects this collection has reached is
// kept in a bit map by number, beside the mark in the record: the records
// need not be visited beforehand to clear their marks of earlier
// collections, nor afterwards to see which were reached. Every object the
// sweep leaves has been reached, so every record left carries its mark, as
// when the marks were cleared first.
struct marker {
  ws* w;
  uint32_t cap;
  std::vector<uint32_t> work;
  std::vector<uint64_t> reached;

  marker(ws* w_, uint32_t cap_) : w(w_), cap(cap_), reached((uint64_t{cap_} + 63) / 64) {}

  bool is_reached(uint32_t n) const { return (reached[n / 64] >> (n % 64)) & 1; }

  // Marks object n when it is not yet marked: 1 if it was newly marked.
  uint32_t mark(uint32_t n) {
    if (n == 0 || n >= cap || is_reached(n)) return 0;
    const uint32_t rec = slot_value(w, n);
    if (rec == 0 || (rec & objpool::forwarded)) return 0;
    reached[n / 64] |= uint64_t{1} << (n % 64);
    w->at(rec)[objrec::flags] |= objrec::mark;
    work.push_back(n);
    return 1;
  }
  uint32_t mark_value(uint32_t b) {
    uint32_t marked = 0;
    each_reference_word(w, b, [&](uint32_t word) { marked += mark(rd32(w->at(word))); });
    return marked;
  }
  // Follows what the objects on the work list refer to.
  uint32_t drain() {
    uint32_t marked = 0;
    while (!work.empty()) {
      const uint32_t n = work.back();
      work.pop_back();
      const uint32_t rec = slot_value(w, n);
      const uint8_t* p = w->at(rec);
      if (p[objrec::arch] != objrec::arch_apl) continue;
      // A class and its parent, an instance and its class, a class's old
      // record kept by a fix: the words are references the renumbering
      // rewrites, and they must not dangle.
      marked += mark(rd32(p + objrec::class_word));
      marked += mark(rd32(p + objrec::parent));
      if (p[objrec::type] == objrec::class_def) marked += mark(rd32(p + objrec::old_record));
      const uint32_t length = blk_length(w, rec);
      const int32_t members = rdi32(p + objrec::members);
      for (int32_t i = 0; i < members && objrec::record_size(i + 1) <= length; ++i) {
        const uint32_t v = rd32(w->at(objrec::member_value_word(rec, i)));
        if (v != 0 && blk_length(w, v) > 12) marked += mark_value(v);
      }
    }
    return marked;
  }
  uint32_t root_object(uint32_t n) { return mark(n) + drain(); }
  // What each reference of a root value reaches is followed at once, while
  // the object's record is still in the cache.
  uint32_t root_value(uint32_t b) {
    uint32_t marked = 0;
    each_reference_word(w, b, [&](uint32_t word) {
      marked += mark(rd32(w->at(word)));
      marked += drain();
    });
    return marked;
  }
};

// Returns n minus the number of objects marked from the roots; stops as
// soon as every object is accounted for.
int64_t mark_reachable_objects(int64_t n, marker& m, ws* w) {
  bool done = false;
  each_heap_block(w, 1259, [&](uint32_t b, uint8_t kind, uint32_t length) {
    if (done || length <= 12 || !is_root_block(w, b, kind)) return;
    const uint8_t t = arr_type(w, b);
    if (t != ty::object_ref && t != ty::nested && !(t == ty::derived_fn && length > 53)) return;
    n -= m.root_value(b);
    if (n <= 0) done = true;
  });
  if (n <= 0) return n;
  n -= m.root_object(w->this_class);
  for (uint32_t l = w->si_frame; n > 0 && rd32(w->at(l)) != 0; l = rd32(w->at(l))) {
    n -= m.root_object(rd32(w->at(l - frame_saved_object)));
  }
  return n;
}

// The new number of a forwarded one, else the number itself.
uint32_t forwarded(const ws* w, uint32_t n, uint32_t count, uint32_t cap) {
  if (n < count || n >= cap) return n;
  const uint32_t s = slot_value(w, n);
  return s & objpool::forwarded ? s & ~objpool::forwarded : n;
}

// The pool block shrinks to `cap` slots; its tail becomes a free block.
void shrink_pool(uint32_t cap, ws* w) {
  const uint32_t pool = w->obj_pool;
  const uint32_t old_cap = pool_field(w, objpool::capacity);
  const uint32_t length = objpool::block_length(cap);
  const uint32_t tail = pool + length + 4;
  wr32(w->at(pool + 4), length);
  set_pool_field(w, objpool::capacity, cap);
  uint8_t* t = w->at(tail);
  wr32(t - 4, 0);
  wr32(t, 0);
  wr32(t + 4, (old_cap - cap) * 4 - 4);
  wr32(t + 8, 0);
  mgarb(tail, w);
}

// Renumbers the objects of slots at and above the count into the empty
// slots below it, and rewrites every stored reference.
void renumber(ws* w) {
  const uint32_t cap = pool_field(w, objpool::capacity);
  const uint32_t count = pool_field(w, objpool::count);
  uint32_t h = 1;
  while (h < count && slot_value(w, h) != 0) ++h;
  for (uint32_t i = cap - 1; i >= count && h < count; --i) {
    const uint32_t rec = slot_value(w, i);
    if (rec == 0) continue;
    wr32(w->at(rec + objrec::number), h);
    wr32(w->at(object_slot(w, h)), rec);
    wr32(w->at(object_slot(w, i)), h | objpool::forwarded);
    do ++h; while (h < count && slot_value(w, h) != 0);
  }

  auto rewrite = [&](uint32_t word) {
    const uint32_t n = rd32(w->at(word));
    if (n != 0) wr32(w->at(word), forwarded(w, n, count, cap));
  };
  // One walk over the heap rewrites the references in values and, in every
  // record that its slot below the count holds, the class and parent words.
  each_heap_block(w, 747, [&](uint32_t b, uint8_t kind, uint32_t length) {
    if (kind == owner::instance || kind == owner::pool_class) {
      if (length < objrec::header_size) return;
      const uint32_t n = rd32(w->at(b + objrec::number));
      if (n == 0 || n >= count || slot_value(w, n) != b) return;
      rewrite(b + objrec::class_word);
      rewrite(b + objrec::parent);
      if (w->at(b)[objrec::type] == objrec::class_def) rewrite(b + objrec::old_record);
      return;
    }
    if (kind == owner::block || length <= 12) return;
    if (w->at(b)[1] & blk::token_line_bit) return;
    if (kind == owner::symbol) {
      const uint8_t k = w->at(blk_owner(w, b) + sym::f_kind)[0] & 0x7f;
      if (k != sym::variable && k != 10 && k != sym::class_kind) return;
    }
    const uint8_t t = arr_type(w, b);
    if (t == ty::object_ref || t == ty::nested || (t == ty::derived_fn && length > 53))
      each_reference_word(w, b, rewrite);
  });
  w->this_class = forwarded(w, w->this_class, count, cap);
  for (uint32_t l = w->si_frame; rd32(w->at(l)) != 0; l = rd32(w->at(l))) rewrite(l - frame_saved_object);

  // The forwarding marks go with the slots above the count.
  for (uint32_t n = count; n < cap; ++n) wr32(w->at(object_slot(w, n)), 0);
  set_pool_field(w, objpool::hint, count);
}

}  // namespace

void mark_and_sweep(ws* w) {
  if (w->obj_pool == 0 || object_pool_count(w) < 2) return;
  uint8_t& pool_flags = w->at(w->obj_pool)[objpool::flags];
  if (!(pool_flags & objpool::collect_needed)) return;
  const uint32_t cap = pool_field(w, objpool::capacity);
  int64_t n = 0;
  for (uint32_t i = 1; i < cap; ++i)
    if (slot_value(w, i) != 0) ++n;
  marker m(w, cap);
  const int64_t r = mark_reachable_objects(n, m, w);
  if (r < 0) sup_syser(unit, 1151, w);
  if (r > 0) {
    w->cmd_flags |= cmdb::collecting;
    int64_t freed = 0;
    for (uint32_t i = 1; i < cap && freed < r; ++i) {
      if (i + prefetch_objects < cap && !m.is_reached(i + prefetch_objects)) {
        const uint32_t ahead = slot_value(w, i + prefetch_objects);
        if (ahead != 0) __builtin_prefetch(w->at(ahead));
      }
      const uint32_t rec = slot_value(w, i);
      if (rec == 0 || m.is_reached(i)) continue;
      free_object_record(i, w);
      ++freed;
    }
    w->cmd_flags &= static_cast<uint8_t>(~cmdb::collecting);
  }
  w->at(w->obj_pool)[objpool::flags] &= static_cast<uint8_t>(~objpool::collect_needed);
}

void compact_object_pool(ws* w) {
  if (w->obj_pool == 0 || object_numbers_held(w)) return;
  mark_and_sweep(w);
  const uint32_t count = pool_field(w, objpool::count);
  if (count <= 1) {
    mgarb(w->obj_pool, w);
    w->obj_pool = 0;
    return;
  }
  const uint32_t cap = pool_field(w, objpool::capacity);
  if (cap - count < 200) return;
  uint32_t top = cap - 1;
  while (top > count - 1 && slot_value(w, top) == 0) --top;
  if (top <= count + 99) {
    const uint32_t new_cap = top + 100;
    if (cap - new_cap < 100) return;
    shrink_pool(new_cap, w);
    return;
  }
  renumber(w);
  shrink_pool(count + 100, w);
}

}  // namespace kova
