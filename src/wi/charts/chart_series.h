// One data series of a chart: its x values, its y (close) values, its open,
// high and low values, its kind in a mixed chart and its drawing style.
// The chart reads the fields afresh at every drawing; its owners write them.
#pragma once

#include <cstdint>

#include "widgets/controls/canvas.h"

namespace kova {

// The marker shapes: 0 none, then circle (4), triangles up and down (7, 8),
// diamond (9), square (10), plus (1), cross (2), asterisk (3), circle with a
// vertical or horizontal bar (5, 6) and the four arrows (11 to 14).
using CH_MARKERTYPE = int32_t;

class VChartSeries {
 public:
  VChartSeries();
  ~VChartSeries();
  VChartSeries(const VChartSeries&) = delete;
  VChartSeries& operator=(const VChartSeries&) = delete;

  // Replaces the x and y values from an APL numeric array image (scalar,
  // vector, a 1- or 2-row matrix read by rows, or a 1- or 2-column matrix
  // read by columns). 0, 12 (type or rank), 16 (shape) or 68 (memory, or an
  // element that cannot be read); after a failure the values are unchanged.
  int SetXYDataFromArray(const uint8_t* array);
  // The smallest and largest x value (28 with 0 and 0 when there are none).
  int GetXRange(double* min, double* max) const;
  // The smallest and largest of the y, open, high and low values (28 with 0
  // and 0 when there are no y values).
  int GetYRange(double* min, double* max) const;

  // Value lists, malloc'd and owned; null means absent (not the same as a
  // present list of length 0).
  double* xValues = nullptr;
  int xCount = 0;
  double* yValues = nullptr;
  int yCount = 0;
  double* openValues = nullptr;
  int openCount = 0;
  double* highValues = nullptr;
  int highCount = 0;
  double* lowValues = nullptr;
  int lowCount = 0;

  int seriesType = 0;  // the painter in a mixed chart: the chart types 0 to 6
  TColor colour = static_cast<TColor>(-2);
  TPenStyle lineType = 0;
  bool lineTypeSet = false;
  int lineWidth = -1;  // -1: the chart's line width
  CH_MARKERTYPE marker = 0;
  bool markerSet = false;
  TColor markerColour = static_cast<TColor>(-2);      // -2: the series' colour
  TColor markerFillColour = static_cast<TColor>(-2);  // -2: the series' colour
  bool fillMarker = false;
  TBrushStyle fillPattern = 0;
  bool fillPatternSet = false;
  bool useAltScale = false;
  bool visible = true;
  bool enabled = true;
  char* caption = nullptr;  // malloc'd and owned; null: not in the legend
};

}  // namespace kova
