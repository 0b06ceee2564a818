// The Grid's two numberings of rows and columns. APL programs count data rows and
// columns from 1 whatever the number of headings, and reach the headings with negative
// numbers counted back from the data (-1 is the heading next to the data); the string
// grid counts every row and column from 0, headings first. Every property, method and
// event of the Grid converts through these.
#pragma once

#include <cstdint>

namespace kova::grid_coords {

// No position: the APL number 0, which is never valid.
constexpr int32_t none = -1;

// The string-grid position of an APL row (column) number, with `heads` heading rows
// (columns); `none` for 0. Nothing is checked against the grid's size.
constexpr int32_t position(int32_t number, int32_t heads) {
  return number > 0 ? heads + number - 1 : number < 0 ? heads + number : none;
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
