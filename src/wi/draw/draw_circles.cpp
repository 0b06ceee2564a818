// Circles, ellipses, arcs, pie slices and chords, whole or in part, optionally turned
// about their centres. Unturned figures go to the canvas's own ellipse, arc, pie and chord;
// turned ones are polygons of points 7.2 degrees apart.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"
#include "widgets/controls/canvas.h"
#include "wi/draw/draw_arrays.h"
#include "wi/draw/qwi_draw.h"

namespace kova {

namespace {

constexpr int integer_wanted = 7;
constexpr double pi_ten_digits = 3.141592654;
// Has to agree with steps_a_turn: 50 steps of 7.2 degrees make 360, so neither can change alone.
constexpr double step_degrees = 7.2;
constexpr int steps_a_turn = 50;
constexpr int32_t clear_pen = 5;
// Figures of 3 to 8 numbers, but never 5: an angle comes with the other.
bool figure_size(uint64_t k) { return k == 3 || k == 4 || k == 6 || k == 7 || k == 8; }
double radians(double degrees) { return degrees * pi_ten_digits / 180; }

// One figure: its numbers with their defaults, and how many were given.
struct figure {
  // A figure that leaves out its later numbers keeps these: equal radii, a whole turn from 0 to
  // 360, the curve without straight lines, and no rotation.
  double y = 0, x = 0, r = 0, ratio = 1, start = 0, end = 360;
  int32_t type = 1;
  double rotation = 0;
  uint32_t count = 0;
};

// The pen drawing nothing while a fill is made, then put back.
struct fill_only {
  TCanvas* canvas;
  int32_t width, style;
  // The pen's width and style are saved before the body changes them. The brush is left alone, so
  // figures made in this scope are still filled.
  explicit fill_only(TCanvas* c) : canvas(c), width(c->Pen->Width), style(c->Pen->Style) {
    canvas->Pen->Width = 1;
    canvas->Pen->Style = clear_pen;
  }
  ~fill_only() {
    canvas->Pen->Width = width;
    canvas->Pen->Style = style;
  }
  // A copy would put the pen back a second time, at the end of its own life.
  fill_only(const fill_only&) = delete;
  fill_only& operator=(const fill_only&) = delete;
};

}  // namespace

int QwiDraw::DrawCircleCommand(const uint8_t* command, draw_cache&) { return DrawCircle(command, false); }

int QwiDraw::DrawChordCommand(const uint8_t* command, draw_cache&) { return DrawCircle(command, true); }

int QwiDraw::DrawCircle(const uint8_t* command, bool chord) {
  // `at` is 1 when the numbers are items of the command, past the keyword, 0 for a vector item and
  // r * columns for row r of a matrix, so number(k) finds the figure's number k in all three
  // forms.
  return draw::each_figure(command, figure_size, [&](const uint8_t* source, uint32_t at, uint32_t count, bool floats) {
    figure f;
    f.count = count;
    uint8_t failed = 0;
    const auto number = [&](uint32_t k) { return get_nth_float(at + k, source, &failed); };
    f.y = number(0);
    f.x = number(1);
    f.r = number(2);
    if (count >= 4) f.ratio = number(3);
    if (count >= 6) {
      f.start = number(4);
      f.end = number(5);
    }
    // A float matrix holds its type as a float too, perhaps a little under the whole number:
    // 2.999995 + 0.00001 is 3.000005, which floors to 3. The other forms are read as integers,
    // with a flag of their own that is then folded into `failed`.
    if (count >= 7) {
      if (floats) {
        // A float matrix's type is taken to the whole number it is meant to be.
        f.type = static_cast<int32_t>(std::floor(number(6) + 0.00001));
      } else {
        uint8_t bad = 0;
        f.type = get_nth_arg(at + 6, source, integer_wanted, &bad);
        if (bad) failed = 1;
      }
    }
    if (count >= 8) f.rotation = number(7);
    if (failed) return draw::domain;
    // The type is a set of bits: 1 draws the curve, 2 the line from the centre to the start (for a
    // chord, the line joining the ends), 4 the line from the end to the centre. So 5 is the curve
    // and the closing radius.
    if (f.type < 0 || f.type > 7) return draw::domain;
    if (count == 8 && f.rotation != 0)
      DisplaySegmentAsPoly(f.y, f.x, f.r, f.ratio, f.start, f.end, f.type, f.rotation, chord);
    else
      DisplaySegment(f.y, f.x, f.r, f.ratio, f.start, f.end, f.type, static_cast<int>(count), chord);
    return draw::ok;
  });
}

void QwiDraw::FigureGeometry(double y, double x, double r, double ratio, double* cx, double* cy, double* rx,
                             double* ry) {
  *cx = UserXtoPixels(x);
  *cy = UserYtoPixels(y);
  // The sign of the radius is dropped; the sign of the ratio says which axis keeps the full
  // radius. With r 10, a ratio of 0.5 gives 10 across and 5 down, and -0.5 gives 5 across and 10
  // down.
  const double a = std::fabs(r);
  if (ratio > 0) {
    *rx = UserWidthtoPixels(a);
    *ry = UserHeighttoPixels(a * ratio);
  } else {
    *ry = UserHeighttoPixels(a);
    *rx = UserWidthtoPixels(std::fabs(ratio) * a);
  }
}

void QwiDraw::DisplaySegment(double y, double x, double r, double ratio, double start, double end, int32_t type,
                             int count, bool chord) {
  double cx, cy, rx, ry;
  FigureGeometry(y, x, r, ratio, &cx, &cy, &rx, &ry);
  const int32_t left = ToPixels(cx - rx), top = ToPixels(cy - ry), right = ToPixels(cx + rx),
                bottom = ToPixels(cy + ry);
  // Angles run anticlockwise from the right; the sine is subtracted because pixel rows grow
  // downwards, so 90 degrees is the point ry above the centre.
  const auto point = [&](double a, int32_t* px, int32_t* py) {
    *px = ToPixels(cx + rx * std::cos(radians(a)));
    *py = ToPixels(cy - ry * std::sin(radians(a)));
  };
  if (count < 5) {
    canvas->Ellipse(left, top, right, bottom);
    return;
  }
  int32_t x1, y1, x2, y2;
  point(start, &x1, &y1);
  point(end, &x2, &y2);
  // Equal angles stand for the whole figure, not an empty one: 30 and 30 draw all of it.
  const bool full = start == end || (start == 0 && end == 360);
  const int32_t CX = ToPixels(cx), CY = ToPixels(cy);
  if (!chord) {
    if (full) {
      if (type % 2 == 1) canvas->Ellipse(left, top, right, bottom);
      return;
    }
    if (type == 7) {
      canvas->Pie(left, top, right, bottom, x1, y1, x2, y2);
      return;
    }
    {
      // The scope ends before the lines below are drawn, because they need the caller's pen back.
      fill_only pen(canvas);
      canvas->Pie(left, top, right, bottom, x1, y1, x2, y2);
    }
    if (type & 2) {
      canvas->MoveTo(CX, CY);
      canvas->LineTo(x1, y1);
    }
    if (type & 1) canvas->Arc(left, top, right, bottom, x1, y1, x2, y2);
    if (type & 4) {
      canvas->MoveTo(x2, y2);
      canvas->LineTo(CX, CY);
    }
    return;
  }
  if (type == 3) {
    if (full)
      canvas->Ellipse(left, top, right, bottom);
    else
      canvas->Chord(left, top, right, bottom, x1, y1, x2, y2);
    return;
  }
  {
    fill_only pen(canvas);
    if (full)
      canvas->Ellipse(left, top, right, bottom);
    else
      canvas->Chord(left, top, right, bottom, x1, y1, x2, y2);
  }
  if (type & 1) canvas->Arc(left, top, right, bottom, x1, y1, x2, y2);
  if (type & 2) {
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  }
}

void QwiDraw::DisplaySegmentAsPoly(double y, double x, double r, double ratio, double start, double end,
                                   int32_t type, double rotation, bool chord) {
  double cx, cy, rx, ry;
  FigureGeometry(y, x, r, ratio, &cx, &cy, &rx, &ry);
  // The points are stepped upwards from start, so with start above end the loop below would stop
  // before its first point.
  if (start > end) std::swap(start, end);
  bool full = false;
  if (start == end) {
    full = true;
    start = 0;
    end = 360;
  } else if (start == 0 && end == 360) {
    full = true;
  }
  // More than a turn is drawn as one turn.
  double span = end - start;
  if (span > 360) {
    span = 360;
    end = start + 360;
  }
  // A span of 72 gives 72 * 50 / 360 = 10 steps, at 0 to 64.8 degrees from the start; the end
  // itself is added after the loop.
  int steps = static_cast<int>(span * steps_a_turn / 360);
  double step = step_degrees;
  if (span < step_degrees) {
    steps = 1;
    step = span;
  }
  const double sr = std::sin(radians(rotation)), cr = std::cos(radians(rotation));
  const int32_t CX = ToPixels(cx), CY = ToPixels(cy);
  // The offset from the centre is scaled first and turned after, so the ellipse's axes turn with
  // it. At angle 0 with a rotation of 90 the offset (rx, 0) becomes (0, -rx), straight above the
  // centre.
  const auto point = [&](double a) {
    const double px = rx * std::cos(radians(a)), py = -ry * std::sin(radians(a));
    return TPoint{ToPixels(CX + std::trunc(cr * px + sr * py)), ToPixels(CY + std::trunc(cr * py - sr * px))};
  };
  std::vector<TPoint> points;
  points.reserve(steps_a_turn + 3);
  for (int k = 0; k < steps && start + k * step <= end; ++k) points.push_back(point(start + k * step));
  if (!full) points.push_back(point(end));
  // Counted before the centre is added, so that the outline stops at the end of the curve.
  const size_t arc_points = points.size();
  if (!chord && !full) points.push_back(TPoint{CX, CY});
  // Polygon is given the index of the last point, not the number of points.
  const int last = static_cast<int>(points.size()) - 1;
  if ((!chord && type == 7) || (chord && type == 3)) {
    canvas->Polygon(points.data(), last);
    return;
  }
  {
    fill_only pen(canvas);
    canvas->Polygon(points.data(), last);
  }
  const auto outline = [&](size_t count) {
    canvas->MoveTo(points[0].x, points[0].y);
    for (size_t k = 1; k < count; ++k) canvas->LineTo(points[k].x, points[k].y);
    if (full) canvas->LineTo(points[0].x, points[0].y);
  };
  if (!chord) {
    if ((type & 2) && !full) {
      canvas->MoveTo(CX, CY);
      canvas->LineTo(points[0].x, points[0].y);
    }
    if (type & 1) outline(arc_points);
    if ((type & 4) && !full) {
      canvas->MoveTo(points[arc_points - 1].x, points[arc_points - 1].y);
      canvas->LineTo(CX, CY);
    }
    return;
  }
  if (type & 1) outline(arc_points);
  if (type & 2) {
    canvas->MoveTo(points[arc_points - 1].x, points[arc_points - 1].y);
    canvas->LineTo(points[0].x, points[0].y);
  }
}

}  // namespace kova
