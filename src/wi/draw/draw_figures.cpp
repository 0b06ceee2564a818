// Straight-line figures and axis-aligned ellipses: line, seg, poly, rect and ellipse.
// Coordinates are in the units of the current scale, y before x; each command takes
// several figures, drawn one after the other, so that those before a bad one stay drawn.
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"
#include "widgets/controls/canvas.h"
#include "wi/draw/draw_arrays.h"
#include "wi/draw/qwi_draw.h"

namespace kova {

namespace {

using draw::axis;
using draw::numeric;
using draw::rank_of;

// An edge: a converted position plus a converted length, in integers, kept in 32 bits.
int32_t edge(int32_t at, int32_t length) {
  const int64_t e = int64_t{at} + length;
  if (e > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (e < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(e);
}

// `count` numbers of `source` from element (or item) `first`; false when one cannot be read.
bool read_numbers(const uint8_t* source, uint32_t first, uint32_t count, double* v) {
  uint8_t failed = 0;
  for (uint32_t j = 0; j < count; ++j) v[j] = get_nth_float(first + j, source, &failed);
  return failed == 0;
}

// A matrix of points or lines: rank 2 and numbers.
int check_matrix(const uint8_t* m) {
  if (rank_of(m) != 2) return draw::rank;
  if (!numeric(sub_type(m))) return draw::domain;
  return draw::ok;
}

}  // namespace

int QwiDraw::DrawLine(const uint8_t* command, draw_cache&) {
  const uint64_t n = sub_count(command);
  for (uint64_t i = 1; i < n; ++i) {
    const uint8_t* m = sub_item(command, i);
    if (const int rc = check_matrix(m)) return rc;
    if (axis(m, 1) != 2) return draw::length;
    const uint32_t rows = axis(m, 0);
    // One connected line a matrix.
    if (rows >= 2) PolyLine(m, 0, rows);
  }
  return draw::ok;
}

int QwiDraw::DrawSeg(const uint8_t* command, draw_cache&) {
  const uint64_t n = sub_count(command);
  for (uint64_t i = 1; i < n; ++i) {
    const uint8_t* m = sub_item(command, i);
    if (const int rc = check_matrix(m)) return rc;
    const uint32_t rows = axis(m, 0), columns = axis(m, 1);
    if (columns % 2 != 0) return draw::length;
    // Fewer than two points a line ends the command, drawing nothing more.
    if (columns < 4) return draw::ok;
    // One line a row.
    for (uint32_t r = 0; r < rows; ++r) PolyLine(m, r * (columns / 2), columns / 2);
  }
  return draw::ok;
}

int QwiDraw::DrawPoly(const uint8_t* command, draw_cache&) {
  const uint64_t n = sub_count(command);
  for (uint64_t i = 1; i < n; ++i) {
    const uint8_t* m = sub_item(command, i);
    if (const int rc = check_matrix(m)) return rc;
    if (axis(m, 1) != 2) return draw::length;
    const uint32_t rows = axis(m, 0);
    if (rows < 3) continue;
    std::vector<TPoint> points;
    try {
      points.resize(rows);
    } catch (const std::bad_alloc&) {
      return draw::no_memory;
    }
    uint8_t failed = 0;
    for (uint32_t r = 0; r < rows; ++r) {
      points[r].y = UserYtoPixels(get_nth_float(2 * r, m, &failed));
      points[r].x = UserXtoPixels(get_nth_float(2 * r + 1, m, &failed));
    }
    canvas->Polygon(points.data(), static_cast<int>(rows) - 1);
  }
  return draw::ok;
}

int QwiDraw::DrawRect(const uint8_t* command, draw_cache&) {
  const auto boxes = [](uint64_t k) { return k == 4 || k == 6; };
  return draw::each_figure(command, boxes, [&](const uint8_t* source, uint32_t first, uint32_t count, bool) {
    double v[6];
    if (!read_numbers(source, first, count, v)) return draw::domain;
    const int32_t x = UserXtoPixels(v[1]), y = UserYtoPixels(v[0]);
    const int32_t right = edge(x, UserWidthtoPixels(v[3])), bottom = edge(y, UserHeighttoPixels(v[2]));
    if (count == 4)
      canvas->Rectangle(x, y, right, bottom);
    else
      canvas->RoundRect(x, y, right, bottom, ToPixels(v[5] * xFactor), ToPixels(v[4] * yFactor));
    return draw::ok;
  });
}

int QwiDraw::DrawEllipse(const uint8_t* command, draw_cache&) {
  const auto boxes = [](uint64_t k) { return k == 4; };
  return draw::each_figure(command, boxes, [&](const uint8_t* source, uint32_t first, uint32_t count, bool) {
    double v[4];
    if (!read_numbers(source, first, count, v)) return draw::domain;
    const int32_t x = UserXtoPixels(v[1]), y = UserYtoPixels(v[0]);
    canvas->Ellipse(x, y, edge(x, UserWidthtoPixels(v[3])), edge(y, UserHeighttoPixels(v[2])));
    return draw::ok;
  });
}

void QwiDraw::PolyLine(const uint8_t* m, uint32_t first, uint32_t count) {
  uint8_t failed = 0;
  for (uint32_t p = 0; p < count; ++p) {
    const double y = get_nth_float(2 * (first + p), m, &failed), x = get_nth_float(2 * (first + p) + 1, m, &failed);
    if (p == 0)
      canvas->MoveTo(UserXtoPixels(x), UserYtoPixels(y));
    else
      canvas->LineTo(UserXtoPixels(x), UserYtoPixels(y));
  }
}

}  // namespace kova
