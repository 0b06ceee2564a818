// What every structural primitive shares: the calling convention, axis
// decoding, measuring and fetching helpers, and the building of nested
// results (collapsing to simple arrays, copying items, fill items), depth
// and match.
//
// A structural primitive is called as f(right, call, flags, ws) or
// f(left, right, call, flags, ws). `right` and `left` point at byte 8 (the
// type byte) of the arguments' blocks; they go stale at the first call that
// may allocate, after which the primitive re-reads its arguments through
// the cursors' offset words. `call` is the offset of the function's 6-byte
// value-stack entry (inside a derived function object when `flags` has
// `opf::via_derived`); `flags` is the primitive's `_opflg` word ORed with the
// caller's flags. The argument cursors are already set up. The result is
// pushed with `oprslt` and nothing is returned.
#pragma once

#include <cstdint>

#include "core/errors.h"
#include "core/values.h"
#include "core/stack_guard.h"
#include "core/workspace.h"

namespace kova {

using monadic_structural = void(uint8_t* right, uint32_t call, uint32_t flags, ws* w);
using dyadic_structural = void(uint8_t* left, uint8_t* right, uint32_t call, uint32_t flags, ws* w);

// The call entry: bytes 4 and 5 carry a single bracket axis (byte 4 the
// axis from 1, byte 5 set for a fractional one); inside a derived function
// object the u32 at entry + 16 is the offset of its axis list (a count, then
// the axes from 1) from the object's start, which lies 18 bytes before the
// entry.
namespace call_entry {
constexpr uint32_t axis = 4;
constexpr uint32_t fraction = 5;
constexpr uint32_t derived_back = 18;
constexpr uint32_t axis_list = 16;
}  // namespace call_entry

// Constants of nested walks and item set-up.
namespace fr {
constexpr int16_t depth_start = 100;      // recursion budget of one nested walk
constexpr uint32_t copy_reserve = 1000;   // bytes kept free while items are copied
constexpr uint32_t prototype_slot_bit = 0x80000000u;  // a slot standing for a fill item
}  // namespace fr

// --- Axes -----------------------------------------------------------------
// AXIS ERROR when the call carries any axis.
void noind(uint32_t flags, uint32_t call, ws* w);
// The one integer axis of the call (origin 0), by default the last axis of
// the right argument (the first with `opf::first_axis`); `length` receives
// the right argument's length along it. A scalar takes any axis, length 1.
uint32_t okndx(uint32_t& length, uint32_t flags, uint32_t call, ws* w);
// The same for an axis already decoded: origin 1, 0 for none.
uint32_t okndx_decoded(uint32_t axis, ws* w, uint32_t& length);
// Decodes fractional and multiple axes. `axis` holds the flags on entry and
// the origin-0 axis (floor(f) - ⎕IO for a fractional f) on return; `kind`
// is 0 integer, 1 fractional, -1 a list to be read from `derived`; `count`
// is 1 for a single axis or the list's offset. Returns 1 when the call has
// no axis, else 0.
uint32_t lam_axis(uint32_t& count, int32_t& kind, uint32_t& axis, uint32_t& derived, uint32_t call, ws* w);

// --- Measuring and fetching --------------------------------------------------
// The cursor's next element as an integer: DOMAIN ERROR for characters,
// references, items and floats that are not whole 32-bit numbers.
int32_t ftcint(argctl* c, ws* w);
// The right working value into the result working value.
void rtoz(ws* w);
// Element `index` of integer or boolean data.
int32_t fetch_integer(uint8_t type, uint32_t index, const uint8_t* data, ws* w);
// Sets bit `index` of packed boolean words (most significant bit first).
void set_bit(uint32_t index, uint8_t* words);
// DOMAIN ERROR when the right argument of the call in progress is the model
// of a selective assignment.
void check_not_model(ws* w);

// Fields of a block reached by address (block offset 0): items of nested
// arrays are read this way while a walk holds no offsets.
inline uint8_t sub_type(const uint8_t* b) { return b[arr::type]; }
inline uint32_t sub_rank4(const uint8_t* b) { return rd16(b + arr::rank4); }
inline uint32_t sub_length(const uint8_t* b) { return rd32(b + 4); }
inline const uint8_t* sub_data(const uint8_t* b) { return b + arr::shape + sub_rank4(b); }
inline uint64_t sub_count(const uint8_t* b) {
  uint64_t n = 1;
  for (uint32_t i = 0; i < sub_rank4(b) / 4; ++i) n *= rd32(b + arr::shape + 4 * i);
  return n;
}
// Item i of a nested sub-block (a slot's top bit ignored).
inline const uint8_t* sub_item(const uint8_t* b, uint64_t i) {
  return b + (rd32(sub_data(b) + 4 * i) & ~fr::prototype_slot_bit);
}
// The stored prototype of an empty nested sub-block, or null.
inline const uint8_t* stored_prototype(const uint8_t* b) {
  const uint32_t head = arr::shape + sub_rank4(b);
  return sub_length(b) >= head + 12 ? b + head : nullptr;
}

// --- Nested results ------------------------------------------------------------
// The common simple type of the items that `count` slots (at `slots`, offsets
// from `block`, top bit ignored) address: 5, 7, 9, 11 or 14; 0 for no items;
// 15 when they must stay nested.
uint8_t check_simple(uint32_t count, const uint8_t* slots, const uint8_t* block);
// Replaces the nested result being built (the latest result) by a simple
// array of `type`, taking each item's one element from the source block
// whose offset is in the header word `source_word`.
void copy_sub_simple(uint8_t type, uint32_t source_word, ws* w);
// Completes the nested latest result whose slots address items of the block
// whose offset is in `source_word` (a top bit asks for the item's fill item):
// copies the items behind the slots, or collapses the result to a simple
// array, or gives an empty result its prototype.
void copy_sub_common(uint32_t source_word, ws* w);
void copy_sub_arrays(ws* w);   // items from the right argument
void copy_left_arrays(ws* w);  // items from the left argument
// Writes the fill item of the sub-block `source` at `dest`, charging what it
// writes to `budget` (WS FULL when it would go below 0); returns the end.
uint8_t* make_prototype(uint8_t* dest, const uint8_t* source, int64_t& budget, ws* w);
// Depth and identity of blocks (block offset 0), each level taking one step
// of the recursion budget (SYSTEM LIMIT when exhausted).
int32_t get_depth(const uint8_t* block, ws* w);
uint32_t check_match(const uint8_t* left, const uint8_t* right, ws* w);

// --- Nesting levels ----------------------------------------------------------------
// One level of a nested walk: SYSTEM LIMIT when the recursion budget is used
// up; the level is given back when the guard ends.
struct depth_level {
  ws* w;
  explicit depth_level(ws* wp) : w(wp) {
    // The machine stack may run short first (a task's fiber or the main stack).
    if (static_cast<int16_t>(w->depth_budget) < 1 || stack_short()) depth_error(w);
    w->depth_budget = static_cast<uint16_t>(w->depth_budget - 1);
  }
  ~depth_level() { w->depth_budget = static_cast<uint16_t>(w->depth_budget + 1); }
  depth_level(const depth_level&) = delete;
  depth_level& operator=(const depth_level&) = delete;
};

}  // namespace kova

namespace kova {

// --- Result sizes ---------------------------------------------------------------
// The element count of an array with these lengths, multiplied in 64 bits so
// that it never wraps: a product that reaches 2^31 is WS FULL, unless one of
// the lengths after the one that took it there is 0 (the count is then 0).
uint32_t checked_count(const uint32_t* lengths, uint32_t rank, ws* w);

}  // namespace kova
