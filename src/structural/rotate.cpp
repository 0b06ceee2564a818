// Reverse, rotate and transpose: elements move one by one by index, so
// that every element type goes through the same walk; runs of adjacent
// elements are copied as one block where the type allows it.
#include "structural/rotate.h"

#include <cstring>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/movement.h"
#include "core/system_variable_store.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "structural/element_copy.h"
#include "structural/search.h"

namespace kova {

namespace {

// Builds the results of reverse, rotate and transpose, each of which fills a newly made block from
// the right argument. Reverse and rotate get theirs from similar_result, which copies the shape,
// and walk it in blocks of n cells along the chosen axis. Transpose reduces its axes to a map from
// right axis to result axis and lets one stride walk serve both the monadic and dyadic forms. The
// data moves through a mover, which knows only addresses and an element size. The axis arrays are
// fixed at 63 entries, so no rank may exceed that.
constexpr uint32_t max_axes = 63;

// Moves elements of one type between two data areas by element index.
// The loops are written once per element size, so that each move is a
// plain load and store.
struct mover {
  const uint8_t* src;
  uint8_t* dst;
  uint8_t type;
  uint64_t size;  // bytes per element; 0 for booleans

  void one(uint64_t from, uint64_t to) const {
    if (size == 0) {
      // Booleans are packed eight to a byte, so an element has no address of its own and goes by
      // bit position.
      copy_bits(dst, to, src, from, 1);
    } else {
      std::memcpy(dst + size * to, src + size * from, size);
    }
  }
  // n adjacent elements.
  void run(uint64_t from, uint64_t to, uint64_t n) const {
    if (size == 0) {
      copy_bits(dst, to, src, from, n);
    } else {
      std::memcpy(dst + size * to, src + size * from, size * n);
    }
  }
  // n adjacent elements in reverse order: `to` + i gets `from` + n - 1 - i.
  void reversed(uint64_t from, uint64_t to, uint64_t n) const {
    switch (size) {
      case 0: return reverse_bits(dst, to, src, from, n);
      case 1: return reversed_as<1>(from, to, n);
      case 4: return reversed_as<4>(from, to, n);
      case 8: return reversed_as<8>(from, to, n);
      // Sizes without a fixed-size loop, such as 16 bytes, go element by element through one().
      default:
        for (uint64_t i = 0; i < n; ++i) one(from + n - 1 - i, to + i);
    }
  }
  // n elements from `from` on, `step` elements apart, to `to` on.
  void strided(int64_t from, int64_t step, uint64_t to, uint64_t n) const {
    switch (size) {
      case 1: return strided_as<1>(from, step, to, n);
      case 4: return strided_as<4>(from, step, to, n);
      case 8: return strided_as<8>(from, step, to, n);
      default:
        for (uint64_t k = 0; k < n; ++k, from += step) one(static_cast<uint64_t>(from), to + k);
    }
  }

  template <size_t S>
  void reversed_as(uint64_t from, uint64_t to, uint64_t n) const {
    // `in` points one past the last source element, so S * (i + 1) back from it is the last
    // element for i = 0 and the first for i = n - 1.
    const uint8_t* in = src + S * (from + n);
    uint8_t* out = dst + S * to;
    for (uint64_t i = 0; i < n; ++i) std::memcpy(out + S * i, in - S * (i + 1), S);
  }
  template <size_t S>
  void strided_as(int64_t from, int64_t step, uint64_t to, uint64_t n) const {
    const uint8_t* in = src + S * from;
    uint8_t* out = dst + S * to;
    const int64_t d = static_cast<int64_t>(S) * step;
    for (uint64_t k = 0; k < n; ++k, in += d) std::memcpy(out + S * k, in, S);
  }
  // The rows-by-cols matrix at `src` transposed into `dst`, in square tiles
  // so that both sides stay in the cache.
  template <size_t S>
  void transpose_as(uint64_t rows, uint64_t cols, attention_meter& meter) const {
    constexpr uint64_t tile = 32;
    for (uint64_t i0 = 0; i0 < rows; i0 += tile) {
      const uint64_t i1 = i0 + tile < rows ? i0 + tile : rows;
      for (uint64_t j0 = 0; j0 < cols; j0 += tile) {
        const uint64_t j1 = j0 + tile < cols ? j0 + tile : cols;
        for (uint64_t i = i0; i < i1; ++i) {
          const uint8_t* in = src + S * (i * cols);
          for (uint64_t j = j0; j < j1; ++j) std::memcpy(dst + S * (j * rows + i), in + S * j, S);
        }
      }
      meter.add((i1 - i0) * cols);
    }
  }
  // False means that nothing was moved, as for booleans, and the caller has to do the whole
  // transpose itself.
  bool transpose_matrix(uint64_t rows, uint64_t cols, attention_meter& meter) const {
    switch (size) {
      case 1: transpose_as<1>(rows, cols, meter); return true;
      case 4: transpose_as<4>(rows, cols, meter); return true;
      case 8: transpose_as<8>(rows, cols, meter); return true;
      default: return false;
    }
  }
};

mover mover_for(uint8_t type, const uint8_t* src, uint8_t* dst) {
  return {src, dst, type, type == ty::boolean ? 0 : uint64_t{get_inc(type)}};
}

uint32_t right_block(ws* w) { return cursor_block(&w->right, w); }
uint32_t right_length(uint32_t axis, ws* w) { return rd32(w->at(right_block(w) + arr::shape + 4 * axis)); }

// Elements in one cell below `axis` of the right argument.
uint64_t cell_size(uint32_t axis, ws* w) {
  // For shape 2 3 4 this gives 12 for axis 0, 4 for axis 1 and 1 for the last axis. It is also the
  // distance between neighbours along `axis`.
  uint64_t s = 1;
  for (uint32_t i = axis + 1; i < arr_rank(w, right_block(w)); ++i) s *= right_length(i, w);
  return s;
}

// A result like the right argument, its shape copied; the data areas of
// both come back in a mover.
mover similar_result(ws* w) {
  const uint32_t rank4 = arr_rank4(w, right_block(w));
  const uint8_t type = w->right.type;
  // rank4 is the shape's length in bytes, and the result's data starts right behind its shape. The
  // source address is taken only after the result has been created.
  uint8_t* shape = create_similar(static_cast<int32_t>(w->right.count), rank4, type, w);
  std::memcpy(shape, w->at(right_block(w) + arr::shape), rank4);
  return mover_for(type, w->at(arr_data(w, right_block(w))), shape + rank4);
}

// The transposed result: `map` gives each right axis its result axis, the
// largest entry being `top`.
void transpose(const uint32_t* map, uint32_t top, ws* w) {
  const uint32_t rank = arr_rank(w, right_block(w));
  const uint32_t zrank = top + 1;
  int64_t length[max_axes], stride[max_axes];
  // Starting from the largest length lets the minimum below work for the first right axis that
  // arrives as well as for later ones. Every entry up to `top` must occur in `map`, or its length
  // would stay at this value.
  for (uint32_t j = 0; j < zrank; ++j) length[j] = 0x7FFFFFFF, stride[j] = 0;
  uint64_t s = 1;
  for (uint32_t i = rank; i-- > 0;) {
    const int64_t n = right_length(i, w);
    if (n < length[map[i]]) length[map[i]] = n;
    // Right axes sent to the same result axis add their strides, which walks a diagonal. A 3 by 3
    // matrix with map 0 0 gets length 3 and stride 3 + 1 = 4, so it picks elements 0, 4 and 8.
    stride[map[i]] += static_cast<int64_t>(s);
    s *= static_cast<uint64_t>(n);
  }
  uint64_t count = 1;
  for (uint32_t j = 0; j < zrank; ++j) count *= static_cast<uint64_t>(length[j]);
  const uint8_t type = w->right.type;
  if (type == ty::nested) gcol(w);
  uint8_t* z = oprslt(static_cast<int32_t>(count), 4 * zrank, type, 0, w);
  for (uint32_t j = 0; j < zrank; ++j) wr32(z + 4 * j, static_cast<uint32_t>(length[j]));
  if (count != 0) {
    const mover m = mover_for(type, w->at(arr_data(w, right_block(w))), z + 4 * zrank);
    attention_meter meter(w);
    const bool plain_matrix = rank == 2 && zrank == 2 && map[0] == 1 && map[1] == 0;
    // The tiled loops pay only for a large matrix. A smaller one, or one whose element size has no
    // tiled loop, takes the general walk.
    if (!plain_matrix || count < 4096 ||
        !m.transpose_matrix(static_cast<uint64_t>(length[1]), static_cast<uint64_t>(length[0]), meter)) {
      // Odometer over the result axes but the last; the last runs inside.
      int64_t counter[max_axes] = {};
      const uint64_t inner = static_cast<uint64_t>(length[top]);
      const int64_t step = stride[top];
      uint64_t to = 0;
      int64_t base = 0;
      // A 2 by 3 matrix with map 1 0 has result lengths 3 2 and strides 1 3. The inner run takes
      // elements 0 3, then the odometer moves base to 1 for 1 4 and to 2 for 2 5.
      while (to < count) {
        m.strided(base, step, to, inner);
        to += inner;
        meter.add(inner);
        for (uint32_t j = top; j-- > 0;) {
          base += stride[j];
          if (++counter[j] < length[j]) break;
          // The axis is used up: base goes back to where this axis started, and the next axis
          // outwards steps.
          base -= stride[j] * length[j];
          counter[j] = 0;
        }
      }
    }
  }
  if (type == ty::nested) copy_sub_arrays(w);
}

void copy_right(ws* w) {
  uint8_t type;
  uint32_t data;
  zisb(type, data, w);
}

}  // namespace

// Each block holds n cells of s elements, and cell i of the result is cell n - 1 - i of the
// argument. For shape 2 3 on axis 0, s is 3 and n is 2, so the two rows change places as whole
// runs.
void revm(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  uint32_t n = 0;
  const uint32_t axis = okndx(n, flags, call, w);
  const uint64_t count = w->right.count;
  const bool scalar = arr_rank(w, right_block(w)) == 0;
  // cell_size has no axis to work from on a scalar, which counts as a single cell of one element.
  const uint64_t s = scalar ? 1 : cell_size(axis, w);
  const mover m = similar_result(w);
  // Beyond this point n and s are nonzero, so the block loop advances.
  if (count == 0) return;
  attention_meter meter(w);
  const uint64_t block = s * n;
  for (uint64_t f = 0; f < count; f += block) {
    if (s == 1) {
      m.reversed(f, f, n);
    } else {
      for (uint64_t i = 0; i < n; ++i) m.run(f + (n - 1 - i) * s, f + i * s, s);
    }
    meter.add(block);
  }
}

// Rotates each line along the axis by its own amount, or all lines by one amount if the left
// argument is a scalar. Otherwise the left shape must be the right shape without the rotated axis:
// for a right shape 2 3 4 rotated on axis 1, it has to be 2 4.
void rotd(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  if (w->left.type == ty::nested) domner(w);
  uint32_t n = 0;
  const uint32_t axis = okndx(n, flags, call, w);
  const uint32_t rank = arr_rank(w, right_block(w));
  const uint32_t lb = cursor_block(&w->left, w);
  const bool single = arr_rank(w, lb) == 0;
  if (!single) {
    if (arr_rank(w, lb) + 1 != rank) ranker(w);
    for (uint32_t i = 0, j = 0; i < rank; ++i) {
      if (i == axis) continue;
      if (rd32(w->at(lb + arr::shape + 4 * j++)) != right_length(i, w)) lener(w);
    }
  }
  const uint64_t count = w->right.count;
  const uint64_t s = rank == 0 ? 1 : cell_size(axis, w);
  const mover m = similar_result(w);
  if (count == 0) return;
  const int32_t fixed = single ? ftcint(&w->left, w) : 0;
  attention_meter meter(w);
  const uint64_t block = s * n;
  for (uint64_t f = 0; f < count; f += block) {
    for (uint64_t j = 0; j < s; ++j) {
      // The left cursor gives one amount per line, so these loops must visit the lines in
      // row-major order of the remaining axes, each exactly once.
      const int64_t a = single ? fixed : ftcint(&w->left, w);
      // The remainder takes the sign of `a`, so n is added before the second one: with n = 5, an
      // amount of -1 becomes 4 and 7 becomes 2.
      const int64_t r = ((a % static_cast<int64_t>(n)) + n) % n;
      const uint64_t base = f + j;
      if (s == 1) {
        // On the last axis a line is contiguous, and two runs do it. With n = 5 and r = 1,
        // elements 1 to 4 go to the front and element 0 goes to the end.
        m.run(base + r, base, n - r);
        m.run(base, base + n - r, r);
      } else {
        for (uint64_t i = 0; i < n; ++i) m.one(base + ((i + r) % n) * s, base + i * s);
      }
    }
    meter.add(block);
  }
}

void trans_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  const uint32_t rank = arr_rank(w, right_block(w));
  if (rank <= 1) return copy_right(w);
  uint32_t map[max_axes];
  // Reversing the axis order sends right axis 0 to the last result axis.
  for (uint32_t i = 0; i < rank; ++i) map[i] = rank - 1 - i;
  transpose(map, rank - 1, w);
}

void trans_dyadic(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  if (w->left.type == ty::nested) domner(w);
  noind(flags, call, w);
  if (arr_rank(w, cursor_block(&w->left, w)) > 1) ranker(w);
  const uint32_t rank = arr_rank(w, right_block(w));
  if (w->left.count != rank) lener(w);
  if (rank == 0) return copy_right(w);
  const int32_t io = get_qio(w);
  uint32_t map[max_axes];
  uint32_t top = 0;
  for (uint32_t i = 0; i < rank; ++i) {
    // The index origin is taken off, so that map entries count from 0.
    const int64_t v = static_cast<int64_t>(ftcint(&w->left, w)) - io;
    if (v < 0) domner(w);
    map[i] = static_cast<uint32_t>(v);
    if (map[i] > top) top = map[i];
  }
  // The result axes must be 0 to top without a gap. In origin 1, a left argument 1 1 is accepted
  // as a diagonal, while 1 3 leaves axis 1 unfilled and is refused. This also keeps top below the
  // rank, and so within the axis arrays.
  for (uint32_t j = 0; j <= top; ++j) {
    bool found = false;
    for (uint32_t i = 0; i < rank && !found; ++i) found = map[i] == j;
    if (!found) domner(w);
  }
  if (rank == 1) return copy_right(w);
  transpose(map, top, w);
}

}  // namespace kova
