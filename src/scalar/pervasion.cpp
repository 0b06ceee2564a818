// Pervasion through nested arguments and scalar functions with an axis.
#include "scalar/pervasion.h"

#include <algorithm>
#include <cstring>

#include "core/modes.h"
#include "core/primitive_flags.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "scalar/array_dispatch.h"
#include "scalar/slow_path.h"
#include "core/axis.h"
#include "core/frame.h"

namespace kova {

namespace {

constexpr char unit[] = "aplssyn";

constexpr uint32_t left_base_word = offsetof(ws, left_base);
constexpr uint32_t right_base_word = offsetof(ws, right_base);

// Room a simple prototype needs in the build area.
constexpr int64_t simple_prototype_room = 256;
constexpr uint32_t zero_scalar_length = 16;

enum : uint32_t { mode_result = 2 };

// One level of nesting entered: SYSTEM LIMIT when the budget is used up.
void enter_level(ws* w) {
  if (static_cast<int16_t>(w->depth_budget) < 1) depth_error(w);
  w->depth_budget = static_cast<uint16_t>(w->depth_budget - 1);
}
void leave_level(ws* w) { w->depth_budget = static_cast<uint16_t>(w->depth_budget + 1); }

uint32_t result_block(ws* w) { return cursor_block(&w->rslt, w); }

// A nested result of the source cursor's count and shape (count 1, rank 0
// for a held scalar item), with no room for items yet.
void allocate_nested_like(const argctl* source, ws* w) {
  const bool item = source->shape_flags & cf::scalar_item;
  const uint32_t rank4 = item ? 0 : arr_rank4(w, cursor_block(source, w));
  const uint32_t count = item ? 1 : source->count;
  uint8_t* shape = oprslt(static_cast<int32_t>(count), rank4, ty::nested, 0, w);
  if (rank4 != 0) std::memcpy(shape, w->at(cursor_block(source, w) + arr::shape), rank4);
}

// A simple item: allocated in the build area and computed by the scalar
// loops. An integer overflow redoes this item alone in floating point, with
// each cursor back at the element or item it stood at.
void simple_item(bool dyadic, argctl* source, ws* w) {
  const argctl left = w->left, right = w->right;
  for (;;) {
    uint8_t type;
    int32_t t_minus_7;
    xoprfx(type, t_minus_7, static_cast<uint8_t>(w->call_flags), source, w);
    if ((dyadic ? xdy_scalar(w) : xmn_scalar(w)) == 0) return;
    uint32_t block = result_block(w);
    xoproe_nest(block, w);
    w->left = left;
    w->right = right;
  }
}

// A nested result of simple scalars of one kind becomes a simple array: the
// item being built in the build area (its block is read through
// `right_base`, which the caller restores afterwards).
void simplify_item(ws* w) {
  const uint32_t b = result_block(w);
  const uint64_t count = arr_count(w, b);
  if (count == 0) return;
  const uint8_t t = check_simple(static_cast<uint32_t>(count), w->at(arr_data(w, b)), w->at(b));
  if (t == ty::nested) return;
  w->right_base = b;
  copy_sub_simple(t, right_base_word, w);
}

// The same for the finished top-level result on the value stack.
void simplify_result(ws* w) {
  if (!(w->call_flags & opf::simplify)) return;
  const uint32_t b = read_entry(w, w->sp).value;
  const uint64_t count = arr_count(w, b);
  if (count == 0) return;
  const uint8_t t = check_simple(static_cast<uint32_t>(count), w->at(arr_data(w, b)), w->at(b));
  if (t == ty::nested) return;
  w->rslt.slot = w->sp + 2;
  copy_sub_simple(t, w->sp + 2, w);
}

uint32_t walk(bool dyadic, uint32_t mask, ws* w);

// One item of the result: the cursors step into the corresponding items of
// the arguments, the item is built, and the cursors come back and move on.
void one_item(bool dyadic, uint32_t mask, ws* w) {
  push_result(w);
  push_right(w);
  if (dyadic) {
    push_left(w);
    w->eval_flags &= static_cast<uint8_t>(~evb::slow_path);
  }
  const uint32_t parent = result_block(w);
  wr32(w->at(parent + w->rslt.next), w->nest_low - parent);
  get_sub_arg(dyadic ? mask_right : mask, &w->right, right_base_word, 0, w);
  if (dyadic) get_sub_arg(mask_left, &w->left, left_base_word, 0, w);
  const uint32_t noted = w->call_flags;
  const bool nested = w->right.type == ty::nested || (dyadic && w->left.type == ty::nested);
  argctl* source = dyadic ? xdy_shape(w) : &w->right;
  if (!nested) {
    simple_item(dyadic, source, w);
  } else {
    allocate_nested_like(source, w);
    enter_level(w);
    walk(dyadic, mask, w);
    leave_level(w);
    if (dyadic && (w->call_flags & opf::simplify)) simplify_item(w);
  }
  w->call_flags = noted;
  if (dyadic) pop_left(nullptr, w);
  pop_right(w);
  pop_result(w);
  bump_argument(&w->right, w);
  if (dyadic) bump_argument(&w->left, w);
  w->rslt.next += 4;
  w->rslt.count -= 1;
}

// The prototype of an empty result, from the empty argument.
void empty_result(bool dyadic, ws* w) {
  const argctl& source = (!dyadic || (w->right.shape_flags & cf::empty)) ? w->right : w->left;
  const uint32_t b = cursor_block(&source, w);
  if (source.type == ty::nested && uint64_t{blk_length(w, b)} >= uint64_t{source.bits_word} + 12) {
    uint32_t p = w->nest_low;
    zero_prototype(w->nest_high - w->nest_low, p, b + source.bits_word, w);
    w->nest_low = p;
    return;
  }
  if (int64_t{w->nest_high} - w->nest_low < simple_prototype_room) xwsfll(w);
  const uint32_t p = w->nest_low;
  std::memset(w->at(p), 0, zero_scalar_length);
  wr32(w->at(p + 4), zero_scalar_length);
  set_arr_header(w, p, ty::boolean, 0);
  w->nest_low = p + zero_scalar_length;
}

// Fills the result that `rslt` walks and sets its length.
uint32_t walk(bool dyadic, uint32_t mask, ws* w) {
  if (w->rslt.count == 0)
    empty_result(dyadic, w);
  else
    while (w->rslt.count != 0) one_item(dyadic, mask, w);
  const uint32_t b = result_block(w);
  wr32(w->at(b + 4), w->nest_low - b);
  return b;
}

}  // namespace

void open_nested_build(ws* w) {
  w->eval_flags |= evb::nested_build;
  w->nest_low = w->heap_top - 4;
  w->nest_high = w->sp;
  w->depth_budget = nest_depth_start;
}

void close_nested_build(ws* w) {
  w->eval_flags &= static_cast<uint8_t>(~evb::nested_build);
  w->heap_top = w->nest_low + 4;
}

uint32_t xdy_nest_nest(ws* w) { return walk(true, mask_right, w); }
uint32_t xmn_nest_nest(uint32_t mask, ws* w) { return walk(false, mask, w); }

uint32_t zero_prototype(uint32_t room, uint32_t& p, uint32_t source, ws* w) {
  enter_level(w);
  auto take = [&](uint64_t n) {
    if (room < n) xwsfll(w);
    room -= static_cast<uint32_t>(n);
  };
  const uint32_t start = p;
  const uint8_t t = arr_type(w, source);
  const uint32_t rank4 = arr_rank4(w, source);
  const uint64_t n = arr_count(w, source);
  take(arr::shape + rank4);
  wr32(w->at(start), 0);
  set_arr_header(w, start, t == ty::nested ? ty::nested : ty::boolean, static_cast<uint16_t>(rank4));
  std::memmove(w->at(start + arr::shape), w->at(source + arr::shape), rank4);
  p = start + arr::shape + rank4;
  if (t == ty::nested) {
    const uint32_t table = arr_data(w, source);
    if (n > 0) {
      take(4 * n);
      const uint32_t slots = p;
      p += static_cast<uint32_t>(4 * n);
      for (uint64_t i = 0; i < n; ++i) {
        wr32(w->at(slots + 4 * static_cast<uint32_t>(i)), p - start);
        room = zero_prototype(room, p, source + rd32(w->at(table + 4 * static_cast<uint32_t>(i))), w);
      }
    } else if (uint64_t{blk_length(w, source)} >= uint64_t{table - source} + 12) {
      room = zero_prototype(room, p, table, w);
    }
  } else {
    const uint64_t bytes = data_size(ty::boolean, n);
    take(bytes);
    std::memset(w->at(p), 0, bytes);
    p += static_cast<uint32_t>(bytes);
  }
  wr32(w->at(start + 4), p - start);
  leave_level(w);
  return room;
}

uint32_t enclose_copy(argctl* c, ws* w) {
  argctl& z = w->rslt;
  const uint32_t res = result_block(w);
  const uint32_t src = cursor_block(c, w);
  const uint32_t length = blk_length(w, src);
  if (uint64_t{z.bits_word} + length > blk_length(w, res)) sup_syser(unit, __LINE__, w);
  wr32(w->at(res + z.next), z.bits_word);
  z.next += 4;
  std::memmove(w->at(res + z.bits_word), w->at(src), length);
  wr32(w->at(res + z.bits_word), 0);
  z.bits_word += length;
  return z.bits_word;
}

uint32_t nested_scalar_call(bool dyadic, ws* w) {
  // A compact heap puts the result last, so that its items can follow it.
  gcol(w);
  argctl* source = dyadic ? xdy_shape(w) : &w->right;
  allocate_nested_like(source, w);
  open_nested_build(w);
  enter_level(w);
  if (dyadic)
    xdy_nest_nest(w);
  else
    xmn_nest_nest(mask_right, w);
  leave_level(w);
  close_nested_build(w);
  if (dyadic) simplify_result(w);
  return mode_result;
}

// ---------------------------------------------------------------------------
// Axis.

namespace {

// The large argument walked in ravel order, last axis fastest; `step[a]` is
// what one step along axis a adds to the index of the small argument's
// element (0 along the axes not listed).
struct axis_walk {
  argctl* small;
  argctl* large;
  uint32_t rank;            // of the large argument
  uint32_t dims[64];
  uint64_t step[64];
  uint32_t coord[64];
  uint64_t j = 0;           // index of the small argument's element

  void start() {
    std::fill(coord, coord + rank, 0u);
    j = 0;
  }
  void advance() {
    for (uint32_t a = rank; a-- > 0;) {
      j += step[a];
      if (++coord[a] < dims[a]) return;
      j -= step[a] * dims[a];
      coord[a] = 0;
    }
  }
};

// Simple arguments whose listed axes are the trailing ones: the small
// argument repeats along the large one, one loop call per repetition.
uint32_t run_trailing(axis_walk& aw, ws* w) {
  argctl& z = w->rslt;
  const uint32_t n = aw.small->count;
  const uint32_t repeats = aw.large->count / n;
  const uint32_t large_size = elem_size(aw.large->type);
  const uint32_t result_first = z.next;
  const uint32_t result_size = z.stride;
  for (uint32_t k = 0; k < repeats; ++k) {
    rewind_cursor(aw.small);
    aw.large->bits_left = 0;
    aw.large->next = aw.large->first_off + k * n * large_size;
    z.next = result_first + k * n * result_size;
    z.count = n;
    if (xdy_scalar(w) != 0) return 4;
  }
  return 0;
}

// Element by element: each element of the large argument with the small
// argument's element its listed coordinates select.
uint32_t run_elements(axis_walk& aw, ws* w) {
  aw.start();
  for (uint32_t i = 0, n = aw.large->count; i < n; ++i) {
    fetch_nth(i, aw.large, w);
    fetch_nth(static_cast<uint32_t>(aw.j), aw.small, w);
    w->rslt.value = flt80{};
    scalar_prim_dyadic_slow(w->prim_code, w);
    if (stuff_value(w) == 8) return 4;
    aw.advance();
  }
  return 0;
}

uint32_t axis_simple(axis_walk& aw, bool trailing, ws* w) {
  for (;;) {
    int32_t t_minus_7;
    const uint8_t type = xoprfs(t_minus_7, static_cast<uint8_t>(w->call_flags), w);
    const uint32_t rank4 = arr_rank4(w, cursor_block(aw.large, w));
    uint8_t* shape = oprslt(static_cast<int32_t>(aw.large->count), rank4, type, 0, w);
    std::memcpy(shape, w->at(cursor_block(aw.large, w) + arr::shape), rank4);
    if (aw.large->count == 0) return mode_result;
    // The repeating loops store whole words: booleans take the element path.
    const bool by_loops = trailing && type != ty::boolean && aw.large->type != ty::boolean;
    if ((by_loops ? run_trailing(aw, w) : run_elements(aw, w)) == 0) return mode_result;
    xoproe(w);
  }
}

uint32_t axis_nested(axis_walk& aw, ws* w) {
  gcol(w);
  const uint32_t rank4 = arr_rank4(w, cursor_block(aw.large, w));
  uint8_t* shape = oprslt(static_cast<int32_t>(aw.large->count), rank4, ty::nested, 0, w);
  std::memcpy(shape, w->at(cursor_block(aw.large, w) + arr::shape), rank4);
  const uint32_t first = arr::shape + rank4;
  open_nested_build(w);
  enter_level(w);
  const uint32_t n = aw.large->count;
  if (n == 0) {
    w->rslt.count = 0;
    xdy_nest_nest(w);
  }
  // Each item's walk stretches the result over the items built so far; the
  // heap's top only follows when the build closes, so until then the block
  // keeps its first length, and an error in a later item leaves the heap's
  // chain whole.
  const uint32_t block = result_block(w);
  const uint32_t block_length = rd32(w->at(block + 4));
  aw.start();
  for (uint32_t i = 0; i < n; ++i) {
    point_nth(i, aw.large, w);
    point_nth(static_cast<uint32_t>(aw.j), aw.small, w);
    aw.large->shape_flags |= cf::positioned;
    aw.small->shape_flags |= cf::positioned;
    w->rslt.next = first + 4 * i;
    w->rslt.count = 1;
    xdy_nest_nest(w);
    wr32(w->at(block + 4), block_length);
    aw.advance();
  }
  if (n != 0) wr32(w->at(block + 4), w->nest_low - block);
  leave_level(w);
  close_nested_build(w);
  simplify_result(w);
  return mode_result;
}

}  // namespace

uint32_t scalax(int32_t kind, uint32_t axis, uint32_t derived, uint32_t fn_entry, ws* w) {
  argctl* l = &w->left;
  argctl* r = &w->right;
  const uint32_t left_rank = arr_rank(w, cursor_block(l, w));
  const uint32_t right_rank = arr_rank(w, cursor_block(r, w));
  axis_walk aw;
  aw.small = left_rank <= right_rank ? l : r;
  aw.large = left_rank <= right_rank ? r : l;
  const uint32_t small_rank = std::min(left_rank, right_rank);
  aw.rank = std::max(left_rank, right_rank);
  if (kind == 1) axis_error(w);
  uint32_t axes[64];
  uint32_t count;
  if (kind == 0) {
    if (axis >= aw.rank) axis_error(w);
    count = 1;
    axes[0] = axis;
  } else {
    uint32_t first;
    multiple_axis(first, 4 * aw.rank, count, opf::via_derived, derived, fn_entry, w);
    const uint8_t* decoded = w->at(w->work_bufs[axis_scratch]);
    for (uint32_t k = 0; k < count; ++k) axes[k] = rd32(decoded + 4 * k);
  }
  // No axis, or one that changes nothing: the ordinary scalar call.
  if (count == 0) return scalar_call(true, w);
  if (count != small_rank) {
    if (small_rank == 0 && aw.rank == 1) return scalar_call(true, w);
    axis_error(w);
  }
  if (small_rank == 0 || small_rank == aw.rank) return scalar_call(true, w);
  std::sort(axes, axes + count);
  const uint32_t small_block = cursor_block(aw.small, w);
  const uint32_t large_block = cursor_block(aw.large, w);
  for (uint32_t k = 0; k < count; ++k)
    if (arr_shape(w, large_block, axes[k]) != arr_shape(w, small_block, k)) lener(w);
  // Steps of the small argument's index along each axis of the large one.
  uint64_t small_stride = 1;
  for (uint32_t a = 0; a < aw.rank; ++a) {
    aw.dims[a] = arr_shape(w, large_block, a);
    aw.step[a] = 0;
  }
  bool trailing = true;
  for (uint32_t k = count; k-- > 0;) {
    aw.step[axes[k]] = small_stride;
    small_stride *= arr_shape(w, small_block, k);
    if (axes[k] != aw.rank - count + k) trailing = false;
  }
  if (aw.small->type == ty::nested || aw.large->type == ty::nested) return axis_nested(aw, w);
  return axis_simple(aw, trailing, w);
}

uint32_t scalar_call(bool dyadic, ws* w) {
  if (w->right.type == ty::nested || (dyadic && w->left.type == ty::nested)) return nested_scalar_call(dyadic, w);
  for (;;) {
    argctl* source = dyadic ? xdy_shape(w) : &w->right;
    uint8_t type;
    int32_t t_minus_7;
    xoprfx(type, t_minus_7, static_cast<uint8_t>(w->call_flags), source, w);
    if ((dyadic ? xdy_scalar(w) : xmn_scalar(w)) == 0) return mode::call_result;
    // The float redo: result freed and popped, cursors rewound.
    xoproe(w);
  }
}

}  // namespace kova
