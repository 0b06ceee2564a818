// The draw grid: construction, the cell records, the properties, the geometry of the
// headings and the viewing rectangle, and scrolling.
#include "widgets/text/draw_grid.h"

#include <algorithm>
#include <limits>

#include "platform/mouse_cursors.h"
#include "platform/window.h"
#include "widgets/text/inplace_edit.h"
#include "widgets/controls/standard_pane.h"
#include "widgets/controls/table_controls.h"

namespace {

// Implements a grid whose cells each hold a record pointing to a heap string that the grid owns,
// with heading rows and columns that stay put while the rest scrolls. Callers count rows and
// columns from 0 and the table underneath from 1, so the public methods convert at the boundary.
// Row and column work shares helpers that take a column flag. Scrolling measures against the
// viewing rectangle, which is the frame less the headings and the scroll bars, and changes of
// size, count or position end by adjusting the bars.
int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Limits before narrowing, because a plain conversion would wrap: 70000 becomes 65535 here, not
// 4464.
uint16_t ClampSize(int32_t v) { return uint16_t(std::clamp<int32_t>(v, 0, 0xFFFF)); }

}  // namespace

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
  // Has to come first: it sets mBorderStyle to 0, which would overwrite the style set on the last
  // line of this constructor.
  InitDrawGrid();
  MakeScrollBars(0, -1, true, 0, -1, true, true);
  SetProperty_BorderStyle(1);
}

void TDrawGrid::InitDrawGrid() {
  SetCustomHilite(true);
  mDefaultRowHeight = 24;
  mDefaultColWidth = 64;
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

  // The storage is sized for one TDGCellData per cell, and the readers below treat any other
  // returned size as a failure. The strings the records point to are freed by FreeDGCellData,
  // which has to run before a record is dropped.
  SetTableStorage(new LTableArrayStorage(this, sizeof(TDGCellData)));
  // These are the values given to mDefaultColWidth and mDefaultRowHeight above; the two places
  // have to agree, since SetLineCount sizes added lines from the members.
  SetTableGeometry(new LTableMultiGeometry(this, 64, 24));
  // GetGridSelector casts to TDGMultiSelector without a check, so the selector installed here must
  // be of that class.
  SetTableSelector(new TDGMultiSelector(this));
  SetUseDragSelect(true);

  mEditor = new TInplaceEdit(this);
  mEditor->PutInside(this, true);
  mEditor->Hide();
  mEditor->SetProperty_Font(mFont);
  mEditor->SetSuperCommander(this);

  mFont.Name = "Monaco";
  mFont.Size = 9;

  InsertRows(5, 0);
  InsertCols(5, 0);
  // Follows both insertions because a record can only be written to a cell that exists; it gives
  // every starting cell its own empty string.
  FillNewCells(1, mRows, 1, mCols);

  AdjustScrollBars();
  Refresh();
}

TDrawGrid::~TDrawGrid() {
  // The strings are freed while the storage can still be read, since the base class destructors
  // run only after this body.
  for (TableIndexT row = 1; row <= mRows; ++row)
    for (TableIndexT col = 1; col <= mCols; ++col) FreeDGCellData(STableCell(row, col));
  delete mEditor;
  mEditor = nullptr;
}

TDGMultiSelector* TDrawGrid::GetGridSelector() const { return static_cast<TDGMultiSelector*>(GetTableSelector()); }

// The result points to the grid's own string, which the caller must not delete. It is null when
// the record cannot be read in full or holds no string.
AnsiString* TDrawGrid::CellText(STableCell const& cell) const {
  TDGCellData data;
  if (GetCellData(cell, &data, sizeof data) != sizeof data) return nullptr;
  return data.text;
}

void TDrawGrid::FillNewCells(TableIndexT firstRow, TableIndexT lastRow, TableIndexT firstCol, TableIndexT lastCol) {
  // The test against 0 makes a range that starts at 0 do nothing, and ends the loop should the
  // index wrap round.
  for (TableIndexT row = firstRow; row <= lastRow && row != 0; ++row)
    for (TableIndexT col = firstCol; col <= lastCol && col != 0; ++col) {
      TDGCellData data{new AnsiString, nullptr};
      // A record that was not stored leaves the new string without an owner, so it is deleted
      // here.
      if (SetCellData(STableCell(row, col), &data, sizeof data) != sizeof data) delete data.text;
    }
}

void TDrawGrid::FreeDGCellData(STableCell const& cell) {
  TDGCellData data;
  if (GetCellData(cell, &data, sizeof data) != sizeof data || data.text == nullptr) return;
  delete data.text;
  data.text = nullptr;
  // Writing the null pointer back makes a second call for the same cell return early instead of
  // deleting the string twice.
  SetCellData(cell, &data, sizeof data);
}

// ---------------------------------------------------------------------------------------
// Public operations.

void TDrawGrid::RowMoved(int from, int to) { OnRowMoved(static_cast<TObject*>(static_cast<TWinControl*>(this)), from, to); }

void TDrawGrid::ColumnMoved(int from, int to) {
  // The cast goes through TWinControl to choose which base supplies the TObject that the handler
  // receives as sender.
  OnColumnMoved(static_cast<TObject*>(static_cast<TWinControl*>(this)), from, to);
}

void TDrawGrid::TopLeftChanged() { OnTopLeftChanged(static_cast<TObject*>(static_cast<TWinControl*>(this))); }

AnsiString TDrawGrid::GetEditText(int col, int row) {
  STableCell cell(TableIndexT(row + 1), TableIndexT(col + 1));
  if (row < 0 || col < 0 || !IsValidCell(cell)) return AnsiString();
  // A handler takes precedence: its text is returned even if it leaves it empty, and the stored
  // string is not consulted.
  if (!OnGetEditText.IsEmpty()) {
    AnsiString text;
    OnGetEditText(static_cast<TObject*>(static_cast<TWinControl*>(this)), col, row, text);
    return text;
  }
  AnsiString* text = CellText(cell);
  return text != nullptr ? *text : AnsiString();
}

void TDrawGrid::SetEditText(int col, int row, AnsiString text) {
  STableCell cell(TableIndexT(row + 1), TableIndexT(col + 1));
  if (row < 0 || col < 0 || !IsValidCell(cell)) return;
  TDGCellData data;
  if (GetCellData(cell, &data, sizeof data) != sizeof data) return;
  // The local record is a copy, so a newly made string must be written back to the cell. An
  // existing string is changed through the pointer and needs no write.
  if (data.text == nullptr) {
    data.text = new AnsiString(text);
    SetCellData(cell, &data, sizeof data);
  } else {
    *data.text = text;
  }
  InvalidateCell(col, row);
  OnSetEditText(static_cast<TObject*>(static_cast<TWinControl*>(this)), col, row, AnsiString(text));
}

// Takes a point in image coordinates and gives 0-based indexes, with -1 for a direction in which
// no cell is hit.
void TDrawGrid::MouseToCell(int x, int y, int& col, int& row) {
  STableCell hit;
  GetCellHitBy(SPoint32{x, y}, hit);
  col = hit.col >= 1 && hit.col <= mCols ? int(hit.col) - 1 : -1;
  row = hit.row >= 1 && hit.row <= mRows ? int(hit.row) - 1 : -1;
  // The headings do not scroll: where they show, they are what the point hits.
  SPoint32 pos;
  GetScrollPosition(pos);
  // Subtracting the scroll position gives the offset within the frame, which is where headings are
  // laid out. With rows 24 high, one heading row and a scroll of 48, y = 58 first hits index 2;
  // its offset is 10, below 24, so the row becomes 0.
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
  // With the frame's top at 48, heading row 1 (top 0, height 24) is redrawn at 48 to 72. A cell in
  // the corner passes this test and the next, and is shifted both ways.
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

// Returns the earlier setting so that a caller can put it back.
bool TDrawGrid::SetIgnoreClickOutsideCell(bool ignore) {
  bool was = mIgnoreClickOutsideCell;
  mIgnoreClickOutsideCell = ignore;
  return was;
}

// ---------------------------------------------------------------------------------------
// Properties.

int32_t TDrawGrid::GetProperty_BorderStyle() { return mBorderStyle; }

int32_t TDrawGrid::SetProperty_BorderStyle(int32_t style) {
  if (ChangeTableBorder(*this, mBorderStyle, style)) Refresh();
  // Reads the member again after the call, so the caller gets the style held now and not simply
  // the argument.
  return mBorderStyle;
}

int32_t TDrawGrid::GetProperty_Options() { return mOptions; }

int32_t TDrawGrid::SetProperty_Options(int32_t options) {
  // The exclusive or leaves just the bits that differ, so the grid is redrawn only when one of the
  // drawing options below was switched.
  int32_t changed = mOptions ^ options;
  mOptions = options;
  if (changed & (goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goDrawFocusSelected)) Refresh();
  WantReturns = (options & goEditing) != 0;
  SetUseDragSelect((options & goRangeSelect) != 0);
  return options;
}

int32_t TDrawGrid::GetProperty_DefaultColWidth() { return mDefaultColWidth; }

int32_t TDrawGrid::SetProperty_DefaultColWidth(int32_t width) { return SetDefaultSize(true, width); }

int32_t TDrawGrid::GetProperty_DefaultRowHeight() { return mDefaultRowHeight; }

int32_t TDrawGrid::SetProperty_DefaultRowHeight(int32_t height) { return SetDefaultSize(false, height); }

int32_t TDrawGrid::GetProperty_RowCount() { return int32_t(mRows); }

int32_t TDrawGrid::SetProperty_RowCount(int32_t count) { return SetLineCount(false, count); }

int32_t TDrawGrid::GetProperty_ColCount() { return int32_t(mCols); }

int32_t TDrawGrid::SetProperty_ColCount(int32_t count) { return SetLineCount(true, count); }

int32_t TDrawGrid::GetProperty_FixedRows() { return mFixedRows; }

int32_t TDrawGrid::SetProperty_FixedRows(int32_t count) { return SetFixedLines(false, count); }

int32_t TDrawGrid::GetProperty_FixedCols() { return mFixedCols; }

int32_t TDrawGrid::SetProperty_FixedCols(int32_t count) { return SetFixedLines(true, count); }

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
  // A refused width is still returned, so the result does not show whether it was taken; the
  // getter does.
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

bool TDrawGrid::SetProperty_EditorMode(bool on) {
  if (on == EditingCell()) return on;
  if (!on) {
    CancelTextEdit();
  } else {
    STableCell first = GetFirstSelectedCell();
    // With no cell selected no edit starts, although the method still returns true.
    if (!first.IsNullCell()) StartTextEdit(first, true);
  }
  return on;
}

TGridRect TDrawGrid::GetProperty_Selection() {
  STableCell first = GetFirstSelectedCell();
  if (first.IsNullCell()) return TGridRect{-1, -1, -1, -1};
  STableCell last = GetLastSelectedCell();
  return TGridRect{int32_t(first.col) - 1, int32_t(first.row) - 1, int32_t(last.row) - 1, int32_t(last.col) - 1};
}

TGridRect TDrawGrid::SetProperty_Selection(TGridRect const& rect) {
  // An unchanged selection returns before EndTextEdit, so an edit in progress goes on.
  if (rect == GetProperty_Selection()) return rect;
  EndTextEdit();
  // Both guards are destroyed when the method returns, which is after EndBatch, so they cover the
  // whole change of selection.
  StNoRowSelect noRows(this);
  StSuppressSelect suppress(this);
  TDGMultiSelector* selector = GetGridSelector();
  selector->BeginBatch();
  UnselectAllCells();
  // The sum is made in 64 bits so that the largest index cannot overflow, then cut to the grid:
  // Bottom 9 in a grid of 5 rows gives 5. A rectangle of all -1 gives 0 here while the loop starts
  // at 1, so nothing is selected.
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

int32_t TDrawGrid::SetProperty_Row(int32_t row) { return SetCurrentLine(false, row); }

int32_t TDrawGrid::GetProperty_Col() {
  STableCell first = GetFirstSelectedCell();
  return first.IsNullCell() ? -1 : int32_t(first.col) - 1;
}

int32_t TDrawGrid::SetProperty_Col(int32_t col) { return SetCurrentLine(true, col); }

int32_t TDrawGrid::GetProperty_TopRow() { return FirstShownLine(false); }

int32_t TDrawGrid::SetProperty_TopRow(int32_t row) { return ScrollLineToStart(false, row); }

int32_t TDrawGrid::GetProperty_LeftCol() { return FirstShownLine(true); }

int32_t TDrawGrid::SetProperty_LeftCol(int32_t col) { return ScrollLineToStart(true, col); }

int32_t TDrawGrid::GetProperty_VisibleRowCount() { return CountShownLines(false); }

int32_t TDrawGrid::GetProperty_VisibleColCount() { return CountShownLines(true); }

// The start of the row after the last one is the height of them all: 5 rows of 24 give 120.
int32_t TDrawGrid::GetProperty_GridHeight() { return GetTableGeometry()->GetRowTop(mRows + 1); }

int32_t TDrawGrid::GetProperty_GridWidth() { return GetTableGeometry()->GetColLeft(mCols + 1); }

int32_t TDrawGrid::GetProperty_RowHeight(int32_t row) {
  if (row < 0 || TableIndexT(row) >= mRows) return 0;
  return GetRowHeight(TableIndexT(row) + 1);
}

int32_t TDrawGrid::SetProperty_RowHeight(int32_t row, int32_t height) { return SetLineSize(false, row, height); }

int32_t TDrawGrid::GetProperty_ColWidth(int32_t col) {
  if (col < 0 || TableIndexT(col) >= mCols) return 0;
  return GetColWidth(TableIndexT(col) + 1);
}

int32_t TDrawGrid::SetProperty_ColWidth(int32_t col, int32_t width) { return SetLineSize(true, col, width); }

// ---------------------------------------------------------------------------------------
// Rows and columns alike: `column` false for rows, true for columns.

int64_t TDrawGrid::LineStart(bool column, TableIndexT i) const {
  // The index may be one past the last line, which gives the end of the grid; callers use the
  // start of line i + 1 as the end of line i.
  return column ? GetTableGeometry()->GetColLeft(i) : GetTableGeometry()->GetRowTop(i);
}

void TDrawGrid::ViewSpan(bool column, int64_t& lo, int64_t& hi) {
  SRect32 view;
  CalcViewingImageRect(view);
  lo = column ? view.left : view.top;
  hi = column ? view.right : view.bottom;
}

void TDrawGrid::ScrollAlong(bool column, int64_t d) {
  if (column)
    ScrollImageBy(ClampImage(d), 0, true);
  else
    ScrollImageBy(0, ClampImage(d), true);
}

void TDrawGrid::SetLineSizes(bool column, uint16_t size, TableIndexT from, TableIndexT to, bool refresh) {
  if (column)
    LTableView::SetColWidth(size, from, to, refresh);
  else
    LTableView::SetRowHeight(size, from, to, refresh);
}

int32_t TDrawGrid::SetDefaultSize(bool column, int32_t size) {
  if (size < 0) return size;
  (column ? mDefaultColWidth : mDefaultRowHeight) = size;
  // Resizes every existing line, including those given a size of their own through SetLineSize.
  if (LineCount(column) > 0) SetLineSizes(column, ClampSize(size), 1, LineCount(column), true);
  // One scroll step is one default cell, so the unit has to follow either default.
  SetScrollUnit(SPoint32{mDefaultColWidth, mDefaultRowHeight});
  AdjustScrollBars();
  return size;
}

int32_t TDrawGrid::SetLineCount(bool column, int32_t count) {
  if (count < 0) return count;
  TableIndexT n = TableIndexT(count), old = LineCount(column);
  if (n < old) {
    if (column)
      RemoveCols(old - n, n + 1, true);
    else
      RemoveRows(old - n, n + 1, true);
    ScrollLineToStart(column, FixedLines(column));
  } else if (n > old) {
    if (column)
      InsertCols(n - old, old, nullptr, 0, true);
    else
      InsertRows(n - old, old, nullptr, 0, true);
    SetLineSizes(column, ClampSize(column ? mDefaultColWidth : mDefaultRowHeight), old + 1, n, false);
    if (column)
      FillNewCells(1, mRows, old + 1, n);
    else
      FillNewCells(old + 1, n, 1, mCols);
  }
  AdjustScrollBars();
  return count;
}

int32_t TDrawGrid::SetFixedLines(bool column, int32_t count) {
  int32_t& fixed = column ? mFixedCols : mFixedRows;
  if (count < 0 || count == fixed) return count;
  // Stored before scrolling, because the viewing rectangle is worked out from it. The 0-based
  // index of the first scrolling line equals the count of headings: with 2 heading rows it is 2,
  // the third row. A count above the number of lines is kept as given and capped where the
  // headings are measured.
  fixed = count;
  ScrollLineToStart(column, count);
  AdjustScrollBars();
  Refresh();
  return count;
}

int32_t TDrawGrid::SetCurrentLine(bool column, int32_t index) {
  EndTextEdit();
  {
    StSuppressSelect suppress(this);
    TDGMultiSelector* selector = GetGridSelector();
    selector->BeginBatch();
    // Read before the selection is cleared, so that setting a column keeps the current row and
    // setting a row keeps the current column.
    STableCell cell = GetFirstSelectedCell();
    UnselectAllCells();
    // Without a selected cell: the first scrolling one across.
    if (cell.IsNullCell()) (column ? cell.row : cell.col) = TableIndexT(FixedLines(!column) + 1);
    // A negative index selects nothing, which leaves the selection cleared.
    if (index >= 0) {
      (column ? cell.col : cell.row) = TableIndexT(index) + 1;
      SelectCell(cell);
    }
    selector->EndBatch();
  }
  // Stands outside the block so that the suppression has ended, and runs once for the clearing and
  // selecting together.
  SelectionChanged();
  return index;
}

int32_t TDrawGrid::FirstShownLine(bool column) {
  SRect32 view;
  CalcViewingImageRect(view);
  STableCell cell;
  if (GetCellHitBy(SPoint32{view.left, view.top}, cell)) return int32_t(column ? cell.col : cell.row) - 1;
  SPoint32 pos;
  GetScrollPosition(pos);
  // The view's corner is on no cell: at or before the origin the first line is reported, and past
  // it the last. Without lines the latter gives -1, which CountShownLines turns into a count of 0.
  return (column ? pos.h : pos.v) <= 0 ? 0 : int32_t(LineCount(column)) - 1;
}

int32_t TDrawGrid::ScrollLineToStart(bool column, int32_t index) {
  if (index < 0 || TableIndexT(index) >= LineCount(column) || LineCount(!column) == 0) return index;
  int64_t lo, hi;
  ViewSpan(column, lo, hi);
  int64_t d = LineStart(column, TableIndexT(index) + 1) - lo;
  if (d != 0) ScrollAlong(column, d);
  TopLeftChanged();
  return index;
}

int32_t TDrawGrid::CountShownLines(bool column) {
  TableIndexT i = TableIndexT(FirstShownLine(column) + 1);
  if (i < 1 || i > LineCount(column) || LineCount(!column) == 0) return 0;
  int64_t lo, hi;
  ViewSpan(column, lo, hi);
  int32_t count = 0;
  for (; i <= LineCount(column); ++i) {
    int64_t start = LineStart(column, i), end = LineStart(column, i + 1);
    if (start < lo) continue;
    if (end > hi) break;
    ++count;
  }
  return count;
}

int32_t TDrawGrid::SetLineSize(bool column, int32_t index, int32_t size) {
  if (index < 0 || TableIndexT(index) >= LineCount(column) || size < 0) return size;
  TableIndexT i = TableIndexT(index) + 1;
  // Compares with the limited size, because that is what the table stores; an oversized request
  // that changes nothing then causes no redraw.
  if ((column ? GetColWidth(i) : GetRowHeight(i)) == ClampSize(size)) return size;
  SetLineSizes(column, ClampSize(size), i, i, false);
  // A heading line shows at the frame's edge: all the grid beyond it moves.
  if (i <= TableIndexT(FixedLines(column)))
    Refresh();
  else if (column)
    RefreshFromCol(i);
  else
    RefreshFromRow(i);
  AdjustScrollBars();
  return size;
}

// Returns true only if it scrolled. Headings do not scroll, so they need no bringing in.
bool TDrawGrid::EnsureLineVisible(bool column, TableIndexT i) {
  if (i <= TableIndexT(FixedLines(column)) || i > LineCount(column) || LineCount(!column) == 0) return false;
  int64_t start = LineStart(column, i), end = LineStart(column, i + 1), lo, hi;
  ViewSpan(column, lo, hi);
  int64_t d;
  // Scrolls no further than needed. In a view from 72 to 148, a line at 24 to 48 gives -48, and
  // one at 144 to 168 gives 20, bringing its end to the view's end. A line as large as the view or
  // larger is aligned at its start.
  if (start < lo)
    d = start - lo;
  else if (end <= hi)
    return false;
  else if (end - start >= hi - lo)
    d = start - lo;
  else
    d = end - hi;
  ScrollAlong(column, d);
  TopLeftChanged();
  return true;
}

void TDrawGrid::RemoveLines(bool column, uint32_t count, TableIndexT from, bool refresh) {
  TableIndexT total = LineCount(column);
  if (from > total) return;
  if (from == 0) from = 1;
  if (count == 0) count = 1;
  // Keeps the range within the grid, and also keeps from + count from overflowing in the loop
  // below.
  count = std::min<uint32_t>(count, total - from + 1);
  TableIndexT& edit = column ? mEditCell.col : mEditCell.row;
  if (EditingCell() && edit >= from) {
    // The cell being edited goes with its line, and its edit is dropped; beyond the
    // removed lines it moves with its line.
    if (edit - from < count)
      CancelTextEdit();
    else
      edit -= count;
  }
  // The strings must go before the base class removes the lines, since the records holding their
  // pointers vanish with them.
  for (TableIndexT i = from; i < from + count; ++i)
    for (TableIndexT j = 1; j <= LineCount(!column); ++j) FreeDGCellData(column ? STableCell(j, i) : STableCell(i, j));
  if (column)
    LTableView::RemoveCols(count, from, refresh);
  else
    LTableView::RemoveRows(count, from, refresh);
  // The edited cell may have moved, so the editor is placed again once the table has its new
  // layout.
  if (EditingCell()) PlaceEditor(false);
}

// ---------------------------------------------------------------------------------------
// Geometry.

int32_t TDrawGrid::WidthOfFixedCols() {
  if (mFixedCols < 1) return 0;
  // The start of the line after the last heading is the headings' total width; the minimum covers
  // a heading count larger than the number of columns.
  return GetTableGeometry()->GetColLeft(std::min<TableIndexT>(TableIndexT(mFixedCols), mCols) + 1);
}

int32_t TDrawGrid::HeightOfFixedRows() {
  if (mFixedRows < 1) return 0;
  return GetTableGeometry()->GetRowTop(std::min<TableIndexT>(TableIndexT(mFixedRows), mRows) + 1);
}

void TDrawGrid::CalcFrameRect32(SRect32& out) { out = GetImageFrameRect(); }

// The headings take from the left and top, the bars from the right and bottom. A frame from 0 to
// 120 with a 24 high heading row and a horizontal bar 16 thick leaves 24 to 104. Scrolling, hit
// tests and line counts all measure against this.
void TDrawGrid::CalcViewingImageRect(SRect32& out) {
  CalcFrameRect32(out);
  out.left = ClampImage(int64_t(out.left) + WidthOfFixedCols());
  out.top = ClampImage(int64_t(out.top) + HeightOfFixedRows());
  if (ShowsVertBar()) out.right = ClampImage(int64_t(out.right) - GetBarWidth());
  if (ShowsHorizBar()) out.bottom = ClampImage(int64_t(out.bottom) - GetBarWidth());
}

void TDrawGrid::ImageToLocalRect(SRect32 const& image, Rect& local) {
  // Local coordinates have 16 bits, so an edge far outside the pane stops at the limit instead of
  // wrapping round to the other side.
  local = Rect{Clamp16(int64_t(image.top) - mLocalOrigin.v), Clamp16(int64_t(image.left) - mLocalOrigin.h),
               Clamp16(int64_t(image.bottom) - mLocalOrigin.v), Clamp16(int64_t(image.right) - mLocalOrigin.h)};
}

bool TDrawGrid::EnsureRowVisible(TableIndexT row) { return EnsureLineVisible(false, row); }

bool TDrawGrid::EnsureColumnVisible(TableIndexT col) { return EnsureLineVisible(true, col); }

void TDrawGrid::ScrollCellIntoFrame(STableCell const& cell) {
  // Each scroll ends in AdjustScrollBars, so the bars are noted first to tell whether bringing the
  // cell in has changed them.
  bool horizontal = ShowsHorizBar(), vertical = ShowsVertBar();
  EnsureRowVisible(cell.row);
  EnsureColumnVisible(cell.col);
  // Showing a bar narrows the view.
  if (ShowsHorizBar() != horizontal) EnsureRowVisible(cell.row);
  // A vertical bar takes width, so it is the column that may have to be brought in again.
  if (ShowsVertBar() != vertical) EnsureColumnVisible(cell.col);
}

// ---------------------------------------------------------------------------------------
// Rows and columns.

void TDrawGrid::RemoveRows(uint32_t count, TableIndexT fromRow, bool refresh) { RemoveLines(false, count, fromRow, refresh); }

void TDrawGrid::RemoveCols(uint32_t count, TableIndexT fromCol, bool refresh) { RemoveLines(true, count, fromCol, refresh); }

void TDrawGrid::AdjustImageSize(bool refresh) {
  // The base class works out the new image size first, since the bars are adjusted to it.
  LTableView::AdjustImageSize(refresh);
  AdjustScrollBars();
}

// ---------------------------------------------------------------------------------------
// Scrolling and the frame.

void TDrawGrid::ScrollImageBy(int32_t dh, int32_t dv, bool refresh) {
  bool editing = EditingCell();
  // Asked before the editor is hidden, so that the focus can be given back once it has been placed
  // and shown again.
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

bool TDrawGrid::ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) {
  SPoint32 pos;
  GetScrollPosition(pos);
  int64_t frameWidth = int64_t(mFrameSize.width) - (ShowsVertBar() ? GetBarWidth() : 0);
  int64_t frameHeight = int64_t(mFrameSize.height) - (ShowsHorizBar() ? GetBarWidth() : 0);
  // Limits a step to the image's ends. With position 360, image 500 and frame 120, a step of 64
  // becomes 500 - 120 - 360 = 20; at position 24, a step of -64 becomes -24. The outer limits with
  // 0 keep an image smaller than the frame from moving the opposite way.
  auto pin = [](int64_t d, int64_t p, int64_t image, int64_t frame) -> int32_t {
    if (d < 0) return int32_t(std::min<int64_t>(0, std::max(d, -p)));
    if (d > 0) return int32_t(std::max<int64_t>(0, std::min(d, image - frame - p)));
    return 0;
  };
  dh = pin(dh, pos.h, mImageSize.width, frameWidth);
  dv = pin(dv, pos.v, mImageSize.height, frameHeight);
  // Tells the caller that the end is reached and nothing moved.
  if (dh == 0 && dv == 0) return false;
  ScrollImageBy(dh, dv, refresh);
  return true;
}

bool TDrawGrid::AutoScrollImage(Point localPt) {
  SPoint32 image;
  LocalToImagePoint(localPt, image);
  SRect32 view;
  CalcViewingImageRect(view);
  SPoint32 unit;
  GetScrollUnit(unit);
  // A point over the headings lies before the view and so scrolls back by one unit, while one at
  // or past the far edge scrolls on.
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
  // For a vertical scroll only the heading rows are left out; the heading columns stay in the area
  // because their cells move up and down with the rows.
  if (dh == 0) area.top = Clamp16(int64_t(area.top) + HeightOfFixedRows());
  if (dv == 0) area.left = Clamp16(int64_t(area.left) + WidthOfFixedCols());
  SPoint32 offset = LocalToPortOffset();
  // The area is moved to port coordinates before it is cut to the revealed part and scrolled.
  OffsetRect(area, offset.h, offset.v);
  Rect moved;
  if ((dh != 0 && dv != 0) || !SectRect(area, CalcRevealedRect(), moved)) {
    Refresh();
    return;
  }
  ScrollPortArea(ToQRect(moved), dh, dv);
}

void TDrawGrid::ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) {
  LTableView::ResizeFrameBy(dh, dv, refresh);
  // The bars are fitted after the base class has changed the frame, and their values adjusted
  // after that.
  FitScrollBarsToWindow(uint8_t(mBorderStyle), GetSuperView());
  AdjustScrollBars();
  if (refresh) Refresh();
}
