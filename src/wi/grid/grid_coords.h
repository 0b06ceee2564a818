// The Grid's two numberings of rows and columns. APL programs count data rows and
// columns from 1 whatever the number of headings, and reach the headings with negative
// numbers counted back from the data (-1 is the heading next to the data); the string
// grid counts every row and column from 0, headings first. Every property, method and
// event of the Grid converts through these.
#pragma once

#include <cstdint>

namespace kova::grid_coords {

// No position: the APL number 0, which is never valid. No row or column number maps
// to it, not even one far outside the grid (-(heads + 1) is position -1).
constexpr int32_t none = INT32_MIN;

// The string-grid position of an APL row (column) number, with `heads` heading rows
// (columns); `none` for 0. Nothing is checked against the grid's size: a number beyond
// the reach of a position stays outside the grid.
constexpr int32_t position(int32_t number, int32_t heads) {
  if (number == 0) return none;
  const int64_t p = number > 0 ? int64_t(heads) + number - 1 : int64_t(heads) + number;
  return p > INT32_MAX ? INT32_MAX : p <= INT32_MIN ? INT32_MIN + 1 : int32_t(p);
}
// The APL number of a string-grid position: negative within the headings.
constexpr int32_t number(int32_t position, int32_t heads) {
  return position < heads ? position - heads : position - heads + 1;
}
// Whether an APL number lies in a grid of `heads` headings and `data` data lines.
constexpr bool inside(int32_t number, int32_t heads, int32_t data) {
  return (number >= 1 && number <= data) || (number <= -1 && number >= -heads);
}

}  // namespace kova::grid_coords
