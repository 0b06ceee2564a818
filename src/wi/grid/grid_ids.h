// The ids of the Grid's class, properties, methods and events (the window objects' name
// tables), by name.
#pragma once

#include <cstdint>

namespace kova {

namespace gid {
// Names the numbers by which the Grid's class, properties, methods, events and its index error are
// known, so that switches and comparisons can use words. The three namespaces are separate
// numberings, and the same number can occur in more than one: 14 is both gid::color and
// gev::scroll. An id therefore means something only together with its kind.
constexpr int32_t grid_class = 36;
// Zero is a real property id, so it cannot serve as a mark for "no property".
constexpr int32_t text = 0;
constexpr int32_t value = 2;
constexpr int32_t selection = 7;
constexpr int32_t border = 12;
constexpr int32_t style = 13;
constexpr int32_t color = 14;
constexpr int32_t font = 21;
constexpr int32_t imagesize = 104;
constexpr int32_t activecell = 138;
constexpr int32_t allowselection = 139;
constexpr int32_t autoeditstart = 140;
constexpr int32_t borderstyle = 141;
constexpr int32_t col = 142;
constexpr int32_t colorhead = 143;
constexpr int32_t colortext = 144;
constexpr int32_t colorback = 145;
constexpr int32_t colsize = 146;
constexpr int32_t cols = 147;
constexpr int32_t conversionerrorvalue = 148;
constexpr int32_t fontstyle = 149;
constexpr int32_t format = 150;
constexpr int32_t gridlines = 151;
constexpr int32_t headcols = 152;
constexpr int32_t headrows = 153;
constexpr int32_t number = 154;
constexpr int32_t protect = 155;
constexpr int32_t row = 156;
constexpr int32_t rowsize = 157;
constexpr int32_t rows = 158;
constexpr int32_t scrollmode = 159;
constexpr int32_t selectionmode = 160;
constexpr int32_t textalign = 161;
constexpr int32_t valid = 162;
constexpr int32_t view = 163;
constexpr int32_t firstvisible = 165;
constexpr int32_t deleterows = 307;
constexpr int32_t insertrows = 310;
constexpr int32_t editstart = 331;
constexpr int32_t deletecols = 332;
constexpr int32_t insertcols = 333;
constexpr int32_t pointtocell = 334;
}  // namespace gid

namespace gev {
constexpr int32_t scroll = 14;
constexpr int32_t change = 23;
constexpr int32_t sel_change = 40;
constexpr int32_t col_moved = 45;
constexpr int32_t col_sized = 46;
constexpr int32_t row_moved = 47;
constexpr int32_t row_sized = 48;
}  // namespace gev

namespace gerr {
// Returned in the same int as the qerr codes, with 0 for success, when a row or column number
// names no place in the grid.
constexpr int index = 32;
}  // namespace gerr

}  // namespace kova
