// First and pick.
#include "structural/pick.h"

#include <cmath>
#include <cstring>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/system_variable_store.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Pushes one item of the right argument as a new value: the leading one for `first`, or the one
// reached by index for `pick` and `pick_common`. Positions are kept as offsets from the right
// argument's block, because an allocation can move that block. A simple element goes through
// push_element, a nested item through first_nest_common, and set_picked records beforehand what
// was chosen. For a pick under assignment, an installed store hook takes over in place of the
// push.
constexpr uint32_t max_rank = 63;
// The sign bit marks an owned value; bracket indexing, for one, releases entries by testing for a
// negative tag.
constexpr int8_t tag_owned_array = static_cast<int8_t>(0x81);

// While this is null, a pick flagged for assignment pushes the item like any other.
pick_store_hook store_hook = nullptr;

uint32_t right_block(ws* w) { return cursor_block(&w->right, w); }

// `n` is -1 for a simple element or a fill, 0 for the whole argument, and otherwise the first word
// of the chosen item's block.
void set_picked(int32_t n, ws* w) {
  w->exec_flags |= exb::pick_first;
  wri32(w->at(pickm::picked_block), n);
}

// Both primitives record that they ran; squad mode is one call's only.
void mark(ws* w) {
  w->exec_flags |= exb::pick_first;
  w->eval_flags &= static_cast<uint8_t>(~evb::squad);
}

// A block of `length` bytes pushed as the newest value (or placed in the
// nested-build area when one is open); returns its offset.
uint32_t push_block(uint64_t length, ws* w) {
  if (w->eval_flags & evb::nested_build) {
    const uint32_t b = nest_alloc(length, w);
    wr32(w->at(rsl::nest_slot), b);
    wr32(w->at(rsl::slot), rsl::nest_slot);
    return b;
  }
  // Provisional entry: it stays for the error handler if the room runs out.
  w->sp -= stack_entry_size;
  // The value stays 0 until heap_alloc has returned, so the entry does not name a block that is
  // not there yet.
  write_entry(w, w->sp, stack{0, seb::building, 0});
  const uint32_t b = heap_alloc(length, w);
  write_entry(w, w->sp, stack{tag_owned_array, seb::building, b});
  set_owner(w, b, w->sp, owner::stack);
  // The entry's value word lies 2 bytes into it, and the result cursor finds the block through
  // that word.
  wr32(w->at(rsl::slot), w->sp + 2);
  return b;
}

// The scalar of the simple array at `array` (an offset within the right
// argument) holding element `index`.
void push_element(uint32_t array, uint64_t index, ws* w) {
  const uint8_t t = arr_type(w, right_block(w) + array);
  const uint8_t rt = t == ty::progression ? ty::integer : t;
  uint8_t* z = oprslt(1, 0, rt, 0, w);
  const uint32_t a = right_block(w) + array;  // the allocation may have moved it
  const uint8_t* d = w->at(arr_data(w, a));
  switch (t) {
    case ty::boolean: {
      const uint32_t word = rd32(d + 4 * (index / 32));
      // Moves the wanted bit to the top, where element 0 of the result is read: index 5 shifts
      // left by 5. Bits of later elements may remain below it.
      wr32(z, word << (index % 32));
      break;
    }
    case ty::progression:
      // A progression stores its start, not its elements: start 5 and index 3 give 8.
      wri32(z, static_cast<int32_t>(rdi32(d) + static_cast<int64_t>(index)));
      break;
    default:
      std::memcpy(z, d + index * elem_size(t), elem_size(t));
  }
}

// The fill scalar of an empty simple array of type t.
void push_fill(uint8_t t, ws* w) {
  const uint8_t rt = t == ty::progression ? ty::integer : t;
  uint8_t* z = oprslt(1, 0, rt, 0, w);
  std::memset(z, t == ty::character ? ch::blank : 0, data_size(rt, 1));
}

// A whole-number index from element i of a simple numeric block's data.
int64_t index_value(uint8_t t, const uint8_t* d, uint64_t i, ws* w) {
  switch (t) {
    case ty::boolean: return (rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1;
    case ty::integer: return rdi32(d + 4 * i);
    case ty::progression: return rdi32(d) + static_cast<int64_t>(i);
    case ty::floating: {
      const double v = rdf64(d + 8 * i);
      const double r = std::nearbyint(v);
      // The test is negated so that a NaN fails it too. The tolerance is relative:
      // 3.00000000000001 is taken as 3, while 2.5 raises DOMAIN ERROR.
      if (!(std::fabs(v - r) <= 1e-13 * std::fmax(1.0, std::fabs(r))) || std::fabs(r) > 2147483647.0) domner(w);
      return static_cast<int64_t>(r);
    }
    default: domner(w);
  }
}

}  // namespace

void set_pick_store_hook(pick_store_hook h) { store_hook = h; }

// `item` is an offset within the right argument, and 0 copies the argument itself. In squad mode
// anything but a simple scalar comes back enclosed.
void first_nest_common(uint32_t item, ws* w) {
  const uint8_t* src = w->at(right_block(w) + item);
  const uint64_t length = (uint64_t{sub_length(src)} + 3) & ~uint64_t{3};
  const bool enclose = (w->eval_flags & evb::squad) && (sub_type(src) == ty::nested || sub_rank4(src) != 0);
  if (enclose) {
    // A nested scalar whose one item is the copy.
    const uint32_t b = push_block(length + 16, w);
    uint8_t* z = w->at(b);
    set_arr_header(w, b, ty::nested, 0);
    // The header takes 12 bytes and the single slot 4, so the copy starts at offset 16.
    wr32(z + 12, 16);
    std::memcpy(z + 16, w->at(right_block(w) + item), length);
    wr32(z + 16, 0);
    return;
  }
  const uint32_t b = push_block(length, w);
  // The first 8 bytes are left as the allocation set them, since they belong to the new block. The
  // source is located again after push_block.
  std::memcpy(w->at(b + 8), w->at(right_block(w) + item + 8), length - 8);
}

// `index` must hold one entry for each axis of the right argument, counted from the index origin.
void pick_common(const int32_t* index, ws* w) {
  const uint8_t* a = w->at(right_block(w));
  const uint32_t rank = sub_rank4(a) / 4;
  const int32_t io = get_qio(w);
  uint64_t linear = 0;
  for (uint32_t j = 0; j < rank; ++j) {
    const uint32_t length = rd32(a + arr::shape + 4 * j);
    const int64_t i = int64_t{index[j]} - io;
    if (i < 0 || i >= int64_t{length}) indxer(w);
    // Row-major position: in a 3 by 4 matrix with origin 1, index 2 3 gives 1 * 4 + 2 = 6.
    linear = linear * length + static_cast<uint64_t>(i);
  }
  if (sub_type(a) != ty::nested) {
    set_picked(-1, w);
    push_element(0, linear, w);
  } else {
    const uint32_t item = rd32(sub_data(a) + 4 * linear) & ~fr::prototype_slot_bit;
    set_picked(rdi32(a + item), w);
    first_nest_common(item, w);
  }
  // Cleared only now because first_nest_common reads it to decide on enclosing.
  w->eval_flags &= static_cast<uint8_t>(~evb::squad);
}

void first(uint8_t* /*right*/, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  mark(w);
  const uint32_t rb = right_block(w);
  const uint8_t t = arr_type(w, rb);
  const uint64_t n = arr_count(w, rb);
  if (t != ty::nested) {
    set_picked(-1, w);
    if (n == 0) return push_fill(t, w);
    return push_element(0, 0, w);
  }
  const uint8_t* b = w->at(rb);
  if (n != 0) {
    const uint32_t item = rd32(sub_data(b)) & ~fr::prototype_slot_bit;
    set_picked(rdi32(b + item), w);
    return first_nest_common(item, w);
  }
  // The stored prototype, or an empty numeric vector when none is kept.
  const uint8_t* proto = stored_prototype(b);
  if (proto != nullptr) {
    const uint32_t item = static_cast<uint32_t>(proto - b);
    set_picked(rdi32(proto), w);
    return first_nest_common(item, w);
  }
  set_picked(-1, w);
  uint8_t* z = oprslt(0, 4, ty::integer, 0, w);
  wr32(z, 0);
}

void pick(uint8_t* /*left*/, uint8_t* /*right*/, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  mark(w);
  const bool assign = w->cmd_flags & cmdb::pick_assign;
  // Cleared before the checks below can raise an error, so the flag does not carry over to a later
  // pick.
  w->cmd_flags &= static_cast<uint8_t>(~cmdb::pick_assign);
  const uint32_t lb = cursor_block(&w->left, w);
  const uint8_t lt = arr_type(w, lb);
  const uint64_t levels = arr_count(w, lb);
  if (levels == 0) {
    set_picked(0, w);
    // An empty left argument picks the whole right argument; ~0u tells the hook there is no
    // container.
    if (assign && store_hook) return store_hook(~0u, 0, w);
    return first_nest_common(0, w);
  }
  if (arr_rank(w, lb) > 1) ranker(w);
  const int32_t io = get_qio(w);
  uint32_t array = 0;  // the current array, as an offset within the right argument
  uint32_t container = 0, place = 0;
  // Each element of the left argument goes one level deeper. Both blocks are looked up anew on
  // each turn.
  for (uint64_t k = 0; k < levels; ++k) {
    const uint32_t rb = right_block(w);
    const uint32_t left = cursor_block(&w->left, w);
    const uint8_t* a = w->at(rb + array);
    const uint32_t rank = sub_rank4(a) / 4;
    int64_t index[max_rank];
    if (lt == ty::nested) {
      const uint8_t* item = sub_item(w->at(left), k);
      const uint8_t it = sub_type(item);
      if (it == ty::nested || it == ty::character || it == ty::object_ref || it == ty::wide16) domner(w);
      if (sub_rank4(item) > 4) ranker(w);
      const uint64_t len = sub_count(item);
      // A nested left argument gives a full set of coordinates per level, so an item's length must
      // equal the rank at that level.
      if (len != rank) domner(w);
      for (uint32_t j = 0; j < rank; ++j) index[j] = index_value(it, sub_data(item), j, w);
    } else {
      if (rank != 1) ranker(w);
      index[0] = index_value(lt, w->at(arr_data(w, left)), k, w);
    }
    uint64_t linear = 0;
    for (uint32_t j = 0; j < rank; ++j) {
      const uint32_t length = rd32(a + arr::shape + 4 * j);
      const int64_t i = index[j] - io;
      if (i < 0 || i >= int64_t{length}) indxer(w);
      linear = linear * length + static_cast<uint64_t>(i);
    }
    const bool last = k + 1 == levels;
    const uint8_t at = sub_type(a);
    // A simple array cannot be entered further. Its index is checked first, so a bad index there
    // is reported ahead of the length error.
    if (!last && at != ty::nested) lener(w);
    if (at != ty::nested) {
      container = array;
      // In a simple container `place` is an element number; in a nested one it is the slot's byte
      // offset. The hook must tell them apart by the container's type.
      place = static_cast<uint32_t>(linear);
      break;
    }
    // For a vector with origin 1, index 3 gives linear 2 and slot 12 + 4 + 8 = 24.
    const uint32_t slot = static_cast<uint32_t>(arr::shape + 4 * rank + 4 * linear);
    container = array;
    place = slot;
    // Slots count from their own containing block, so the offsets add up on the way down.
    array += rd32(a + slot) & ~fr::prototype_slot_bit;
  }
  const uint8_t* c = w->at(right_block(w) + container);
  if (sub_type(c) != ty::nested) {
    set_picked(-1, w);
    if (assign && store_hook) return store_hook(container, place, w);
    return push_element(container, place, w);
  }
  set_picked(rdi32(w->at(right_block(w) + array)), w);
  if (assign && store_hook) return store_hook(container, place, w);
  first_nest_common(array, w);
}

}  // namespace kova
