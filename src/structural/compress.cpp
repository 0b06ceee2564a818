// Compress, replicate and expand.
//
// The right argument is seen along the axis as `rows` runs of `n` slices,
// a slice being the `s` consecutive elements that share one position on
// the axis. One pass over the counts of the left argument makes one row of
// the result: a positive count copies the current slice that many times, a
// zero passes over it, a negative count writes that many fill slices.
#include "structural/compress.h"

#include <bit>
#include <cstring>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/values.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

constexpr char unit[] = "aplsrho";
constexpr int compress_line = 4887;
constexpr int expand_line = 5778;
constexpr uint32_t max_length = 0x7fffffff;
constexpr uint32_t max_rank = 63;
constexpr uint32_t poll_mask = 0xffff;  // attention every 65536 steps

bool bit_at(const uint8_t* words, uint64_t i) { return (rd32(words + 4 * (i / 32)) >> (31 - i % 32)) & 1; }

// The right argument as the routines see it along the axis.
struct along_axis {
  uint32_t axis;    // origin 0
  uint32_t length;  // along the axis
  uint64_t rows;    // product of the lengths before the axis
  uint64_t slice;   // product of the lengths after it
};

along_axis view_right(uint32_t axis, uint32_t length, ws* w) {
  const uint32_t rb = cursor_block(&w->right, w);
  const uint32_t rank = arr_rank(w, rb);
  along_axis v{axis, length, 1, 1};
  for (uint32_t i = 0; i < axis && i < rank; ++i) v.rows *= arr_shape(w, rb, i);
  for (uint32_t i = axis + 1; i < rank; ++i) v.slice *= arr_shape(w, rb, i);
  return v;
}

// Allocates the result: the right argument's type and shape, with the
// length along the axis replaced (a scalar right argument gives a vector).
// Returns the element count.
uint32_t make_result(uint32_t axis, uint32_t axis_length, ws* w) {
  const uint32_t rb = cursor_block(&w->right, w);
  const uint32_t rank = arr_rank(w, rb);
  uint32_t shape[max_rank];
  const uint32_t out_rank = rank == 0 ? 1 : rank;
  for (uint32_t i = 0; i < rank; ++i) shape[i] = arr_shape(w, rb, i);
  shape[axis] = axis_length;
  const uint32_t count = checked_count(shape, out_rank, w);
  const uint8_t type = w->right.type;
  if (type == ty::nested) gcol(w);
  uint8_t* z = oprslt(static_cast<int32_t>(count), 4 * out_rank, type, 0, w);
  std::memcpy(z, shape, 4 * out_rank);
  // Boolean results are built by setting bits; fill elements stay 0.
  if (type == ty::boolean) std::memset(z + 4 * out_rank, 0, data_size(type, count));
  return count;
}

// Writes the result's elements in order: copies of slices of the right
// argument and fill slices. Positions and lengths count elements. Nothing
// is allocated while it runs, so its addresses stay good.
class slice_writer {
 public:
  slice_writer(uint64_t slice, ws* w) : w_(w), slice_(slice) {
    type_ = w->right.type;
    size_ = type_ == ty::boolean ? 0 : elem_size(type_);
    const uint32_t rb = cursor_block(&w->right, w);
    right_block_ = rb;
    src_ = w->at(arr_data(w, rb));
    dst_ = w->at(arr_data(w, cursor_block(&w->rslt, w)));
    fill_byte_ = type_ == ty::character ? ch::blank : 0;
  }

  // `times` copies of the slice that starts at element `from`.
  void copy(uint64_t from, uint64_t times) {
    if (size_ == 0) {
      for (uint64_t t = 0; t < times; ++t)
        for (uint64_t k = 0; k < slice_; ++k, ++done_)
          if (bit_at(src_, from + k)) set_bit(static_cast<uint32_t>(done_), dst_);
      return;
    }
    const uint64_t bytes = slice_ * size_;
    const uint8_t* s = src_ + from * size_;
    uint8_t* d = dst_ + done_ * size_;
    for (uint64_t t = 0; t < times; ++t, d += bytes) std::memcpy(d, s, bytes);
    done_ += slice_ * times;
  }

  // `times` fill slices. A nested argument fills with the prototype of the
  // item at element `item` (the bit-31 mark asks the final copy for it);
  // an empty one with its stored prototype.
  void fill(uint64_t times, uint64_t item) {
    const uint64_t n = slice_ * times;
    if (type_ == ty::nested) {
      const uint32_t word = fill_word(item);
      uint8_t* d = dst_ + 4 * done_;
      for (uint64_t i = 0; i < n; ++i) wr32(d + 4 * i, word);
    } else if (size_ != 0) {
      std::memset(dst_ + done_ * size_, fill_byte_, n * size_);
    }
    done_ += n;
  }

  uint64_t done() const { return done_; }

 private:
  uint32_t fill_word(uint64_t item) {
    if (w_->right.count != 0) return rd32(src_ + 4 * item) | fr::prototype_slot_bit;
    const uint8_t* b = w_->at(right_block_);
    if (!stored_prototype(b)) noncer(w_);  // nothing to fill with
    return arr::shape + sub_rank4(b);
  }

  ws* w_;
  uint64_t slice_;
  uint8_t type_;
  uint32_t size_;  // bytes per element; 0 for bits
  uint32_t right_block_;
  const uint8_t* src_;
  uint8_t* dst_;
  uint8_t fill_byte_;
  uint64_t done_ = 0;
};

// Every element the result was made for has been written.
void check_complete(const slice_writer& out, uint32_t count, int line, ws* w) {
  if (out.done() != count) sup_syser(unit, line, w);
}

// The boolean fast path: a boolean vector as long as the axis of a vector
// or matrix; the set bits pick the slices, a zero word skips 32 at once.
void compress_by_bits(const along_axis& v, uint32_t picked, ws* w) {
  const uint32_t count = make_result(v.axis, picked, w);
  slice_writer out(v.slice, w);
  const uint8_t* bits = w->at(cursor_block(&w->left, w) + w->left.first_off);
  const uint32_t n = v.length;
  const uint32_t words = (n + 31) / 32;
  uint64_t steps = 0;
  for (uint64_t row = 0; row < v.rows; ++row) {
    for (uint32_t wi = 0; wi < words; ++wi) {
      if ((++steps & poll_mask) == 0) check_attention(w);
      uint32_t word = rd32(bits + 4 * wi);
      if (wi + 1 == words && n % 32 != 0) word &= ~0u << (32 - n % 32);
      while (word != 0) {
        const uint32_t b = static_cast<uint32_t>(std::countl_zero(word));
        word &= ~(0x80000000u >> b);
        out.copy((row * n + 32 * wi + b) * v.slice, 1);
      }
    }
  }
  check_complete(out, count, compress_line, w);
  if (w->right.type == ty::nested) copy_sub_arrays(w);
}

// The first steps of both: no nested left, the axis and the right
// argument's length along it, and the sums of the counts.
struct counted {
  uint32_t axis, length, total, zeros, positives;
};

counted count_left(uint32_t call, uint32_t flags, ws* w) {
  if (w->left.type == ty::nested) domner(w);
  counted k{};
  k.axis = okndx(k.length, flags, call, w);
  k.total = compress_count_sum(k.zeros, k.positives, w);
  return k;
}

}  // namespace

uint32_t compress_count_sum(uint32_t& zeros, uint32_t& positives, ws* w) {
  argctl& l = w->left;
  const uint32_t n = l.count;
  uint64_t sum = 0;
  uint32_t p = 0, z = 0;
  if (n != 0 && l.type == ty::boolean) {
    const uint8_t* bits = w->at(cursor_block(&l, w) + l.first_off);
    for (uint32_t i = 0; i < n; i += 32) {
      uint32_t word = rd32(bits + 4 * (i / 32));
      if (n - i < 32) word &= ~0u << (32 - (n - i));
      p += static_cast<uint32_t>(std::popcount(word));
    }
    z = n - p;
    sum = p;
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      if ((i & poll_mask) == poll_mask) check_attention(w);
      const int64_t c = ftcint(&l, w);
      if (c > 0) {
        ++p;
        sum += static_cast<uint64_t>(c);
      } else if (c == 0) {
        ++z;
      } else {
        sum += static_cast<uint64_t>(-c);
      }
      if (sum > max_length) xwsfll(w);
    }
  }
  rewind_cursor(&l);
  zeros = z;
  positives = p;
  return static_cast<uint32_t>(sum);
}

void cmprs(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  const counted k = count_left(call, flags, w);
  const uint32_t axis = k.axis, length = k.length, total = k.total, zeros = k.zeros, positives = k.positives;
  argctl& l = w->left;
  const argctl& r = w->right;
  const uint32_t left_rank = arr_rank(w, cursor_block(&l, w));
  const uint32_t right_rank = arr_rank(w, cursor_block(&r, w));
  along_axis v = view_right(axis, length, w);

  if (l.type == ty::boolean && left_rank == 1 && (right_rank == 1 || right_rank == 2) && l.count == length &&
      positives > 0 && v.rows * v.slice != 0)
    return compress_by_bits(v, positives, w);

  // The result's length along the axis, the counts taken per pass, and
  // how the counts meet the slices: in order (a negative count replaces its
  // slice by fills), or with the fills inserted before the slices (the
  // fill anchor is the row's first slice), or with the one slice along the
  // axis serving every count.
  uint64_t axis_length = total;
  uint64_t per_pass = l.count;
  bool anchored = false, one_slice = false;
  const bool right_single = r.shape_flags & cf::single;
  if (l.shape_flags & cf::single) {
    if (length == 0 && positives + zeros == 0) {
      anchored = true;  // fills over an empty axis
      per_pass = 1;
    } else {
      axis_length = uint64_t{total} * length;
      if (axis_length > max_length) xwsfll(w);
      per_pass = length;
    }
  } else {
    if (left_rank != 1) ranker(w);
    if (!right_single && l.count != length) {
      anchored = true;
      if (positives + zeros != length) {
        if (length != 1) lener(w);
        one_slice = true;
      }
    }
  }

  const uint32_t count = make_result(axis, static_cast<uint32_t>(axis_length), w);
  if (count == 0) {
    if (r.type == ty::nested) copy_sub_arrays(w);
    return;
  }
  v = view_right(axis, length, w);
  slice_writer out(v.slice, w);
  const uint64_t step = (right_single || one_slice) ? 0 : v.slice;
  uint64_t at = 0, passed = 0, steps = 0;
  for (uint64_t row = 0; row < v.rows; ++row) {
    rewind_cursor(&l);
    if (one_slice) at = row * v.slice;
    const uint64_t anchor = at;
    for (uint64_t i = 0; i < per_pass; ++i) {
      if ((++steps & poll_mask) == 0) check_attention(w);
      const int64_t c = ftcint(&l, w);
      if (c > 0) {
        out.copy(at, static_cast<uint64_t>(c));
        at += step;
      } else if (c == 0 || !anchored) {
        passed = at;
        at += step;
        if (c < 0) out.fill(static_cast<uint64_t>(-c), passed);
      } else {
        out.fill(static_cast<uint64_t>(-c), anchor);
      }
    }
  }
  rewind_cursor(&l);
  check_complete(out, count, compress_line, w);
  if (r.type == ty::nested) copy_sub_arrays(w);
}

void expnd(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  const counted k = count_left(call, flags, w);
  const uint32_t axis = k.axis, length = k.length, total = k.total, zeros = k.zeros, positives = k.positives;
  argctl& l = w->left;
  const argctl& r = w->right;
  if (!(l.shape_flags & cf::single) && arr_rank(w, cursor_block(&l, w)) != 1) ranker(w);
  const bool right_single = r.shape_flags & cf::single;
  if (!right_single && positives != length) lener(w);
  const uint64_t axis_length = uint64_t{total} + zeros;
  if (axis_length > max_length) xwsfll(w);

  const uint32_t count = make_result(axis, static_cast<uint32_t>(axis_length), w);
  if (count == 0) {
    if (r.type == ty::nested) copy_sub_arrays(w);
    return;
  }
  const along_axis v = view_right(axis, length, w);
  slice_writer out(v.slice, w);
  const uint64_t step = right_single ? 0 : v.slice;
  uint64_t at = 0, steps = 0;
  for (uint64_t row = 0; row < v.rows; ++row) {
    rewind_cursor(&l);
    // Fills take the prototype of the row's first item.
    const uint64_t anchor = at;
    for (uint32_t i = 0; i < l.count; ++i) {
      if ((++steps & poll_mask) == 0) check_attention(w);
      const int64_t c = ftcint(&l, w);
      if (c > 0) {
        out.copy(at, static_cast<uint64_t>(c));
        at += step;
      } else {
        out.fill(c == 0 ? 1 : static_cast<uint64_t>(-c), anchor);
      }
    }
  }
  rewind_cursor(&l);
  check_complete(out, count, expand_line, w);
  if (r.type == ty::nested) copy_sub_arrays(w);
}

}  // namespace kova
