// The object pool, object records and their reference counts.
#include "core/object_pool.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/heap.h"
#include "core/primitives.h"
#include "core/values.h"

namespace kova {

namespace {

constexpr const char* unit = "aplobj";

uint32_t pool_word(const ws* w, uint32_t off) { return rd32(w->at(w->obj_pool + off)); }
void set_pool_word(ws* w, uint32_t off, uint32_t v) { wr32(w->at(w->obj_pool + off), v); }

// A fresh pool block of `cap` slots, recorded at header word 984.
void make_pool(uint32_t cap, ws* w) {
  // Count and hint start at 1 because slot 0 stands for the null reference and is counted as
  // occupied. A pool of 100 slots therefore holds at most 99 objects, and a count of 1 means that
  // no object is left.
  const uint32_t b = getspc_clean(objpool::block_length(cap) - 8, w);
  std::memset(w->at(b + 8), 0, objpool::block_length(cap) - 8);
  w->at(b)[objpool::type] = objpool::block_type;
  wr32(w->at(b + objpool::capacity), cap);
  wr32(w->at(b + objpool::count), 1);
  wr32(w->at(b + objpool::hint), 1);
  w->obj_pool = b;
  set_owner(w, b, offsetof(ws, obj_pool), owner::word);
}

// The walk over the references of an array block: calls f(word offset) for
// every element word of every type-14 array at any depth. Items lie inside
// the block, at offsets from the start of the array that holds them.
template <typename F>
void each_reference(const ws* w, uint32_t b, F&& f) {
  // Blocks of other types yield no calls, so callers may pass an array of any type.
  const uint8_t t = arr_type(w, b);
  if (t != ty::object_ref && t != ty::nested) return;
  const uint64_t n = arr_count(w, b);
  const uint32_t data = arr_data(w, b);
  if (t == ty::object_ref) {
    for (uint64_t i = 0; i < n; ++i) f(static_cast<uint32_t>(data + 4 * i));
    return;
  }
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t off = rd32(w->at(static_cast<uint32_t>(data + 4 * i)));
    // Item offsets count from the array that holds them, so each level adds its own b. An offset
    // of 0 marks an item without a block and is passed over.
    if (off != 0) each_reference(w, b + off, f);
  }
}

// True when a type-15 block has an item of type 14 at any depth.
bool nested_holds_references(const ws* w, uint32_t b) {
  const uint64_t n = arr_count(w, b);
  const uint32_t data = arr_data(w, b);
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t off = rd32(w->at(static_cast<uint32_t>(data + 4 * i)));
    if (off == 0) continue;
    const uint8_t t = arr_type(w, b + off);
    // Only the item's type is tested, not its element count, so an empty type-14 item gives true
    // as well.
    if (t == ty::object_ref) return true;
    if (t == ty::nested && nested_holds_references(w, b + off)) return true;
  }
  return false;
}

// Checks a number against the pool: beyond the capacity is a system error
// at `line`.
void check_number(uint32_t number, int line, ws* w) {
  // Slots run from 0 to capacity - 1, so a number equal to the capacity is already out of range.
  // Without a pool the capacity is 0 and every number fails, which is why callers test for the
  // pool first.
  if (number >= static_cast<uint32_t>(object_pool_capacity(w))) sup_syser(unit, line, w);
}

}  // namespace

int32_t object_pool_capacity(const ws* w) {
  return w->obj_pool ? static_cast<int32_t>(pool_word(w, objpool::capacity)) : 0;
}
int32_t object_pool_count(const ws* w) {
  return w->obj_pool ? static_cast<int32_t>(pool_word(w, objpool::count)) : 0;
}
int32_t object_pool_hint(const ws* w) {
  return w->obj_pool ? static_cast<int32_t>(pool_word(w, objpool::hint)) : 0;
}

void ensure_object_pool_space(uint32_t n, ws* w) {
  if (w->obj_pool == 0) make_pool(objpool::first_capacity, w);
  const int64_t count = object_pool_count(w);
  // The sums are taken in 64 bits so that a large n cannot wrap and seem to fit.
  if (count + int64_t{n} <= object_pool_capacity(w)) return;
  // The limit keeps 4 * cap within 32 bits for block_length. A full first pool shows the growth:
  // count 100 and n 1 pass the capacity of 100, and the new pool gets 201 slots.
  if (count + int64_t{n} + objpool::first_capacity > 0x1fffffff) xwsfll(w);
  const uint32_t cap = static_cast<uint32_t>(count + n + objpool::first_capacity);
  const uint32_t length = objpool::block_length(cap);
  const uint32_t b = getspc_clean(length - 8, w);
  // The allocation may have collected: the old pool may have shrunk, or
  // gone with its last object.
  const uint32_t old = w->obj_pool;
  // With the old pool gone there is nothing to copy, so the new block is given back and make_pool
  // builds a pool of the same capacity from scratch.
  if (old == 0) {
    mgarb(b, w);
    make_pool(cap, w);
    return;
  }
  const uint32_t old_length = blk_length(w, old);
  // The first 8 bytes belong to the new block's own header and are left alone. Count, hint and
  // flags come across with the copy, the added slots are cleared to read as empty, and the
  // capacity is then set to the new size.
  std::memcpy(w->at(b + 8), w->at(old + 8), old_length - 8);
  std::memset(w->at(b + old_length), 0, length - old_length);
  wr32(w->at(b + objpool::capacity), cap);
  mgarb(old, w);
  w->obj_pool = b;
  set_owner(w, b, offsetof(ws, obj_pool), owner::word);
}

uint32_t create_object_instance(uint32_t size, ws* w) {
  // Rounds up to a multiple of 4 after applying the minimum: 73 becomes 76, and anything below the
  // header size becomes the header size.
  size = (std::max(size, objrec::header_size) + 3) & ~3u;
  uint32_t b = 0;
  for (int attempt = 0;; ++attempt) {
    ensure_object_pool_space(1, w);
    b = getspc_clean(size - 8, w);
    // The allocation may have collected, and a collection releases a pool
    // that holds no object: make it again, with the record given back.
    if (w->obj_pool != 0 && object_pool_count(w) < object_pool_capacity(w)) break;
    // At most three attempts are made (0, 1 and 2). The block has no slot yet, so it must be given
    // back before each new try.
    mgarb(b, w);
    if (attempt == 2) xwsfll(w);
  }
  // Nothing allocates from here to the return, so the slot and the offset b stay valid while the
  // record is filled in.
  const uint32_t number = take_object_slot(b, w);

  uint8_t* p = w->at(b);
  std::memset(p + 8, 0, size - 8);
  p[0] = owner::instance;
  p[1] = p[3] = 0;
  p[objrec::arch] = objrec::arch_transient;
  wr32(p - 4, 0);
  p[objrec::type] = objrec::instance;
  // Written a second time because take_object_slot stored the number before the record was
  // cleared.
  wr32(p + objrec::number, number);
  // The serial is one 64-bit number kept in two words, high word first. When the low word is
  // 0xffffffff, the next object gets low word 0 and a high word one greater.
  uint64_t serial = (uint64_t{w->obj_words[0]} << 32 | w->obj_words[1]) + 1;
  w->obj_words[0] = static_cast<uint32_t>(serial >> 32);
  w->obj_words[1] = static_cast<uint32_t>(serial);
  wr32(p + objrec::serial_hi, w->obj_words[0]);
  wr32(p + objrec::serial_lo, w->obj_words[1]);
  return b;
}

uint32_t find_object_instance(uint32_t number, ws* w) {
  // These tests come before check_number, which would raise a system error for every number when
  // there is no pool.
  if (number == 0 || w->obj_pool == 0) return 0;
  check_number(number, 987, w);
  const uint32_t rec = rd32(w->at(object_slot(w, number)));
  // A slot marked as forwarded holds no usable record offset, so it is answered like an empty one.
  return rec & objpool::forwarded ? 0 : rec;
}

void free_object_record(uint32_t number, ws* w) {
  const uint32_t rec = find_object_instance(number, w);
  if (rec == 0) return;
  const uint8_t arch = w->at(rec)[objrec::arch];
  if (arch != objrec::arch_apl && arch != objrec::arch_transient) {
    context_of(w).objects->disconnect_external_object(number, w);
  }
  // The slot is emptied first: freeing the members may free further
  // objects, which then find a consistent pool.
  const uint32_t again = find_object_instance(number, w);
  // The lookup is repeated because the disconnection runs other code in between. If the slot is
  // empty by now, going on would lower the count twice for one object.
  if (again == 0) return;
  wr32(w->at(object_slot(w, number)), 0);
  set_pool_word(w, objpool::count, pool_word(w, objpool::count) - 1);
  // Keeps the hint on the lowest empty slot. With hint 7, freeing object 3 moves it to 3, while
  // freeing object 9 leaves it at 7.
  if (number < pool_word(w, objpool::hint)) set_pool_word(w, objpool::hint, number);
  mgarb(again, w);
}

// Block b must already carry the right reference count: only its kind bits, the word before it and
// its number are written here. Nothing is allocated, so both offsets stay valid throughout.
void replace_object_record(uint32_t number, uint32_t b, ws* w) {
  const uint32_t old = find_object_instance(number, w);
  if (old == 0) sup_syser(unit, 330, w);
  uint8_t* p = w->at(b);
  p[0] = static_cast<uint8_t>((p[0] & ~blk::kind_mask) | (w->at(old)[0] & blk::kind_mask));
  wr32(p - 4, 0);
  wr32(p + objrec::number, number);
  wr32(w->at(object_slot(w, number)), b);
  const uint32_t length = blk_length(w, b);
  if (p[objrec::arch] == objrec::arch_apl && length >= objrec::header_size) {
    const int32_t n = rdi32(p + objrec::members);
    // The second condition stops at the last member that lies wholly inside the block, even if the
    // member count says more.
    for (int32_t i = 0; i < n && objrec::record_size(i + 1) <= length; ++i) {
      const uint32_t v = rd32(w->at(objrec::member_value_word(b, i)));
      if (v != 0) set_owner(w, v, objrec::member_value_word(b, i), owner::word);
    }
  }
  const uint32_t df = rd32(p + objrec::display_form);
  if (df != 0) set_owner(w, df, b + objrec::display_form, owner::word);
  // The old block goes without its contents, which the new one holds now.
  uint8_t* o = w->at(old);
  // With kind bits and type cleared, the old block no longer counts as a record, so freeing it
  // leaves alone the member values and display form that now belong to b.
  o[0] = static_cast<uint8_t>(o[0] & ~blk::kind_mask);
  o[objrec::type] = 0;
  mgarb(old, w);
}

uint32_t take_object_slot(uint32_t rec, ws* w) {
  if (w->obj_pool == 0) sup_syser(unit, 340, w);
  const int32_t cap = object_pool_capacity(w);
  const int32_t count = object_pool_count(w) + 1;
  int32_t hint = object_pool_hint(w);
  // The hint must name an empty slot between 1 and capacity - 1. A full pool fails here, since its
  // hint equals the capacity.
  if (count > cap || hint < 1 || hint >= cap || rd32(w->at(object_slot(w, hint))) != 0) sup_syser(unit, 310, w);
  set_pool_word(w, objpool::count, static_cast<uint32_t>(count));
  wr32(w->at(object_slot(w, hint)), rec);
  wr32(w->at(rec + objrec::number), static_cast<uint32_t>(hint));
  const uint32_t number = static_cast<uint32_t>(hint);
  // A count equal to the capacity means every slot is taken, so the search is skipped. Otherwise
  // it starts at the slot just filled: if 2 was taken and 3 is in use, the hint becomes 4 when
  // that is empty.
  if (count == cap) {
    hint = cap;
  } else {
    while (hint < cap && rd32(w->at(object_slot(w, hint))) != 0) ++hint;
  }
  set_pool_word(w, objpool::hint, static_cast<uint32_t>(hint));
  return number;
}

// References are stored as numbers, so holders of a reach b's former record afterwards and the
// other way round. With a equal to b the writes change nothing.
void swap_object_records(uint32_t a, uint32_t b, ws* w) {
  const uint32_t ra = find_object_instance(a, w);
  const uint32_t rb = find_object_instance(b, w);
  if (ra == 0 || rb == 0) sup_syser(unit, 350, w);
  wr32(w->at(object_slot(w, a)), rb);
  wr32(w->at(object_slot(w, b)), ra);
  wr32(w->at(rb + objrec::number), a);
  wr32(w->at(ra + objrec::number), b);
}

void inc_object_reference_count(uint32_t number, ws* w) {
  if (number == 0) return;
  if (w->obj_pool == 0) sup_syser(unit, 539, w);
  check_number(number, 539, w);
  const uint32_t rec = rd32(w->at(object_slot(w, number)));
  // Adding a reference to an object that does not exist is a system error, whereas
  // dec_object_reference_count quietly ignores an empty or forwarded slot.
  if (rec == 0 || (rec & objpool::forwarded)) sup_syser(unit, 542, w);
  wr32(w->at(rec + objrec::ref_count), rd32(w->at(rec + objrec::ref_count)) + 1);
}

void dec_object_reference_count(uint32_t number, ws* w) {
  if (number == 0 || w->obj_pool == 0) return;
  check_number(number, 571, w);
  const uint32_t rec = rd32(w->at(object_slot(w, number)));
  if (rec == 0 || (rec & objpool::forwarded)) return;
  uint8_t* p = w->at(rec);
  // A reference held by a member may close a cycle that counts never
  // free: the collection is then due.
  uint8_t& pool_flags = w->at(w->obj_pool)[objpool::flags];
  // The members are scanned only while the flag is unset, and the first one that may hold a
  // reference ends the scan.
  if (!(pool_flags & objpool::collect_needed) && p[objrec::type] == objrec::instance &&
      p[objrec::arch] == objrec::arch_apl) {
    const int32_t n = rdi32(p + objrec::members);
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t v = rd32(w->at(objrec::member_value_word(rec, i)));
      if (v == 0) continue;
      const uint8_t t = arr_type(w, v);
      // For a derived function any inline nested array is enough, even one without references.
      // That can make a collection due needlessly but does not miss a reference.
      if (t == ty::object_ref || (t == ty::nested && nested_holds_references(w, v)) ||
          (t == ty::derived_fn && derfn_inline_array(v, w) != 0)) {
        pool_flags |= objpool::collect_needed;
        break;
      }
    }
  }
  const uint32_t count = rd32(p + objrec::ref_count);
  if (count == 0) return;  // a fresh object's first holder was never counted
  wr32(p + objrec::ref_count, count - 1);
  // A count going from 2 to 1 leaves the object alone, and from 1 to 0 frees it. During a
  // collection the record stays in its slot with count 0.
  if (count == 1 && !(w->cmd_flags & cmdb::collecting)) free_object_record(number, w);
}

void inc_array_reference_counts(uint32_t b, ws* w) {
  if (w->obj_pool == 0) return;
  const uint8_t t = arr_type(w, b);
  // A count of 1 or less means there are no objects, so walking a nested array would find nothing
  // to count.
  if (t == ty::nested && object_pool_count(w) <= 1) return;
  each_reference(w, b, [&](uint32_t word) { inc_object_reference_count(rd32(w->at(word)), w); });
}

bool dec_array_reference_counts(uint32_t b, ws* w) {
  if (w->obj_pool == 0) return false;
  const uint8_t t = arr_type(w, b);
  if (t == ty::nested && object_pool_count(w) <= 1) return false;
  bool any = false;
  // Freeing an object may free blocks and move nothing (no allocation), so
  // the words stay where they are.
  each_reference(w, b, [&](uint32_t word) {
    // Set for each element word visited, null references included, so an array holding only zeros
    // still gives true.
    any = true;
    dec_object_reference_count(rd32(w->at(word)), w);
  });
  return any;
}

uint32_t derfn_inline_array(uint32_t b, const ws* w) {
  for (int depth = 0; depth < 1000; ++depth) {
    if (blk_length(w, b) < 54) return 0;
    // The top bit is masked off before the comparison, so a byte of 161 is treated as 33.
    const uint8_t tag = w->at(b)[dfx::operand] & 0x7f;
    if (tag != 33 && tag != 36) return 0;
    const uint32_t inner = b + dfx::first_inline;
    const uint8_t t = arr_type(w, inner);
    if (t == ty::derived_fn) {
      b = inner;
      continue;
    }
    // The result is an offset inside the outermost block, not a block of its own, so it is valid
    // only as long as that block stays in place.
    return t == ty::object_ref || t == ty::nested ? inner : 0;
  }
  return 0;
}

void inc_derfn_reference_counts(uint32_t b, ws* w) {
  if (w->obj_pool == 0) return;
  if (const uint32_t a = derfn_inline_array(b, w)) inc_array_reference_counts(a, w);
}

bool dec_derfn_reference_counts(uint32_t b, ws* w) {
  if (w->obj_pool == 0) return false;
  const uint32_t a = derfn_inline_array(b, w);
  return a != 0 && dec_array_reference_counts(a, w);
}

void inc_value_reference_counts(uint32_t b, ws* w) {
  // The length is tested before the type is read, so blocks of 12 bytes or less are never looked
  // at as arrays.
  if (w->obj_pool == 0 || b == 0 || blk_length(w, b) <= 12) return;
  const uint8_t t = arr_type(w, b);
  if (t == ty::object_ref || t == ty::nested) inc_array_reference_counts(b, w);
  else if (t == ty::derived_fn) inc_derfn_reference_counts(b, w);
}

// A derived function gives false here, even when its inline operand holds references.
bool contains_object_reference(uint32_t b, const ws* w) {
  const uint8_t t = arr_type(w, b);
  return t == ty::object_ref || (t == ty::nested && nested_holds_references(w, b));
}

// Holds are counted rather than flagged, so they may nest, and the pool is released only when the
// last one ends.
hold_object_numbers::hold_object_numbers(ws* w) : w_(w) { ++context_of(w).object_number_holds; }

hold_object_numbers::~hold_object_numbers() { --context_of(w_).object_number_holds; }

bool object_numbers_held(const ws* w) { return context_of(const_cast<ws*>(w)).object_number_holds != 0; }

}  // namespace kova
