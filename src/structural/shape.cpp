// Shape, reshape, ravel and the index generator.
#include "structural/shape.h"

#include <cstring>

#include "core/primitive_flags.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/system_variable_store.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "structural/element_copy.h"
#include "core/frame.h"
#include "core/movement.h"

namespace kova {

namespace {

constexpr uint32_t max_rank = 63;
constexpr uint8_t blank = 32;
// The look-ahead token of :In as the result slot holds it (tag, and the
// token code in the low byte of its value word), and the header place of
// the reshape rank being built.
constexpr int8_t keyword_tag = 3;
constexpr uint8_t keyword_in = 247;
constexpr uint32_t reshape_rank4 = 56;

// The scratch shape areas (64 words each).
uint8_t* shape_area(uint32_t which, ws* w) { return w->at(w->work_bufs[which]); }
constexpr uint32_t reshape_area = 1;  // header word 952
constexpr uint32_t ravel_area = 2;    // header word 956

uint32_t right_block(ws* w) { return cursor_block(&w->right, w); }

// Copies `have` bytes already at `data` cyclically until `total` bytes are
// filled, as a forward byte copy from the start of the data would.
void repeat_pattern(uint8_t* data, uint64_t have, uint64_t total) {
  while (have < total) {
    const uint64_t n = have < total - have ? have : total - have;
    std::memcpy(data + have, data, n);
    have += n;
  }
}

// Boolean reshape: n bits cycling through the k bits of `src`.
void reshape_bits(const uint8_t* src, uint64_t k, uint8_t* dst, uint64_t n) {
  const uint64_t words = (n + 31) / 32;
  if (k == 1 || k == 2 || k == 4 || k == 8 || k == 16) {
    // The pattern fills one word exactly; every word is that word.
    const uint32_t top = rd32(src) >> (32 - k);
    uint32_t word = 0;
    for (uint32_t i = 0; i < 32; i += static_cast<uint32_t>(k)) word = (word << k) | top;
    for (uint64_t i = 0; i < words; ++i) wr32(dst + 4 * i, word);
    return;
  }
  uint64_t j = 0;
  for (uint64_t wi = 0; wi < words; ++wi) {
    uint32_t word = 0;
    const uint64_t bits = (wi + 1 < words || n % 32 == 0) ? 32 : n % 32;
    for (uint64_t b = 0; b < bits; ++b) {
      word = (word << 1) | ((rd32(src + 4 * (j / 32)) >> (31 - j % 32)) & 1);
      if (++j == k) j = 0;
    }
    wr32(dst + 4 * wi, word << (32 - bits));
  }
}

// The axis list of a derived function (origin 1 in the object), checked as
// a list of distinct axes below the rank and returned in origin 0.
uint32_t read_axis_list(uint32_t list, uint32_t rank, uint32_t* axes, ws* w) {
  const uint32_t n = rd32(w->at(list));
  if (n > max_rank) ranker(w);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t a = rd32(w->at(list + 4 + 4 * i)) - 1;
    if (a >= rank) axis_error(w);
    for (uint32_t j = 0; j < i; ++j)
      if (axes[j] == a) axis_error(w);
    axes[i] = a;
  }
  return n;
}

}  // namespace

bool is_primer(uint32_t n, ws* w) {
  const uint32_t e = w->sp + n * stack_entry_size;
  return static_cast<int8_t>(*w->at(e)) == tag::primer && *w->at(e + 2) == 0;
}

void rho_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  const uint32_t rank4 = arr_rank4(w, right_block(w));
  uint8_t* z = oprslt(static_cast<int32_t>(rank4 / 4), 4, ty::integer, 0, w);
  wr32(z, rank4 / 4);
  std::memcpy(z + 4, w->at(right_block(w) + arr::shape), rank4);
}

void rhod(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  if (w->left.type == ty::nested) domner(w);
  if (arr_rank(w, cursor_block(&w->left, w)) > 1) ranker(w);
  const uint32_t rank = w->left.count;
  if (rank > max_rank) limit_error(w);
  uint8_t* lengths = shape_area(reshape_area, w);
  for (uint32_t i = 0; i < rank; ++i) {
    const int32_t v = ftcint(&w->left, w);
    if (v < 0) domner(w);
    wri32(lengths + 4 * i, v);
  }
  wr32(w->at(reshape_rank4), 4 * rank);
  uint64_t count = 1;
  for (uint32_t i = 0; i < rank && count != 0; ++i) {
    count *= rd32(lengths + 4 * i);
    if (count >= 0x80000000u) {
      bool zero = false;
      for (uint32_t j = i + 1; j < rank; ++j) zero = zero || rd32(lengths + 4 * j) == 0;
      if (!zero) xwsfll(w);
      count = 0;
    }
  }
  uint8_t type = w->right.type;
  if (type == ty::nested) gcol(w);
  uint8_t* z = oprslt_clean(static_cast<int32_t>(count), 4 * rank, type, 0, w);
  std::memcpy(z, shape_area(reshape_area, w), 4 * rank);
  uint8_t* data = z + 4 * rank;
  uint32_t n = static_cast<uint32_t>(count);
  reshape_fill(4 * rank, type, n, data, w);
}

void reshape_fill(uint32_t, uint8_t& type, uint32_t& count, uint8_t*& data, ws* w) {
  const uint64_t n = count;
  const uint64_t k = w->right.count;
  if (n == 0) {
    if (type == ty::nested) copy_sub_arrays(w);
    return;
  }
  const uint32_t rb = right_block(w);
  if (k == 0) {
    // An empty array reshaped to a non-empty shape: its fill item throughout.
    switch (type) {
      case ty::character: std::memset(data, blank, n); return;
      case ty::object_ref: noncer(w);
      case ty::nested: {
        const uint32_t head = arr::shape + arr_rank4(w, rb);
        if (blk_length(w, rb) < head + 12) noncer(w);
        for (uint64_t i = 0; i < n; ++i) wr32(data + 4 * i, head);
        copy_sub_arrays(w);
        return;
      }
      default: std::memset(data, 0, data_size(type, n)); return;
    }
  }
  const uint8_t* src = w->at(arr_data(w, rb));
  if (type == ty::boolean) {
    reshape_bits(src, k, data, n);
    return;
  }
  const uint64_t size = get_inc(type);
  std::memcpy(data, src, size * (k < n ? k : n));
  repeat_pattern(data, size * (k < n ? k : n), size * n);
  if (type == ty::nested) copy_sub_arrays(w);
}

void ravel(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  const uint32_t rb = right_block(w);
  const uint32_t rank = arr_rank(w, rb);
  uint8_t* shape = shape_area(ravel_area, w);
  uint32_t new_rank;
  auto set = [&](uint32_t i, uint32_t v) { wr32(shape + 4 * i, v); };
  auto old = [&](uint32_t i) { return arr_shape(w, rb, i); };

  // The axes: none, a position for a new axis, or a list of axes to join.
  uint32_t axes[max_rank];
  uint32_t listed = 0;
  bool fraction = false, has_list = false;
  uint32_t position = 0;
  const uint32_t list = (flags & opf::via_derived) ? rd32(w->at(call + call_entry::axis_list)) : 0;
  if (list != 0) {
    has_list = true;
    listed = read_axis_list(call - call_entry::derived_back + list, rank, axes, w);
  } else if (rd16(w->at(call + call_entry::axis)) != 0) {
    const uint32_t a = *w->at(call + call_entry::axis);
    if (*w->at(call + call_entry::fraction) != 0) {
      fraction = true;
      position = a;
    } else {
      if (a - 1 >= rank) axis_error(w);
      has_list = true;
      listed = 1;
      axes[0] = a - 1;
    }
  }
  if (has_list && listed == 0) {
    fraction = true;
    position = rank;
  }

  if (fraction) {
    if (position > rank) axis_error(w);
    new_rank = rank + 1;
    for (uint32_t i = 0, j = 0; i < new_rank; ++i) set(i, i == position ? 1 : old(j++));
  } else if (has_list) {
    if (listed > rank) axis_error(w);
    for (uint32_t i = 1; i < listed; ++i)
      if (axes[i] != axes[i - 1] + 1) axis_error(w);
    const uint32_t first = axes[0], last = axes[listed - 1];
    if (last >= rank) axis_error(w);
    new_rank = 0;
    for (uint32_t i = 0; i < first; ++i) set(new_rank++, old(i));
    uint32_t joined = 1;
    for (uint32_t i = first; i <= last; ++i) joined *= old(i);
    set(new_rank++, joined);
    for (uint32_t i = last + 1; i < rank; ++i) set(new_rank++, old(i));
  } else {
    new_rank = 1;
    set(0, w->right.count);
  }

  const uint8_t type = w->right.type;
  const uint32_t count = w->right.count;
  const uint32_t extra = type == ty::nested ? blk_length(w, rb) - w->right.bits_word : 0;
  uint8_t* z = oprslt(static_cast<int32_t>(count), 4 * new_rank, type, extra, w);
  std::memcpy(z, shape_area(ravel_area, w), 4 * new_rank);
  const uint32_t b = right_block(w);
  const uint32_t from = arr_data(w, b);
  const uint32_t bytes = type == ty::nested ? blk_length(w, b) - (from - b) : static_cast<uint32_t>(data_size(type, count));
  uint8_t* s = w->at(from);
  uint8_t* d = z + 4 * new_rank;
  uint8_t* slots = d;
  xldir(bytes, s, d);
  if (type == ty::nested) {
    // The items moved with the slots: each slot is corrected by the change
    // in the header's size.
    const uint32_t shift = 4 * new_rank - 4 * rank;
    for (uint32_t i = 0; i < count; ++i) wr32(slots + 4 * i, rd32(slots + 4 * i) + shift);
  }
}

void iota_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  const uint8_t t = w->right.type;
  if (t == ty::nested || t == ty::object_ref || t == ty::character) domner(w);
  if (w->right.count != 1) ranker(w);
  const int32_t n = ftcint(&w->right, w);
  if (n < 0) domner(w);
  const int32_t io = get_qio(w);
  if (n > 0 && w->result.tag == keyword_tag && (w->result.value & 0xff) == keyword_in && is_primer(3, w)) {
    uint8_t* z = oprslt(1, 4, ty::progression, 0, w);
    wri32(z, n);
    wri32(z + 4, io);
    return;
  }
  uint8_t* z = oprslt(n, 4, ty::integer, 0, w);
  wri32(z, n);
  for (int32_t i = 0; i < n; ++i) wri32(z + 4 + 4 * int64_t{i}, io + i);
}

}  // namespace kova
