// Filling a chart's owned texts, tick lists and labels from test values, and a chart laid
// out by hand on the recording canvas (no scale chosen, no margins computed).
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "chart_canvas.h"
#include "wi/charts/vchart.h"

namespace chart_test {

inline char* owned(const char* s) { return s ? strdup(s) : nullptr; }

inline void set_text(char*& field, const char* s) {
  std::free(field);
  field = owned(s);
}

inline double* owned_values(const std::vector<double>& v) {
  if (v.empty()) return nullptr;
  auto* out = static_cast<double*>(std::malloc(v.size() * sizeof(double)));
  std::memcpy(out, v.data(), v.size() * sizeof(double));
  return out;
}

inline void set_ticks(kova::AxisTicks& t, const std::vector<double>& major, const std::vector<double>& minor = {}) {
  std::free(t.majorTicks);
  std::free(t.minorTicks);
  t.majorTicks = owned_values(major);
  t.majorTickCount = int(major.size());
  t.minorTicks = owned_values(minor);
  t.minorTickCount = int(minor.size());
}

inline void set_labels(kova::AxisTicks& t, const std::vector<const char*>& labels) {
  for (int i = 0; i < t.labelCount; ++i) std::free(t.labels[i]);
  std::free(t.labels);
  t.labels = static_cast<char**>(std::malloc((labels.size() + 1) * sizeof(char*)));
  for (size_t i = 0; i < labels.size(); ++i) t.labels[i] = owned(labels[i]);
  t.labelCount = int(labels.size());
}

// A series with y values 1 2 3 and the caption given (none when null).
inline kova::VChartSeries* add_series(kova::VChart& chart, const char* caption) {
  auto* s = new kova::VChartSeries;
  s->yValues = owned_values({1, 2, 3});
  s->yCount = 3;
  s->caption = owned(caption);
  chart.AddSeries(s);
  return s;
}

// A chart drawing onto a recording canvas of width x height, with the outer border and the
// plot margins as DrawChart leaves them before the margins are chosen.
struct laid_out_chart {
  kova::VChart chart{nullptr};
  recording_canvas on;

  void surface(int w, int h, int margin = 16) {
    chart.canvas = &on;
    chart.width = w;
    chart.height = h;
    chart.outerTop = chart.outerBottom = chart.outerLeft = chart.outerRight = margin;
    chart.plotTop = chart.plotBottom = chart.plotLeft = chart.plotRight = margin;
  }
  void plot(int top, int bottom, int left, int right) {
    chart.plotTop = top;
    chart.plotBottom = bottom;
    chart.plotLeft = left;
    chart.plotRight = right;
  }
};

}  // namespace chart_test
