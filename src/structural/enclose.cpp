// Enclose, partial enclose, enlist, depth and match.
#include "structural/enclose.h"

#include <cstring>

#include "core/attention.h"
#include "core/axis.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/movement.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "host/charset_codes.h"
#include "scalar/pervasion.h"
#include "structural/element_copy.h"

namespace kova {

namespace {

// Builds nested arrays from the right argument, flattens them, and measures or compares their
// nesting. Enclose resolves its axes first, then either wraps the whole argument or allocates a
// nested result and builds the items one after another in the area at nest_low, storing each
// item's distance from the result block in its slot. Enlist walks the tree twice: a census fixes
// the result's type and size, then a second walk copies the leaves. The recursive walks share
// w->depth_budget, which the handlers set before each one.
constexpr char unit[] = "aplsrho";
constexpr int unknown_leaf_line = 6106;
constexpr uint32_t max_rank = 63;
constexpr uint64_t max_elements = 0x7fffffff;
constexpr uint32_t poll_every = 1024;        // items built between attention polls
constexpr uint32_t poll_elements = 1 << 16;  // ... and elements moved within one item

// Enlist's census, by counter.
enum census : uint32_t { n_boolean, n_integer, n_float, n_character, n_wide, n_reference };
// Bytes of a scalar item in a mixed result, by the census's counters.
constexpr uint64_t item_bytes[enlist_counters] = {16, 16, 20, 16, 28, 16};

uint32_t right_block(ws* w) { return cursor_block(&w->right, w); }
uint32_t top_result(ws* w) { return read_entry(w, w->sp).value; }

// ⊂R: a simple scalar stays as it is; anything else becomes the one item
// of a nested scalar.
void enclose_whole(ws* w) {
  const uint8_t t = w->right.type;
  const uint32_t rb = right_block(w);
  if (t != ty::nested && arr_rank4(w, rb) == 0) {
    // oprslt may move the argument, so its block is looked up again for the copy instead of
    // reusing rb.
    uint8_t* z = oprslt(1, 0, t, 0, w);
    std::memcpy(z, w->at(arr_data(w, right_block(w))), data_size(t, 1));
    return;
  }
  // The item is a full copy of the argument, so the whole block's length is requested as extra
  // room behind the single slot.
  oprslt(1, 0, ty::nested, blk_length(w, rb), w);
  enclose_copy(&w->right, w);
}

// The fill item of an empty partial enclose, at the build area's start:
// an item of the item shape holding the right argument's fill element.
void enclose_prototype(const uint32_t* item_shape, uint32_t listed, uint32_t item_count, ws* w) {
  const uint8_t type = w->right.type;
  // An empty result means an empty argument: a nested one keeps its fill
  // element as its stored prototype.
  const uint8_t* fill = type == ty::nested ? stored_prototype(w->at(right_block(w))) : nullptr;
  // The fill needs a nested item only when it is itself nested or has axes. A simple scalar fill
  // reduces to blanks for characters and zeros for everything else.
  const bool nested_fill = fill && (sub_type(fill) == ty::nested || sub_rank4(fill) != 0);
  const bool blanks = type == ty::character || (fill && sub_type(fill) == ty::character);
  const uint8_t item_type = nested_fill ? ty::nested : blanks ? ty::character : ty::integer;
  uint8_t* z = oprslt(static_cast<int32_t>(item_count), 4 * listed, item_type, 0, w);
  for (uint32_t j = 0; j < listed; ++j) wr32(z + 4 * j, item_shape[j]);
  uint8_t* data = z + 4 * listed;
  if (item_type == ty::character) {
    // The length is rounded up to whole words so that the padding is blank too: 5 characters fill
    // 8 bytes.
    std::memset(data, ch::blank, (uint64_t{item_count} + 3) & ~uint64_t{3});
    return;
  }
  if (item_type == ty::integer) {
    std::memset(data, 0, data_size(ty::integer, item_count));
    return;
  }
  // Every slot names the one fill item written after the slots.
  const uint32_t item = rd32(w->at(rsl::nest_slot));
  // Slots count from the item block's start, so this is the offset of the first byte behind the
  // last slot, where make_prototype writes.
  const uint32_t head = arr::shape + 4 * listed + 4 * item_count;
  for (uint32_t i = 0; i < item_count; ++i) wr32(data + 4 * i, head);
  // Fetched again because the argument may have moved when oprslt made the item.
  fill = stored_prototype(w->at(right_block(w)));
  int64_t budget = int64_t{w->nest_high} - w->nest_low - wsl::room_margin;
  const uint8_t* end = make_prototype(w->at(w->nest_low), fill, budget, w);
  w->nest_low = w->offset_of(end);
  // The fill was written after the item block was sized, so the block's length is extended to the
  // new end of the build area.
  wr32(w->at(item + 4), w->nest_low - item);
}

// ⊂[K]R: the listed axes, in list order, become the axes of every item; the
// others, in order, those of the result.
void enclose_axes(const uint32_t* axes, uint32_t listed, ws* w) {
  const uint8_t type = w->right.type;
  // With no axes listed each item would be a scalar, and a simple scalar encloses to itself, so
  // the result is a plain copy. A nested argument goes on, because there each element does gain a
  // level.
  if (listed == 0 && type != ty::nested) {
    uint8_t t;
    uint32_t d;
    zisb(t, d, w);
    return;
  }
  uint32_t rb = right_block(w);
  const uint32_t rank = arr_rank(w, rb);
  bool is_listed[max_rank] = {};
  uint32_t item_shape[max_rank], outer[max_rank], outer_shape[max_rank], stride[max_rank];
  uint32_t outer_rank = 0, item_count = 1, result_count = 1;
  // The products start at 1, so no listed axes give one-element items and no remaining axes give a
  // scalar result. A listed axis of length 0 still leaves result_count items, each of them empty.
  for (uint32_t j = 0; j < listed; ++j) {
    is_listed[axes[j]] = true;
    item_shape[j] = arr_shape(w, rb, axes[j]);
    item_count *= item_shape[j];
  }
  for (uint32_t a = 0; a < rank; ++a) {
    if (is_listed[a]) continue;
    outer[outer_rank] = a;
    outer_shape[outer_rank] = arr_shape(w, rb, a);
    result_count *= outer_shape[outer_rank++];
  }
  if (rank != 0) {
    uint32_t r, shape;
    build_multiplier(r, rb, shape, w);
    std::memcpy(stride, w->at(w->work_bufs[stride_scratch]), 4 * rank);
  }

  // Runs before the result is made, so that res and slots, which stay in use through the whole
  // build, are taken afterwards.
  gcol(w);
  uint8_t* z = oprslt(static_cast<int32_t>(result_count), 4 * outer_rank, ty::nested, 0, w);
  for (uint32_t i = 0; i < outer_rank; ++i) wr32(z + 4 * i, outer_shape[i]);
  const uint32_t res = top_result(w);
  const uint32_t slots = arr_data(w, res);
  open_nested_build(w);
  check_attention(w);
  if (result_count == 0) enclose_prototype(item_shape, listed, item_count, w);

  // Two odometers pick the elements: at_outer moves base from item to item, and at moves from
  // within an item. For shape 2 3 with the first axis listed, the strides are 3 and 1, base takes
  // 0, 1, 2, and the items hold elements 0 3, 1 4 and 2 5.
  uint32_t at_outer[max_rank] = {};
  uint32_t base = 0;  // the element of the right argument where the item starts
  for (uint32_t p = 0; p < result_count; ++p) {
    if (p % poll_every == poll_every - 1) check_attention(w);
    // Must precede the oprslt below, because nest_low is where the next item begins only until
    // that item is allocated.
    wr32(w->at(slots + 4 * p), w->nest_low - res);
    uint8_t* is = oprslt(static_cast<int32_t>(item_count), 4 * listed, type, 0, w);
    for (uint32_t j = 0; j < listed; ++j) wr32(is + 4 * j, item_shape[j]);
    // movit_common changes one bit at a time, so without this the unused bits of the last word
    // would keep whatever was there.
    if (type == ty::boolean) std::memset(is + 4 * listed, 0, data_size(ty::boolean, item_count));
    // The listed axes as an odometer, the last one fastest.
    uint32_t at[max_rank] = {};
    uint32_t from = base;
    for (uint32_t e = 0; e < item_count; ++e) {
      if (e % poll_elements == poll_elements - 1) check_attention(w);
      movit_common(from, e, &w->right, w);
      for (uint32_t j = listed; j-- > 0;) {
        from += stride[axes[j]];
        if (++at[j] < item_shape[j]) break;
        // The axis has run its full length, so its whole travel is taken back before the next
        // slower axis steps.
        from -= stride[axes[j]] * item_shape[j];
        at[j] = 0;
      }
    }
    // The words just moved are still offsets within the right argument; the items behind them have
    // to be copied before the next item is started.
    if (type == ty::nested) copy_sub_arrays(w);
    for (uint32_t i = outer_rank; i-- > 0;) {
      base += stride[outer[i]];
      if (++at_outer[i] < outer_shape[i]) break;
      base -= stride[outer[i]] * outer_shape[i];
      at_outer[i] = 0;
    }
  }
  close_nested_build(w);
  // The items lie outside the space oprslt measured, so the result's length is set once the build
  // is closed.
  wr32(w->at(res + 4), w->heap_top - 4 - res);
}

}  // namespace

// Flags go in through axis because lam_axis reads the derived-call bit from it and then replaces
// it with the axis. A return other than 0 means that no axis was given, kind 1 is a fractional
// axis, and kind 0 is a single one; otherwise multiple_axis leaves the list in a work buffer.
void enclose_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  uint32_t count = 0, axis = flags, derived = 0;
  int32_t kind;
  if (lam_axis(count, kind, axis, derived, call, w) != 0) return enclose_whole(w);
  if (kind == 1) axis_error(w);
  const uint32_t rank = arr_rank(w, right_block(w));
  uint32_t axes[max_rank];
  uint32_t listed = 1;
  if (kind == 0) {
    // lam_axis subtracts 1 without a sign, so an axis of 0 arrives as 0xFFFFFFFF and fails here as
    // well. A scalar has rank 0 and accepts no axis.
    if (axis >= rank) axis_error(w);
    axes[0] = axis;
  } else {
    uint32_t first;
    multiple_axis(first, 4 * rank, listed, flags, derived, call, w);
    std::memcpy(axes, w->at(w->work_bufs[axis_scratch]), 4 * listed);
  }
  enclose_axes(axes, listed, w);
}

void enlist_explore(uint64_t* counters, uint32_t block, ws* w) {
  const uint8_t t = arr_type(w, block);
  const uint64_t n = arr_count(w, block);
  switch (t) {
    case ty::boolean: counters[n_boolean] += n; return;
    case ty::integer: counters[n_integer] += n; return;
    case ty::floating: counters[n_float] += n; return;
    case ty::character: counters[n_character] += n; return;
    case ty::wide16: counters[n_wide] += n; return;
    case ty::object_ref: counters[n_reference] += n; return;
    case ty::nested: break;
    default: sup_syser(unit, unknown_leaf_line, w);
  }
  check_attention(w);
  depth_level level(w);
  const uint32_t slots = arr_data(w, block);
  // Each slot is relative to the block that holds it, hence the addition. An empty nested array
  // makes no calls, so its prototype is never counted.
  for (uint64_t i = 0; i < n; ++i) enlist_explore(counters, block + rd32(w->at(slots + 4 * static_cast<uint32_t>(i))), w);
}

void enlist_copy(uint32_t block, ws* w) {
  const uint64_t n = arr_count(w, block);
  if (arr_type(w, block) != ty::nested) {
    if (n == 0) return;
    // Enlist has no left argument, so the left cursor is free to be pointed at each leaf in turn.
    w->left_base = block;
    xopafx_nest(0, &w->left, offsetof(ws, left_base), w);
    uint32_t work;
    movez(static_cast<uint32_t>(n), work, &w->left, w);
    return;
  }
  check_attention(w);
  depth_level level(w);
  const uint32_t slots = arr_data(w, block);
  for (uint64_t i = 0; i < n; ++i) {
    if (i % poll_every == poll_every - 1) check_attention(w);
    enlist_copy(block + rd32(w->at(slots + 4 * static_cast<uint32_t>(i))), w);
  }
}

void enlist(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  const uint8_t t = w->right.type;
  if (t != ty::nested) {
    const uint32_t n = w->right.count;
    uint8_t* z = oprslt(static_cast<int32_t>(n), 4, t, 0, w);
    wr32(z, n);
    std::memcpy(z + 4, w->at(arr_data(w, right_block(w))), data_size(t, n));
    return;
  }
  uint64_t c[enlist_counters] = {};
  w->depth_budget = fr::depth_start;
  enlist_explore(c, right_block(w), w);
  const uint64_t numbers = c[n_boolean] + c[n_integer] + c[n_float] + c[n_wide];
  uint8_t type;
  uint64_t extra = 0;
  // Numbers alone take the widest type present, while characters or references alone keep theirs.
  // Any mixture becomes nested and needs room for an item per element: two booleans, a float and a
  // character ask for 2×16 + 20 + 16 = 68 bytes.
  if (c[n_character] == 0 && c[n_reference] == 0) {
    type = c[n_wide] ? ty::wide16 : c[n_float] ? ty::floating : c[n_integer] ? ty::integer : ty::boolean;
  } else if (numbers == 0 && c[n_reference] == 0) {
    type = ty::character;
  } else if (numbers == 0 && c[n_character] == 0) {
    type = ty::object_ref;
  } else {
    type = ty::nested;
    for (uint32_t i = 0; i < enlist_counters; ++i) extra += item_bytes[i] * c[i];
  }
  const uint64_t total = numbers + c[n_character] + c[n_reference];
  // The sums are 64-bit, so this check has to come before they are narrowed for oprslt.
  if (total > max_elements || extra > max_elements) xwsfll(w);
  uint8_t* z = oprslt(static_cast<int32_t>(total), 4, type, static_cast<uint32_t>(extra), w);
  wr32(z, static_cast<uint32_t>(total));
  if (total == 0) return;
  // The census used the same budget, so the copying walk starts again from the full depth.
  w->depth_budget = fr::depth_start;
  enlist_copy(right_block(w), w);
}

void depth_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  w->depth_budget = fr::depth_start;
  const int32_t depth = get_depth(w->at(right_block(w)), w);
  wri32(oprslt(1, 0, ty::integer, 0, w), depth);
}

void match(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  w->depth_budget = fr::depth_start;
  const uint32_t same = check_match(w->at(cursor_block(&w->left, w)), w->at(right_block(w)), w);
  // A boolean scalar is read from the word's top bit, which an all-ones word sets.
  wr32(oprslt(1, 0, ty::boolean, 0, w), same ? ~0u : 0u);
}

}  // namespace kova
