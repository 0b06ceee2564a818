// The labels beside a pie: one list for each side, one record a line.
#pragma once

#include "wi/charts/chart_series.h"

namespace kova {

// One label line beside a pie; a record without a series is free.
struct PieLabelSlot {
  VChartSeries* series;
  int dx, dy;  // the middle of the slice's arc, from the pie's centre
  int labelY;  // the top of the label's text, from the centre's y
};

// Puts the k-th label offered to one side's list (k within the list) at its
// wanted top y, kept between top and bottom (offsets from the pie's centre),
// and moves it and the labels before it so that lines of height h do not
// overlap: down the right side, each at least h below the one before; up the
// left side, each at least h above it.
void place_pie_label(PieLabelSlot* list, int k, double y, int top, int bottom, int h, bool right);

}  // namespace kova
