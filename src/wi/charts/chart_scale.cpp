// The chart's scale: axis ranges, calibration, and the conversions between chart values and pixels.
// (To be built.)
#include "wi/charts/vchart.h"

namespace kova {

void VChart::ChooseScale() {}
void VChart::ChooseCalibration(double, double, bool, int, ChartRange*, double*, double*, double*, double*) {}
int VChart::UserXtoPixels(double) { return 0; }
int VChart::UserYtoPixels(double) { return 0; }
double VChart::PixelsXtoUser(int) { return 0; }
double VChart::PixelsYtoUser(int) { return 0; }
int VChart::UserWidthtoPixels(double) { return 0; }
int VChart::UserHeighttoPixels(double) { return 0; }
double VChart::PixelsWidthtoUser(int) { return 0; }
double VChart::PixelsHeighttoUser(int) { return 0; }
double VChart::SafeLog10(double) { return 0; }

}  // namespace kova
