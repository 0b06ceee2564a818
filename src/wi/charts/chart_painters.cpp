// The series painters and markers.
// (To be built.)
#include "wi/charts/vchart.h"

namespace kova {

void VChart::SetSeriesPen(VChartSeries*) {}
void VChart::SetSeriesFill(VChartSeries*) {}
void VChart::DrawMarker(int, int, CH_MARKERTYPE, unsigned long, unsigned long, unsigned char) {}
void VChart::DrawSeriesLine(VChartSeries*) {}
void VChart::DrawSeriesStair(VChartSeries*) {}
void VChart::DrawSeriesArea(VChartSeries*) {}
void VChart::DrawSeriesMarker(VChartSeries*, CH_MARKERTYPE) {}
void VChart::DrawSeriesBar(VChartSeries*, int, int) {}
void VChart::DrawSeriesHorizBar(VChartSeries*, int, int) {}
void VChart::DrawSeriesStackedBar() {}
void VChart::DrawSeriesHorizStackedBar() {}
void VChart::DrawSeriesHiLo(VChartSeries*) {}
void VChart::DrawSeriesCandle(VChartSeries*) {}

}  // namespace kova
