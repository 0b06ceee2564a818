// The Grid object's string grid (see the header).
#include "wi/grid/v_string_grid.h"

#include <string_view>

namespace kova {

namespace {
// Lines within a cell are split at a carriage return alone; a line feed is not treated as a break.
constexpr char line_end = 13;
constexpr int32_t clear_brush = 1;
}  // namespace

VStringGrid::VStringGrid(TComponent* owner) : TStringGrid(owner) {}

// The records are the grid's own, and the base class knows nothing of their type. They are freed
// here, while the base's cells still exist to be walked.
VStringGrid::~VStringGrid() {
  const int rows = RowCount, cols = ColCount;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (CellRecord(c, r)) FreeCellRecord(c, r);
}

// The slot is emptied after the delete, so that CellRecord reports no record and AllocateCellSpec
// can make a fresh one.
void VStringGrid::FreeCellRecord(int col, int row) {
  delete CellRecord(col, row);
  Objects[col][row] = nullptr;
}

// Position comes before kind: a number in a heading is aligned as a heading.
int32_t VStringGrid::DefaultAlign(int col, int row, int32_t kind) {
  if (col < int(FixedCols) || row < int(FixedRows)) return cell_align::heading;
  return kind == cell_kind::number ? cell_align::number_cell : cell_align::text_cell;
}

// An alignment of 0 in the record means none was set. A cell without a record counts as text.
int32_t VStringGrid::EffectiveAlign(int col, int row) {
  const CellSpec* record = CellRecord(col, row);
  if (record && record->align != 0) return record->align;
  return DefaultAlign(col, row, record ? record->kind : cell_kind::text);
}

// Resets the canvas font to the grid's before each cell, since PaintCell applies a cell's own
// colour and style on top of it.
void VStringGrid::DrawCellContents(int col, int row, TRect const& rect, TGridDrawState state) {
  TCanvas* canvas = Canvas;
  if (!canvas) return;
  canvas->Font = *static_cast<TFont*>(Font);
  PaintCell(canvas, col, row, rect, state);
}

// Paints on whichever canvas is given and puts back each font and brush setting it changes, so one
// cell's look does not spill into the next.
void VStringGrid::PaintCell(TCanvas* canvas, int col, int row, TRect const& rect, TGridDrawState state) {
  const CellSpec* record = CellRecord(col, row);
  const int32_t align = EffectiveAlign(col, row);
  TFont* font = canvas->Font;
  const bool ownColour = record && record->textColour != cell_inherit;
  const bool ownStyle = record && record->fontStyle != cell_inherit;
  TColor savedColour = 0;
  int savedStyle = 0;
  if (ownColour) {
    savedColour = font->Color;
    font->Color = TColor(record->textColour);
  }
  if (ownStyle) {
    savedStyle = font->Style;
    int style = savedStyle;
    // Only the listed style bits follow the record; others keep the font's setting.
    for (int32_t bit : cell_style_bits) style = (record->fontStyle & bit) ? (style | bit) : (style & ~bit);
    font->Style = style;
  }
  // A selected cell keeps the grid's highlight.
  if (record && !(state & gdSelected) && record->backColour != cell_inherit) {
    const TColor brush = canvas->Brush->Color;
    canvas->Brush->Color = TColor(record->backColour);
    canvas->FillRect(rect);
    canvas->Brush->Color = brush;
  }
  const AnsiString& text = Cells[col][row];
  const std::string_view all(text.c_str(), size_t(text.Length()));
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  const int32_t horizontal = align & cell_align::horizontal, vertical = align & cell_align::vertical;
  // Offset from the cell's left edge: centred text 30 wide in a cell 100 wide starts at 35. Text
  // wider than the cell gives a negative offset when centred.
  const auto across = [&](int32_t textWidth) {
    if (horizontal == cell_align::right) return width - textWidth - cell_inset::far_edge;
    if (horizontal == cell_align::centre) return (width - textWidth) / 2;
    return cell_inset::near_edge;
  };
  const TBrushStyle savedBrush = canvas->Brush->Style;
  // Text is drawn without a background, so the fill or highlight beneath stays visible.
  canvas->Brush->Style = clear_brush;
  if (all.find(line_end) == std::string_view::npos) {
    const TPoint extent = canvas->TextExtent(text);
    int32_t down = cell_inset::near_edge;
    if (vertical == cell_align::bottom) down = height - extent.y - cell_inset::far_edge;
    else if (vertical == cell_align::middle) down = (height - extent.y) / 2;
    canvas->TextRect(rect, rect.left + across(extent.x), rect.top + down, text);
  } else {
    // Hands over the pieces between breaks, empty ones included: a text ending in a break yields a
    // last empty line.
    const auto each_line = [&](auto&& use) {
      size_t from = 0;
      for (;;) {
        const size_t end = all.find(line_end, from);
        const std::string_view line = all.substr(from, end == std::string_view::npos ? all.size() - from : end - from);
        use(AnsiString(const_cast<char*>(line.data()), int(line.size())));
        if (end == std::string_view::npos) break;
        from = end + 1;
      }
    };
    int32_t down = cell_inset::near_edge;
    // Only middle and bottom need the total height, hence the extra measuring pass. Two lines of
    // 15 in a height of 60 start at (60 - 30) / 2 = 15.
    if (vertical & (cell_align::bottom | cell_align::middle)) {
      int32_t total = 0;
      each_line([&](AnsiString const& line) { total += canvas->TextExtent(line).y; });
      if (vertical & cell_align::middle) down = (height - total) / 2;
      else down = height - total - cell_inset::far_edge;
    }
    each_line([&](AnsiString const& line) {
      // Each line is aligned across by its own width and moves the next one down by its own
      // height.
      const TPoint extent = canvas->TextExtent(line);
      canvas->TextRect(rect, rect.left + across(extent.x), rect.top + down, line);
      down += extent.y;
    });
  }
  canvas->Brush->Style = savedBrush;
  if (ownColour) font->Color = savedColour;
  if (ownStyle) font->Style = savedStyle;
}

}  // namespace kova
