// Take and drop. The left argument becomes one signed count per axis of
// the result; drop turns its counts into the take counts that keep what
// remains, and both then fill the result and copy one block of the right
// argument into it, row by row along the last axis.
#include "structural/take_drop.h"

#include <cstring>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/movement.h"
#include "core/axis.h"
#include "core/primitive_flags.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "structural/element_copy.h"
#include "structural/search.h"

namespace kova {

namespace {

constexpr uint32_t max_counts = 63;
constexpr uint8_t blank = 32;
constexpr int64_t size_limit = 0x80000000LL;

int64_t magnitude(int32_t c) { return c < 0 ? -static_cast<int64_t>(c) : c; }

// Whether the call carries an axis, even an empty list of them.
bool has_axis(uint32_t call, uint32_t flags, ws* w) {
  if (flags & opf::via_derived) return rd32(w->at(call - dfx::operand + dfx::list_offset)) != 0;
  return *w->at(call + call_entry::axis) != 0 || *w->at(call + call_entry::fraction) != 0;
}

// The counts of the call, one per result axis, and the right argument's
// shape extended to as many axes. Returns false when the result is a copy
// of the right argument (already pushed).
bool take_counts(bool take, int32_t* counts, int64_t* shape, uint32_t& n, uint32_t call, uint32_t flags, ws* w) {
  const uint32_t rb = cursor_block(&w->right, w);
  const uint32_t rank = arr_rank(w, rb);
  uint8_t type;
  uint32_t data;
  if ((w->left.shape_flags & cf::empty) && rank == 0) {
    zisb(type, data, w);
    return false;
  }
  if (w->left.type == ty::nested) domner(w);
  if (arr_rank(w, cursor_block(&w->left, w)) > 1) ranker(w);
  if (!has_axis(call, flags, w)) {
    n = w->left.count;
    if (n == 0 || n > max_counts) lener(w);
    for (uint32_t i = 0; i < n; ++i) counts[i] = ftcint(&w->left, w);
  } else {
    uint32_t first, count, derived = 0;
    multiple_axis(first, 4 * rank, count, flags, derived, call, w);
    if (count != w->left.count) axis_error(w);
    if (count == 0) {
      zisb(type, data, w);
      return false;
    }
    n = rank;
    if (n == 0) ranker(w);
    for (uint32_t i = 0; i < n; ++i) counts[i] = take ? rdi32(w->at(rb + arr::shape + 4 * i)) : 0;
    const uint8_t* axes = w->at(w->work_bufs[axis_scratch]);
    uint32_t at[max_counts];
    for (uint32_t i = 0; i < count; ++i) at[i] = rd32(axes + 4 * i);
    for (uint32_t i = 0; i < count; ++i) counts[at[i]] = ftcint(&w->left, w);
  }
  if (rank == 0) {
    for (uint32_t i = 0; i < n; ++i) shape[i] = 1;
  } else {
    if (rank != n) lener(w);
    for (uint32_t i = 0; i < n; ++i) shape[i] = rd32(w->at(rb + arr::shape + 4 * i));
  }
  return true;
}

void take_common(bool take, uint32_t call, uint32_t flags, ws* w) {
  int32_t counts[max_counts];
  int64_t shape[max_counts];
  uint32_t n = 0;
  if (!take_counts(take, counts, shape, n, call, flags, w)) return;
  if (!take) {
    // The elements kept by a drop are those a take of what remains keeps.
    for (uint32_t i = 0; i < n; ++i) {
      const int64_t d = magnitude(counts[i]);
      const int64_t t = d <= shape[i] ? shape[i] - d : 0;
      counts[i] = static_cast<int32_t>(counts[i] > 0 ? -t : t);
    }
  }
  uint64_t count = 1;
  for (uint32_t i = 0; i < n && count != 0; ++i) {
    count *= static_cast<uint64_t>(magnitude(counts[i]));
    if (count >= static_cast<uint64_t>(size_limit)) {
      bool zero = false;
      for (uint32_t j = i + 1; j < n; ++j) zero = zero || counts[j] == 0;
      if (!zero) xwsfll(w);
      count = 0;
    }
  }
  const uint8_t type = w->right.type;
  if (type == ty::nested) gcol(w);
  uint8_t* z = oprslt(static_cast<int32_t>(count), 4 * n, type, 0, w);
  for (uint32_t i = 0; i < n; ++i) wr32(z + 4 * i, static_cast<uint32_t>(magnitude(counts[i])));
  uint8_t* out = z + 4 * n;
  if (count == 0) {
    if (type == ty::nested) copy_sub_arrays(w);
    return;
  }
  const uint32_t rb = cursor_block(&w->right, w);
  const uint64_t source_count = w->right.count;
  // When the right argument covers the whole result no fill shows: only
  // the unused bits of a last boolean word are cleared.
  bool covered = source_count != 0;
  for (uint32_t i = 0; i < n && covered; ++i) covered = magnitude(counts[i]) <= shape[i];
  if (covered && type != ty::nested) {
    if (type == ty::boolean) wr32(out + data_size(type, count) - 4, 0);
  } else switch (type) {
    case ty::character: std::memset(out, blank, count); break;
    case ty::nested: {
      uint32_t mark;
      if (source_count == 0) {
        const uint32_t head = arr::shape + arr_rank4(w, rb);
        if (blk_length(w, rb) < head + 12) noncer(w);
        mark = head;
      } else {
        mark = rd32(w->at(arr_data(w, rb))) | fr::prototype_slot_bit;
      }
      for (uint64_t i = 0; i < count; ++i) wr32(out + 4 * i, mark);
      break;
    }
    default: std::memset(out, 0, data_size(type, count)); break;
  }
  if (source_count != 0) {
    if (!take) check_attention(w);
    // Where the copied block starts in the right argument and in the result.
    int64_t extent[max_counts], from[max_counts], to[max_counts];
    uint64_t block = 1;
    for (uint32_t i = 0; i < n; ++i) {
      const int64_t c = magnitude(counts[i]);
      extent[i] = c < shape[i] ? c : shape[i];
      from[i] = to[i] = 0;
      if (counts[i] < 0) {
        const int64_t d = shape[i] - c;
        if (d >= 1) from[i] = d; else to[i] = -d;
      }
      block *= static_cast<uint64_t>(extent[i]);
    }
    if (block != 0) {
      int64_t sstride[max_counts], zstride[max_counts];
      sstride[n - 1] = zstride[n - 1] = 1;
      for (uint32_t i = n - 1; i > 0; --i) {
        sstride[i - 1] = sstride[i] * shape[i];
        zstride[i - 1] = zstride[i] * magnitude(counts[i]);
      }
      const uint64_t row = static_cast<uint64_t>(extent[n - 1]);
      const uint64_t zrow = static_cast<uint64_t>(magnitude(counts[n - 1]));
      const uint32_t size = get_inc(type);
      const uint8_t* src = w->at(arr_data(w, rb));
      int64_t pos[max_counts] = {};
      attention_meter meter(w);
      for (uint64_t r = 0, rows = block / row; r < rows; ++r) {
        int64_t s = from[n - 1], d = to[n - 1];
        for (uint32_t i = 0; i + 1 < n; ++i) {
          s += (pos[i] + from[i]) * sstride[i];
          d += (pos[i] + to[i]) * zstride[i];
        }
        if (type == ty::boolean) {
          copy_bits(out, static_cast<uint64_t>(d), src, static_cast<uint64_t>(s), row);
        } else {
          if (type == ty::nested) {
            // The padding of a row that receives items stands for the
            // fill item of the first item placed in it.
            const uint32_t mark = rd32(src + 4 * s) | fr::prototype_slot_bit;
            uint8_t* zr = out + 4 * (static_cast<uint64_t>(d) - static_cast<uint64_t>(to[n - 1]));
            for (uint64_t i = 0; i < zrow; ++i) wr32(zr + 4 * i, mark);
          }
          std::memmove(out + size * d, src + size * s, size * row);
        }
        meter.add(row);
        for (uint32_t i = n - 1; i-- > 0;) {
          if (++pos[i] < extent[i]) break;
          pos[i] = 0;
        }
      }
    }
  }
  if (type == ty::nested) copy_sub_arrays(w);
}

}  // namespace

void taked(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) { take_common(true, call, flags, w); }
void drop(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) { take_common(false, call, flags, w); }

}  // namespace kova
