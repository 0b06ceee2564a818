// Array values: the array header that follows a heap block's header, the
// type codes and their element layouts, and result allocation.
//
// Array block (offsets from the block start):
//   8  u8   type code        9  u8   0
//   10 u16  rank × 4         12 rank × u32 shape, first axis first
//   12 + rank × 4            the elements, row-major
#pragma once

#include <cstdint>

#include "core/heap.h"
#include "core/primitives.h"
#include "core/workspace.h"

namespace kova {

// Offsets in an array block.
namespace arr {
constexpr uint32_t type = 8;
constexpr uint32_t rank4 = 10;
constexpr uint32_t shape = 12;
}  // namespace arr

// Fields of the result cursor (header offsets) that result allocation sets.
namespace rsl {
constexpr uint32_t type = offsetof(ws, rslt.type);            // u8 result type
constexpr uint32_t slot = offsetof(ws, rslt.slot);            // offset of the word that holds the result block's offset
constexpr uint32_t nest_slot = offsetof(ws, rslt.nest_slot);  // offset of a result built in the nested-build area
constexpr uint32_t next_elem = offsetof(ws, rslt.next);       // offset of the next element from the block start
constexpr uint32_t count = offsetof(ws, rslt.count);          // element count
constexpr uint32_t elem_size = offsetof(ws, rslt.stride);     // bytes per element
constexpr uint32_t item_pos = offsetof(ws, rslt.bits_word);   // nested result: where the next item block goes
constexpr uint32_t bit_count = offsetof(ws, rslt.bits_left);  // u16
}  // namespace rsl
static_assert(rsl::type == 600 && rsl::slot == 612 && rsl::nest_slot == 616 && rsl::next_elem == 620 &&
              rsl::count == 628 && rsl::elem_size == 632 && rsl::item_pos == 636 && rsl::bit_count == 640);

// Type codes an array may have (result allocation accepts these and no other).
constexpr bool is_array_type(uint8_t t) {
  return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::character ||
         t == ty::wide16 || t == ty::object_ref || t == ty::nested || t == ty::progression;
}
// Bytes per element as the scalar loops step (0 for a code that is not an array type).
constexpr uint32_t elem_size(uint8_t t) {
  switch (t) {
    case ty::boolean: case ty::integer: case ty::object_ref: case ty::nested: case ty::progression: return 4;
    case ty::floating: return 8;
    case ty::character: return 1;
    case ty::wide16: return 16;
    default: return 0;
  }
}
// Bytes of element data for n elements (for nested arrays, the element
// words only: the item blocks come on top).
constexpr uint64_t data_size(uint8_t t, uint64_t n) {
  switch (t) {
    case ty::boolean: return 4 * ((n + 31) / 32);
    case ty::progression: return 4;
    default: return uint64_t{elem_size(t)} * n;
  }
}
// Block length of an array: header, shape and data, rounded up to a word.
constexpr uint64_t array_block_length(uint32_t rank4, uint64_t data_bytes) {
  return (uint64_t{rank4} + data_bytes + 15) & ~uint64_t{3};
}

// Array header access for the block at offset b.
inline uint8_t arr_type(const ws* w, uint32_t b) { return *w->at(b + arr::type); }
inline uint16_t arr_rank4(const ws* w, uint32_t b) { return rd16(w->at(b + arr::rank4)); }
inline uint32_t arr_rank(const ws* w, uint32_t b) { return arr_rank4(w, b) / 4u; }
inline uint32_t arr_shape(const ws* w, uint32_t b, uint32_t axis) { return rd32(w->at(b + arr::shape + 4 * axis)); }
inline uint32_t arr_data(const ws* w, uint32_t b) { return b + arr::shape + arr_rank4(w, b); }
uint64_t arr_count_of_rank(const ws* w, uint32_t b);  // product of the shape of an array of rank 2 or more
// Product of the shape (1 for a scalar).
inline uint64_t arr_count(const ws* w, uint32_t b) {
  const uint16_t rank4 = rd16(w->at(b + arr::rank4));
  if (rank4 == 4) return rd32(w->at(b + arr::shape));
  if (rank4 < 4) return 1;
  return arr_count_of_rank(w, b);
}
inline void set_arr_header(ws* w, uint32_t b, uint8_t type, uint16_t rank4) {
  uint8_t* p = w->at(b);
  p[arr::type] = type;
  p[arr::type + 1] = 0;
  wr16(p + arr::rank4, rank4);
}

// Allocate a result array of n elements, rank4 = rank × 4, and (unless a
// nested build is open) push it on the value stack as an owned entry. The
// result cursor is set for storing elements; the data area is not cleared.
// Returns the address of the first shape word (block start + 12); the
// caller writes the shape and the elements. `extra` is the room for the
// item blocks of a nested result. WS FULL for a negative or too large
// count or no room, NONCE ERROR for an unknown type.
uint8_t* oprslt_common(int32_t n, uint32_t rank4, uint8_t type, uint32_t extra, ws* w, int clean);
uint8_t* oprslt(int32_t n, uint32_t rank4, uint8_t type, uint32_t extra, ws* w);
uint8_t* oprslt_clean(int32_t n, uint32_t rank4, uint8_t type, uint32_t extra, ws* w);
// oprslt for a simple result that is complete in itself once its elements
// are written (never grown or shortened over the heap top afterwards): it
// may take a freed block again (heap_alloc_reuse).
uint8_t* oprslt_reuse(int32_t n, uint32_t rank4, uint8_t type, ws* w);

// A derived function (type 2): the operator kind at 12, a user-defined
// operator's symbol at 14, the function's stack entry at 18, the offset of an
// axis list (a count, then the axes counted from 1) from the block's start at
// 34; a block made for an axis list keeps the list at 42.
namespace dfx {
constexpr uint32_t kind = 12;
constexpr uint32_t user_op = 14;
constexpr uint32_t operand = 18;
constexpr uint32_t reduce_axis = 30;   // / ⌿ \ ⍀: the axis byte of the operator's token
constexpr uint32_t list_offset = 34;
constexpr uint32_t new_list = 42;
constexpr uint32_t first_inline = 42;  // an operand that owned a block is copied here
constexpr uint8_t kind_inner = 0x22;  // inner product
// A method derived function (the dot's), and its fields.
constexpr uint8_t kind_method = 36;
constexpr uint32_t m_token = 24;     // u16
constexpr uint32_t m_class = 26;     // u8: 1 or 13 niladic, 8 with arguments, 19 or 20 operator
constexpr uint32_t m_flags = 27;     // u8: bit 0 the as-reference flag
constexpr uint32_t m_path = 28;      // u32: offset of the path from the block's start
}  // namespace dfx

// An inner product's derived function: its second operand entry, f.
constexpr uint32_t inner_second_operand = 24;

}  // namespace kova
