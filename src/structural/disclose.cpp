// Disclose (⊃, with or without axes).
#include "structural/disclose.h"

#include <algorithm>
#include <cstring>

#include "core/attention.h"
#include "core/axis.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/movement.h"
#include "core/primitive_flags.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "host/charset_codes.h"
#include "scalar/pervasion.h"
#include "structural/element_copy.h"

namespace kova {

namespace {

constexpr uint32_t max_rank = 63;
constexpr uint64_t max_elements = 0x7fffffff;
constexpr uint32_t poll_every = 1024;      // items (or rows of one item) placed between attention polls
constexpr uint32_t item_reserve = 500;     // build-area bytes kept free when an item's item is copied
constexpr uint32_t fill_reserve = 101;     // ... and when a fill item is written
constexpr uint32_t scalar_item_length = 16;

uint32_t right_block(ws* w) { return cursor_block(&w->right, w); }

bool numeric(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::wide16; }

// One pass over the items: the result type, the rank of the non-scalar
// items and the largest length along each of their axes.
struct item_census {
  uint8_t type = 0;  // 0 until the first item
  int32_t rank = -1;  // -1 until the first non-scalar item
  bool scalar = false;
  uint32_t longest[max_rank] = {};

  void add(const uint8_t* item, ws* w) {
    const uint8_t t = sub_type(item);
    if (type == 0)
      type = t;
    else if (type != ty::nested && t != type)
      type = (numeric(t) && numeric(type)) ? std::max(t, type) : ty::nested;
    const int32_t r = static_cast<int32_t>(sub_rank4(item) / 4);
    if (r == 0) {
      scalar = true;
      return;
    }
    if (rank < 0) rank = r;
    if (r != rank) ranker(w);
    for (int32_t j = 0; j < r; ++j) longest[j] = std::max(longest[j], rd32(item + arr::shape + 4 * j));
  }
};

// Places the items in the result: each item fills its box of the largest
// item shape, along the new axes, from its position given by the outer axes.
struct placer {
  ws* w;
  uint8_t type;
  bool mixed;
  uint32_t ir;        // item rank
  uint32_t res;       // the result block
  uint32_t zdata;     // offset of its data in the block
  uint32_t zsize;     // its element size
  const uint32_t* box;
  uint32_t step[max_rank];  // result stride along each item axis
  uint32_t box_rows;  // rows of the box (all its axes but the last)
  uint32_t box_len;   // elements in a row of the box

  uint8_t* slot(uint64_t pos) { return w->at(res + zdata + 4 * static_cast<uint32_t>(pos)); }
  uint32_t last_step() const { return ir ? step[ir - 1] : 1; }

  // Element e of the left cursor's item is the next to be moved.
  void position(uint32_t e) {
    argctl& c = w->left;
    if (c.type == ty::boolean) {
      const uint32_t word = c.first_off + 4 * (e / 32);
      c.bits_word = rd32(w->at(cursor_block(&c, w) + word)) << (e % 32);
      c.bits_left = static_cast<uint16_t>(32 - e % 32);
      c.next = word + 4;
    } else {
      c.next = c.first_off + e * c.stride;
    }
  }
  // Elements e… of the item into result positions pos, pos + stride…,
  // converted by the mover (which also makes the scalar items of a mixed
  // result).
  void convert(uint32_t e, uint64_t pos, uint32_t n) {
    const uint32_t s = last_step();
    const uint32_t run = s == 1 ? n : 1;
    for (uint32_t k = 0; k < n; k += run) {
      position(e + k);
      w->rslt.next = zdata + static_cast<uint32_t>(pos + uint64_t{k} * s) * zsize;
      w->rslt.count = run;
      if (mixed) w->rslt.bits_word = w->nest_low - res;
      uint32_t work;
      movez(run, work, &w->left, w);
    }
  }
  void copy_items(uint32_t item, uint32_t e, uint64_t pos, uint32_t n) {
    const uint32_t table = arr_data(w, item);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t sub = item + rd32(w->at(table + 4 * (e + k)));
      const uint32_t length = blk_length(w, sub);
      if (uint64_t{w->nest_low} + length + item_reserve > w->nest_high) xwsfll(w);
      std::memmove(w->at(w->nest_low), w->at(sub), length);
      wr32(slot(pos + uint64_t{k} * last_step()), w->nest_low - res);
      w->nest_low += length;
    }
  }
  void put(uint32_t item, uint32_t e, uint64_t pos, uint32_t n) {
    const uint8_t it = w->left.type;
    if (mixed) {
      if (it == ty::nested)
        copy_items(item, e, pos, n);
      else
        convert(e, pos, n);
    } else if (it != type) {
      convert(e, pos, n);
    } else if (type != ty::boolean && last_step() == 1) {
      std::memcpy(w->at(res + zdata) + pos * zsize, w->at(arr_data(w, item)) + uint64_t{e} * zsize, uint64_t{n} * zsize);
    } else {
      for (uint32_t k = 0; k < n; ++k) movit_common(e + k, static_cast<uint32_t>(pos + uint64_t{k} * last_step()), &w->left, w);
    }
  }
  // A padding position of a mixed result: the fill item of the item.
  void fill(uint32_t item, uint64_t pos) {
    const uint8_t* b = w->at(item);
    wr32(slot(pos), w->nest_low - res);
    if (sub_type(b) == ty::nested) {
      if (const uint8_t* from = sub_count(b) ? sub_item(b, 0) : stored_prototype(b)) {
        int64_t budget = int64_t{w->nest_high} - w->nest_low - fill_reserve;
        if (budget < 0) xwsfll(w);
        w->depth_budget = fr::depth_start;
        w->nest_low = w->offset_of(make_prototype(w->at(w->nest_low), from, budget, w));
        return;
      }
    }
    if (int64_t{w->nest_high} - w->nest_low < fill_reserve + scalar_item_length) xwsfll(w);
    uint8_t* p = w->at(w->nest_low);
    const bool blank = sub_type(b) == ty::character;
    wr32(p, 0);
    wr32(p + 4, scalar_item_length);
    wr32(p + arr::type, blank ? ty::character : ty::boolean);
    wr32(p + arr::shape, blank ? ch::blank : 0);
    w->nest_low += scalar_item_length;
  }

  void place(uint32_t item, uint64_t base) {
    w->left_base = item;
    xopafx_nest(0, &w->left, offsetof(ws, left_base), w);
    const uint32_t irank = arr_rank(w, item);
    const uint32_t row_len = irank ? arr_shape(w, item, ir - 1) : 1;
    uint32_t at[max_rank] = {};
    uint64_t pos = base;
    uint32_t e = 0;
    for (uint32_t r = 0; r < box_rows; ++r) {
      if (r % poll_every == poll_every - 1) check_attention(w);
      bool inside = true;
      for (uint32_t j = 0; j + 1 < ir && inside; ++j) inside = irank ? at[j] < arr_shape(w, item, j) : at[j] == 0;
      const uint32_t n = inside ? row_len : 0;
      if (n != 0) put(item, e, pos, n);
      e += n;
      if (mixed)
        for (uint32_t k = n; k < box_len; ++k) fill(item, pos + uint64_t{k} * last_step());
      for (uint32_t j = ir > 0 ? ir - 1 : 0; j-- > 0;) {
        pos += step[j];
        if (++at[j] < box[j]) break;
        pos -= uint64_t{step[j]} * box[j];
        at[j] = 0;
      }
    }
  }
};

}  // namespace

void disclose_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  uint32_t count = 0, axis = flags, derived = 0;
  int32_t kind;
  const bool given = lam_axis(count, kind, axis, derived, call, w) == 0;
  uint32_t axes[max_rank];
  uint32_t n_axes = 0;
  if (given) {
    if (kind == 1) axis_error(w);
    if (kind == 0) {
      if (axis >= max_rank) axis_error(w);
      axes[0] = axis;
      n_axes = 1;
    } else {
      uint32_t first;
      multiple_axis(first, 4 * max_rank, n_axes, flags, derived, call, w);
      std::memcpy(axes, w->at(w->work_bufs[axis_scratch]), 4 * n_axes);
    }
  }
  if (w->right.type != ty::nested) {
    if (n_axes != 0) axis_error(w);
    uint8_t t;
    uint32_t d;
    zisb(t, d, w);
    return;
  }

  // The items (only the stored prototype of an empty argument).
  const uint8_t* r = w->at(right_block(w));
  const uint32_t outer_rank = sub_rank4(r) / 4;
  const uint32_t n = w->right.count;
  item_census census;
  if (n == 0) {
    if (const uint8_t* p = stored_prototype(r)) census.add(p, w);
  } else {
    for (uint32_t i = 0; i < n; ++i) census.add(sub_item(r, i), w);
  }
  const uint32_t ir = census.rank < 0 ? 0 : static_cast<uint32_t>(census.rank);
  // A scalar item fills the first position of its box, which it needs.
  if (census.scalar)
    for (uint32_t j = 0; j < ir; ++j) census.longest[j] = std::max(census.longest[j], 1u);
  const uint8_t type = census.type == 0 ? ty::boolean : census.type;
  const bool mixed = type == ty::nested;

  // The new axes take the item axes, the others the argument's.
  if (!given) {
    n_axes = ir;
    for (uint32_t j = 0; j < ir; ++j) axes[j] = outer_rank + j;
  } else if (n_axes != ir) {
    axis_error(w);
  }
  const uint32_t zr = outer_rank + ir;
  if (zr > max_rank) limit_error(w);
  bool is_new[max_rank] = {};
  uint32_t zshape[max_rank], outer_axis[max_rank];
  for (uint32_t j = 0; j < ir; ++j) {
    if (axes[j] >= zr) axis_error(w);
    is_new[axes[j]] = true;
    zshape[axes[j]] = census.longest[j];
  }
  for (uint32_t k = 0, i = 0; k < zr; ++k)
    if (!is_new[k]) {
      outer_axis[i] = k;
      zshape[k] = rd32(r + arr::shape + 4 * i++);
    }
  uint64_t total = 1;
  for (uint32_t k = 0; k < zr && total != 0; ++k) total = std::min<uint64_t>(total * zshape[k], max_elements + 1);
  if (std::find(zshape, zshape + zr, 0u) != zshape + zr) total = 0;
  if (total > max_elements) xwsfll(w);
  const uint32_t zcount = static_cast<uint32_t>(total);

  // An empty mixed result keeps the fill of the first item's first item.
  if (zcount == 0 && mixed) {
    const uint8_t* b = n ? sub_item(r, 0) : stored_prototype(r);
    if (!b || sub_type(b) != ty::nested) domner(w);
  }

  if (mixed) gcol(w);
  uint8_t* z = oprslt(static_cast<int32_t>(zcount), 4 * zr, type, 0, w);
  for (uint32_t k = 0; k < zr; ++k) wr32(z + 4 * k, zshape[k]);
  const uint32_t res = read_entry(w, w->sp).value;
  uint8_t* data = z + 4 * zr;
  if (!mixed) {
    const uint64_t bytes = (data_size(type, zcount) + 3) & ~uint64_t{3};
    std::memset(data, type == ty::character ? ch::blank : 0, bytes);
  } else {
    open_nested_build(w);
  }
  if (zcount == 0) {
    if (!mixed) return;
    r = w->at(right_block(w));
    const uint8_t* b = n ? sub_item(r, 0) : stored_prototype(r);
    if (const uint8_t* p = sub_count(b) ? sub_item(b, 0) : stored_prototype(b)) {
      int64_t budget = int64_t{w->nest_high} - w->nest_low - fill_reserve;
      w->nest_low = w->offset_of(make_prototype(w->at(w->nest_low), p, budget, w));
    }
    close_nested_build(w);
    wr32(w->at(res + 4), w->heap_top - 4 - res);
    return;
  }

  uint32_t zstride[max_rank];
  for (uint32_t k = zr, s = 1; k-- > 0;) {
    zstride[k] = s;
    s *= zshape[k];
  }
  placer pl{w, type, mixed, ir, res, arr::shape + 4 * zr, elem_size(type), census.longest, {}, 1, 1};
  for (uint32_t j = 0; j < ir; ++j) pl.step[j] = zstride[axes[j]];
  for (uint32_t j = 0; j + 1 < ir; ++j) pl.box_rows *= census.longest[j];
  if (ir) pl.box_len = census.longest[ir - 1];

  check_attention(w);
  const uint32_t saved_flags = w->call_flags;
  w->call_flags |= opf::left_objects;
  const uint32_t rb = right_block(w);
  const uint32_t table = arr_data(w, rb);
  uint32_t at[max_rank] = {};
  uint64_t base = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (i % poll_every == poll_every - 1) check_attention(w);
    pl.place(rb + rd32(w->at(table + 4 * i)), base);
    for (uint32_t k = outer_rank; k-- > 0;) {
      const uint32_t a = outer_axis[k];
      base += zstride[a];
      if (++at[k] < zshape[a]) break;
      base -= uint64_t{zstride[a]} * zshape[a];
      at[k] = 0;
    }
  }
  w->call_flags = saved_flags;
  if (mixed) {
    close_nested_build(w);
    wr32(w->at(res + 4), w->heap_top - 4 - res);
  }
}

}  // namespace kova
