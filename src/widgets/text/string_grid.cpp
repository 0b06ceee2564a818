// The string grid: cell texts and objects by column and row.
#include "widgets/text/string_grid.h"

#include "widgets/text/inplace_edit.h"

// Texts and objects sit together in the draw grid's per-cell data, which these accessors reach by
// shifting their 0-based indexes to the table's 1-based cells. A write reads the whole
// TDGCellData, changes one member and stores it back, so the cell's other member survives.
TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) {}

TStringGrid::~TStringGrid() = default;

AnsiString const& TStringGrid::GetProperty_Cells(int row, int col) {
  if (row < 0 || col < 0) return mEmptyText;
  AnsiString* text = CellText(STableCell(TableIndexT(row) + 1, TableIndexT(col) + 1));
  return text != nullptr ? *text : mEmptyText;
}

AnsiString const& TStringGrid::SetProperty_Cells(int row, int col, AnsiString const& text) {
  if (row < 0 || col < 0) return text;
  STableCell cell(TableIndexT(row) + 1, TableIndexT(col) + 1);
  TDGCellData data;
  if (GetCellData(cell, &data, sizeof data) != sizeof data) return text;
  // The string is made on the first write to a cell; later writes assign into it, so the pointer
  // held in the cell data stays the same.
  if (data.text == nullptr)
    data.text = new AnsiString(text);
  else
    *data.text = text;
  SetCellData(cell, &data, sizeof data);
  // InvalidateCell takes the 0-based column first, unlike STableCell.
  InvalidateCell(col, row);
  if (EditingCell() && mEditCell == cell) mEditor->SetProperty_Text(text);
  return text;
}

TObject* TStringGrid::GetProperty_Objects(int row, int col) {
  if (row < 0 || col < 0) return nullptr;
  TDGCellData data;
  if (GetCellData(STableCell(TableIndexT(row) + 1, TableIndexT(col) + 1), &data, sizeof data) != sizeof data)
    return nullptr;
  return data.object;
}

TObject* TStringGrid::SetProperty_Objects(int row, int col, TObject* object) {
  if (row < 0 || col < 0) return object;
  STableCell cell(TableIndexT(row) + 1, TableIndexT(col) + 1);
  TDGCellData data;
  if (GetCellData(cell, &data, sizeof data) != sizeof data) return object;
  data.object = object;
  SetCellData(cell, &data, sizeof data);
  return object;
}
