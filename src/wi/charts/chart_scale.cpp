// The chart's scale: axis ranges, calibration, and the conversions between chart values and pixels.
// (To be built: the plain linear conversions stand in meanwhile.)
#include <cmath>

#include "wi/charts/vchart.h"

namespace kova {

namespace {
// A span or a plot size of nothing counts as one, so that nothing divides by zero.
double span_of(const ChartRange& r) {
  const double d = r.max - r.min;
  return d == 0 || std::isnan(d) ? 1 : d;
}
double size_of(int pixels) { return pixels <= 0 ? 1 : pixels; }
}  // namespace

void VChart::ChooseScale() {}
void VChart::ChooseCalibration(double, double, bool, int, ChartRange*, double*, double*, double*, double*) {}

int VChart::UserXtoPixels(double x) {
  const double f = (x - xRange.min) / span_of(xRange);
  return plotLeft + static_cast<int>(std::trunc((width - plotLeft - plotRight) * f));
}
int VChart::UserYtoPixels(double y) {
  const ChartRange& r = altScaleActive ? yAltRange : yRange;
  const double f = (y - r.min) / span_of(r);
  return height - plotBottom - static_cast<int>(std::trunc((height - plotTop - plotBottom) * f));
}
double VChart::PixelsXtoUser(int px) {
  return xRange.min + span_of(xRange) / size_of(width - plotLeft - plotRight) * (px - plotLeft);
}
double VChart::PixelsYtoUser(int py) {
  const ChartRange& r = altScaleActive ? yAltRange : yRange;
  return r.min + span_of(r) / size_of(height - plotTop - plotBottom) * (height - plotBottom - py);
}
int VChart::UserWidthtoPixels(double w) {
  return static_cast<int>(std::trunc(w / span_of(xRange) * (width - plotLeft - plotRight)));
}
int VChart::UserHeighttoPixels(double h) {
  const ChartRange& r = altScaleActive ? yAltRange : yRange;
  return static_cast<int>(std::trunc(h / span_of(r) * (height - plotTop - plotBottom)));
}
double VChart::PixelsWidthtoUser(int p) { return span_of(xRange) / size_of(width - plotLeft - plotRight) * p; }
double VChart::PixelsHeighttoUser(int p) {
  const ChartRange& r = altScaleActive ? yAltRange : yRange;
  return span_of(r) / size_of(height - plotTop - plotBottom) * p;
}
double VChart::SafeLog10(double) { return 0; }

}  // namespace kova
