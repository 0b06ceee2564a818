// Bracket indexing: planning and validating a selection, and copying the
// selected elements into a result.
#include "structural/indexing.h"

#include <cstring>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/movement.h"
#include "core/primitive_flags.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "structural/indexed_assignment.h"
#include "core/object_pool.h"

namespace kova {

namespace {

constexpr char unit[] = "aplsindx";
constexpr int element_line = 2649;
constexpr int copy_line = 1921;

inline bool bit_at(const uint8_t* words, uint32_t i) { return (rd32(words + 4 * (i / 32)) >> (31 - i % 32)) & 1; }

// A failing index on one axis: where it stands and what it raises.
struct index_fault {
  uint32_t at = 0;  // position in the axis's index array
  int code = 0;     // 0 none, else err::index or err::domain
};

// The origin-0 value of index k of an index array, or a fault.
inline bool index_value(uint8_t type, const uint8_t* d, uint32_t k, uint32_t origin, uint32_t length, uint32_t& v,
                        int& code) {
  int32_t i;
  switch (type) {
    case ty::boolean: i = bit_at(d, k) ? 1 : 0; break;
    case ty::integer: i = rdi32(d + 4 * k); break;
    case ty::floating: {
      const double x = rdf64(d + 8 * k);
      uint64_t bits;
      std::memcpy(&bits, &x, 8);
      if (dblint(static_cast<uint32_t>(bits >> 32), static_cast<uint32_t>(bits), i) == 0) {
        code = err::domain;
        return false;
      }
      break;
    }
    default: code = err::index; return false;
  }
  v = static_cast<uint32_t>(i) - origin;
  if (i < 0 || v >= length) {
    code = err::index;
    return false;
  }
  return true;
}

// A vector indexed by one non-empty integer array, for elements of `size`
// bytes: each index is checked as its element is copied, and the elements
// some way ahead are asked for early, since they lie anywhere in A.
template <uint32_t size>
void gather_vector(const uint8_t* idx, uint32_t count, uint32_t length, const uint8_t* src, uint8_t* dst, ws* w) {
  constexpr uint32_t ahead = 32;
  const uint32_t origin = static_cast<uint32_t>(get_qio(w));
  uint32_t k = 0;
  for (; k + ahead < count; ++k) {
    __builtin_prefetch(src + uint64_t{size} * (static_cast<uint32_t>(rdi32(idx + 4 * (k + ahead))) - origin));
    const uint32_t p = static_cast<uint32_t>(rdi32(idx + 4 * k)) - origin;
    if (p >= length) indxer(w);
    std::memcpy(dst + uint64_t{size} * k, src + uint64_t{size} * p, size);
  }
  for (; k < count; ++k) {
    const uint32_t p = static_cast<uint32_t>(rdi32(idx + 4 * k)) - origin;
    if (p >= length) indxer(w);
    std::memcpy(dst + uint64_t{size} * k, src + uint64_t{size} * p, size);
  }
}

}  // namespace

void plan_selection(index_selection& s, uint32_t list, uint32_t a, ws* w) {
  s.rank = arr_rank(w, a);
  if (s.rank == 0) ranker(w);
  const uint32_t list_rank = arr_rank(w, list);
  if (list_rank > 1) ranker(w);
  const uint32_t positions = list_rank == 0 ? 1 : arr_shape(w, list, 0);
  if (positions != s.rank) ranker(w);
  if (arr_type(w, list) != ty::nested) sup_syser(unit, copy_line, w);
  s.axes.assign(s.rank, index_axis{});
  uint32_t stride = 1;
  for (uint32_t k = s.rank; k-- > 0;) {
    s.axes[k].length = arr_shape(w, a, k);
    s.axes[k].stride = stride;
    stride *= s.axes[k].length;
  }
  const uint32_t table = arr_data(w, list);
  uint64_t count = 1;
  bool empty = false;
  s.result_rank = 0;
  for (uint32_t k = 0; k < s.rank; ++k) {
    index_axis& x = s.axes[k];
    x.item = rd32(w->at(table + 4 * k));
    if (x.item == 0) {
      if (s.result_rank + 1 > max_index_rank) limit_error(w);
      s.result_shape[s.result_rank++] = x.length;
      x.count = x.length;
    } else {
      const uint32_t b = list + x.item;
      const uint32_t r = arr_rank(w, b);
      if (s.result_rank + r > max_index_rank) limit_error(w);
      for (uint32_t i = 0; i < r; ++i) s.result_shape[s.result_rank++] = arr_shape(w, b, i);
      x.type = arr_type(w, b);
      const uint64_t n = arr_count(w, b);
      if (n >= 0x80000000u) xwsfll(w);
      x.count = static_cast<uint32_t>(n);
      if (x.count != 0 && x.type != ty::boolean && x.type != ty::integer && x.type != ty::floating) indxer(w);
    }
    if (x.count == 0) empty = true;
    // Saturated: only whether it reaches 2^31 matters.
    count = count * x.count;
    if (count >= 0x80000000u) count = 0x80000000u;
  }
  if (empty) count = 0;
  if (count >= 0x80000000u) xwsfll(w);
  s.count = static_cast<uint32_t>(count);
  s.direct = false;
  s.offsets.clear();
}

void validate_selection(index_selection& s, uint32_t list, ws* w) {
  if (s.count == 0) return;
  const uint32_t origin = static_cast<uint32_t>(get_qio(w));
  const uint32_t n = s.rank;
  // A vector indexed by integers: one pass over the indices.
  if (n == 1 && s.axes[0].type == ty::integer) {
    const uint8_t* b = w->at(list + s.axes[0].item);
    const uint8_t* d = b + arr::shape + sub_rank4(b);
    const uint32_t length = s.axes[0].length;
    uint32_t bad = 0;
    for (uint32_t k = 0; k < s.count; ++k) bad |= (static_cast<uint32_t>(rdi32(d + 4 * k)) - origin >= length);
    if (bad) indxer(w);
    s.direct = true;
    return;
  }
  s.offsets.assign(n, {});
  index_fault faults[max_index_rank];
  bool any = false;
  for (uint32_t a = 0; a < n; ++a) {
    const index_axis& x = s.axes[a];
    std::vector<uint32_t>& o = s.offsets[a];
    o.resize(x.count);
    if (x.item == 0) {
      for (uint32_t k = 0; k < x.count; ++k) o[k] = k * x.stride;
      continue;
    }
    const uint8_t* b = w->at(list + x.item);
    const uint8_t* d = b + arr::shape + sub_rank4(b);
    for (uint32_t k = 0; k < x.count; ++k) {
      uint32_t v;
      int code = 0;
      if (!index_value(x.type, d, k, origin, x.length, v, code)) {
        faults[a] = {k, code};
        any = true;
        break;
      }
      o[k] = v * x.stride;
    }
  }
  if (!any) return;
  // The walk meets the first element whose coordinates hold a bad index:
  // the lowest axis failing at its first index, else the last failing axis.
  for (uint32_t a = 0; a < n; ++a)
    if (faults[a].code != 0 && faults[a].at == 0) {
      if (faults[a].code == err::index) indxer(w);
      domner(w);
    }
  for (uint32_t a = n; a-- > 0;)
    if (faults[a].code != 0) {
      if (faults[a].code == err::index) indxer(w);
      domner(w);
    }
}

namespace {

// The general path: the positions walked as `validate_selection` prepared
// them, the elements copied by size (booleans bit by bit).
void gather(const index_selection& s, argctl* ac, uint32_t list_word, ws* w) {
  const uint8_t type = ac->type;
  if (type == ty::nested) gcol(w);
  uint8_t* shape = oprslt(static_cast<int32_t>(s.count), 4 * s.result_rank, type, 0, w);
  std::memcpy(shape, s.result_shape, 4 * s.result_rank);
  const uint32_t res = cursor_block(&w->rslt, w);
  const uint32_t a = cursor_block(ac, w);
  const uint32_t list = rd32(w->at(list_word));
  const uint8_t* src = w->at(arr_data(w, a));
  uint8_t* dst = w->at(arr_data(w, res));
  switch (type) {
    case ty::boolean:
      std::memset(dst, 0, data_size(type, s.count));
      walk_selection(s, list, w, [src, dst](uint32_t k, uint32_t p) {
        if (bit_at(src, p)) set_bit(k, dst);
      });
      break;
    case ty::character:
      walk_selection(s, list, w, [src, dst](uint32_t k, uint32_t p) { dst[k] = src[p]; });
      break;
    case ty::integer: case ty::object_ref: case ty::nested:
      // Item words of a nested array are offsets from its block; copied as
      // they are, they name A's items until the items are copied behind.
      walk_selection(s, list, w, [src, dst](uint32_t k, uint32_t p) {
        uint32_t v;
        std::memcpy(&v, src + 4 * uint64_t{p}, 4);
        std::memcpy(dst + 4 * uint64_t{k}, &v, 4);
      });
      break;
    case ty::floating:
      walk_selection(s, list, w, [src, dst](uint32_t k, uint32_t p) {
        uint64_t v;
        std::memcpy(&v, src + 8 * uint64_t{p}, 8);
        std::memcpy(dst + 8 * uint64_t{k}, &v, 8);
      });
      break;
    case ty::wide16:
      walk_selection(s, list, w, [src, dst](uint32_t k, uint32_t p) {
        std::memcpy(dst + 16 * uint64_t{k}, src + 16 * uint64_t{p}, 16);
      });
      break;
    default: sup_syser(unit, element_line, w);
  }
}

}  // namespace

void index_select(argctl* ac, uint32_t list_word, ws* w) {
  index_selection s;
  plan_selection(s, rd32(w->at(list_word)), cursor_block(ac, w), w);
  const uint8_t type = ac->type;
  const uint32_t size = type == ty::boolean ? 0 : elem_size(type);
  if (s.rank == 1 && s.axes[0].type == ty::integer && s.count != 0 && (size == 1 || size == 4 || size == 8)) {
    // The fast path: a vector indexed by integers.
    if (type == ty::nested) gcol(w);
    uint8_t* shape = oprslt(static_cast<int32_t>(s.count), 4 * s.result_rank, type, 0, w);
    std::memcpy(shape, s.result_shape, 4 * s.result_rank);
    const uint8_t* ib = w->at(rd32(w->at(list_word)) + s.axes[0].item);
    const uint8_t* idx = ib + arr::shape + sub_rank4(ib);
    const uint8_t* src = w->at(arr_data(w, cursor_block(ac, w)));
    uint8_t* dst = shape + 4 * s.result_rank;
    const uint32_t length = s.axes[0].length;
    switch (size) {
      case 1: gather_vector<1>(idx, s.count, length, src, dst, w); break;
      case 4: gather_vector<4>(idx, s.count, length, src, dst, w); break;
      default: gather_vector<8>(idx, s.count, length, src, dst, w); break;
    }
  } else {
    validate_selection(s, rd32(w->at(list_word)), w);
    gather(s, ac, list_word, w);
  }
  if (type == ty::nested) copy_sub_common(ac->slot, w);
  const uint32_t z = cursor_block(&w->rslt, w);
  const uint8_t zt = arr_type(w, z);
  if (zt == ty::object_ref || zt == ty::nested) {
    inc_array_reference_counts(z, w);
    // The value-stack entry that holds the result says so, for the call's
    // result step.
    const uint32_t holder = blk_owner(w, z);
    if ((blk_flags(w, z) & blk::kind_mask) == owner::stack && holder != wsl::result_slot && holder >= w->sp &&
        holder < w->ws_end)
      w->at(holder)[1] |= seb::counted;
  }
}

int xindex_common(ws* w) {
  const uint32_t array_at = w->sp;
  const uint32_t list_at = w->sp + stack_entry_size;
  const bool below = uint64_t{list_at} + 3 * stack_entry_size <= uint64_t{w->ws_end} - 4;
  if (below && (read_entry(w, list_at + stack_entry_size).tag & 0x7f) == cls::assign) return indexed_assignment(w);
  // Names and temporaries alike: the left cursor walks A.
  const uint32_t saved_flags = w->call_flags;
  w->call_flags = opf::operator_call;
  xopafx(0, &w->left, array_at, w);
  w->call_flags = saved_flags;
  index_select(&w->left, list_at + 2, w);
  // The result takes the list's entry; A and the list go.
  const stack r = read_entry(w, w->sp);
  const stack a = read_entry(w, array_at);
  const stack l = read_entry(w, list_at);
  if (a.tag < 0 && a.value != 0) mgarb(a.value, w);
  if (l.tag < 0 && l.value != 0) mgarb(l.value, w);
  write_entry(w, list_at, stack{r.tag, static_cast<uint8_t>(a.flags & seb::model), r.value});
  set_owner(w, r.value, list_at, owner::stack);
  w->sp = list_at;
  return mode::reduce;
}

}  // namespace kova
