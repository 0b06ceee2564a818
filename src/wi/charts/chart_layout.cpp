// The chart's margins, titles and legend.
// (To be built.)
#include "wi/charts/vchart.h"

namespace kova {

void VChart::ChooseMargins() {}
void VChart::DrawLegend(bool) {}
void VChart::DrawTitles() {}

}  // namespace kova
