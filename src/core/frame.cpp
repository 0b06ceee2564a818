// The structural-primitive frame: axes, measuring and fetching.
#include "core/frame.h"


#include "core/primitive_flags.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80.h"
#include "core/flt80_convert.h"
#include "core/runtime_helpers.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/attention.h"
#include "core/heap.h"
#include "core/movement.h"
#include "host/charset_codes.h"
#include <algorithm>
#include <cstring>

namespace kova {

namespace {

// The block the right cursor walks.
uint32_t right_block(ws* w) { return cursor_block(&w->right, w); }
}  // namespace

void noind(uint32_t flags, uint32_t call, ws* w) {
  if ((flags & opf::via_derived) && rd32(w->at(call + call_entry::axis_list)) != 0) axis_error(w);
  if (rd16(w->at(call + call_entry::axis)) != 0) axis_error(w);
}

uint32_t okndx(uint32_t& length, uint32_t flags, uint32_t call, ws* w) {
  uint32_t axis = 0;
  const uint32_t list = (flags & opf::via_derived) ? rd32(w->at(call + call_entry::axis_list)) : 0;
  if (list != 0) {
    // The list word is an offset from the start of the derived entry; a count stands there, then
    // the axes, of which exactly one is allowed.
    const uint32_t at = call - call_entry::derived_back + list;
    if (rd32(w->at(at)) != 1) axis_error(w);
    axis = rd32(w->at(at + 4));
  } else if (read_entry(w, call).tag == tag::primitive) {
    if (*w->at(call + call_entry::fraction) != 0) axis_error(w);
    axis = *w->at(call + call_entry::axis);
  }
  return okndx_decoded(axis, w, length);
}

uint32_t okndx_decoded(uint32_t axis, ws* w, uint32_t& length) {
  const uint32_t b = right_block(w);
  const uint32_t rank = arr_rank(w, b);
  // A scalar counts as one item along axis 0, and a given axis is not checked against its rank.
  if (rank == 0) {
    length = 1;
    return 0;
  }
  uint32_t a;
  if (axis == 0)
    a = (w->call_flags & opf::first_axis) ? 0 : rank - 1;
  else
    a = axis - 1;
  if (a >= rank) axis_error(w);
  length = arr_shape(w, b, a);
  return a;
}

// `axis` brings the call flags in and takes a zero-based axis out. The return is 0 when an axis
// was given and 1 when none was. `kind` is 0 for one whole axis, 1 for a fractional one and -1 for
// a list whose count is not 1; `count` then keeps the list's offset and `axis` the flags.
// `derived` is set only under via_derived.
uint32_t lam_axis(uint32_t& count, int32_t& kind, uint32_t& axis, uint32_t& derived, uint32_t call, ws* w) {
  kind = 0;
  if (axis & opf::via_derived) {
    derived = call - call_entry::derived_back;
    count = rd32(w->at(call + call_entry::axis_list));
    if (count != 0) {
      const uint32_t list = derived + count;
      if (rd32(w->at(list)) == 1) {
        axis = rd32(w->at(list + 4)) - 1;
        count = 1;
      } else {
        kind = -1;
      }
      return 0;
    }
  }
  axis = 0;
  if (rd16(w->at(call + call_entry::axis)) == 0) return 1;
  kind = *w->at(call + call_entry::fraction) != 0 ? 1 : 0;
  axis = uint32_t{*w->at(call + call_entry::axis)} - 1;
  count = 1;
  return 0;
}

int32_t ftcint(argctl* c, ws* w) {
  switch (c->type) {
    case ty::integer: {
      const int32_t v = rdi32(w->at(cursor_block(c, w) + c->next));
      c->next += c->stride;
      return v;
    }
    case ty::boolean:
      xopftc(c, w);
      return c->value.se != 0 ? 1 : 0;
    case ty::floating: {
      xopftc(c, w);
      int32_t i;
      // fltint allows a small tolerance around a whole number that fits 32 bits; 2.5 gives 0 there
      // and so DOMAIN ERROR.
      if (fltint(c->value.hi, c->value.lo, c->value.se, i) == 0) domner(w);
      return i;
    }
    default: domner(w);
  }
}

void rtoz(ws* w) { w->rslt.value = w->right.value; }

int32_t fetch_integer(uint8_t type, uint32_t index, const uint8_t* data, ws* w) {
  if (type == ty::integer) return rdi32(data + 4 * index);
  // Bits are packed from the top of each 32-bit word: index 33 is in word 1, shifted right by 30.
  if (type == ty::boolean) return static_cast<int32_t>((rd32(data + 4 * (index / 32)) >> (31 - index % 32)) & 1);
  _tmk_flow_error_trap(w);
}

// Bits are set but not cleared, so the words must start as zero; index 33 sets 0x40000000 in word
// 1, the order fetch_integer reads.
void set_bit(uint32_t index, uint8_t* words) {
  uint8_t* p = words + 4 * (index / 32);
  wr32(p, rd32(p) | (0x80000000u >> (index % 32)));
}

void check_not_model(ws* w) {
  if (read_entry(w, w->sp + 2 * stack_entry_size).flags & seb::model) domner(w);
}

namespace {

constexpr char nested_unit[] = "aplsrho";

bool building_in_scratch(const ws* w) { return w->eval_flags & evb::nested_build; }

// The latest result's block.
uint32_t result_block(ws* w) { return cursor_block(&w->rslt, w); }

}  // namespace

// Finds the one simple type that can hold all the items, or ty::nested when an item is not a
// simple scalar or when characters, object references and numbers mix. No items give 0.
uint8_t check_simple(uint32_t count, const uint8_t* slots, const uint8_t* block) {
  uint8_t common = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* item = block + (rd32(slots + 4 * i) & ~fr::prototype_slot_bit);
    const uint8_t t = sub_type(item);
    if (sub_rank4(item) != 0 || t == ty::nested) return ty::nested;
    if (t == ty::character || t == ty::object_ref) {
      if (common != 0 && common != t) return ty::nested;
      common = t;
    } else if (t == ty::boolean || t == ty::integer || t == ty::floating) {
      if (common == ty::character || common == ty::object_ref) return ty::nested;
      // Numbers widen to the largest type code, so a boolean beside a floating item gives
      // floating; the codes must keep that order.
      common = std::max(common, t);
    } else {
      return ty::nested;
    }
  }
  return common;
}

// Rebuilds the latest result, an array of slots that lead to scalar items, as a simple array of
// the given type. `source_word` is the address of a word that holds the items' block, and it is
// read anew for each item.
void copy_sub_simple(uint8_t type, uint32_t source_word, ws* w) {
  const bool scratch = building_in_scratch(w);
  uint32_t old = result_block(w);
  const uint32_t rank4 = arr_rank4(w, old);
  const uint64_t count = arr_count(w, old);
  uint8_t* shape = oprslt(static_cast<int32_t>(count), rank4, type, 0, w);
  // The new block may have been placed after a collection.
  if (!scratch) old = read_entry(w, w->sp + stack_entry_size).value;
  std::memcpy(shape, w->at(old + arr::shape), rank4);
  check_attention(w);
  const uint32_t saved_flags = w->call_flags;
  w->call_flags |= opf::left_objects;
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t slot = rd32(w->at(old + arr::shape + rank4 + 4 * i));
    if (slot & fr::prototype_slot_bit) {
      w->rslt.value = flt80{};
      if (type == ty::character) w->rslt.value.se = ch::blank;
      const uint32_t r = stuff_value(w);
      if (r != 0 && r != 4) sup_syser(nested_unit, 10107, w);
    } else {
      w->left_base = rd32(w->at(source_word)) + slot;
      xopafx_nest(0, &w->left, offsetof(ws, left_base), w);
      uint32_t work;
      movez(1, work, &w->left, w);
    }
  }
  w->call_flags = saved_flags;
  if (scratch) {
    const uint32_t nb = result_block(w);
    // The length is taken before the move, which may overwrite the new block's header.
    const uint32_t length = blk_length(w, nb);
    std::memmove(w->at(old), w->at(nb), length);
    w->nest_low = old + length;
    wr32(w->at(w->rslt.slot), old);
    return;
  }
  // The new entry takes the old one's place; the old block goes without
  // touching the references the new one now holds.
  const stack fresh = read_entry(w, w->sp);
  // `fresh` was read while still on top; popping uncovers the old entry, and the owner must be set
  // again because the new block's entry then has another address.
  w->sp += stack_entry_size;
  *w->at(old + arr::type) = 0;
  mgarb(old, w);
  write_entry(w, w->sp, fresh);
  set_owner(w, fresh.value, w->sp, owner::stack);
  w->rslt.slot = w->sp + 2;
}

}  // namespace kova

namespace kova {

// --- Result sizes ---------------------------------------------------------------

uint32_t checked_count(const uint32_t* lengths, uint32_t rank, ws* w) {
  uint64_t n = 1;
  for (uint32_t i = 0; i < rank; ++i) {
    n *= lengths[i];
    // n is below 2^31 before each product, so 64 bits cannot overflow. A later zero still makes
    // the result empty: 65536, 65536, 0 gives 0, while 65536, 65536 alone raises WS FULL.
    if (n >= 0x80000000u) {
      for (uint32_t j = i + 1; j < rank; ++j)
        if (lengths[j] == 0) return 0;
      xwsfll(w);
    }
  }
  return static_cast<uint32_t>(n);
}

}  // namespace kova
