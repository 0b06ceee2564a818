// Partition: the positions along the axis are cut into runs by the counts
// of the left argument, and every run becomes one item of the result (one
// for each position after the axis).
#include "structural/partition.h"

#include <cstring>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

constexpr char unit[] = "aplsrho";
constexpr int incomplete_line = 879;
constexpr uint32_t max_rank = 63;
constexpr uint32_t poll_mask = 0x3ff;  // attention every 1024 positions

bool bit_at(const uint8_t* words, uint64_t i) { return (rd32(words + 4 * (i / 32)) >> (31 - i % 32)) & 1; }

// The items are built in the nested-build area that starts where the
// result block ends; closing it takes them into the result block.
void open_items(ws* w) {
  w->eval_flags |= evb::nested_build;
  w->nest_low = w->heap_top - 4;
  w->nest_high = w->sp;
}

void close_items(uint32_t result, ws* w) {
  w->eval_flags &= static_cast<uint8_t>(~evb::nested_build);
  w->heap_top = w->nest_low + 4;
  wr32(w->at(result + 4), w->nest_low - result);
}

// Builds one item: the `n` elements of the right argument from element
// `first` on, `step` elements apart; its offset goes into result slot
// `slot`.
void make_item(uint32_t result, uint32_t slot, uint64_t first, uint32_t n, uint64_t step, ws* w) {
  const uint8_t type = w->right.type;
  uint8_t* z = oprslt(static_cast<int32_t>(n), 4, type, 0, w);
  const uint32_t item = cursor_block(&w->rslt, w);
  wr32(w->at(arr_data(w, result) + 4 * slot), item - result);
  wr32(z, n);
  uint8_t* d = z + 4;
  const uint8_t* src = w->at(arr_data(w, cursor_block(&w->right, w)));
  if (type == ty::boolean) {
    std::memset(d, 0, data_size(type, n));
    for (uint32_t j = 0; j < n; ++j)
      if (bit_at(src, first + j * step)) set_bit(j, d);
    return;
  }
  const uint32_t size = elem_size(type);
  if (step == 1) {
    std::memcpy(d, src + first * size, uint64_t{n} * size);
  } else {
    for (uint32_t j = 0; j < n; ++j) std::memcpy(d + uint64_t{j} * size, src + (first + j * step) * size, size);
  }
  if (type == ty::nested) {
    // The slots name items of the right argument; they are copied in now
    // (the copy walks its items with the left cursor).
    push_left(w);
    copy_sub_arrays(w);
    pop_left(nullptr, w);
  }
}

}  // namespace

uint32_t count_breaks(ws* w) {
  check_attention(w);
  argctl& l = w->left;
  uint32_t parts = 0;
  int32_t prev = 0;
  for (uint32_t i = 0; i < l.count; ++i) {
    if ((i & poll_mask) == poll_mask) check_attention(w);
    const int32_t c = ftcint(&l, w);
    if (c < 0) domner(w);
    if (c > prev) ++parts;
    prev = c;
  }
  rewind_cursor(&l);
  return parts;
}

void partition(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  if (arr_rank(w, cursor_block(&w->right, w)) == 0) ranker(w);
  uint32_t length;
  const uint32_t axis = okndx(length, flags, call, w);
  check_attention(w);
  const uint32_t parts = count_breaks(w);
  argctl& l = w->left;
  const bool single = l.shape_flags & cf::single;
  if (!single) {
    if (arr_rank(w, cursor_block(&l, w)) != 1) ranker(w);
    if (l.count != length) lener(w);
  }

  uint32_t rb = cursor_block(&w->right, w);
  const uint32_t rank = arr_rank(w, rb);
  uint32_t shape[max_rank];
  uint64_t rows = 1, slice = 1;
  for (uint32_t i = 0; i < rank; ++i) {
    shape[i] = arr_shape(w, rb, i);
    if (i < axis) rows *= shape[i];
    if (i > axis) slice *= shape[i];
  }
  shape[axis] = parts;
  const uint32_t count = checked_count(shape, rank, w);
  gcol(w);
  uint8_t* z = oprslt(static_cast<int32_t>(count), 4 * rank, ty::nested, 0, w);
  std::memcpy(z, shape, 4 * rank);
  const uint32_t result = cursor_block(&w->rslt, w);
  open_items(w);
  const uint8_t type = w->right.type;

  if (count == 0) {
    if (type == ty::nested) {
      copy_sub_arrays(w);
    } else {
      // The prototype: a blank for characters, else a boolean 0.
      const bool text = type == ty::character;
      uint8_t* p = oprslt(1, 0, text ? ty::character : ty::boolean, 0, w);
      std::memset(p, text ? ch::blank : 0, 4);
    }
    close_items(result, w);
    return;
  }

  // From here on nothing is collected: the result and the argument stay
  // where they are.
  uint32_t slot = 0;
  uint64_t steps = 0;
  for (uint64_t row = 0; row < rows; ++row) {
    rewind_cursor(&l);
    if (length == 0) {
      // A positive single count makes one partition even of an empty axis.
      if (parts != 0)
        for (uint64_t s = 0; s < slice; ++s) make_item(result, slot++, 0, 0, slice, w);
      continue;
    }
    uint32_t i = 0;
    int32_t c = ftcint(&l, w);
    while (i < length) {
      if ((++steps & poll_mask) == 0) check_attention(w);
      if (c == 0) {
        if (++i < length) c = ftcint(&l, w);
        continue;
      }
      // The run goes on while the counts are non-zero and do not rise; the
      // count that ends it starts what follows.
      uint32_t n = 1;
      int32_t prev = c;
      while (i + n < length) {
        c = ftcint(&l, w);
        if (c == 0 || c > prev) break;
        prev = c;
        ++n;
      }
      const uint64_t first = (row * length + i) * slice;
      for (uint64_t s = 0; s < slice; ++s) make_item(result, slot++, first + s, n, slice, w);
      i += n;
    }
  }
  rewind_cursor(&l);
  if (slot != count) sup_syser(unit, incomplete_line, w);
  close_items(result, w);
}

}  // namespace kova
