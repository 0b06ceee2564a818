// The Grid object's control: the framework's string grid whose cells carry, beside their
// texts, records of their numbers and attributes (CellSpec, in the cells' object slots so
// that they move with their cells), and which paints each cell from its text and record.
//
// Positions here are the string grid's: a column and a row from 0, headings included.
#pragma once

#include <cstdint>
#include <string>

#include "widgets/controls/canvas.h"
#include "widgets/core/component.h"
#include "widgets/text/string_grid.h"

namespace kova {

// Cell kinds.
namespace cell_kind {
constexpr int32_t text = 0;
constexpr int32_t number = 1;
}  // namespace cell_kind

// Alignment codes: one horizontal part plus one vertical part; 0 is the default.
namespace cell_align {
constexpr int32_t left = 1;
constexpr int32_t right = 2;
constexpr int32_t centre = 4;
constexpr int32_t top = 8;
constexpr int32_t bottom = 16;
constexpr int32_t middle = 32;
constexpr int32_t horizontal = left | right | centre;
constexpr int32_t vertical = top | bottom | middle;
constexpr int32_t heading = centre | middle;    // 36
constexpr int32_t number_cell = right | top;  // 10
constexpr int32_t text_cell = left | top;     // 9
}  // namespace cell_align

// The text's distance from the cell's edges.
namespace cell_inset {
constexpr int32_t near_edge = 3;  // left, top
constexpr int32_t far_edge = 4;   // right, bottom
}  // namespace cell_inset

// The font style bits a cell may give.
constexpr int32_t cell_style_bits[] = {1, 2, 4, 8};
// "No colour, style of its own": the grid's.
constexpr int32_t cell_inherit = -1;

// The record of a cell that was given a number or an attribute.
class CellSpec : public TObject {
 public:
  int32_t kind = cell_kind::text;
  int32_t align = 0;
  std::string format;  // display font; empty: the shortest form
  int32_t textColour = cell_inherit;
  int32_t backColour = cell_inherit;
  int32_t fontStyle = cell_inherit;
  double number = 0;
  uint8_t valid = 0;        // `number` holds a number given or parsed
  uint8_t noSelect = 0;     // the cell may not become the current cell
  uint8_t unprotected = 0;  // the program set its protect flag to 0
};

class VStringGrid : public TStringGrid {
 public:
  explicit VStringGrid(TComponent* owner);
  // Frees every cell's record.
  ~VStringGrid() override;

  // The cell's record, or null (also outside the grid).
  CellSpec* CellRecord(int col, int row) { return static_cast<CellSpec*>(static_cast<TObject*>(Objects[col][row])); }
  // Frees the cell's record and empties its slot.
  void FreeCellRecord(int col, int row);
  // The alignment used when a cell's record gives none.
  int32_t DefaultAlign(int col, int row, int32_t kind);
  // The alignment a cell is drawn with.
  int32_t EffectiveAlign(int col, int row);

  void DrawCellContents(int col, int row, TRect const& rect, TGridDrawState state) override;
  // Paints one cell's contents on `canvas` (the grid's own when drawing).
  void PaintCell(TCanvas* canvas, int col, int row, TRect const& rect, TGridDrawState state);
};

}  // namespace kova
