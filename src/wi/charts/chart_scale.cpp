// The chart's scale: axis ranges, calibration, and the conversions between chart values and pixels.
// (To be built; the conversions below are the plain linear ones for now.)
#include "wi/charts/vchart.h"

namespace kova {

void VChart::ChooseScale() {}
void VChart::ChooseCalibration(double, double, bool, int, ChartRange*, double*, double*, double*, double*) {}

int VChart::UserXtoPixels(double x) {
  const double f = (x - xRange.min) / (xRange.max - xRange.min);
  return plotLeft + static_cast<int>((width - (plotLeft + plotRight)) * f);
}

int VChart::UserYtoPixels(double y) {
  const ChartRange& r = altScaleActive ? yAltRange : yRange;
  const double f = (y - r.min) / (r.max - r.min);
  return height - plotBottom - static_cast<int>((height - (plotTop + plotBottom)) * f);
}

double VChart::PixelsXtoUser(int px) {
  return xRange.min + (xRange.max - xRange.min) / (width - (plotLeft + plotRight)) * (px - plotLeft);
}

double VChart::PixelsYtoUser(int py) {
  const ChartRange& r = altScaleActive ? yAltRange : yRange;
  return r.min + (r.max - r.min) / (height - (plotTop + plotBottom)) * (height - plotBottom - py);
}

int VChart::UserWidthtoPixels(double w) {
  return static_cast<int>(w / (xRange.max - xRange.min) * (width - (plotLeft + plotRight)));
}

int VChart::UserHeighttoPixels(double h) {
  const ChartRange& r = altScaleActive ? yAltRange : yRange;
  return static_cast<int>(h / (r.max - r.min) * (height - (plotTop + plotBottom)));
}

double VChart::PixelsWidthtoUser(int p) { return (xRange.max - xRange.min) / (width - (plotLeft + plotRight)) * p; }

double VChart::PixelsHeighttoUser(int p) {
  const ChartRange& r = altScaleActive ? yAltRange : yRange;
  return (r.max - r.min) / (height - (plotTop + plotBottom)) * p;
}

double VChart::SafeLog10(double) { return 0; }

}  // namespace kova
