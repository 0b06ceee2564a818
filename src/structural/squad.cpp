// Squad. A simple numeric left argument gives the coordinates of one
// element; a nested one is an index list as brackets make it; with an axis
// an index list is made with the other axes elided.
#include "structural/squad.h"

#include <cstring>

#include "core/axis.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/system_variable_store.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "structural/element_copy.h"
#include "structural/indexing.h"
#include "structural/pick.h"

namespace kova {

namespace {

// The one element of A at the coordinates in the left argument, as a
// scalar (a non-simple item enclosed): pick's coordinate selection.
void select_element(uint32_t rank, ws* w) {
  argctl& l = w->left;
  int32_t at[max_index_rank];
  for (uint32_t i = 0; i < rank; ++i) at[i] = ftcint(&l, w);
  rewind_cursor(&l);
  pick_common(at, w);
}

// I⌷[K]A: an index list of A's rank, every axis elided but those of K,
// each of which takes its item of I (an element of a simple I as a scalar
// index). The list is pushed as an owned entry.
void axis_list(uint32_t rank, uint32_t n, const uint32_t* axes, ws* w) {
  argctl& l = w->left;
  uint32_t lb = cursor_block(&l, w);
  const bool nested = l.type == ty::nested;
  const uint32_t scalar_length = static_cast<uint32_t>(array_block_length(0, data_size(l.type, 1)));
  uint64_t room = 0;
  for (uint32_t i = 0; i < n; ++i)
    room += nested ? sub_length(w->at(lb + rd32(w->at(arr_data(w, lb) + 4 * i)))) : scalar_length;
  if (room > 0x7fffffffu) xwsfll(w);
  uint8_t* shape = oprslt_clean(static_cast<int32_t>(rank), 4, ty::nested, static_cast<uint32_t>(room), w);
  wr32(shape, rank);
  const uint32_t list = cursor_block(&w->rslt, w);
  const uint32_t table = arr_data(w, list);
  std::memset(w->at(table), 0, 4 * rank);
  lb = cursor_block(&l, w);
  uint32_t pos = table + 4 * rank - list;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* to = w->at(list + pos);
    uint32_t length;
    if (nested) {
      const uint8_t* item = w->at(lb + rd32(w->at(arr_data(w, lb) + 4 * i)));
      length = sub_length(item);
      std::memcpy(to, item, length);
      wr32(to, 0);
    } else {
      length = scalar_length;
      std::memset(to, 0, length);
      wr32(to + 4, length);
      to[arr::type] = l.type;
      const uint8_t* d = w->at(arr_data(w, lb));
      if (l.type == ty::boolean) {
        if ((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1) wr32(to + arr::shape, 0x80000000u);
      } else {
        std::memcpy(to + arr::shape, d + uint64_t{elem_size(l.type)} * i, elem_size(l.type));
      }
    }
    wr32(w->at(table + 4 * axes[i]), pos);
    pos += length;
  }
}

// The squad bit, set while squad selects and cleared when it is done (an
// error included), so that no later pick sees it.
struct squad_bit {
  ws* w;
  explicit squad_bit(ws* wp) : w(wp) { w->eval_flags |= evb::squad; }
  ~squad_bit() { w->eval_flags &= static_cast<uint8_t>(~evb::squad); }
  squad_bit(const squad_bit&) = delete;
  squad_bit& operator=(const squad_bit&) = delete;
};

}  // namespace

void squid_dyadic(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  argctl& l = w->left;
  if (l.type == ty::character) domner(w);
  const uint32_t rank = arr_rank(w, cursor_block(&w->right, w));
  uint32_t first, count, derived = 0;
  multiple_axis(first, 4 * rank, count, flags, derived, call, w);
  const uint32_t left_rank = arr_rank(w, cursor_block(&l, w));
  if (count == 0) {
    if (rank == 0) {
      if (left_rank != 1 || l.count != 0) ranker(w);
      uint8_t type;
      uint32_t data;
      zisb(type, data, w);
      return;
    }
    const squad_bit bit(w);
    if (l.type == ty::nested) return index_select(&w->right, l.slot, w);
    if (left_rank > 1) ranker(w);
    if (l.count > max_index_rank) indxer(w);
    if (l.count != rank) ranker(w);
    return select_element(rank, w);
  }
  if (left_rank > 1) ranker(w);
  const uint32_t n = left_rank == 0 ? 1 : l.count;
  if (n != count || n > rank) indxer(w);
  uint32_t axes[max_index_rank];
  const uint8_t* scratch = w->at(w->work_bufs[axis_scratch]);
  for (uint32_t i = 0; i < n; ++i) axes[i] = rd32(scratch + 4 * i);
  axis_list(rank, n, axes, w);
  const squad_bit bit(w);
  const uint32_t list_at = w->sp;
  index_select(&w->right, list_at + 2, w);
  // The result takes the list's entry.
  const stack r = read_entry(w, w->sp);
  mgarb(read_entry(w, list_at).value, w);
  write_entry(w, list_at, r);
  set_owner(w, r.value, list_at, owner::stack);
  w->sp = list_at;
  w->rslt.slot = list_at + 2;
}

}  // namespace kova
