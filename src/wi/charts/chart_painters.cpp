// The series painters and markers: a series' pen and fill, the marker shapes,
// and the painters of lines, step lines, areas, markers, bars (side by side
// and stacked, upright and lying), high-low lines and candlesticks.
//
// Every painter reads one x value per point where the series has x values and
// stops where they run out; a point whose x or y value is not a finite number
// is left out (a line or step line breaks there).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "wi/charts/vchart.h"
#include "widgets/controls/canvas.h"

namespace kova {

namespace {

constexpr TPenStyle kPenSolid = 0;
constexpr TBrushStyle kBrushSolid = 0;
constexpr TBrushStyle kBrushClear = 1;

// The marker shapes.
enum marker_shape : CH_MARKERTYPE {
  marker_none = 0,
  marker_plus = 1,
  marker_cross = 2,
  marker_asterisk = 3,
  marker_circle = 4,
  marker_circle_vbar = 5,
  marker_circle_hbar = 6,
  marker_triangle_up = 7,
  marker_triangle_down = 8,
  marker_diamond = 9,
  marker_square = 10,
  marker_arrow_up = 11,
  marker_arrow_down = 12,
  marker_arrow_left = 13,
  marker_arrow_right = 14,
};

// The points a painter draws: one per y value, as far as the x values go.
int point_count(const VChartSeries* s) {
  if (!s->yValues) return 0;
  return s->xValues ? std::min(s->yCount, s->xCount) : s->yCount;
}

// The x of point i: its x value, else its index.
double x_at(const VChartSeries* s, int i) { return s->xValues ? s->xValues[i] : i; }

bool usable(double v) { return std::isfinite(v); }

bool point_usable(const VChartSeries* s, int i) { return usable(x_at(s, i)) && usable(s->yValues[i]); }

// A value of one of the series' lists at i, when the list has it.
bool value_at(const double* list, int count, int i, double* v) {
  if (!list || i >= count || !usable(list[i])) return false;
  *v = list[i];
  return true;
}

}  // namespace

// --- Pen and fill --------------------------------------------------------------------

namespace {

// A series' colour, -2 meaning the chart's fore colour.
TColor series_colour(const VChart* chart, const VChartSeries* s) {
  return is_default_colour(s->colour) ? chart->foreColour : s->colour;
}

}  // namespace

void VChart::SetSeriesPen(VChartSeries* series) {
  TPen* pen = canvas->Pen;
  pen->Width = series->lineWidth == -1 ? lineWidth : series->lineWidth;
  if (monochrome) {
    pen->Color = foreColour;
    pen->Style = series->lineType;
  } else {
    pen->Color = series_colour(this, series);
    pen->Style = series->lineTypeSet ? series->lineType : kPenSolid;
  }
}

void VChart::SetSeriesFill(VChartSeries* series) {
  TPen* pen = canvas->Pen;
  TBrush* brush = canvas->Brush;
  pen->Style = kPenSolid;
  if (monochrome) {
    pen->Color = brush->Color = foreColour;
    brush->Style = series->fillPattern;
  } else {
    pen->Color = brush->Color = series_colour(this, series);
    brush->Style = series->fillPatternSet ? series->fillPattern : kBrushSolid;
  }
}

// --- Markers -------------------------------------------------------------------------

void VChart::DrawMarker(int x, int y, CH_MARKERTYPE type, unsigned long colour, unsigned long fillColour,
                        unsigned char fill) {
  const int s = height < 200 ? 2 : height < 400 ? 3 : height < 600 ? 4 : 5;
  TCanvas* c = canvas;
  c->Pen->Color = monochrome ? foreColour : static_cast<TColor>(colour);
  c->Pen->Style = kPenSolid;
  if (type >= marker_circle && type <= marker_square) {
    if (fill) {
      c->Brush->Color = static_cast<TColor>(fillColour);
      c->Brush->Style = kBrushSolid;
    } else {
      c->Brush->Style = kBrushClear;
    }
  }
  auto line = [c](int x1, int y1, int x2, int y2) {
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  auto polygon = [c](std::initializer_list<TPoint> points) {
    c->Polygon(points.begin(), static_cast<int>(points.size()) - 1);
  };
  auto plus = [&] {
    line(x, y + s, x, y - s - 1);
    line(x + s, y, x - s - 1, y);
  };
  auto cross = [&] {
    const int d = (10 * s) / 14;
    line(x - d, y + d, x + d + 1, y - d - 1);
    line(x + d, y + d, x - d - 1, y - d - 1);
  };
  auto circle = [&] { c->Ellipse(x - s, y - s, x + s, y + s); };
  auto head = [c](int x1, int y1, int x2, int y2, int x3, int y3) {
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
    c->LineTo(x3, y3);
  };
  switch (type) {
    case marker_plus: plus(); break;
    case marker_cross: cross(); break;
    case marker_asterisk:
      plus();
      cross();
      break;
    case marker_circle: circle(); break;
    case marker_circle_vbar:
      circle();
      line(x, y + s, x, y - s - 1);
      break;
    case marker_circle_hbar:
      circle();
      line(x - s, y, x + s + 1, y);
      break;
    case marker_triangle_up: polygon({{x - s, y + s}, {x, y - (3 * s) / 2}, {x + s, y + s}}); break;
    case marker_triangle_down: polygon({{x - s, y - s}, {x, y + (3 * s) / 2}, {x + s, y - s}}); break;
    case marker_diamond: polygon({{x, y - s}, {x - s, y}, {x, y + s}, {x + s, y}}); break;
    case marker_square: polygon({{x - s, y - s}, {x - s, y + s}, {x + s, y + s}, {x + s, y - s}}); break;
    case marker_arrow_up:
      line(x, y - s, x, y + s);
      head(x - s, y, x, y - s, x + s, y);
      break;
    case marker_arrow_down:
      line(x, y - s, x, y + s);
      head(x - s, y, x, y + s, x + s, y);
      break;
    case marker_arrow_left:
      line(x - s, y, x + s, y);
      head(x, y - s, x - s, y, x, y + s);
      break;
    case marker_arrow_right:
      line(x - s, y, x + s, y);
      head(x, y - s, x + s, y, x, y + s);
      break;
    default: break;
  }
}

void VChart::DrawSeriesMarker(VChartSeries* series, CH_MARKERTYPE type) {
  SetSeriesPen(series);
  const TColor own = series_colour(this, series);
  const TColor colour = is_default_colour(series->markerColour) ? own : series->markerColour;
  const TColor fillColour = is_default_colour(series->markerFillColour) ? own : series->markerFillColour;
  const int n = point_count(series);
  for (int i = 0; i < n; ++i) {
    if (!point_usable(series, i)) continue;
    DrawMarker(UserXtoPixels(x_at(series, i)), UserYtoPixels(series->yValues[i]), type, colour, fillColour,
               series->fillMarker);
  }
}

// --- Lines and areas -----------------------------------------------------------------

namespace {

// One unbroken stretch of a line, given to the canvas with the lines that stay within one
// pixel column folded together. A LineTo draws from the pen up to the pixel before its
// end, so the lines through the points of a column, y0 to yk, cover every pixel between
// the highest and the lowest of them, except yk when it lies beyond all the others; lines
// to the extremes of y0 … yk-1 and then to yk cover just the same. So at most three lines
// a column reach the canvas, however many points fall into it, and the pixels are those
// of a LineTo to every point.
class line_run {
 public:
  explicit line_run(TCanvas* canvas) : canvas_(canvas) {}

  void start(TPoint p) {
    close();
    canvas_->MoveTo(p.x, p.y);
    begin(p);
  }

  void add(TPoint p) {
    if (p.x == last_.x) {
      lo_ = std::min(lo_, last_.y);
      hi_ = std::max(hi_, last_.y);
      last_ = p;
      ++count_;
      return;
    }
    close();
    line_to(p);
    begin(p);
  }

  // Draws the column in hand.
  void close() {
    if (count_ > 2) {
      if (hi_ != pen_.y) line_to({last_.x, hi_});
      if (lo_ != pen_.y) line_to({last_.x, lo_});
    }
    if (count_ > 1) line_to(last_);
    count_ = 0;
  }

 private:
  void begin(TPoint p) {
    pen_ = last_ = p;
    lo_ = hi_ = p.y;
    count_ = 1;
  }
  void line_to(TPoint p) {
    canvas_->LineTo(p.x, p.y);
    pen_ = p;
  }

  TCanvas* canvas_;
  TPoint pen_;   // where the canvas's pen is
  TPoint last_;  // the column's last point
  int lo_ = 0, hi_ = 0;  // the column's extremes, its last point left out
  int count_ = 0;        // the points in the column, the one drawn to first included
};

}  // namespace

void VChart::DrawSeriesLine(VChartSeries* series) {
  SetSeriesPen(series);
  const int n = point_count(series);
  line_run run(canvas);
  bool joined = false;
  for (int i = 0; i < n; ++i) {
    if (!point_usable(series, i)) {
      joined = false;
      continue;
    }
    const TPoint p{UserXtoPixels(x_at(series, i)), UserYtoPixels(series->yValues[i])};
    if (joined)
      run.add(p);
    else
      run.start(p);
    joined = true;
  }
  run.close();
}

void VChart::DrawSeriesStair(VChartSeries* series) {
  SetSeriesPen(series);
  const int n = point_count(series);
  bool joined = false;
  double held = 0;
  for (int i = 0; i < n; ++i) {
    if (!point_usable(series, i)) {
      joined = false;
      continue;
    }
    const int px = UserXtoPixels(x_at(series, i));
    const double y = series->yValues[i];
    if (joined) {
      canvas->LineTo(px, UserYtoPixels(held));
      canvas->LineTo(px, UserYtoPixels(y));
    } else {
      canvas->MoveTo(px, UserYtoPixels(y));
    }
    held = y;
    joined = true;
  }
}

void VChart::DrawSeriesArea(VChartSeries* series) {
  SetSeriesFill(series);
  const int n = point_count(series);
  auto* points = static_cast<TPoint*>(std::malloc(sizeof(TPoint) * (static_cast<size_t>(n) + 2)));
  if (!points) return;
  const int base = UserYtoPixels(xAxisY);
  int last = 0;
  points[last] = TPoint{UserXtoPixels(xRange.min), base};
  double lastX = 0;
  for (int i = 0; i < n; ++i) {
    if (!point_usable(series, i)) continue;
    lastX = x_at(series, i);
    points[++last] = TPoint{UserXtoPixels(lastX), UserYtoPixels(series->yValues[i])};
  }
  if (last > 0) {
    points[++last] = TPoint{UserXtoPixels(lastX), base};
    canvas->Polygon(points, last);
  }
  std::free(points);
}

// --- Bars ----------------------------------------------------------------------------

namespace {

// The brush that the bar painters leave behind.
void reset_brush(VChart* chart) {
  chart->canvas->Brush->Color = chart->backColour;
  chart->canvas->Brush->Style = kBrushSolid;
}

}  // namespace

void VChart::DrawSeriesBar(VChartSeries* series, int index, int count) {
  SetSeriesFill(series);
  const double unit =
      series->xValues && series->xCount != 0 ? (xRange.max - xRange.min) / std::max(series->xCount, 10) : 1;
  const double part = barWidth / (count * 100.0);
  const double gap = (2 - barWidth / 100.0) * 0.5;
  const int n = point_count(series);
  for (int i = 0; i < n; ++i) {
    if (!point_usable(series, i)) continue;
    const double p = series->xValues ? series->xValues[i] - unit : i;
    const double y = series->yValues[i];
    canvas->Rectangle(UserXtoPixels(p + (gap + index * part) * unit), UserYtoPixels(std::max(y, xAxisY)),
                      UserXtoPixels(p + (gap + (index + 1) * part) * unit), UserYtoPixels(std::min(y, xAxisY)));
  }
  reset_brush(this);
}

void VChart::DrawSeriesHorizBar(VChartSeries* series, int index, int count) {
  SetSeriesFill(series);
  const double part = barWidth / (count * 100.0);
  const double gap = (2 - barWidth / 100.0) * 0.5;
  const double* y = series->yValues;
  for (int i = 0; y && i < series->yCount; ++i) {
    if (!usable(y[i])) continue;
    const double q = i + gap;
    canvas->Rectangle(UserXtoPixels(std::min(y[i], yAxisX)), UserYtoPixels(q + (index + 1) * part),
                      UserXtoPixels(std::max(y[i], yAxisX)), UserYtoPixels(q + index * part));
  }
  reset_brush(this);
}

namespace {

bool stacked(const VChartSeries* s) { return s->yValues && s->enabled && s->visible; }

// The number of categories of a stacked chart.
int stacked_categories(const VChart* chart) {
  int n = 0;
  for (const SeriesNode* p = chart->seriesList; p; p = p->next)
    if (stacked(p->series)) n = std::max(n, p->series->yCount);
  return n;
}

}  // namespace

void VChart::DrawSeriesStackedBar() {
  const double part = barWidth / 100.0;
  const double gap = (2 - barWidth / 100.0) * 0.5;
  const int n = stacked_categories(this);
  for (int i = 0; i < n; ++i) {
    double up = xAxisY, down = xAxisY;
    const int left = UserXtoPixels(i + gap), right = UserXtoPixels(i + gap + part);
    for (SeriesNode* p = seriesList; p; p = p->next) {
      VChartSeries* s = p->series;
      if (!stacked(s) || i >= s->yCount) continue;
      const double y = s->yValues[i];
      if (!usable(y) || y == xAxisY) continue;
      int top, bottom;
      if (y < xAxisY) {
        top = UserYtoPixels(down);
        bottom = UserYtoPixels(down + y);
        down += y;
      } else {
        top = UserYtoPixels(up + y);
        bottom = UserYtoPixels(up);
        up += y;
      }
      SetSeriesFill(s);
      canvas->Rectangle(left, top, right, bottom);
    }
  }
  reset_brush(this);
}

void VChart::DrawSeriesHorizStackedBar() {
  const double part = barWidth / 100.0;
  const double gap = (2 - barWidth / 100.0) * 0.5;
  const int n = stacked_categories(this);
  for (int i = 0; i < n; ++i) {
    double leftEnd = yAxisX, rightEnd = yAxisX;
    const int top = UserYtoPixels(i + gap + part), bottom = UserYtoPixels(i + gap);
    for (SeriesNode* p = seriesList; p; p = p->next) {
      VChartSeries* s = p->series;
      if (!stacked(s) || i >= s->yCount) continue;
      const double y = s->yValues[i];
      if (!usable(y) || y == yAxisX) continue;
      int left, right;
      if (y < yAxisX) {
        left = UserXtoPixels(leftEnd + y);
        right = UserXtoPixels(leftEnd);
        leftEnd += y;
      } else {
        left = UserXtoPixels(rightEnd);
        right = UserXtoPixels(rightEnd + y);
        rightEnd += y;
      }
      SetSeriesFill(s);
      canvas->Rectangle(left, top, right, bottom);
    }
  }
  reset_brush(this);
}

// --- High-low lines and candlesticks -------------------------------------------------

namespace {

// The positions of a high-low or candle series: as many as its longest list,
// as far as its x values go.
int hilo_count(const VChartSeries* s) {
  int n = std::max({s->yValues ? s->yCount : 0, s->highValues ? s->highCount : 0, s->lowValues ? s->lowCount : 0,
                    s->openValues ? s->openCount : 0});
  if (s->xValues) n = std::min(n, s->xCount);
  return n;
}

}  // namespace

void VChart::DrawSeriesHiLo(VChartSeries* series) {
  SetSeriesPen(series);
  const int n = hilo_count(series);
  for (int i = 0; i < n; ++i) {
    const double x = x_at(series, i);
    if (!usable(x)) continue;
    const int px = UserXtoPixels(x);
    double high, low, open, close;
    if (value_at(series->highValues, series->highCount, i, &high) &&
        value_at(series->lowValues, series->lowCount, i, &low)) {
      canvas->MoveTo(px, UserYtoPixels(high));
      canvas->LineTo(px, UserYtoPixels(low));
    }
    if (value_at(series->openValues, series->openCount, i, &open)) {
      const int py = UserYtoPixels(open);
      canvas->MoveTo(px, py);
      canvas->LineTo(px - minorTickLength, py);
    }
    if (value_at(series->yValues, series->yCount, i, &close)) {
      const int py = UserYtoPixels(close);
      canvas->MoveTo(px, py);
      canvas->LineTo(px + minorTickLength, py);
    }
  }
}

void VChart::DrawSeriesCandle(VChartSeries* series) {
  SetSeriesPen(series);
  const int n = hilo_count(series);
  for (int i = 0; i < n; ++i) {
    const double x = x_at(series, i);
    if (!usable(x)) continue;
    const int px = UserXtoPixels(x);
    double high, low, open, close;
    if (value_at(series->highValues, series->highCount, i, &high) &&
        value_at(series->lowValues, series->lowCount, i, &low)) {
      canvas->MoveTo(px, UserYtoPixels(high));
      canvas->LineTo(px, UserYtoPixels(low));
    }
    if (!value_at(series->openValues, series->openCount, i, &open) ||
        !value_at(series->yValues, series->yCount, i, &close))
      continue;
    canvas->Brush->Style = kBrushSolid;
    const int yo = UserYtoPixels(open), yz = UserYtoPixels(close);
    if (close == open) {
      canvas->MoveTo(px - minorTickLength, yo);
      canvas->LineTo(px + minorTickLength, yz);
      continue;
    }
    // A falling body is filled with the pen's colour, a rising one is hollow.
    canvas->Brush->Color = close < open ? canvas->Pen->Color : backColour;
    canvas->Rectangle(px - minorTickLength, std::min(yo, yz), px + minorTickLength, std::max(yo, yz));
  }
}

}  // namespace kova
