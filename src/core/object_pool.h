// The object pool: every class and instance is one heap block (an object
// record) known to the rest of the system by its object number, the index
// of the pool slot that holds the record's offset. 0 is the null reference.
//
// Reference counts: a record's count is the number of stored copies of its
// number (array elements, derived functions' inline operands, member
// values, state-indicator frames, the current object), temporaries
// included. A block that holds references counts them for as long as it
// lives: whoever builds or copies such a block adds them
// (`inc_array_reference_counts`), and freeing it (`mgarb`) removes them.
// Assignment adopts a temporary block with its counts. An object whose
// count falls to 0 is freed at once; cycles are left to the collection
// (`compact_object_pool`, which `gcol` runs first).
//
// Records, the pool and member values are ordinary heap blocks and are
// saved with the image. Offsets are returned, never addresses: any
// allocation may move blocks.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/workspace.h"

namespace kova {

// The pool block and the records: core/records.h.
namespace objpool {
constexpr uint32_t first_capacity = 100;
inline uint32_t block_length(uint32_t cap) { return slots + 4 * cap; }
}  // namespace objpool

namespace objrec {
// The offset of member i's record, and of its value word (the owner word of
// the member's value block).
inline uint32_t member(uint32_t rec, uint32_t i) { return rec + first_member + member_size * i; }
inline uint32_t member_value_word(uint32_t rec, uint32_t i) { return member(rec, i) + m_value; }
inline uint32_t record_size(uint32_t member_count) { return header_size + member_size * member_count; }
}  // namespace objrec

// The pool.
inline bool has_object_pool(const ws* w) { return w->obj_pool != 0; }
int32_t object_pool_capacity(const ws* w);  // 0 without a pool
int32_t object_pool_count(const ws* w);     // occupied slots, slot 0 included; 0 without a pool
int32_t object_pool_hint(const ws* w);
inline uint32_t object_slot(const ws* w, uint32_t number) { return w->obj_pool + objpool::slots + 4 * number; }

// Makes room for n more objects: makes the pool (capacity 100) when there
// is none, and grows it to count + n + 100 slots when count + n passes its
// capacity. WS FULL when there is no room.
void ensure_object_pool_space(uint32_t n, ws* w);
// Makes an object record of `size` bytes (rounded up to a word; at least
// the 72-byte header) in the lowest empty slot and returns its offset: block
// kind 1, type 8, architecture 255 (transient), count 0, the next creation
// serial, all else 0. The caller sets the architecture, class and members.
uint32_t create_object_instance(uint32_t size, ws* w);
// The record of an object number: 0 for number 0, without a pool, or for an
// empty slot. A number beyond the capacity is a system error.
uint32_t find_object_instance(uint32_t number, ws* w);
// Frees an object at once, whatever its count: disconnects an external
// object, frees the record (its member values and display form with it,
// dropping their references), empties the slot, and releases nothing else.
void free_object_record(uint32_t number, ws* w);
// For callers that reallocate a record (a class given one more member):
// block `b`, a new copy of object `number`'s record, takes the record's
// place in its slot with the old block's kind and the number; the owner
// words of its member values and display form are set to point into it;
// the old block is freed without its contents, which `b` now holds.
void replace_object_record(uint32_t number, uint32_t b, ws* w);

// For a record kept aside while its object's number gets another record
// (a class refilled by a definition that may fail): record block `rec`
// takes the lowest empty slot and that slot's number, which is returned.
// The caller has made room (`ensure_object_pool_space`); nothing allocates.
uint32_t take_object_slot(uint32_t rec, ws* w);
// Objects `a` and `b` exchange records: each record takes the other slot
// and its number; counts and contents go with the records.
void swap_object_records(uint32_t a, uint32_t b, ws* w);

// Reference counts.
void inc_object_reference_count(uint32_t number, ws* w);
void dec_object_reference_count(uint32_t number, ws* w);
// Every non-zero element of a type-14 array, at any depth of a nested one.
void inc_array_reference_counts(uint32_t block, ws* w);
// True when the array held references (a type-14 array with an element, at
// any depth).
bool dec_array_reference_counts(uint32_t block, ws* w);
// The array at the end of a derived function's inline operand chain.
void inc_derfn_reference_counts(uint32_t block, ws* w);
bool dec_derfn_reference_counts(uint32_t block, ws* w);
// The references of any value block: arrays of type 14 and 15 and derived
// functions; nothing for other blocks.
void inc_value_reference_counts(uint32_t block, ws* w);
// True for an array of type 14 (even empty), or a nested array with an item
// of type 14 at any depth.
bool contains_object_reference(uint32_t block, const ws* w);
// The array block at the end of a derived function's inline operand chain,
// 0 when there is none.
uint32_t derfn_inline_array(uint32_t block, const ws* w);

// Held by a routine that keeps object numbers (or record offsets found
// through them) in locals across an allocation: an allocation may collect,
// and the pool's collection frees unreachable objects (a fresh one that
// only a local knows is one) and renumbers objects into low slots, after
// which a kept number names another slot. While any hold lives the pool is
// left as it is and the heap alone is collected.
class hold_object_numbers {
 public:
  explicit hold_object_numbers(ws* w);
  ~hold_object_numbers();
  hold_object_numbers(const hold_object_numbers&) = delete;
  hold_object_numbers& operator=(const hold_object_numbers&) = delete;

 private:
  ws* w_;
};
bool object_numbers_held(const ws* w);

// Collection and compaction (object_collection.cpp): the mark-and-sweep of
// unreachable objects when one is due, then renumbering objects into low
// slots and shrinking the pool; the pool goes with its last object. While
// object numbers are held (`hold_object_numbers`) it does nothing: the next
// collection after the last hold ends does it all.
void compact_object_pool(ws* w);
void mark_and_sweep(ws* w);

}  // namespace kova
