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
#include "wi/draw/qwi_draw.h"

namespace kova {

namespace {

bool numeric(uint8_t type) { return type == ty::boolean || type == ty::integer || type == ty::floating; }
uint32_t rank_of(const uint8_t* v) { return sub_rank4(v) / 4; }
uint32_t axis(const uint8_t* v, uint32_t k) { return rd32(v + arr::shape + 4 * k); }

// An edge: a converted position plus a converted length, in integers, kept in 32 bits.
int32_t edge(int32_t at, int32_t length) {
  const int64_t e = int64_t{at} + length;
  if (e > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (e < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(e);
}

// A matrix of points or lines: rank 2, numbers, and the columns asked for.
int check_matrix(const uint8_t* m) {
  if (rank_of(m) != 2) return draw::rank;
  if (!numeric(sub_type(m))) return draw::domain;
  return draw::ok;
}

// The boxes of rect and ellipse, in their three forms: one box from the command's items,
// one box per item, or one per row of a matrix. `sizes` are the counts of numbers a box
// may have. Each box is read whole, then drawn, before the next is looked at.
template <typename Draw>
int each_box(const uint8_t* command, std::initializer_list<uint32_t> sizes, Draw draw_box) {
  const uint64_t n = sub_count(command);
  // The keyword alone draws nothing.
  if (n < 2) return draw::ok;
  const auto allowed = [&](uint64_t k) {
    for (uint32_t s : sizes)
      if (k == s) return true;
    return false;
  };
  double v[6];
  const uint8_t* first = sub_item(command, 1);
  const uint32_t rank = rank_of(first);
  if (rank == 0) {
    if (!allowed(n - 1)) return draw::length;
    uint8_t failed = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) v[i] = get_nth_float(i + 1, command, &failed);
    if (failed) return draw::domain;
    draw_box(v, static_cast<uint32_t>(n - 1));
    return draw::ok;
  }
  if (rank == 1) {
    for (uint64_t i = 1; i < n; ++i) {
      const uint8_t* item = sub_item(command, i);
      if (rank_of(item) != 1) return draw::rank;
      const uint64_t k = sub_count(item);
      if (!allowed(k)) return draw::length;
      uint8_t failed = 0;
      for (uint32_t j = 0; j < k; ++j) v[j] = get_nth_float(j, item, &failed);
      if (failed) return draw::domain;
      draw_box(v, static_cast<uint32_t>(k));
    }
    return draw::ok;
  }
  if (rank == 2) {
    if (n != 2) return draw::length;
    const uint32_t rows = axis(first, 0), columns = axis(first, 1);
    if (!allowed(columns)) return draw::length;
    const uint8_t type = sub_type(first);
    if (type == ty::boolean) return draw::ok;
    if (type != ty::integer && type != ty::floating) return draw::domain;
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t failed = 0;
      for (uint32_t c = 0; c < columns; ++c) v[c] = get_nth_float(r * columns + c, first, &failed);
      if (failed) return draw::domain;
      draw_box(v, columns);
    }
    return draw::ok;
  }
  return draw::rank;
}

}  // namespace

int QwiDraw::DrawLine(const uint8_t* command, draw_cache&) {
  const uint64_t n = sub_count(command);
  for (uint64_t i = 1; i < n; ++i) {
    const uint8_t* m = sub_item(command, i);
    if (const int rc = check_matrix(m)) return rc;
    if (axis(m, 1) != 2) return draw::length;
    const uint32_t rows = axis(m, 0);
    if (rows < 2) continue;
    uint8_t failed = 0;
    for (uint32_t r = 0; r < rows; ++r) {
      const double y = get_nth_float(2 * r, m, &failed), x = get_nth_float(2 * r + 1, m, &failed);
      if (r == 0)
        canvas->MoveTo(UserXtoPixels(x), UserYtoPixels(y));
      else
        canvas->LineTo(UserXtoPixels(x), UserYtoPixels(y));
    }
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
    uint8_t failed = 0;
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t p = 0; p < columns / 2; ++p) {
        const double y = get_nth_float(r * columns + 2 * p, m, &failed);
        const double x = get_nth_float(r * columns + 2 * p + 1, m, &failed);
        if (p == 0)
          canvas->MoveTo(UserXtoPixels(x), UserYtoPixels(y));
        else
          canvas->LineTo(UserXtoPixels(x), UserYtoPixels(y));
      }
    }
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
  return each_box(command, {4, 6}, [&](const double* v, uint32_t count) {
    const int32_t x = UserXtoPixels(v[1]), y = UserYtoPixels(v[0]);
    const int32_t right = edge(x, UserWidthtoPixels(v[3])), bottom = edge(y, UserHeighttoPixels(v[2]));
    if (count == 4)
      canvas->Rectangle(x, y, right, bottom);
    else
      canvas->RoundRect(x, y, right, bottom, ToPixels(v[5] * xFactor), ToPixels(v[4] * yFactor));
  });
}

int QwiDraw::DrawEllipse(const uint8_t* command, draw_cache&) {
  return each_box(command, {4}, [&](const double* v, uint32_t) {
    const int32_t x = UserXtoPixels(v[1]), y = UserYtoPixels(v[0]);
    canvas->Ellipse(x, y, edge(x, UserWidthtoPixels(v[3])), edge(y, UserHeighttoPixels(v[2])));
  });
}

}  // namespace kova
