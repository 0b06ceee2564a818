// The chart's grid, box and axes.
// (To be built.)
#include "wi/charts/vchart.h"

namespace kova {

void draw_text_at_angle(TCanvas*, int, int, const char*, int) {}
void VChart::DrawGrid() {}
void VChart::DrawBox() {}
void VChart::DrawAxes() {}

}  // namespace kova
