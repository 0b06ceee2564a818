// Array values and result allocation.
#include "core/values.h"

#include <cstring>

#include "core/errors.h"
#include "core/heap.h"
#include "core/heap_reuse.h"

namespace kova {

uint64_t arr_count_of_rank(const ws* w, uint32_t b) {
  uint64_t n = 1;
  for (uint32_t i = 0, r = arr_rank(w, b); i < r; ++i) n *= arr_shape(w, b, i);
  return n;
}

namespace {
// Largest element count of a type whose data grows with the count.
constexpr int32_t max_count(uint8_t type) {
  switch (elem_size(type)) {
    case 4: return 0x1ffffffe;
    case 8: return 0x0ffffffe;
    case 16: return 0x07fffffe;
    default: return 0x7fffffff;
  }
}

// A value-stack entry.
constexpr int8_t tag_owned_array = static_cast<int8_t>(0x81);
}  // namespace

namespace {
uint8_t* place_result(int32_t n, uint32_t rank4, uint8_t type, uint32_t extra, ws* w, int clean, bool reuse) {
  wr16(w->at(rsl::bit_count), 0);
  const bool nested_build = w->eval_flags & evb::nested_build;
  if (!nested_build) {
    // Provisional entry; it stays on the stack if the allocation fails, for
    // the error handler to unwind.
    w->sp -= 6;
    uint8_t* e = w->at(w->sp);
    e[0] = 0;
    e[1] = seb::building;
    wr32(e + 2, 0);
  }
  *w->at(rsl::type) = type;
  wr32(w->at(rsl::count), static_cast<uint32_t>(n));
  w->rslt_count = static_cast<uint32_t>(n);
  if (n < 0) xwsfll(w);
  if (!is_array_type(type)) noncer(w);
  if (n > max_count(type)) xwsfll(w);
  uint64_t data = data_size(type, static_cast<uint64_t>(n));
  if (type == ty::nested) data += extra;
  wr32(w->at(rsl::elem_size), elem_size(type));
  const uint32_t first = rank4 + arr::shape;
  wr32(w->at(rsl::next_elem), first);
  const uint64_t length = array_block_length(rank4, data);
  uint32_t b;
  if (nested_build) {
    b = nest_alloc(length, w);
    wr32(w->at(rsl::nest_slot), b);
    wr32(w->at(rsl::slot), rsl::nest_slot);
  } else {
    b = reuse ? heap_alloc_reuse(length, w) : heap_alloc(length, w);
    uint8_t* e = w->at(w->sp);
    e[0] = static_cast<uint8_t>(tag_owned_array);
    wr32(e + 2, b);
    set_owner(w, b, w->sp, owner::stack);
    wr32(w->at(rsl::slot), w->sp + 2);
  }
  if (type == ty::nested) wr32(w->at(rsl::item_pos), static_cast<uint32_t>(first + 4 * uint64_t(n)));
  set_arr_header(w, b, type, static_cast<uint16_t>(rank4));
  // A clean result starts with its data all zero (a reused block is not).
  if (clean) std::memset(w->at(b + arr::shape + rank4), 0, static_cast<size_t>(data));
  return w->at(b + arr::shape);
}

}  // namespace

uint8_t* oprslt_common(int32_t n, uint32_t rank4, uint8_t type, uint32_t extra, ws* w, int clean) {
  return place_result(n, rank4, type, extra, w, clean, false);
}

uint8_t* oprslt_reuse(int32_t n, uint32_t rank4, uint8_t type, ws* w) {
  return place_result(n, rank4, type, 0, w, 0, type != ty::nested);
}

uint8_t* oprslt(int32_t n, uint32_t rank4, uint8_t type, uint32_t extra, ws* w) {
  return oprslt_common(n, rank4, type, extra, w, 0);
}

uint8_t* oprslt_clean(int32_t n, uint32_t rank4, uint8_t type, uint32_t extra, ws* w) {
  return oprslt_common(n, rank4, type, extra, w, 1);
}

}  // namespace kova
