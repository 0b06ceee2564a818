// The tick walks and label texts shared by the chart's margins (chart_layout.cpp) and its
// grid and axes (chart_axes.cpp).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>

#include "wi/charts/vchart.h"

namespace kova::chart_ticks {

// A label's text: numbers are printed "%G", copied labels cut to 99 characters.
struct label_text {
  char text[100];
};

inline label_text number_text(double v) {
  label_text t;
  std::snprintf(t.text, sizeof t.text, "%G", v);
  return t;
}

inline label_text copied_text(const char* s) {
  label_text t;
  std::strncpy(t.text, s ? s : "", sizeof t.text - 1);
  t.text[sizeof t.text - 1] = 0;
  return t;
}

// The text of the user's tick k: its label when it has one, else its value.
inline label_text user_tick_text(const AxisTicks& ticks, int k) {
  if (k < ticks.labelCount) return copied_text(ticks.labels[k]);
  return number_text(ticks.majorTicks[k]);
}

// The text of the i-th computed major value v, or the i-th category label of `categories`.
inline label_text walk_text(double v, int i, const AxisTicks* categories) {
  if (categories && i < categories->labelCount) return copied_text(categories->labels[i]);
  return number_text(v);
}

inline bool has_user_ticks(const AxisTicks& t) { return t.majorTickCount > 0 || t.minorTickCount > 0; }

// Horizontal bars: the value axis lies across and the categories stand down the side.
inline bool horizontal_bar_type(int type) { return type == chart_horizbar || type == chart_horizstackedbar; }
// Vertical bars over categories along the x axis.
inline bool category_type(int type) { return type == chart_bar || type == chart_stackedbar; }

// A running value that is only rounding residue of zero on a linear axis is zero.
inline void snap(double& v, const ChartCalib& c, bool log) {
  if (!log && std::fabs(v) < std::fabs(0.0001 * c.majorStep)) v = 0;
}

// The major values of an axis from its first major tick up to the end of its range, with
// their count from 0; `snapped` clears the rounding residue of zero from the running value.
// A walk that stops advancing (a step that is negative or lost in the value) ends there.
template <class Visit>
void major_walk(const ChartCalib& c, const ChartRange& r, bool log, bool snapped, Visit visit) {
  if (c.majorStep == 0) return;
  const double factor = log ? std::pow(10.0, c.majorStep) : 0;
  int i = 0;
  for (double v = c.firstMajor; v <= r.max; ++i) {
    if (snapped) snap(v, c, log);
    visit(v, i);
    const double next = log ? v * factor : v + c.majorStep;
    if (!(next > v)) break;
    v = next;
  }
}

// The minor values of an axis: on a linear axis every minor step from the first minor
// tick; on a logarithmic one, in each decade that starts at a major value below the end
// of the range, the positions v (1 + code i) of its minor-tick code.
template <class Visit>
void minor_walk(const ChartCalib& c, const ChartRange& r, bool log, Visit visit) {
  if (c.minorStep == 0) return;
  if (!log) {
    for (double v = c.firstMinor; v <= r.max;) {
      visit(v);
      const double next = v + c.minorStep;
      if (!(next > v)) break;
      v = next;
    }
    return;
  }
  const double per_decade = std::trunc(10 / c.minorStep);
  const double factor = std::pow(10.0, c.majorStep);
  for (double v = c.firstMajor; v < r.max;) {
    for (int i = 0; i < per_decade; ++i) visit(v * (1 + c.minorStep * i));
    const double next = v * factor;
    if (!(next > v)) break;
    v = next;
  }
}

}  // namespace kova::chart_ticks
