// The chart's scale: axis ranges, calibration, and the conversions between chart values and pixels.
// (To be built; the plain linear conversions stand in until then.)
#include <cmath>

#include "wi/charts/vchart.h"

namespace kova {

namespace {

int plot_width(const VChart& c) { return c.width - (c.plotLeft + c.plotRight); }
int plot_height(const VChart& c) { return c.height - (c.plotTop + c.plotBottom); }
const ChartRange& y_range(const VChart& c) { return c.altScaleActive ? c.yAltRange : c.yRange; }

}  // namespace

void VChart::ChooseScale() {}
void VChart::ChooseCalibration(double, double, bool, int, ChartRange*, double*, double*, double*, double*) {}

int VChart::UserXtoPixels(double x) {
  const double f = (x - xRange.min) / (xRange.max - xRange.min);
  return plotLeft + static_cast<int>(plot_width(*this) * f);
}

int VChart::UserYtoPixels(double y) {
  const ChartRange& r = y_range(*this);
  const double f = (y - r.min) / (r.max - r.min);
  return height - plotBottom - static_cast<int>(plot_height(*this) * f);
}

double VChart::PixelsXtoUser(int px) {
  return xRange.min + (xRange.max - xRange.min) / plot_width(*this) * (px - plotLeft);
}

double VChart::PixelsYtoUser(int py) {
  const ChartRange& r = y_range(*this);
  return r.min + (r.max - r.min) / plot_height(*this) * (height - plotBottom - py);
}

int VChart::UserWidthtoPixels(double w) {
  return static_cast<int>(w / (xRange.max - xRange.min) * plot_width(*this));
}

int VChart::UserHeighttoPixels(double h) {
  const ChartRange& r = y_range(*this);
  return static_cast<int>(h / (r.max - r.min) * plot_height(*this));
}

double VChart::PixelsWidthtoUser(int p) { return (xRange.max - xRange.min) / plot_width(*this) * p; }

double VChart::PixelsHeighttoUser(int p) {
  const ChartRange& r = y_range(*this);
  return (r.max - r.min) / plot_height(*this) * p;
}

double VChart::SafeLog10(double v) { return v > 0 ? std::log10(v) : -1.797693134e308; }

}  // namespace kova
