// The chart's painting, printing, copying and saving.
// (To be built.)
#include "wi/charts/vchart.h"

namespace kova {

void VChart::Paint() { DrawChart(Canvas, ClientHeight, ClientWidth, outerTop, outerBottom, outerLeft, outerRight); }
int VChart::Print() { return 24; }
void VChart::Copy() {}
TMetafile* VChart::GetChartAsMetafile() { return nullptr; }
Graphics::TBitmap* VChart::GetChartAsBitmap() { return nullptr; }
int VChart::SaveToFile(char*, CHART_FILETYPE) { return 68; }

}  // namespace kova
