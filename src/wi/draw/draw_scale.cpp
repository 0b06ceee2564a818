// The drawing's coordinates: positions and lengths in the units of the current scale to
// the canvas's pixels (x across, y down, origin at the top left), and the scale command.
// The mapping is linear on each axis: an owner's scale mode, a user scale fitted to the
// drawing area, or a Chart's own axes.
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/frame.h"
#include "marshal/marshal.h"
#include "widgets/controls/control.h"
#include "widgets/controls/printer.h"
#include "wi/core/qwi.h"
#include "wi/draw/qwi_draw.h"

namespace kova {

namespace {
constexpr int integer_wanted = 7;
constexpr int32_t chart_mode = 7;
constexpr int32_t chart_class = 51;
}  // namespace

QwiDraw::chart_conversions QwiDraw::sChart;

int32_t QwiDraw::ToPixels(double d) {
  // Truncated toward zero; what is not a number, or lies beyond 32 bits, is clamped first.
  if (std::isnan(d)) return 0;
  if (d >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (d <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

bool QwiDraw::InChartMode() const {
  return chartScale && owner && owner->class_id() == chart_class && sChart.x;
}

int32_t QwiDraw::UserXtoPixels(double x) {
  return InChartMode() ? sChart.x(owner, x) : ToPixels(x * xFactor + xOffset);
}

int32_t QwiDraw::UserYtoPixels(double y) {
  return InChartMode() ? sChart.y(owner, y) : ToPixels(y * yFactor + yOffset);
}

int32_t QwiDraw::UserWidthtoPixels(double w) {
  return InChartMode() ? sChart.width(owner, w) : ToPixels(w * xFactor);
}

int32_t QwiDraw::UserHeighttoPixels(double h) {
  return InChartMode() ? sChart.height(owner, h) : ToPixels(h * yFactor);
}

int QwiDraw::DrawScale(const uint8_t* command, draw_cache&) {
  const uint64_t n = sub_count(command);
  if (n == 2) {
    uint8_t failed = 0;
    const int32_t m = get_nth_arg(1, command, integer_wanted, &failed);
    if (failed) return draw::domain;
    if (m == chart_mode && owner && owner->class_id() == chart_class && sChart.x) {
      chartScale = true;
      userScale = false;
      return draw::ok;
    }
    if (m < 1 || m > 6) return draw::domain;
    // The factors of that mode; the offsets go back to 0, as a replay sets them.
    QwiObj::ScaleFactors(m, &xFactor, &yFactor);
    xOffset = yOffset = 0;
    userScale = false;
    chartScale = false;
    return draw::ok;
  }
  uint32_t first = 1;
  if (n == 6) {
    uint8_t failed = 0;
    if (get_nth_arg(1, command, integer_wanted, &failed) != 0 || failed) return draw::domain;
    first = 2;
  } else if (n != 3 && n != 5) {
    return draw::length;
  }
  double v[4] = {0, 0, 0, 0};  // top, left, height, width
  uint8_t failed = 0;
  const uint32_t given = static_cast<uint32_t>(n) - first;
  for (uint32_t i = 0; i < given; ++i) v[4 - given + i] = get_nth_float(first + i, command, &failed);
  if (failed) return draw::domain;
  if (v[2] == 0 || v[3] == 0) return draw::domain;
  userTop = v[0];
  userLeft = v[1];
  userHeight = v[2];
  userWidth = v[3];
  userScale = true;
  rescaleOnResize = true;
  chartScale = false;
  try {
    RethinkScale();
  } catch (int) {
    return draw::domain;
  }
  return draw::ok;
}

void QwiDraw::RethinkScale() {
  if (!userScale) return;
  double width = 0, height = 0;
  if (owner && owner->class_id() == draw::printer_class) {
    TPrinter* printer = Printer();
    width = printer->PageWidth;
    height = printer->PageHeight;
  } else if (control) {
    width = control->ClientWidth;
    height = control->ClientHeight;
  } else {
    // No drawing area to fit: DOMAIN ERROR for the scale command.
    throw 0;
  }
  xFactor = width / userWidth;
  yFactor = height / userHeight;
  yOffset = -yFactor * userTop;
  xOffset = -xFactor * userLeft;
}

}  // namespace kova
