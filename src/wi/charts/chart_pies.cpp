// Pie charts.
// (To be built.)
#include "wi/charts/vchart.h"

namespace kova {

void VChart::DrawSeriesPie() {}

}  // namespace kova
