// The chart's scale: the axis ranges and ticks chosen from the data of the
// enabled series, and the conversions between chart values and pixels.
#include <cmath>

#include "wi/charts/vchart.h"

namespace kova {

namespace {

constexpr double big = 1.797693134e308;

// A quotient that lies within rounding noise of a whole number counts as
// that number, so that 0.3 / 0.1 floors to 3 and not to 2.
double snapped(double q) {
  const double r = std::round(q);
  return std::fabs(q - r) <= 1e-9 * std::fmax(1.0, std::fabs(r)) ? r : q;
}
double floor_of(double q) { return std::floor(snapped(q)); }
double ceil_of(double q) { return std::ceil(snapped(q)); }

// A pixel offset, truncated towards zero; NaN gives 0 and anything beyond
// any surface is held at a billion pixels either way.
int pixels(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::fmax(-1e9, std::fmin(1e9, v)));
}

// A span to divide by: a zero (or NaN) span falls back to one unit.
double span_or_unit(double s) { return std::fabs(s) > 0 ? s : 1.0; }
// A plot size to divide by: an empty or negative plot counts as one pixel.
int plot_or_one(int p) { return p > 0 ? p : 1; }

struct extent {
  double min = big;
  double max = -big;
  void fold(double v) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  // A span's low end into the minimum, its high end into the maximum: the span of
  // an empty list (+big to -big) changes nothing.
  void fold(double lo, double hi) {
    if (lo < min) min = lo;
    if (hi > max) max = hi;
  }
};

// The category step of a category axis: 1, 5, 10 or 100 by the last category.
double category_step(double last) {
  if (last < 25) return 1;
  if (last < 50) return 5;
  if (last < 100) return 10;
  return 100;
}

bool has_user_ticks(const AxisTicks& t) { return t.majorTickCount > 0 || t.minorTickCount > 0; }

// Folds the first and last user major tick, then the first and last user
// minor tick, into an extent.
void fold_user_ticks(const AxisTicks& t, extent& e) {
  if (t.majorTicks && t.majorTickCount > 0) {
    e.fold(t.majorTicks[0]);
    e.fold(t.majorTicks[t.majorTickCount - 1]);
  }
  if (t.minorTicks && t.minorTickCount > 0) {
    e.fold(t.minorTicks[0]);
    e.fold(t.minorTicks[t.minorTickCount - 1]);
  }
}

bool straddles_zero(const extent& e) { return e.min < 0 && 0 < e.max; }

}  // namespace

double VChart::SafeLog10(double v) { return v > 0 ? std::log10(v) : -big; }

void VChart::ChooseScale() {
  xRange = {xLogScale ? 1.0 : 0.0, 10};
  yRange = {yLogScale ? 1.0 : 0.0, 10};
  yAltRange = {yAltLogScale ? 1.0 : 0.0, 10};
  yAxisShown = yAltAxisShown = false;
  yAxisX = xRange.min;
  xAxisY = yRange.min;
  yAltAxisX = xRange.max;
  if (!seriesList || chartType == chart_pie) return;

  const bool stacked = chartType == chart_stackedbar || chartType == chart_horizstackedbar;
  const bool horizontal = chartType == chart_horizbar || chartType == chart_horizstackedbar;
  const bool category = chartType == chart_bar || chartType == chart_stackedbar;
  extent x, y, a;
  bool haveX = false, haveY = false, haveA = false, categories = false;

  if (stacked) {
    int n = 0;
    for (SeriesNode* node = seriesList; node; node = node->next)
      if (node->series->enabled && node->series->yCount > n) n = node->series->yCount;
    if (n > 0) {
      haveX = haveY = true;
      x.min = 0.5;
      x.max = n + 0.5;
      for (int i = 0; i < n; ++i) {
        double below = 0, above = 0;
        for (SeriesNode* node = seriesList; node; node = node->next) {
          const VChartSeries* s = node->series;
          if (!s->enabled || !s->yValues || i >= s->yCount) continue;
          const double v = s->yValues[i];
          if (std::isnan(v)) continue;  // a missing point adds nothing to the stack
          (v < 0 ? below : above) += v;
        }
        y.fold(below);
        y.fold(above);
      }
    }
  } else {
    for (SeriesNode* node = seriesList; node; node = node->next) {
      const VChartSeries* s = node->series;
      if (!s->enabled) continue;
      const bool barLike = chartType == chart_bar || chartType == chart_horizbar ||
                           (chartType == chart_mixed && s->seriesType == chart_bar);
      double lo = 0, hi = 1;
      if (s->xValues) {
        s->GetXRange(&lo, &hi);
        haveX = true;
      } else if (barLike) {
        lo = 0.5;
        hi = s->yCount + 0.5;
        categories = haveX = true;
      } else if (s->yCount > 0) {
        hi = s->yCount - 1;
        haveX = true;
      }
      x.fold(lo, hi);
      if (!s->yValues) continue;
      s->GetYRange(&lo, &hi);
      if (barLike) {
        const double base = yIntercept != NoIntercept ? yIntercept : 0;
        if (lo > base) lo = base;
      }
      (s->useAltScale ? a : y).fold(lo, hi);
      (s->useAltScale ? haveA : haveY) = true;
    }
  }
  if (!((haveX && haveY) || haveA)) return;

  // Start the axes at zero where the data lie close enough to it.
  switch (chartType) {
    case chart_bar:
    case chart_stackedbar:
    case chart_horizbar:
    case chart_horizstackedbar:
      if (categories) x.min = 0.5;
      if (y.min > 0 && !yLogScale) y.min = 0;
      if (a.min > 0 && !yAltLogScale) a.min = 0;
      break;
    case chart_area:
      if (x.min > 0 && x.max * 0.1 > x.min && !xLogScale) x.min = 0;
      if (y.min > 0 && !yLogScale) y.min = 0;
      if (a.min > 0 && !yAltLogScale) a.min = 0;
      break;
    default:
      if (x.min > 0 && x.max * 0.1 > x.min && !xLogScale) x.min = 0;
      if (y.min > 0 && y.max * 0.4 > y.min && !yLogScale) y.min = 0;
      if (a.min > 0 && a.max * 0.4 > a.min && !yAltLogScale) a.min = 0;
      break;
  }
  // A logarithmic axis cannot hold zero or below; the flag stays cleared.
  if (y.min <= 0) yLogScale = false;
  if (a.min <= 0) yAltLogScale = false;
  if (x.min <= 0) xLogScale = false;

  // The x axis.
  if (category) {
    xRange = {x.min, x.max};
    xCalib.minorStep = 0;
    xCalib.majorStep = category_step(x.max);
    xCalib.firstMajor = xCalib.majorStep;
    xLogScale = false;
  } else if (horizontal) {
    ChooseCalibration(y.min, y.max, yLogScale, width, &xRange, &xCalib.majorStep, &xCalib.firstMajor,
                      &xCalib.minorStep, &xCalib.firstMinor);
  } else if (has_user_ticks(xTicks)) {
    fold_user_ticks(xTicks, x);
    xRange = {x.min, x.max};
  } else {
    ChooseCalibration(x.min, x.max, xLogScale, width, &xRange, &xCalib.majorStep, &xCalib.firstMajor,
                      &xCalib.minorStep, &xCalib.firstMinor);
  }
  if (xIntercept != NoIntercept)
    yAxisX = xIntercept;
  else
    yAxisX = straddles_zero(horizontal ? y : x) ? 0 : xRange.min;

  // The primary y axis.
  if (horizontal) {
    yAxisShown = true;
    yRange = {x.min, x.max};
    yCalib.minorStep = 0;
    yCalib.majorStep = category_step(x.max);
    yCalib.firstMajor = yCalib.majorStep;
    yLogScale = false;
  } else if (has_user_ticks(yTicks)) {
    yAxisShown = true;
    if (!haveY) y = extent{};
    fold_user_ticks(yTicks, y);
    yRange = {y.min, y.max};
  } else if (haveY) {
    yAxisShown = true;
    if (y.min > 0 && !yLogScale) y.min -= 0.1 * (y.max - y.min);
    ChooseCalibration(y.min, y.max, yLogScale, height, &yRange, &yCalib.majorStep, &yCalib.firstMajor,
                      &yCalib.minorStep, &yCalib.firstMinor);
  }
  if (yIntercept != NoIntercept)
    xAxisY = yIntercept;
  else
    xAxisY = straddles_zero(horizontal ? x : y) ? 0 : yRange.min;

  // The alternative y axis.
  if (has_user_ticks(yAltTicks)) {
    yAltAxisShown = true;
    if (!haveA) a = extent{};
    fold_user_ticks(yAltTicks, a);
    yAltRange = {a.min, a.max};
  } else if (horizontal) {
    // Horizontal bars have no alternative axis of their own.
  } else if (haveA) {
    yAltAxisShown = true;
    if (a.min > 0 && !yAltLogScale) a.min -= 0.1 * (a.max - a.min);
    ChooseCalibration(a.min, a.max, yAltLogScale, height, &yAltRange, &yAltCalib.majorStep, &yAltCalib.firstMajor,
                      &yAltCalib.minorStep, &yAltCalib.firstMinor);
  } else if (style & style_alt_axis_copy) {
    yAltAxisShown = true;
    yAltRange = yRange;
    yAltCalib = yCalib;
    yAltLogScale = yLogScale;
  }
  yAltAxisX = xRange.max;
}

void VChart::ChooseCalibration(double min, double max, bool log, int axisLength, ChartRange* range, double* majorStep,
                               double* firstMajor, double* minorStep, double* firstMinor) {
  double lo = log ? SafeLog10(min) : min;
  double hi = log ? SafeLog10(max) : max;
  // An extent with nothing in it (or beyond the doubles) gets the plain
  // axis of ten units, one decade on a logarithmic axis.
  if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi || !std::isfinite(hi - lo)) {
    lo = 0;
    hi = log ? 1 : 10;
  }
  double span = hi - lo;
  if (hi == lo) {
    if (hi == 0) {
      lo = -1;
      hi = 1;
      span = 2;
    } else if (hi < 0) {
      lo = 2 * lo;
      hi = 0;
      span = -lo;
    } else {
      lo = 0;
      span = hi;
    }
  }
  const double unit = std::pow(10.0, std::floor(std::log10(span)) - 1);
  const double q = ceil_of(span / unit);
  const int n = q < 10 ? 10 : q > 100 ? 100 : static_cast<int>(q);

  double major, minor;
  bool fine = false;
  if (!log) {
    if (axisLength <= 199) {
      fine = true;
      if (n < 20) major = 5, minor = 5;
      else if (n < 40) major = 10, minor = 5;
      else if (n < 60) major = 20, minor = 10;
      else major = 50, minor = 10;
    } else if (axisLength <= 399) {
      if (n == 10) major = 2, minor = 2;
      else if (n < 40) major = 5, minor = 5;
      else if (n < 60) major = 10, minor = 5;
      else major = 20, minor = 10;
    } else {
      if (n == 10) major = 1, minor = 1;
      else if (n < 20) major = 2, minor = 1;
      else if (n < 40) major = 5, minor = 5;
      else major = 10, minor = 5;
    }
    major *= unit;
    minor *= unit;
  } else {
    // The minor step of a logarithmic axis is a code, not a multiple of the unit.
    if (axisLength <= 199) major = 10, minor = 10;
    else if (axisLength <= 399) major = n == 10 ? 1 : 10, minor = n == 10 ? 10 : 5;
    else major = 10, minor = n < 40 ? 1 : 5;
    major *= unit;
  }

  double first = floor_of(lo / major) * major;
  double firstMin = !log && minor != 0 ? floor_of(lo / minor) * minor : first;
  if (!log && fine) {
    if (firstMin > first) first += major;
    *range = {firstMin, minor * ceil_of(hi / minor)};
  } else {
    *range = {first, major * ceil_of(hi / major)};
    if (log) {
      range->min = std::pow(10.0, range->min);
      range->max = std::pow(10.0, range->max);
      firstMin = std::pow(10.0, firstMin);
      first = std::pow(10.0, first);
    }
  }
  *majorStep = major;
  *minorStep = minor;
  *firstMajor = first;
  *firstMinor = firstMin;
}

// --- Conversions ------------------------------------------------------------------------
// The y conversions read the alternative axis while it is active.

int VChart::UserXtoPixels(double x) {
  const int pw = plot_or_one(width - (plotLeft + plotRight));
  double f;
  if (xLogScale) {
    if (x <= 0) return plotLeft;
    const double lmin = SafeLog10(xRange.min);
    f = (std::log10(x) - lmin) / span_or_unit(SafeLog10(xRange.max) - lmin);
  } else {
    f = (x - xRange.min) / span_or_unit(xRange.max - xRange.min);
  }
  return plotLeft + pixels(pw * f);
}

int VChart::UserYtoPixels(double y) {
  const ChartRange& r = altScaleActive ? yAltRange : yRange;
  const bool log = altScaleActive ? yAltLogScale : yLogScale;
  const int ph = plot_or_one(height - (plotTop + plotBottom));
  double f;
  if (log) {
    const double lmin = SafeLog10(r.min);
    f = y == 0 ? 0 : (SafeLog10(y) - lmin) / span_or_unit(SafeLog10(r.max) - lmin);
  } else {
    f = (y - r.min) / span_or_unit(r.max - r.min);
  }
  return height - plotBottom - pixels(ph * f);
}

double VChart::PixelsXtoUser(int px) {
  const int pw = plot_or_one(width - (plotLeft + plotRight));
  const double d = px - plotLeft;
  if (xLogScale && xRange.min > 0) {
    const double lmin = SafeLog10(xRange.min);
    return std::pow(10.0, lmin + d * span_or_unit(SafeLog10(xRange.max) - lmin) / pw);
  }
  return xRange.min + span_or_unit(xRange.max - xRange.min) / pw * d;
}

double VChart::PixelsYtoUser(int py) {
  const ChartRange& r = altScaleActive ? yAltRange : yRange;
  const bool log = altScaleActive ? yAltLogScale : yLogScale;
  const int ph = plot_or_one(height - (plotTop + plotBottom));
  const double d = height - plotBottom - py;
  if (log && r.min > 0) {
    const double lmin = SafeLog10(r.min);
    return std::pow(10.0, lmin + d * span_or_unit(SafeLog10(r.max) - lmin) / ph);
  }
  return r.min + span_or_unit(r.max - r.min) / ph * d;
}

namespace {

// What one unit of size spans along an axis: the ratio of its ends on a
// logarithmic axis above zero, else their difference.
double axis_extent(const ChartRange& r, bool log) {
  return span_or_unit(log && r.min > 0 ? r.max / r.min : r.max - r.min);
}

}  // namespace

int VChart::UserWidthtoPixels(double w) {
  return pixels(w / axis_extent(xRange, xLogScale) * plot_or_one(width - (plotLeft + plotRight)));
}

int VChart::UserHeighttoPixels(double h) {
  const bool log = altScaleActive ? yAltLogScale : yLogScale;
  return pixels(h / axis_extent(altScaleActive ? yAltRange : yRange, log) *
                plot_or_one(height - (plotTop + plotBottom)));
}

double VChart::PixelsWidthtoUser(int p) {
  return axis_extent(xRange, xLogScale) / plot_or_one(width - (plotLeft + plotRight)) * p;
}

double VChart::PixelsHeighttoUser(int p) {
  const bool log = altScaleActive ? yAltLogScale : yLogScale;
  return axis_extent(altScaleActive ? yAltRange : yRange, log) / plot_or_one(height - (plotTop + plotBottom)) * p;
}

}  // namespace kova
