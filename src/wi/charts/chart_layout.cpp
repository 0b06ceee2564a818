// The chart's margins, titles and legend: the room the texts around the plot area take,
// the slant of the x labels, and the title, subtitle, note and legend drawn in that room.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "wi/charts/chart_ticks.h"
#include "wi/charts/vchart.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/font.h"

namespace kova {

using namespace chart_ticks;

namespace {

constexpr const char* kLineSample = "MyMy";
// The legend's horizontal unit: sample boxes, lines and text offsets are multiples of this width,
// so they grow with the legend font.
constexpr const char* kUnitSample = "M";

// The width of the widest text among the major labels of a vertical axis; on the
// horizontal bar types the primary one reads `categories`' labels by position.
int widest_vertical_label(TCanvas* c, const AxisTicks& ticks, const ChartCalib& calib, const ChartRange& range,
                          bool log, const AxisTicks* categories) {
  // Stays 0 when there is nothing to measure, so the caller reserves only the mark length and the
  // gap.
  int widest = 0;
  if (ticks.majorTickCount > 0) {
    for (int k = 0; k < ticks.majorTickCount; ++k) widest = std::max(widest, c->TextWidth(user_tick_text(ticks, k).text));
    return widest;
  }
  // User minor ticks without major ones carry no labels, so no width is needed.
  if (ticks.minorTickCount > 0) return 0;
  major_walk(calib, range, log, true, [&](double v, int i) {
    widest = std::max(widest, c->TextWidth(walk_text(v, i, categories).text));
  });
  return widest;
}

// The legend's entries: enabled, visible series with a caption.
bool listed(const VChartSeries* s) { return s->enabled && s->visible && s->caption; }

// The painter kinds whose legend entry is a filled box.
bool boxed_kind(int kind) {
  return kind == chart_pie || kind == chart_area || kind == chart_bar || kind == chart_horizbar ||
         kind == chart_stackedbar || kind == chart_horizstackedbar;
}

// A colour of a marker: -2 means the series' colour.
unsigned long marker_colour(TColor own, TColor series) {
  return is_default_colour(own) ? series : own;
}

// The subtitle is set a little smaller than the title.
void shrink_for_subtitle(TCanvas* c) {
  // Works in whole numbers on the font's current height: 15 becomes 12, 12 becomes 11, 10 becomes
  // 9, and anything below 10 is left alone. A second call would shrink again, so callers set the
  // title font first.
  int h = c->Font->Height;
  if (h > 12)
    h = (h * 100) / 120;
  else if (h >= 10)
    h = h - 1;
  c->Font->Height = h;
}

}  // namespace

// Adds to the plot margins instead of setting them, so they must hold their starting values on
// entry; a second run on the same values would widen them again. The order matters: tick lengths
// feed the side margins, and the side margins decide how much width the x labels have.
void VChart::ChooseMargins() {
  if (title) {
    SetTitleFont();
    const int h = canvas->TextHeight(title) + 4;
    (titlePlace <= place_topright ? plotTop : plotBottom) += h;
  }
  // Measured in the full title font although it is drawn smaller, so the reserved room is not too
  // tight.
  if (subtitle) {
    SetTitleFont();
    const int h = canvas->TextHeight(subtitle) + 4;
    (titlePlace <= place_topright ? plotTop : plotBottom) += h;
  }
  if (note) {
    SetNoteFont();
    const int h = canvas->TextHeight(note) + 2;
    (notePlace <= place_topright ? plotTop : plotBottom) += h;
  }
  SetAxisFont();
  // Marks scale with the axis font: a line height of 16 gives 8 for major and 4 for minor marks.
  tickLength = canvas->TextHeight(kLineSample) / 2;
  minorTickLength = canvas->TextHeight(kLineSample) / 4;
  // The measuring pass only reserves room. It comes before the pie check because a pie can have a
  // legend too.
  DrawLegend(true);
  if (chartType == chart_pie) return;

  const bool across = horizontal_bar_type(chartType);
  int left = 0;
  if (yAxisShown) {
    // Measuring the legend may have left the legend font on the canvas.
    SetAxisFont();
    left = widest_vertical_label(canvas, yTicks, yCalib, yRange, yLogScale, across ? &xTicks : nullptr) +
           tickLength + 2;
  }
  if (across ? xAxisLabel : yAxisLabel) left += canvas->TextHeight(kLineSample) + 2;
  int right = 0;
  if (yAltAxisShown) {
    SetAxisFont();
    right = widest_vertical_label(canvas, yAltTicks, yAltCalib, yAltRange, yAltLogScale, nullptr) + tickLength + 2;
  }
  if (yAltAxisLabel) right += canvas->TextHeight(kLineSample) + 2;
  // Side margins that nearly match are made equal, which keeps the plot centred. At a width of 600
  // the limit is 40, so 50 and 20 become 50 and 50, while 50 and 5 stay as they are.
  if (std::abs(left - right) < width / 15) left = right = std::max(left, right);
  plotLeft += left;
  plotRight += right;
  plotBottom += tickLength;

  const int lh = canvas->TextHeight(kLineSample);
  int maxw = 0;
  if (xTicks.majorTickCount > 0 && !across) {
    // Starts from the whole range and narrows to the smallest gap between neighbours: ticks 0, 2,
    // 5, 6 give 1. The ticks must ascend, since a falling pair would make the step negative. The
    // result is stored in xCalib itself, not in a local copy.
    xCalib.majorStep = xRange.max - xRange.min;
    for (int k = 0; k < xTicks.majorTickCount; ++k) {
      maxw = std::max(maxw, canvas->TextWidth(user_tick_text(xTicks, k).text));
      if (k >= 1) xCalib.majorStep = std::min(xCalib.majorStep, xTicks.majorTicks[k] - xTicks.majorTicks[k - 1]);
    }
  } else if (!has_user_ticks(xTicks)) {
    major_walk(xCalib, xRange, xLogScale, true, [&](double v, int i) {
      maxw = std::max(maxw, canvas->TextWidth(walk_text(v, i, category_type(chartType) ? &xTicks : nullptr).text));
    });
  }

  xLabelAngle = 0;
  xLabelBand = 0;
  if (xCalib.majorStep != 0) {
    // On a logarithmic axis the span is the ratio of the range ends, not their difference.
    const double span =
        xLogScale && xRange.min > 0 ? xRange.max / xRange.min : xRange.max - xRange.min;
    // Kept in floating point: a zero span gives no finite spacing and the labels stay flat.
    const double step_px = std::trunc(xCalib.majorStep / span * (width - (plotLeft + plotRight)));
    // Labels slant as soon as the widest fills its spacing. A step of 10 over 0 to 100 on 500
    // remaining pixels gives 50: a label of 49 stays flat, one of 50 slants. The slanted band for
    // lh 14 and maxw 56 is 53.
    if (maxw >= step_px) {
      xLabelAngle = 45;
      xLabelBand = static_cast<int>(lh + maxw / 1.414);
    } else {
      xLabelBand = lh + 2;
    }
    plotBottom += xLabelBand;
  }
  if (across ? yAxisLabel : xAxisLabel) plotBottom += lh + 2;
}

// Titles are stacked inwards from the outer edge, and the heights they use are remembered so that
// a note on the same edge clears them.
void VChart::DrawTitles() {
  // The middle of the area inside the outer margins: width 600 with 40 on the left and 20 on the
  // right gives 310.
  const int cx = (width + outerLeft - outerRight) / 2;
  auto x_for = [&](int place, int w) {
    switch (place) {
      case place_top:
      case place_bottom: return cx - w / 2;
      case place_topleft:
      case place_bottomleft: return plotLeft;
      default: return width - (w + plotRight);
    }
  };
  int used = 0, topUsed = 0;
  if (titlePlace >= place_bottom && titlePlace <= place_bottomright) {
    // The bottom stack grows upwards, so the subtitle goes first and lowest. With heights of 18
    // and 24 the subtitle starts 18 above the outer margin and the title 42 above it.
    if (subtitle) {
      SetTitleFont();
      shrink_for_subtitle(canvas);
      const int s = canvas->TextHeight(subtitle) + 4;
      canvas->TextOut(x_for(titlePlace, canvas->TextWidth(subtitle)), height - (s + outerBottom), subtitle);
      used = s;
    }
    if (title) {
      SetTitleFont();
      used += canvas->TextHeight(title) + 4;
      canvas->TextOut(x_for(titlePlace, canvas->TextWidth(title)), height - (used + outerBottom), title);
    }
  } else if (titlePlace >= place_top && titlePlace <= place_topright) {
    if (title) {
      SetTitleFont();
      canvas->TextOut(x_for(titlePlace, canvas->TextWidth(title)), outerTop + 2, title);
      topUsed = canvas->TextHeight(title) + 4;
    }
    if (subtitle) {
      SetTitleFont();
      shrink_for_subtitle(canvas);
      canvas->TextOut(x_for(titlePlace, canvas->TextWidth(subtitle)), outerTop + topUsed, subtitle);
      topUsed += canvas->TextHeight(subtitle) + 4;
    }
  }
  if (note) {
    SetNoteFont();
    const int m = canvas->TextHeight(note) + 2;
    const int x = x_for(notePlace, canvas->TextWidth(note));
    // topUsed or used is still 0 when the titles stand on the other edge, and the note then takes
    // the edge itself.
    if (notePlace >= place_top && notePlace <= place_topright)
      canvas->TextOut(x, outerTop + topUsed, note);
    else if (notePlace >= place_bottom && notePlace <= place_bottomright)
      canvas->TextOut(x, height - (used + m + outerBottom), note);
  }
}

// Serves both layout and drawing, so the room reserved and the room used come from the same sums.
// The measuring call only widens a margin; the drawing call needs a finished calibration, because
// it positions itself through UserXtoPixels and UserYtoPixels.
void VChart::DrawLegend(bool measureOnly) {
  if (legendPlace == place_none) return;
  // Only the top, the left and the right have room kept for a legend.
  if (legendPlace != place_top && legendPlace != place_left && legendPlace != place_right) return;
  SetLegendFont();
  const int lh = canvas->TextHeight(kLineSample);
  const int em = canvas->TextWidth(kUnitSample);
  int count = 0, maxw = 0;
  for (SeriesNode* n = seriesList; n; n = n->next)
    if (listed(n->series)) {
      ++count;
      maxw = std::max(maxw, canvas->TextWidth(n->series->caption));
    }
  if (count == 0) return;
  // Five units lead up to the caption and the sixth separates it from the next entry.
  const int itemW = maxw + 6 * em;
  const int rowH = (3 * lh) / 2;
  int perRow = 0, rows = 1;
  if (legendPlace == place_top) {
    if (itemW <= 0) return;  // a canvas that measures no text has no row width to share out
    // With 560 usable pixels and entries of 150, three fit in a row, and 7 entries need (7 + 2) /
    // 3 = 3 rows. If not even one fits, no legend is measured or drawn.
    perRow = (width - (outerLeft + outerRight)) / itemW;
    if (perRow < 1) return;
    rows = (count + perRow - 1) / perRow;
    // Fewer entries than fit must not count as a full row, or the legend would sit off centre.
    perRow = std::min(count, perRow);
  }
  if (measureOnly) {
    if (legendPlace == place_left)
      plotLeft += itemW;
    else if (legendPlace == place_right)
      plotRight += itemW;
    else
      plotTop += rowH / 2 + rows * rowH;
    return;
  }

  // Uses the full row's width, so a shorter last row starts under the first entry instead of being
  // centred.
  const auto row_start = [&] { return UserXtoPixels((xRange.min + xRange.max) * 0.5) - (perRow * itemW) / 2; };
  int x0, y0;
  if (legendPlace == place_top) {
    x0 = row_start();
    // Takes back exactly the height the measuring pass added to plotTop, half a row of it as the
    // gap above the plot.
    y0 = UserYtoPixels(yRange.max) - (rowH / 2 + rows * rowH);
  } else {
    x0 = legendPlace == place_left ? outerLeft : width - (itemW + outerRight);
    y0 = UserYtoPixels((yRange.min + yRange.max) * 0.5) - (rowH * count) / 2;
  }
  int inRow = 0;
  for (SeriesNode* n = seriesList; n; n = n->next) {
    VChartSeries* s = n->series;
    if (!listed(s)) continue;
    // In a mixed chart the sample follows the series' own type; otherwise the chart's type applies
    // to all entries.
    const int kind = chartType == chart_mixed ? s->seriesType : chartType;
    if (boxed_kind(kind)) {
      SetSeriesFill(s);
      const int top = y0 + rowH / 5;
      canvas->Rectangle(x0 + em, top, x0 + 4 * em, top + (4 * rowH) / 5);
    } else if (kind == chart_scatter) {
      SetSeriesPen(s);
      // Two and a half units in is the middle of the sample, for the box from 1 to 4 as for the
      // line from 0.5 to 4.5.
      DrawMarker(x0 + (5 * em) / 2, y0 + (2 * rowH) / 3, s->marker, marker_colour(s->markerColour, s->colour),
                 marker_colour(s->markerFillColour, s->colour), s->fillMarker);
    } else {
      SetSeriesPen(s);
      const int y = y0 + (2 * rowH) / 3;
      canvas->MoveTo(x0 + em / 2, y);
      canvas->LineTo(x0 + (9 * em) / 2, y);
      if (s->markerSet)
        DrawMarker(x0 + (5 * em) / 2, y, s->marker, marker_colour(s->markerColour, s->colour),
                   marker_colour(s->markerFillColour, s->colour), s->fillMarker);
    }
    SetLegendFont();
    canvas->TextOut(x0 + 5 * em, y0 + rowH / 3, s->caption);
    if (legendPlace == place_top) {
      // Moves down after perRow entries; legends at the sides put one entry in each row.
      if (++inRow == perRow) {
        inRow = 0;
        x0 = row_start();
        y0 += rowH;
      } else {
        x0 += itemW;
      }
    } else {
      y0 += rowH;
    }
  }
}

}  // namespace kova
