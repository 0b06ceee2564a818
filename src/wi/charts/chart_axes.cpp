// The chart's frame of reference: the grid lines behind the series, the box around the
// plot area, and the axes with their tick marks, tick labels and titles.
#include <algorithm>
#include <cmath>

#include "wi/charts/chart_ticks.h"
#include "wi/charts/vchart.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/font.h"

namespace kova {

using namespace chart_ticks;

namespace {

// Measured to get the height of one text line in the axis font, so that labels and titles are
// placed by the same height whatever characters they hold.
constexpr const char* kLineSample = "MyMy";
constexpr TPenStyle kPenSolid = 0;
// Font->Angle counts tenths of a degree, so a caller's 45 is stored as 450.
constexpr int kTenthsOfADegree = 10;

}  // namespace

// Turns the canvas's own font, writes, then sets the angle to 0 rather than back to its earlier
// value. Without that reset the next plain TextOut on this canvas would come out turned as well.
void draw_text_at_angle(TCanvas* canvas, int x, int y, const char* text, int angle) {
  canvas->Font->Angle = angle * kTenthsOfADegree;
  canvas->TextOut(x, y, text);
  canvas->Font->Angle = 0;
}

namespace {

// The pen of the grid, the box and the axes: the element's colour (-2 and monochrome: the
// fore colour), solid, its width (-1: the chart's line width).
void set_frame_pen(VChart& c, TColor colour, int penWidth) {
  // The condition groups as (monochrome or default colour), so a monochrome chart overrides even a
  // colour that was set explicitly.
  c.canvas->Pen->Color = c.monochrome || is_default_colour(colour) ? c.foreColour : colour;
  c.canvas->Pen->Style = kPenSolid;
  c.canvas->Pen->Width = penWidth == -1 ? c.lineWidth : penWidth;
}

void line(TCanvas* c, int x1, int y1, int x2, int y2) {
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
}

// Visits the positions of one axis's grid lines or tick marks of one kind: the user's
// ticks of that kind when the axis has any user ticks, else the computed walk.
template <class Visit>
void user_or_walk_minor(const AxisTicks& t, const ChartCalib& c, const ChartRange& r, bool log, Visit visit) {
  // User major ticks on their own also switch the computed minor positions off, so user and
  // computed ticks are not mixed on one axis.
  if (t.minorTickCount > 0) {
    for (int k = 0; k < t.minorTickCount; ++k) visit(t.minorTicks[k]);
  } else if (t.majorTickCount == 0) {
    minor_walk(c, r, log, visit);
  }
}

}  // namespace

// The lines run between the pixel positions of the range ends, so ranges and calibration must be
// settled before this is called. A pie has no axes to draw a grid for.
void VChart::DrawGrid() {
  if (chartType == chart_pie) return;
  set_frame_pen(*this, gridColour, gridWidth);
  const int bottom = UserYtoPixels(yRange.min), top = UserYtoPixels(yRange.max);
  const int left = UserXtoPixels(xRange.min), right = UserXtoPixels(xRange.max);
  const auto vertical = [&](double v) {
    const int x = UserXtoPixels(v);
    line(canvas, x, bottom, x, top);
  };
  const auto horizontal = [&](double v) {
    const int y = UserYtoPixels(v);
    line(canvas, left, y, right, y);
  };
  // The major lines of one axis; between the categories on an axis that holds them.
  const auto major = [](const AxisTicks& t, const ChartCalib& c, const ChartRange& r, bool log, bool between,
                        auto draw) {
    if (t.majorTickCount > 0) {
      for (int k = 0; k < t.majorTickCount; ++k) draw(t.majorTicks[k]);
    } else if (t.minorTickCount == 0) {
      // Half a step moves a line from the middle of a category to its edge: with a step of 1,
      // positions 1, 2 and 3 give lines at 1.5, 2.5 and 3.5. User ticks are drawn where they
      // stand, without this shift.
      const double shift = between ? c.majorStep / 2 : 0;
      major_walk(c, r, log, false, [&](double v, int) { draw(v + shift); });
    }
  };
  if (style & style_x_minor_grid) user_or_walk_minor(xTicks, xCalib, xRange, xLogScale, vertical);
  if (style & style_x_major_grid) major(xTicks, xCalib, xRange, xLogScale, category_type(chartType), vertical);
  if (style & style_y_minor_grid) user_or_walk_minor(yTicks, yCalib, yRange, yLogScale, horizontal);
  if (style & style_y_major_grid) major(yTicks, yCalib, yRange, yLogScale, horizontal_bar_type(chartType), horizontal);
}

// Leaves out the sides where an axis line is expected, so the same edge is not drawn twice. The
// left side goes when the y axis stands exactly at xRange.min, the bottom when the x axis stands
// at yRange.min, and the right whenever the alternative axis is shown.
void VChart::DrawBox() {
  if (!(style & style_box) || chartType == chart_pie) return;
  set_frame_pen(*this, axisColour, axisWidth);
  const int bottom = UserYtoPixels(yRange.min), top = UserYtoPixels(yRange.max);
  const int left = UserXtoPixels(xRange.min), right = UserXtoPixels(xRange.max);
  if (!(yAxisShown && yAxisX == xRange.min)) line(canvas, left, bottom, left, top);
  if (xAxisY != yRange.min) line(canvas, left, bottom, right, bottom);
  if (!yAltAxisShown) line(canvas, right, bottom, right, top);
  line(canvas, left, top, right, top);
}

// Works in three passes: the axis lines, then the x axis and the primary vertical axis with their
// texts, then the alternative axis. It relies on the tick lengths, xLabelAngle and xLabelBand that
// ChooseMargins works out, so the margins have to be chosen first.
void VChart::DrawAxes() {
  if (chartType == chart_pie) return;
  set_frame_pen(*this, axisColour, axisWidth);
  SetAxisFont();
  const int lh = canvas->TextHeight(kLineSample);
  // UserYtoPixels has to convert on the primary scale until the alternative axis's own marks are
  // reached.
  altScaleActive = false;
  const bool across = horizontal_bar_type(chartType);
  const bool categories = category_type(chartType);

  const int axisRow = UserYtoPixels(xAxisY);
  const int left = UserXtoPixels(xRange.min), right = UserXtoPixels(xRange.max);
  line(canvas, left, axisRow, right, axisRow);
  if (yAxisShown) {
    const int x = UserXtoPixels(yAxisX);
    line(canvas, x, UserYtoPixels(yRange.min), x, UserYtoPixels(yRange.max));
  }
  // The line is placed with the primary range because the alternative scale is not active yet;
  // either way it spans the full height of the plot area.
  if (yAltAxisShown) {
    const int x = UserXtoPixels(yAltAxisX);
    line(canvas, x, UserYtoPixels(yRange.min), x, UserYtoPixels(yRange.max));
  }

  // The x axis: marks hang down from the axis; the labels stand under it, or under the
  // plot area when the axis holds categories.
  const int b = (categories ? UserYtoPixels(yRange.min) : axisRow) + tickLength;
  const auto x_mark = [&](double v, int length) {
    const int x = UserXtoPixels(v);
    line(canvas, x, axisRow, x, axisRow + length);
  };
  const auto x_label = [&](double v, const char* text) {
    const int w = canvas->TextWidth(text);
    const int x = UserXtoPixels(v);
    // Slanted text rises to the right and must end near its tick, so its start is moved left and
    // down by its extent over the square root of 2. With lh 14, w 56, x 200 and b 300 it starts at
    // (150, 341). At 90 degrees it starts a whole text width lower and reads upwards.
    if (xLabelAngle == 45)
      draw_text_at_angle(canvas, static_cast<int>(x - (lh + w) / 1.414), static_cast<int>(b + 2 + w / 1.414), text, 45);
    else if (xLabelAngle == 90)
      draw_text_at_angle(canvas, x - lh / 2, b + 2 + w, text, 90);
    else
      canvas->TextOut(x - w / 2, b, text);
  };
  // User ticks set positions only on a plain numeric x axis. With categories the walk sets the
  // positions and xTicks merely supplies the label texts; on horizontal bars xTicks belongs to the
  // vertical axis.
  if (has_user_ticks(xTicks) && !categories && !across) {
    for (int k = 0; k < xTicks.minorTickCount; ++k) x_mark(xTicks.minorTicks[k], minorTickLength);
    for (int k = 0; k < xTicks.majorTickCount; ++k) {
      x_mark(xTicks.majorTicks[k], tickLength);
      x_label(xTicks.majorTicks[k], user_tick_text(xTicks, k).text);
    }
  } else {
    minor_walk(xCalib, xRange, xLogScale, [&](double v) { x_mark(v, minorTickLength); });
    major_walk(xCalib, xRange, xLogScale, true, [&](double v, int i) {
      if (!categories) x_mark(v, tickLength);
      x_label(v, walk_text(v, i, categories ? &xTicks : nullptr).text);
    });
  }
  // Horizontal bars swap the two titles, because the value axis then lies along the bottom.
  // xLabelBand moves the title below the labels, flat or slanted.
  if (const char* t = across ? yAxisLabel : xAxisLabel)
    canvas->TextOut((left + right - canvas->TextWidth(t)) / 2, b + xLabelBand, t);

  // The vertical axis: marks point left, labels end short of them.
  const int axisCol = UserXtoPixels(yAxisX);
  // The right edge of the labels, one pixel beyond the mark's end: an axis at 60 with marks of 7
  // gives 52, so a label 30 wide starts at 22.
  const int r = (across ? left : axisCol) - tickLength - 1;
  int maxw = 0;
  const auto y_mark = [&](double v, int length) {
    const int y = UserYtoPixels(v);
    line(canvas, axisCol, y, axisCol - length, y);
  };
  const auto y_label = [&](double v, const char* text) {
    const int w = canvas->TextWidth(text);
    canvas->TextOut(r - w, UserYtoPixels(v) - lh / 2, text);
    maxw = std::max(maxw, w);
  };
  if (yAxisShown) {
    if (has_user_ticks(yTicks) && !across) {
      for (int k = 0; k < yTicks.minorTickCount; ++k) y_mark(yTicks.minorTicks[k], minorTickLength);
      for (int k = 0; k < yTicks.majorTickCount; ++k) {
        y_mark(yTicks.majorTicks[k], tickLength);
        y_label(yTicks.majorTicks[k], user_tick_text(yTicks, k).text);
      }
    } else {
      minor_walk(yCalib, yRange, yLogScale, [&](double v) { y_mark(v, minorTickLength); });
      major_walk(yCalib, yRange, yLogScale, true, [&](double v, int i) {
        if (!across) y_mark(v, tickLength);
        y_label(v, walk_text(v, i, across ? &xTicks : nullptr).text);
      });
    }
  }
  // The title reads upwards, so it starts half its width below the middle: with the plot from 300
  // up to 100 and a width of 80 it runs from 240 to 160. maxw keeps it clear of the widest label
  // drawn above.
  if (const char* t = across ? xAxisLabel : yAxisLabel)
    draw_text_at_angle(canvas, r - (maxw + lh) - 2,
                       (canvas->TextWidth(t) + UserYtoPixels(yRange.min) + UserYtoPixels(yRange.max)) / 2, t, 90);

  // The alternative axis on the right: marks point right, labels start past them.
  const int a = right + tickLength;
  int maxw2 = 0;
  if (yAltAxisShown) {
    // From here UserYtoPixels must convert on the alternative scale; left unset, these marks and
    // labels would land at primary-scale heights.
    altScaleActive = true;
    const auto alt_mark = [&](double v, int length) {
      const int y = UserYtoPixels(v);
      line(canvas, right, y, right + length, y);
    };
    const auto alt_label = [&](double v, const char* text) {
      canvas->TextOut(a + 2, UserYtoPixels(v) - lh / 2, text);
      maxw2 = std::max(maxw2, canvas->TextWidth(text));
    };
    if (has_user_ticks(yAltTicks)) {
      for (int k = 0; k < yAltTicks.minorTickCount; ++k) alt_mark(yAltTicks.minorTicks[k], minorTickLength);
      for (int k = 0; k < yAltTicks.majorTickCount; ++k) {
        alt_mark(yAltTicks.majorTicks[k], tickLength);
        alt_label(yAltTicks.majorTicks[k], user_tick_text(yAltTicks, k).text);
      }
    } else {
      minor_walk(yAltCalib, yAltRange, yAltLogScale, [&](double v) { alt_mark(v, minorTickLength); });
      major_walk(yAltCalib, yAltRange, yAltLogScale, true, [&](double v, int) {
        alt_mark(v, tickLength);
        alt_label(v, number_text(v).text);
      });
    }
  }
  // Text turned by 270 degrees reads downwards and extends to the left of its starting point,
  // hence the added lh and a start half a width above the middle.
  if (yAltAxisLabel)
    draw_text_at_angle(canvas, a + 4 + maxw2 + lh,
                       (UserYtoPixels(yAltRange.min) + UserYtoPixels(yAltRange.max) - canvas->TextWidth(yAltAxisLabel)) / 2,
                       yAltAxisLabel, 270);
  // Put back so that whatever is drawn next converts on the primary scale again.
  altScaleActive = false;
}

}  // namespace kova
