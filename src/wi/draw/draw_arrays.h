// What the drawing commands read of their arrays: ranks, axes and types, and the three
// forms of the figures of rect, ellipse, circle and chord.
#pragma once

#include <cstdint>

#include "core/byte_order.h"
#include "core/frame.h"
#include "core/primitives.h"
#include "wi/draw/qwi_draw.h"

namespace kova::draw {

inline uint32_t rank_of(const uint8_t* v) { return sub_rank4(v) / 4; }
inline uint32_t axis(const uint8_t* v, uint32_t k) { return rd32(v + arr::shape + 4 * k); }
inline bool numeric(uint8_t type) { return type == ty::boolean || type == ty::integer || type == ty::floating; }

// The figures of a command in their three forms: one from the command's items (item 1 a
// scalar), one an item (item 1 a vector), or one a row of a matrix, the command's only
// item. `allowed` says how many numbers a figure may have. `figure(source, first, count,
// float_row)` draws one from the `count` elements (or items) of `source` from `first`,
// `float_row` telling a row of a float matrix, and answers 0 or an error code; the first
// error ends the command with the figures before it drawn. A boolean matrix draws nothing.
template <typename Allowed, typename Figure>
int each_figure(const uint8_t* command, Allowed&& allowed, Figure&& figure) {
  const uint64_t n = sub_count(command);
  // The keyword alone draws nothing.
  if (n < 2) return ok;
  const uint8_t* first = sub_item(command, 1);
  const uint32_t rank = rank_of(first);
  if (rank == 0) {
    if (!allowed(n - 1)) return length;
    return figure(command, 1u, static_cast<uint32_t>(n - 1), false);
  }
  if (rank == 1) {
    for (uint64_t i = 1; i < n; ++i) {
      const uint8_t* item = sub_item(command, i);
      if (rank_of(item) != 1) return draw::rank;
      const uint64_t k = sub_count(item);
      if (!allowed(k)) return length;
      if (const int rc = figure(item, 0u, static_cast<uint32_t>(k), false)) return rc;
    }
    return ok;
  }
  if (rank == 2) {
    if (n != 2) return length;
    const uint32_t rows = axis(first, 0), columns = axis(first, 1);
    if (!allowed(columns)) return length;
    const uint8_t type = sub_type(first);
    if (type == ty::boolean) return ok;
    if (type != ty::integer && type != ty::floating) return domain;
    for (uint32_t r = 0; r < rows; ++r)
      if (const int rc = figure(first, r * columns, columns, type == ty::floating)) return rc;
    return ok;
  }
  return draw::rank;
}

}  // namespace kova::draw
