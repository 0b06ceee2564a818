// Reading the axes of a call back: the axis scratch and the strides.
#include "core/axis.h"

#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/primitive_flags.h"
#include "core/values.h"

namespace kova {

namespace {
constexpr char unit[] = "aplsindx";
constexpr uint32_t max_axis = 63;
}  // namespace

uint32_t multiple_axis(uint32_t& first, uint32_t rank4, uint32_t& count, uint32_t flags, uint32_t& derived,
                       uint32_t call, ws* w) {
  const uint32_t rank = rank4 / 4;
  uint8_t* area = w->at(w->work_bufs[axis_scratch]);
  // Stays 0 for a plain call and for a derived function without an axis list; both then read the
  // axis from bytes 4 and 5 of the entry.
  uint32_t list = 0;
  if (flags & opf::via_derived) {
    derived = call - dfx::operand;
    list = rd32(w->at(derived + dfx::list_offset));
  }
  first = 0;
  count = 0;
  if (list == 0) {
    if (*w->at(call + 5) != 0) axis_error(w);
    const uint32_t a = *w->at(call + 4);
    // No axis and first axis 0 both return 0, so a caller tells them apart by `count`, still 0
    // here and 1 below.
    if (a == 0) return 0;
    if (a - 1 >= rank) axis_error(w);
    first = a - 1;
    wr32(area, first);
    count = 1;
    return 4 * first;
  }
  const uint32_t at = derived + list;
  const uint32_t n = rd32(w->at(at));
  if (n == 0) return 0;
  if (n > max_axis) ranker(w);
  for (uint32_t i = 0; i < n; ++i) {
    // A stored 0 wraps to 0xFFFFFFFF here, so the one test against the rank refuses it as well.
    const uint32_t a = rd32(w->at(at + 4 + 4 * i)) - 1;
    if (a >= rank) axis_error(w);
    for (uint32_t j = 0; j < i; ++j)
      if (rd32(area + 4 * j) == a) axis_error(w);
    wr32(area + 4 * i, a);
  }
  count = n;
  first = rd32(area);
  return 4 * first;
}

void build_multiplier(uint32_t& rank, uint32_t block, uint32_t& shape, ws* w) {
  rank = arr_rank(w, block);
  if (rank == 0) ranker(w);
  shape = block + arr::shape;
  uint8_t* area = w->at(w->work_bufs[stride_scratch]);
  // Runs from the last axis back: shape 2 3 4 gives strides 12, 4, 1, and an axis of length 0
  // makes the strides before it 0.
  uint32_t stride = 1;
  for (uint32_t a = rank; a-- > 0;) {
    wr32(area + 4 * a, stride);
    stride *= arr_shape(w, block, a);
  }
}

}  // namespace kova
