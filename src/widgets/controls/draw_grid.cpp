// The draw grid: construction, the cell records, the properties, the geometry of the
// headings and the viewing rectangle, and scrolling.
#include "widgets/controls/draw_grid.h"

#include <algorithm>
#include <limits>

#include "platform/cursors.h"
#include "platform/window.h"
#include "widgets/controls/inplace_edit.h"
#include "widgets/controls/standard_pane.h"

namespace {

// Takes 64 bits so that callers can add or subtract 32-bit coordinates without overflow before the
// clamp: 40000 becomes 32767 instead of wrapping to a negative number.
int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Row heights and column widths are stored as unsigned 16-bit numbers: -5 becomes 0 and 70000
// becomes 65535.
uint16_t ClampSize(int32_t v) { return uint16_t(std::clamp<int32_t>(v, 0, 0xFFFF)); }

}  // namespace

// The size matches the starting table: five columns of 64 make 320 and five rows of 24 make 120.
const SPaneInfo TDrawGrid::sDefaultPaneInfo = StandardPaneInfo(320, 120);

const SViewInfo TDrawGrid::sDefaultViewInfo = [] {
  SViewInfo info;
  info.imageSize = SDimension32{320, 120};
  info.scrollUnit = SPoint32{1, 1};
  info.reconcileOverhang = true;
  return info;
}();

// ---------------------------------------------------------------------------------------
// Construction.

TDrawGrid::TDrawGrid(TComponent* owner)
    : LTableView(sDefaultPaneInfo, sDefaultViewInfo),
      LCommander(),
      TWinControl(static_cast<LView*>(this), owner),
      CScrollBars(this) {
  // The order matters. InitDrawGrid leaves the border style at 0, the bars are made for a grid
  // without a border, and setting the style to 1 then moves them inside it. With the style set
  // first, there would be no bars yet to move.
  InitDrawGrid();
  MakeScrollBars(0, -1, true, 0, -1, true, true);
  SetProperty_BorderStyle(1);
}

void TDrawGrid::InitDrawGrid() {
  SetCustomHilite(true);
  mDefaultRowHeight = 24;
  mDefaultColWidth = 64;
  // Assigned directly and not through SetProperty_Options, so return handling and drag selection
  // have their own lines in this method.
  mOptions = 31;
  WantReturns = false;
  mBorderStyle = 0;
  mFixedRows = 1;
  mFixedCols = 1;
  mFixedColor = 0xBBBBBB;
  mGridLineWidth = 1;
  mCtl3D = true;
  mIgnoreClickOutsideCell = false;
  mSuppressSelect = false;

  // Storage, geometry and selector must be in place before the first rows and columns go in. The
  // storage holds plain TDGCellData records, which is why each read and write of a cell checks
  // that a whole record was moved. The selector's class matters too, since GetGridSelector casts
  // to it unchecked.
  SetTableStorage(new LTableArrayStorage(this, sizeof(TDGCellData)));
  SetTableGeometry(new LTableMultiGeometry(this, 64, 24));
  SetTableSelector(new TDGMultiSelector(this));
  SetUseDragSelect(true);

  mEditor = new TInplaceEdit(this);
  mEditor->PutInside(this, true);
  mEditor->Hide();
  mEditor->SetProperty_Font(mFont);
  mEditor->SetSuperCommander(this);

  mFont.Name = "Monaco";
  mFont.Size = 9;

  // The rows go in while there are no columns, so the 25 cells come into being with the columns.
  // They are given their strings after that.
  InsertRows(5, 0);
  InsertCols(5, 0);
  FillNewCells(1, mRows, 1, mCols);

  AdjustScrollBars();
  Refresh();
}

// The records hold bare pointers to strings the grid owns, so the strings are freed here, while
// the table can still be read. Once the base destructors run, nothing could find them.
TDrawGrid::~TDrawGrid() {
  for (TableIndexT row = 1; row <= mRows; ++row)
    for (TableIndexT col = 1; col <= mCols; ++col) FreeDGCellData(STableCell(row, col));
  delete mEditor;
  mEditor = nullptr;
}

TDGMultiSelector* TDrawGrid::GetGridSelector() const { return static_cast<TDGMultiSelector*>(GetTableSelector()); }

// Gives the grid's own string, not a copy: the caller must not delete it, and it dies with its row
// or column. Null means that the cell has no full record or that its text was freed.
AnsiString* TDrawGrid::CellText(STableCell const& cell) const {
  TDGCellData data;
  if (GetCellData(cell, &data, sizeof data) != sizeof data) return nullptr;
  return data.text;
}

// Bounds are inclusive and count from 1, so a last index of 0 fills nothing. Use it for new cells
// alone: it overwrites the record without freeing a string already there. The test against 0 ends
// the loop should an index wrap past its highest value.
void TDrawGrid::FillNewCells(TableIndexT firstRow, TableIndexT lastRow, TableIndexT firstCol, TableIndexT lastCol) {
  for (TableIndexT row = firstRow; row <= lastRow && row != 0; ++row)
    for (TableIndexT col = firstCol; col <= lastCol && col != 0; ++col) {
      TDGCellData data{new AnsiString, nullptr};
      // The string belongs to the table once the whole record is stored; if it is not, it is
      // deleted here.
      if (SetCellData(STableCell(row, col), &data, sizeof data) != sizeof data) delete data.text;
    }
}

// The null is written back to the table so that a second call for the same cell, or the
// destructor, does not free the string twice. The record's other field goes back unchanged.
void TDrawGrid::FreeDGCellData(STableCell const& cell) {
  TDGCellData data;
  if (GetCellData(cell, &data, sizeof data) != sizeof data || data.text == nullptr) return;
  delete data.text;
  data.text = nullptr;
  SetCellData(cell, &data, sizeof data);
}

// ---------------------------------------------------------------------------------------
// Public operations.

void TDrawGrid::RowMoved(int from, int to) { OnRowMoved(static_cast<TObject*>(static_cast<TWinControl*>(this)), from, to); }

// Raises the event and moves no cells itself. The cast through TWinControl picks which base the
// sender pointer comes from.
void TDrawGrid::ColumnMoved(int from, int to) {
  OnColumnMoved(static_cast<TObject*>(static_cast<TWinControl*>(this)), from, to);
}

// The TopRow and LeftCol setters call this even when the grid was already in place, and the two
// Ensure methods call it after they scroll. ScrollImageBy does not, so code that calls it directly
// gets no event from here.
void TDrawGrid::TopLeftChanged() { OnTopLeftChanged(static_cast<TObject*>(static_cast<TWinControl*>(this))); }

// Callers count from 0 and give the column first, while the table counts from 1 and takes the row
// first: column 2, row 0 is STableCell(1, 3). With a handler set, its answer is used even when
// empty, and the stored text is not read.
AnsiString TDrawGrid::GetEditText(int col, int row) {
  STableCell cell(TableIndexT(row + 1), TableIndexT(col + 1));
  if (row < 0 || col < 0 || !IsValidCell(cell)) return AnsiString();
  if (!OnGetEditText.IsEmpty()) {
    AnsiString text;
    OnGetEditText(static_cast<TObject*>(static_cast<TWinControl*>(this)), col, row, text);
    return text;
  }
  AnsiString* text = CellText(cell);
  return text != nullptr ? *text : AnsiString();
}

// The text comes by value, so it stays intact even if the caller passed the cell's own string. The
// event comes last, when the handler can already read the new text; a cell that is invalid or has
// no record raises none.
void TDrawGrid::SetEditText(int col, int row, AnsiString text) {
  STableCell cell(TableIndexT(row + 1), TableIndexT(col + 1));
  if (row < 0 || col < 0 || !IsValidCell(cell)) return;
  TDGCellData data;
  if (GetCellData(cell, &data, sizeof data) != sizeof data) return;
  // A freed cell needs a new string, and its pointer must be stored back. Otherwise the record
  // already points at the string, and changing that is enough.
  if (data.text == nullptr) {
    data.text = new AnsiString(text);
    SetCellData(cell, &data, sizeof data);
  } else {
    *data.text = text;
  }
  InvalidateCell(col, row);
  OnSetEditText(static_cast<TObject*>(static_cast<TWinControl*>(this)), col, row, AnsiString(text));
}

// The point is in image coordinates and the results count from 0, with -1 for no column or row.
// The cell under the point in the image is found first, then replaced where a heading covers it.
void TDrawGrid::MouseToCell(int x, int y, int& col, int& row) {
  STableCell hit;
  GetCellHitBy(SPoint32{x, y}, hit);
  col = hit.col >= 1 && hit.col <= mCols ? int(hit.col) - 1 : -1;
  row = hit.row >= 1 && hit.row <= mRows ? int(hit.row) - 1 : -1;
  // The headings do not scroll: where they show, they are what the point hits.
  SPoint32 pos;
  GetScrollPosition(pos);
  // Subtracting the scroll position gives the place within the frame. With rows of 24, one heading
  // row and a scroll of 240, y = 250 lies in row 10 of the image, but fy is 10, so the answer is
  // heading row 0.
  int64_t fy = int64_t(y) - pos.v, fx = int64_t(x) - pos.h;
  if (fy >= 0 && fy < HeightOfFixedRows()) row = int(GetTableGeometry()->GetRowAt(int32_t(fy))) - 1;
  if (fx >= 0 && fx < WidthOfFixedCols()) col = int(GetTableGeometry()->GetColAt(int32_t(fx))) - 1;
}

void TDrawGrid::InvalidateCell(int col, int row) {
  STableCell cell(TableIndexT(row + 1), TableIndexT(col + 1));
  if (row < 0 || col < 0 || !IsValidCell(cell) || !IsVisible()) return;
  int32_t l, t, r, b;
  GetImageCellBounds(cell, l, t, r, b);
  // A heading cell shows at the frame's top (left), whatever the scroll position.
  SRect32 frame = GetImageFrameRect();
  // The bounds found so far are those of an unscrolled heading. With the frame's top at 240, the
  // second of two 24-high heading rows moves from 24 to 264, and its bottom is worked out from the
  // new top as 288. The corner cells are moved both ways.
  if (cell.row <= TableIndexT(mFixedRows)) {
    t = ClampImage(int64_t(frame.top) + t);
    b = ClampImage(int64_t(t) + GetRowHeight(cell.row));
  }
  if (cell.col <= TableIndexT(mFixedCols)) {
    l = ClampImage(int64_t(frame.left) + l);
    r = ClampImage(int64_t(l) + GetColWidth(cell.col));
  }
  if (ImageRectIntersectsFrame(l, t, r, b)) RefreshImageRect(l, t, r, b);
}

// Returns the former setting so that a caller can put it back.
bool TDrawGrid::SetIgnoreClickOutsideCell(bool ignore) {
  bool was = mIgnoreClickOutsideCell;
  mIgnoreClickOutsideCell = ignore;
  return was;
}

// ---------------------------------------------------------------------------------------
// Properties.

int32_t TDrawGrid::GetProperty_BorderStyle() { return mBorderStyle; }

// Any style but 0 counts as 1, so past the early return d is 1 when a border appears and -1 when
// it goes. For d = 1 the horizontal bar moves one right and one up and loses two in width; -1
// undoes exactly that.
int32_t TDrawGrid::SetProperty_BorderStyle(int32_t style) {
  const int32_t wanted = style != 0 ? 1 : 0;
  const int32_t d = wanted - mBorderStyle;
  if (d == 0) return mBorderStyle;
  // The bars sit inside the border: they move in or out with it.
  if (LScrollBar* h = GetHorizBar()) {
    h->MoveBy(d, -d, true);
    h->ResizeFrameBy(int16_t(-2 * d), 0, true);
  }
  if (LScrollBar* v = GetVertBar()) {
    v->MoveBy(-d, d, true);
    v->ResizeFrameBy(0, int16_t(-2 * d), true);
  }
  mBorderStyle = wanted;
  Refresh();
  return mBorderStyle;
}

int32_t TDrawGrid::GetProperty_Options() { return mOptions; }

int32_t TDrawGrid::SetProperty_Options(int32_t options) {
  // The exclusive or leaves the bits that differ, so the grid is drawn again when one of the
  // listed line or focus options changed, and not for a change of goEditing or goRangeSelect
  // alone.
  int32_t changed = mOptions ^ options;
  mOptions = options;
  if (changed & (goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goDrawFocusSelected)) Refresh();
  WantReturns = (options & goEditing) != 0;
  SetUseDragSelect((options & goRangeSelect) != 0);
  return options;
}

int32_t TDrawGrid::GetProperty_DefaultColWidth() { return mDefaultColWidth; }

// Sets every column, so widths given to single columns are lost. A negative width changes nothing
// but is still returned.
int32_t TDrawGrid::SetProperty_DefaultColWidth(int32_t width) {
  if (width < 0) return width;
  mDefaultColWidth = width;
  if (mCols > 0) LTableView::SetColWidth(ClampSize(width), 1, mCols, true);
  // One scroll step is one default cell in each direction, so both sizes are passed although one
  // changed.
  SetScrollUnit(SPoint32{mDefaultColWidth, mDefaultRowHeight});
  AdjustScrollBars();
  return width;
}

int32_t TDrawGrid::GetProperty_DefaultRowHeight() { return mDefaultRowHeight; }

int32_t TDrawGrid::SetProperty_DefaultRowHeight(int32_t height) {
  if (height < 0) return height;
  mDefaultRowHeight = height;
  if (mRows > 0) LTableView::SetRowHeight(ClampSize(height), 1, mRows, true);
  SetScrollUnit(SPoint32{mDefaultColWidth, mDefaultRowHeight});
  AdjustScrollBars();
  return height;
}

int32_t TDrawGrid::GetProperty_RowCount() { return int32_t(mRows); }

// Going from 8 rows to 5 removes 3 from row 6 on; going from 5 to 8 inserts 3 after row 5, then
// gives rows 6 to 8 the default height and their strings. RemoveRows frees the strings of the rows
// it drops.
int32_t TDrawGrid::SetProperty_RowCount(int32_t count) {
  if (count < 0) return count;
  TableIndexT n = TableIndexT(count), old = mRows;
  if (n < old) {
    RemoveRows(old - n, n + 1, true);
    // The old scroll position may lie beyond the shorter table, so the view returns to the first
    // row below the headings.
    SetProperty_TopRow(mFixedRows);
  } else if (n > old) {
    InsertRows(n - old, old, nullptr, 0, true);
    LTableView::SetRowHeight(ClampSize(mDefaultRowHeight), old + 1, n, false);
    FillNewCells(old + 1, n, 1, mCols);
  }
  AdjustScrollBars();
  return count;
}

int32_t TDrawGrid::GetProperty_ColCount() { return int32_t(mCols); }

// Works like the row count, across. Rows added while the grid had no columns get their strings
// here, as the fill covers all rows of the new columns.
int32_t TDrawGrid::SetProperty_ColCount(int32_t count) {
  if (count < 0) return count;
  TableIndexT n = TableIndexT(count), old = mCols;
  if (n < old) {
    RemoveCols(old - n, n + 1, true);
    SetProperty_LeftCol(mFixedCols);
  } else if (n > old) {
    InsertCols(n - old, old, nullptr, 0, true);
    LTableView::SetColWidth(ClampSize(mDefaultColWidth), old + 1, n, false);
    FillNewCells(1, mRows, old + 1, n);
  }
  AdjustScrollBars();
  return count;
}

int32_t TDrawGrid::GetProperty_FixedRows() { return mFixedRows; }

// The count is stored before scrolling because the TopRow setter measures the viewing area with
// it. As TopRow counts from 0, a count of 2 names the third row, the first below two headings.
int32_t TDrawGrid::SetProperty_FixedRows(int32_t count) {
  if (count < 0 || count == mFixedRows) return count;
  mFixedRows = count;
  SetProperty_TopRow(count);
  AdjustScrollBars();
  Refresh();
  return count;
}

int32_t TDrawGrid::GetProperty_FixedCols() { return mFixedCols; }

int32_t TDrawGrid::SetProperty_FixedCols(int32_t count) {
  if (count < 0 || count == mFixedCols) return count;
  mFixedCols = count;
  SetProperty_LeftCol(count);
  AdjustScrollBars();
  Refresh();
  return count;
}

TColor TDrawGrid::GetProperty_FixedColor() { return mFixedColor; }

TColor TDrawGrid::SetProperty_FixedColor(TColor colour) {
  if (colour != mFixedColor) {
    mFixedColor = colour;
    Refresh();
  }
  return colour;
}

int32_t TDrawGrid::GetProperty_GridLineWidth() { return mGridLineWidth; }

int32_t TDrawGrid::SetProperty_GridLineWidth(int32_t width) {
  if (width < 0 || width == mGridLineWidth) return width;
  mGridLineWidth = width;
  Refresh();
  return width;
}

bool TDrawGrid::GetProperty_Ctl3D() { return mCtl3D; }

bool TDrawGrid::SetProperty_Ctl3D(bool on) {
  if (on != mCtl3D) {
    mCtl3D = on;
    Refresh();
  }
  return on;
}

bool TDrawGrid::GetProperty_EditorMode() { return EditingCell(); }

// The mode is not stored but read from whether a cell is being edited. Turning it on edits the
// first selected cell; with no selection nothing starts, though true is returned.
bool TDrawGrid::SetProperty_EditorMode(bool on) {
  if (on == EditingCell()) return on;
  if (!on) {
    CancelTextEdit();
  } else {
    STableCell first = GetFirstSelectedCell();
    if (!first.IsNullCell()) StartTextEdit(first, true);
  }
  return on;
}

// Built from the first and last selected cells alone, so unselected cells between them do not show
// in the result. -1 in all four fields means no selection.
TGridRect TDrawGrid::GetProperty_Selection() {
  STableCell first = GetFirstSelectedCell();
  if (first.IsNullCell()) return TGridRect{-1, -1, -1, -1};
  STableCell last = GetLastSelectedCell();
  return TGridRect{int32_t(first.col) - 1, int32_t(first.row) - 1, int32_t(last.row) - 1, int32_t(last.col) - 1};
}

// The rectangle is clipped to the table: Top 1 and Bottom 100 in a grid of five rows select table
// rows 2 to 5. All fields at -1 give an empty loop, which clears the selection. Adding 1 in 64
// bits keeps the largest edge values from overflowing.
TGridRect TDrawGrid::SetProperty_Selection(TGridRect const& rect) {
  if (rect == GetProperty_Selection()) return rect;
  EndTextEdit();
  StNoRowSelect noRows(this);
  StSuppressSelect suppress(this);
  TDGMultiSelector* selector = GetGridSelector();
  selector->BeginBatch();
  UnselectAllCells();
  int64_t bottom = std::min<int64_t>(int64_t(rect.Bottom) + 1, mRows);
  int64_t right = std::min<int64_t>(int64_t(rect.Right) + 1, mCols);
  for (int64_t row = std::max<int64_t>(int64_t(rect.Top) + 1, 1); row <= bottom; ++row)
    for (int64_t col = std::max<int64_t>(int64_t(rect.Left) + 1, 1); col <= right; ++col)
      SelectCell(STableCell(TableIndexT(row), TableIndexT(col)));
  selector->EndBatch();
  return rect;
}

int32_t TDrawGrid::GetProperty_Row() {
  STableCell first = GetFirstSelectedCell();
  return first.IsNullCell() ? -1 : int32_t(first.row) - 1;
}

// Moves the selection to one cell in the given row and keeps the column of the first selected
// cell. A negative row leaves nothing selected.
int32_t TDrawGrid::SetProperty_Row(int32_t row) {
  EndTextEdit();
  {
    // The inner block ends the guard before SelectionChanged is called, so the change is reported
    // once, after the batch is closed.
    StSuppressSelect suppress(this);
    TDGMultiSelector* selector = GetGridSelector();
    selector->BeginBatch();
    // Read before the cells are unselected, or the column to keep would be lost. With no
    // selection, the column is the first after the headings: one fixed column gives table column
    // 2.
    STableCell cell = GetFirstSelectedCell();
    UnselectAllCells();
    if (cell.IsNullCell()) cell.col = TableIndexT(mFixedCols + 1);
    if (row >= 0) {
      cell.row = TableIndexT(row) + 1;
      SelectCell(cell);
    }
    selector->EndBatch();
  }
  SelectionChanged();
  return row;
}

int32_t TDrawGrid::GetProperty_Col() {
  STableCell first = GetFirstSelectedCell();
  return first.IsNullCell() ? -1 : int32_t(first.col) - 1;
}

// The same as for the row, keeping the row of the first selected cell or, without one, taking the
// first row below the headings.
int32_t TDrawGrid::SetProperty_Col(int32_t col) {
  EndTextEdit();
  {
    StSuppressSelect suppress(this);
    TDGMultiSelector* selector = GetGridSelector();
    selector->BeginBatch();
    STableCell cell = GetFirstSelectedCell();
    UnselectAllCells();
    if (cell.IsNullCell()) cell.row = TableIndexT(mFixedRows + 1);
    if (col >= 0) {
      cell.col = TableIndexT(col) + 1;
      SelectCell(cell);
    }
    selector->EndBatch();
  }
  SelectionChanged();
  return col;
}

// Finds the cell at the upper left corner of the area not covered by headings: the unscrolled
// default grid gives 1, not 0. If no cell is there, the scroll position tells whether to answer
// with the first row or the last.
int32_t TDrawGrid::GetProperty_TopRow() {
  SRect32 view;
  CalcViewingImageRect(view);
  STableCell cell;
  if (GetCellHitBy(SPoint32{view.left, view.top}, cell)) return int32_t(cell.row) - 1;
  SPoint32 pos;
  GetScrollPosition(pos);
  return pos.v <= 0 ? 0 : int32_t(mRows) - 1;
}

// Scrolls by the distance from the row's top to the top of the viewing area. With rows of 24, one
// heading and no scroll, row 3 starts at 72 and the area at 24, so d is 48. A row out of range
// changes nothing.
int32_t TDrawGrid::SetProperty_TopRow(int32_t row) {
  if (row < 0 || TableIndexT(row) >= mRows || mCols == 0) return row;
  SRect32 view;
  CalcViewingImageRect(view);
  int64_t d = int64_t(GetTableGeometry()->GetRowTop(TableIndexT(row) + 1)) - view.top;
  if (d != 0) ScrollImageBy(0, ClampImage(d), true);
  TopLeftChanged();
  return row;
}

int32_t TDrawGrid::GetProperty_LeftCol() {
  SRect32 view;
  CalcViewingImageRect(view);
  STableCell cell;
  if (GetCellHitBy(SPoint32{view.left, view.top}, cell)) return int32_t(cell.col) - 1;
  SPoint32 pos;
  GetScrollPosition(pos);
  return pos.h <= 0 ? 0 : int32_t(mCols) - 1;
}

int32_t TDrawGrid::SetProperty_LeftCol(int32_t col) {
  if (col < 0 || TableIndexT(col) >= mCols || mRows == 0) return col;
  SRect32 view;
  CalcViewingImageRect(view);
  int64_t d = int64_t(GetTableGeometry()->GetColLeft(TableIndexT(col) + 1)) - view.left;
  if (d != 0) ScrollImageBy(ClampImage(d), 0, true);
  TopLeftChanged();
  return col;
}

// Counts the rows that show whole: one cut off at the top is skipped, and the first to pass the
// bottom ends the count. With rows of 24 and a viewing area from 24 to 120, the count is 4.
int32_t TDrawGrid::GetProperty_VisibleRowCount() {
  TableIndexT row = TableIndexT(GetProperty_TopRow() + 1);
  if (!IsValidCell(STableCell(row, 1))) return 0;
  SRect32 view;
  CalcViewingImageRect(view);
  int32_t count = 0;
  for (; row <= mRows; ++row) {
    int64_t top = GetTableGeometry()->GetRowTop(row), bottom = GetTableGeometry()->GetRowTop(row + 1);
    if (top < view.top) continue;
    if (bottom > view.bottom) break;
    ++count;
  }
  return count;
}

int32_t TDrawGrid::GetProperty_VisibleColCount() {
  TableIndexT col = TableIndexT(GetProperty_LeftCol() + 1);
  if (!IsValidCell(STableCell(1, col))) return 0;
  SRect32 view;
  CalcViewingImageRect(view);
  int32_t count = 0;
  for (; col <= mCols; ++col) {
    int64_t left = GetTableGeometry()->GetColLeft(col), right = GetTableGeometry()->GetColLeft(col + 1);
    if (left < view.left) continue;
    if (right > view.right) break;
    ++count;
  }
  return count;
}

// The top of the row after the last is the sum of all heights, headings included: five rows of 24
// give 120.
int32_t TDrawGrid::GetProperty_GridHeight() { return GetTableGeometry()->GetRowTop(mRows + 1); }

int32_t TDrawGrid::GetProperty_GridWidth() { return GetTableGeometry()->GetColLeft(mCols + 1); }

int32_t TDrawGrid::GetProperty_RowHeight(int32_t row) {
  if (row < 0 || TableIndexT(row) >= mRows) return 0;
  return GetRowHeight(TableIndexT(row) + 1);
}

int32_t TDrawGrid::SetProperty_RowHeight(int32_t row, int32_t height) {
  if (row < 0 || TableIndexT(row) >= mRows || height < 0) return height;
  TableIndexT r = TableIndexT(row) + 1;
  // Compared after clamping, so asking again for 70000 finds the stored 65535 and draws nothing.
  if (GetRowHeight(r) == ClampSize(height)) return height;
  LTableView::SetRowHeight(ClampSize(height), r, r, false);
  // A heading row shows at the frame's top: the whole grid moves below it.
  if (r <= TableIndexT(mFixedRows))
    Refresh();
  else
    RefreshFromRow(r);
  AdjustScrollBars();
  return height;
}

int32_t TDrawGrid::GetProperty_ColWidth(int32_t col) {
  if (col < 0 || TableIndexT(col) >= mCols) return 0;
  return GetColWidth(TableIndexT(col) + 1);
}

int32_t TDrawGrid::SetProperty_ColWidth(int32_t col, int32_t width) {
  if (col < 0 || TableIndexT(col) >= mCols || width < 0) return width;
  TableIndexT c = TableIndexT(col) + 1;
  if (GetColWidth(c) == ClampSize(width)) return width;
  // The table is told not to draw, because the area to refresh is chosen next: all of it for a
  // heading column, which pushes the others along, else from this column rightwards.
  LTableView::SetColWidth(ClampSize(width), c, c, false);
  if (c <= TableIndexT(mFixedCols))
    Refresh();
  else
    RefreshFromCol(c);
  AdjustScrollBars();
  return width;
}

// ---------------------------------------------------------------------------------------
// Geometry.

int32_t TDrawGrid::WidthOfFixedCols() {
  // The left edge of the column after the last heading is the width of the headings. The count is
  // held to the table's columns, so 3 fixed columns in a grid of 2 give the full width.
  if (mFixedCols < 1) return 0;
  return GetTableGeometry()->GetColLeft(std::min<TableIndexT>(TableIndexT(mFixedCols), mCols) + 1);
}

int32_t TDrawGrid::HeightOfFixedRows() {
  if (mFixedRows < 1) return 0;
  return GetTableGeometry()->GetRowTop(std::min<TableIndexT>(TableIndexT(mFixedRows), mRows) + 1);
}

void TDrawGrid::CalcFrameRect32(SRect32& out) { out = GetImageFrameRect(); }

// Gives, in image coordinates, the part of the frame where scrolling cells show, without headings
// or visible bars. The default grid's frame of 320 by 120 loses 64 at the left and 24 at the top.
// In a frame smaller than its headings, left can exceed right, or top bottom.
void TDrawGrid::CalcViewingImageRect(SRect32& out) {
  CalcFrameRect32(out);
  out.left = ClampImage(int64_t(out.left) + WidthOfFixedCols());
  out.top = ClampImage(int64_t(out.top) + HeightOfFixedRows());
  if (ShowsVertBar()) out.right = ClampImage(int64_t(out.right) - GetBarWidth());
  if (ShowsHorizBar()) out.bottom = ClampImage(int64_t(out.bottom) - GetBarWidth());
}

// Local coordinates have 16 bits, so an edge far outside is held at the limit and does not wrap
// round to the other side. Rect takes top, left, bottom, right.
void TDrawGrid::ImageToLocalRect(SRect32 const& image, Rect& local) {
  local = Rect{Clamp16(int64_t(image.top) - mLocalOrigin.v), Clamp16(int64_t(image.left) - mLocalOrigin.h),
               Clamp16(int64_t(image.bottom) - mLocalOrigin.v), Clamp16(int64_t(image.right) - mLocalOrigin.h)};
}

// Returns true if it scrolled. Heading rows do not scroll and rows past the end do not exist, so
// both give false, as does a row already in full view.
bool TDrawGrid::EnsureRowVisible(TableIndexT row) {
  if (row <= TableIndexT(std::max(mFixedRows, 0)) || row > mRows || mCols == 0) return false;
  int32_t l, t, r, b;
  GetImageCellBounds(STableCell(row, 1), l, t, r, b);
  SRect32 view;
  CalcViewingImageRect(view);
  // The scroll is the shortest that shows the row. For a view from 24 to 120, a row from 144 to
  // 168 gives 168 - 120 = 48, which puts it at the bottom. A row from 100 to 300 cannot fit, so
  // its top is lined up instead: 100 - 24 = 76.
  int64_t d;
  if (t < view.top)
    d = int64_t(t) - view.top;
  else if (b <= view.bottom)
    return false;
  else if (int64_t(b) - t >= int64_t(view.bottom) - view.top)
    d = int64_t(t) - view.top;
  else
    d = int64_t(b) - view.bottom;
  ScrollImageBy(0, ClampImage(d), true);
  TopLeftChanged();
  return true;
}

// Applies the same choices to left and right edges: the shortest scroll, or the left edge for a
// column wider than the view.
bool TDrawGrid::EnsureColumnVisible(TableIndexT col) {
  if (col <= TableIndexT(std::max(mFixedCols, 0)) || col > mCols || mRows == 0) return false;
  int32_t l, t, r, b;
  GetImageCellBounds(STableCell(1, col), l, t, r, b);
  SRect32 view;
  CalcViewingImageRect(view);
  int64_t d;
  if (l < view.left)
    d = int64_t(l) - view.left;
  else if (r <= view.right)
    return false;
  else if (int64_t(r) - l >= int64_t(view.right) - view.left)
    d = int64_t(l) - view.left;
  else
    d = int64_t(r) - view.right;
  ScrollImageBy(ClampImage(d), 0, true);
  TopLeftChanged();
  return true;
}

void TDrawGrid::ScrollCellIntoFrame(STableCell const& cell) {
  // Scrolling adjusts the bars, so their state is noted first. A horizontal bar takes height,
  // which can hide the row again; a vertical bar takes width, which can hide the column.
  bool horizontal = ShowsHorizBar(), vertical = ShowsVertBar();
  EnsureRowVisible(cell.row);
  EnsureColumnVisible(cell.col);
  // Showing a bar narrows the view.
  if (ShowsHorizBar() != horizontal) EnsureRowVisible(cell.row);
  if (ShowsVertBar() != vertical) EnsureColumnVisible(cell.col);
}

// ---------------------------------------------------------------------------------------
// Rows and columns.

void TDrawGrid::RemoveRows(uint32_t count, TableIndexT fromRow, bool refresh) {
  // A start past the end does nothing; a start or count of 0 means 1, and the count is cut to the
  // rows there are: 10 rows from row 4 of 5 become 2.
  if (fromRow > mRows) return;
  if (fromRow == 0) fromRow = 1;
  if (count == 0) count = 1;
  count = std::min<uint32_t>(count, mRows - fromRow + 1);
  // Removing 2 rows from row 3 while row 6 is edited: 6 - 3 is not less than 2, so the edit moves
  // to row 4. The test that the edited row is not above the start keeps the subtraction from going
  // below zero.
  if (EditingCell() && mEditCell.row >= fromRow) {
    // The cell being edited goes with its row: its edit is dropped. Below the removed
    // rows it moves up with its row.
    if (mEditCell.row - fromRow < count)
      CancelTextEdit();
    else
      mEditCell.row -= count;
  }
  // The strings must go before the table drops the records that point to them.
  for (TableIndexT row = fromRow; row < fromRow + count; ++row)
    for (TableIndexT col = 1; col <= mCols; ++col) FreeDGCellData(STableCell(row, col));
  LTableView::RemoveRows(count, fromRow, refresh);
  // Placed after the removal, when the table gives the edited cell's new position.
  if (EditingCell()) PlaceEditor(false);
}

void TDrawGrid::RemoveCols(uint32_t count, TableIndexT fromCol, bool refresh) {
  if (fromCol > mCols) return;
  if (fromCol == 0) fromCol = 1;
  if (count == 0) count = 1;
  count = std::min<uint32_t>(count, mCols - fromCol + 1);
  // An edit in a removed column is dropped before its string is freed; one further right moves
  // left with its column.
  if (EditingCell() && mEditCell.col >= fromCol) {
    if (mEditCell.col - fromCol < count)
      CancelTextEdit();
    else
      mEditCell.col -= count;
  }
  for (TableIndexT row = 1; row <= mRows; ++row)
    for (TableIndexT col = fromCol; col < fromCol + count; ++col) FreeDGCellData(STableCell(row, col));
  LTableView::RemoveCols(count, fromCol, refresh);
  if (EditingCell()) PlaceEditor(false);
}

void TDrawGrid::AdjustImageSize(bool refresh) {
  LTableView::AdjustImageSize(refresh);
  AdjustScrollBars();
}

// ---------------------------------------------------------------------------------------
// Scrolling and the frame.

void TDrawGrid::ScrollImageBy(int32_t dh, int32_t dv, bool refresh) {
  // Whether the editor had the focus is noted before it is hidden, so that the focus can be given
  // back. It is moved to its cell before it is shown, or it would appear at the old place first.
  bool editing = EditingCell();
  bool editorWasTarget = editing && mEditor->IsTarget();
  if (editing) mEditor->Hide();
  LTableView::ScrollImageBy(dh, dv, refresh);
  if (editing) {
    PlaceEditor(false);
    mEditor->Show();
    if (editorWasTarget) GiveEditorTheFocus();
    RefreshFocusRingCells();
  }
  AdjustScrollBars();
}

// Scrolls no further than the image's edges and returns false if nothing moved, so a caller can
// tell that the end was reached. Visible bars are taken off the frame, as they cover cells.
bool TDrawGrid::ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) {
  SPoint32 pos;
  GetScrollPosition(pos);
  int64_t frameWidth = int64_t(mFrameSize.width) - (ShowsVertBar() ? GetBarWidth() : 0);
  int64_t frameHeight = int64_t(mFrameSize.height) - (ShowsHorizBar() ? GetBarWidth() : 0);
  auto pin = [](int64_t d, int64_t p, int64_t image, int64_t frame) -> int32_t {
    if (d < 0) return int32_t(std::min<int64_t>(0, std::max(d, -p)));
    // With an image of 500, a frame of 300 and a position of 150, a wish for 100 is cut to 50. For
    // an image smaller than the frame the room is negative, and the outer limit of 0 keeps the
    // scroll from turning back.
    if (d > 0) return int32_t(std::max<int64_t>(0, std::min(d, image - frame - p)));
    return 0;
  };
  dh = pin(dh, pos.h, mImageSize.width, frameWidth);
  dv = pin(dv, pos.v, mImageSize.height, frameHeight);
  if (dh == 0 && dv == 0) return false;
  ScrollImageBy(dh, dv, refresh);
  return true;
}

// Moves one scroll unit per call towards a point outside the viewing area. The headings count as
// outside, so a point over them scrolls back. The right and bottom edges themselves are outside
// too, hence the unequal comparisons.
bool TDrawGrid::AutoScrollImage(Point localPt) {
  SPoint32 image;
  LocalToImagePoint(localPt, image);
  SRect32 view;
  CalcViewingImageRect(view);
  SPoint32 unit;
  GetScrollUnit(unit);
  int32_t dh = image.h < view.left ? -unit.h : image.h >= view.right ? unit.h : 0;
  int32_t dv = image.v < view.top ? -unit.v : image.v >= view.bottom ? unit.v : 0;
  if (dh == 0 && dv == 0) return false;
  return ScrollPinnedImageBy(dh, dv, true);
}

void TDrawGrid::ScrollBits(int32_t dh, int32_t dv) {
  if (!IsVisible()) return;
  // Only the part that scrolls moves: below the heading rows for a vertical scroll, right
  // of the heading columns for a horizontal one; a scroll both ways draws all again.
  Rect area = DrawingArea();
  if (dh == 0) area.top = Clamp16(int64_t(area.top) + HeightOfFixedRows());
  if (dv == 0) area.left = Clamp16(int64_t(area.left) + WidthOfFixedCols());
  // The area is moved into port coordinates because that is what the revealed rectangle it is cut
  // with uses.
  SPoint32 offset = LocalToPortOffset();
  OffsetRect(area, offset.h, offset.v);
  Rect moved;
  if ((dh != 0 && dv != 0) || !SectRect(area, CalcRevealedRect(), moved)) {
    Refresh();
    return;
  }
  ScrollPortArea(ToQRect(moved), dh, dv);
}

// The frame must have its new size before the bars are fitted to it, and the fitting takes the
// border style so that they stay inside the border.
void TDrawGrid::ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) {
  LTableView::ResizeFrameBy(dh, dv, refresh);
  FitScrollBarsToWindow(uint8_t(mBorderStyle), GetSuperView());
  AdjustScrollBars();
  if (refresh) Refresh();
}
