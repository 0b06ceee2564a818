// Table selectors.
#include "platform/table_selectors.h"

#include <algorithm>

#include "platform/mouse_polling.h"
#include "platform/table_view.h"
#include "platform/window.h"

// Keeps track of the selected cells of a table, either a single cell or one flag per cell, and has
// the table view highlight and report what changes. Selecting calls update the stored state, call
// HiliteCell for cells that change, then ReportChange. Inside a batch reports are only noted, and
// the outermost EndChanges sends one, so each BeginChanges needs its EndChanges. Row and column
// calls shift the stored positions with the table and must follow each change to it, or the
// selection would point at other cells.
void LTableSelector::EndChanges() {
  if (--mBatch > 0 || !mChanged) return;
  mChanged = false;
  mTableView->SelectionChanged();
}

void LTableSelector::ReportChange() {
  if (mBatch > 0) {
    mChanged = true;
    return;
  }
  mTableView->SelectionChanged();
}

STableCell LTableSelector::GetLastSelectedCell() const {
  // Both start as the null cell, which stands before cell (1, 1), so the walk meets every selected
  // cell and a table without a selection gives the null cell.
  STableCell cell, last;
  while (GetNextSelectedCell(cell)) last = cell;
  return last;
}

bool LTableSelector::IsValid(const STableCell& cell) const { return mTableView->IsValidCell(cell); }

namespace {

// Row-by-row order of cells.
bool Before(const STableCell& a, const STableCell& b) {
  // Cell (1, 5) comes before (2, 1): the column counts only within the same row.
  return a.row < b.row || (a.row == b.row && a.col < b.col);
}

// A cell index after `count` entries were inserted after `after`, and after `count` were
// removed from `from` (false when the cell was among them).
void ShiftForInsert(TableIndexT& index, uint32_t count, TableIndexT after) {
  // With 2 entries inserted after 3, index 3 stays and 4 becomes 6.
  if (index > after) index += count;
}

bool ShiftForRemove(TableIndexT& index, uint32_t count, TableIndexT from) {
  if (index < from) return true;
  // The test above has ruled out index < from, so the unsigned difference cannot wrap. With 2
  // entries removed from 3, index 2 stays, 3 and 4 are reported gone, and 5 becomes 3.
  if (index - from < count) return false;
  index -= count;
  return true;
}

// An index after the entry at `from` moved to `to`, those between closing up.
void ShiftForMove(TableIndexT& index, TableIndexT from, TableIndexT to) {
  // Moving 2 to 5 turns 2 into 5 and 3, 4, 5 into 2, 3, 4; indices outside that span stay.
  if (index == from)
    index = to;
  else if (from < to && index > from && index <= to)
    --index;
  else if (from > to && index >= to && index < from)
    ++index;
}

}  // namespace

// ---------------------------------------------------------------------------------------

bool LTableSingleSelector::CellIsSelected(const STableCell& cell) const {
  // The null cell means no selection, so it must not count as a selected cell even when compared
  // with itself.
  return !mSelected.IsNullCell() && cell == mSelected;
}

bool LTableSingleSelector::GetNextSelectedCell(STableCell& ioCell) const {
  // The selected cell is given only to a caller still before it, so a loop that starts from the
  // null cell gets it once and then ends.
  if (mSelected.IsNullCell() || !Before(ioCell, mSelected)) return false;
  ioCell = mSelected;
  return true;
}

void LTableSingleSelector::SelectCell(const STableCell& cell) {
  // An invalid cell leaves the present selection alone, and selecting the same cell again sends no
  // report.
  if (!IsValid(cell) || cell == mSelected) return;
  if (!mSelected.IsNullCell()) mTableView->HiliteCell(mSelected, false);
  mSelected = cell;
  mTableView->HiliteCell(cell, true);
  ReportChange();
}

void LTableSingleSelector::UnselectCell(const STableCell& cell) {
  if (!CellIsSelected(cell)) return;
  mTableView->HiliteCell(mSelected, false);
  mSelected = STableCell();
  ReportChange();
}

void LTableSingleSelector::UnselectAllCells(bool reportChange) {
  if (mSelected.IsNullCell()) return;
  mTableView->HiliteCell(mSelected, false);
  mSelected = STableCell();
  if (reportChange) ReportChange();
}

bool LTableSingleSelector::ClickSelect(const STableCell& cell, const SMouseDownEvent&) {
  // Modifier keys are not looked at: with a single selection, each click simply selects.
  SelectCell(cell);
  return true;
}

void LTableSingleSelector::InsertRows(uint32_t count, TableIndexT afterRow) {
  // The selection stays on the same row of data under its new number, so nothing is reported.
  if (!mSelected.IsNullCell()) ShiftForInsert(mSelected.row, count, afterRow);
}

void LTableSingleSelector::InsertCols(uint32_t count, TableIndexT afterCol) {
  if (!mSelected.IsNullCell()) ShiftForInsert(mSelected.col, count, afterCol);
}

void LTableSingleSelector::RemoveRows(uint32_t count, TableIndexT fromRow) {
  // ShiftForRemove has already adjusted the row when it returns true. Otherwise the selected row
  // is gone, so it is forgotten without a call to remove its highlight.
  if (mSelected.IsNullCell() || ShiftForRemove(mSelected.row, count, fromRow)) return;
  mSelected = STableCell();
  ReportChange();
}

void LTableSingleSelector::RemoveCols(uint32_t count, TableIndexT fromCol) {
  if (mSelected.IsNullCell() || ShiftForRemove(mSelected.col, count, fromCol)) return;
  mSelected = STableCell();
  ReportChange();
}

void LTableSingleSelector::MoveRow(TableIndexT from, TableIndexT to) {
  if (!mSelected.IsNullCell()) ShiftForMove(mSelected.row, from, to);
}

void LTableSingleSelector::MoveCol(TableIndexT from, TableIndexT to) {
  if (!mSelected.IsNullCell()) ShiftForMove(mSelected.col, from, to);
}

// ---------------------------------------------------------------------------------------

LTableMultiSelector::LTableMultiSelector(LTableView* table) : LTableSelector(table) {
  table->GetTableSize(mRows, mCols);
  // One flag per cell, row after row, so the vector must hold mRows * mCols flags at all times;
  // the insert and remove calls below change both together.
  mSelected.assign(size_t(mRows) * mCols, false);
}

bool LTableMultiSelector::CellIsSelected(const STableCell& cell) const {
  return cell.row >= 1 && cell.row <= mRows && cell.col >= 1 && cell.col <= mCols && mSelected[Index(cell)];
}

STableCell LTableMultiSelector::GetFirstSelectedCell() const {
  STableCell cell;
  return GetNextSelectedCell(cell) ? cell : STableCell();
}

bool LTableMultiSelector::GetNextSelectedCell(STableCell& ioCell) const {
  if (mCount == 0 || mCols == 0) return false;
  if (ioCell.row > mRows) return false;
  // The index of the cell after ioCell (a column 0 stands before the row's first cell).
  size_t start = ioCell.row == 0 ? 0 : size_t(ioCell.row - 1) * mCols + std::min(ioCell.col, mCols);
  auto it = std::find(mSelected.begin() + ptrdiff_t(std::min(start, mSelected.size())), mSelected.end(), true);
  if (it == mSelected.end()) return false;
  size_t i = size_t(it - mSelected.begin());
  // Undoes the row-by-row index: with 4 columns, index 9 is row 9 / 4 + 1 = 3 and column 9 % 4 + 1
  // = 2.
  ioCell = STableCell(TableIndexT(i / mCols + 1), TableIndexT(i % mCols + 1));
  return true;
}

STableCell LTableMultiSelector::GetLastSelectedCell() const {
  if (mCount == 0 || mCols == 0) return STableCell();
  auto it = std::find(mSelected.rbegin(), mSelected.rend(), true);
  if (it == mSelected.rend()) return STableCell();
  // Turns the distance from the end into an index from the start: of 12 flags, a reverse distance
  // of 2 is index 9.
  size_t i = mSelected.size() - 1 - size_t(it - mSelected.rbegin());
  return STableCell(TableIndexT(i / mCols + 1), TableIndexT(i % mCols + 1));
}

bool LTableMultiSelector::SetCell(const STableCell& cell, bool on) {
  // Returns false when the flag already has the wanted state, so callers report real changes only.
  // The cell must lie in the table: one outside reads as unselected, and switching it on would
  // index beyond the flags.
  if (!CellIsSelected(cell) == !on) return false;
  mSelected[Index(cell)] = on;
  mCount = on ? mCount + 1 : mCount - 1;
  mTableView->HiliteCell(cell, on);
  return true;
}

void LTableMultiSelector::SetBlock(TableIndexT top, TableIndexT left, TableIndexT bottom, TableIndexT right,
                                   bool on) {
  // Cuts the block to the table. An index of 0 becomes 1, and a block wholly outside, or an empty
  // table, ends here without a report.
  top = std::max<TableIndexT>(top, 1);
  left = std::max<TableIndexT>(left, 1);
  bottom = std::min(bottom, mRows);
  right = std::min(right, mCols);
  if (top > bottom || left > right) return;
  STableCell shownTL, shownBR;
  // Highlighting is limited to the visible cells, so a block of many thousand cells costs few
  // calls to the view; the flags and the count are updated for all of it.
  bool shows = mTableView->GetVisibleCells(shownTL, shownBR);
  bool changed = false;
  for (TableIndexT row = top; row <= bottom; ++row)
    for (TableIndexT col = left; col <= right; ++col) {
      size_t i = size_t(row - 1) * mCols + (col - 1);
      if (mSelected[i] == on) continue;
      mSelected[i] = on;
      mCount = on ? mCount + 1 : mCount - 1;
      changed = true;
      if (shows && row >= shownTL.row && row <= shownBR.row && col >= shownTL.col && col <= shownBR.col)
        mTableView->HiliteCell(STableCell(row, col), on);
    }
  if (changed) ReportChange();
}

void LTableMultiSelector::SetAll(bool on) {
  STableCell shownTL, shownBR;
  // This must run before the flags are filled, since comparing with the old flags shows which
  // visible cells change. Reporting is left to the caller.
  if (mTableView->GetVisibleCells(shownTL, shownBR))
    for (TableIndexT row = shownTL.row; row <= shownBR.row; ++row)
      for (TableIndexT col = shownTL.col; col <= shownBR.col; ++col) {
        STableCell cell(row, col);
        if (CellIsSelected(cell) != on) mTableView->HiliteCell(cell, on);
      }
  std::fill(mSelected.begin(), mSelected.end(), on);
  mCount = on ? uint32_t(std::min<size_t>(mSelected.size(), UINT32_MAX)) : 0;
}

void LTableMultiSelector::SelectCell(const STableCell& cell) {
  if (IsValid(cell) && SetCell(cell, true)) ReportChange();
}

void LTableMultiSelector::SelectAllCells() {
  // Also true for a table without cells, where there is nothing to select.
  if (mCount == mSelected.size()) return;
  SetAll(true);
  ReportChange();
}

void LTableMultiSelector::UnselectCell(const STableCell& cell) {
  if (IsValid(cell) && SetCell(cell, false)) ReportChange();
}

void LTableMultiSelector::UnselectAllCells(bool reportChange) {
  if (mCount == 0) return;
  SetAll(false);
  if (reportChange) ReportChange();
}

void LTableMultiSelector::SelectCellBlock(const STableCell& cellA, const STableCell& cellB) {
  // The corners may come in any order: (5, 2) and (3, 4) cover rows 3 to 5 and columns 2 to 4. The
  // block is added to what is selected, so callers wanting it alone clear first.
  SetBlock(std::min(cellA.row, cellB.row), std::min(cellA.col, cellB.col), std::max(cellA.row, cellB.row),
           std::max(cellA.col, cellB.col), true);
}

bool LTableMultiSelector::ClickSelect(const STableCell& cell, const SMouseDownEvent& mouseDown) {
  uint16_t mods = mouseDown.macEvent.modifiers;
  // Clearing and selecting below would each report; the batch makes one report of them.
  BeginChanges();
  if (mods & cmdKey) {
    if (CellIsSelected(cell)) {
      UnselectCell(cell);
      // With the anchor gone, a following shift-click acts as a plain click until a new anchor is
      // set.
      mAnchorCell = STableCell();
    } else {
      SelectCell(cell);
      mAnchorCell = cell;
    }
  } else if ((mods & (shiftKey | rightShiftKey)) && IsValid(mAnchorCell)) {
    // The anchor stays put, so another shift-click replaces this block with one from the same
    // starting cell.
    UnselectAllCells();
    SelectCellBlock(mAnchorCell, cell);
  } else {
    // A plain click on a cell already selected keeps the whole selection and only moves the
    // anchor.
    if (!CellIsSelected(cell)) {
      UnselectAllCells();
      SelectCell(cell);
    }
    mAnchorCell = cell;
  }
  EndChanges();
  // The batch is closed before dragging begins, so the click is reported before the drag loop
  // takes over.
  if (mTableView->GetUseDragSelect() && !(mods & cmdKey) && IsValid(mAnchorCell))
    return DragSelect(cell, mouseDown);
  return true;
}

bool LTableMultiSelector::DragSelect(const STableCell& cell, const SMouseDownEvent&) {
  STableCell current = cell;
  bool moved = false;
  Point global;
  while (UMousePolling::Poll(global, mTableView->GetContainingWindow())) {
    Point local = global;
    mTableView->GlobalToPortPoint(local);
    mTableView->PortToLocalPoint(local);
    // Scrolling comes before the conversion to image coordinates, so the cell found is the one
    // under the pointer after the image has moved.
    mTableView->AutoScrollImage(local);
    SPoint32 image;
    mTableView->LocalToImagePoint(local, image);
    STableCell hit;
    // Outside the table or still over the same cell, the selection is left as it is, which spares
    // needless reports.
    if (!mTableView->GetCellHitBy(image, hit) || hit == current) continue;
    current = hit;
    moved = true;
    BeginChanges();
    // The block is rebuilt from the anchor for each new cell, so dragging back also drops cells.
    // Each rebuild is a batch of its own, reported as the drag goes on.
    UnselectAllCells();
    SelectCellBlock(mAnchorCell, hit);
    EndChanges();
  }
  // False once the drag has reached another cell, even if it came back to the first.
  return !moved;
}

void LTableMultiSelector::InsertRows(uint32_t count, TableIndexT afterRow) {
  if (count == 0) return;
  afterRow = std::min(afterRow, mRows);
  // Rows lie one after another, so whole rows go in without disturbing the others: with 3 columns,
  // a row after row 2 goes in at index 6. The new flags are off, so the count stays.
  mSelected.insert(mSelected.begin() + ptrdiff_t(size_t(afterRow) * mCols), size_t(count) * mCols, false);
  mRows += count;
  if (!mAnchorCell.IsNullCell()) ShiftForInsert(mAnchorCell.row, count, afterRow);
}

void LTableMultiSelector::RemoveRows(uint32_t count, TableIndexT fromRow) {
  if (count == 0 || fromRow < 1 || fromRow > mRows) return;
  // Cut to the rows that exist: of 10 rows, removing 5 from row 9 removes 2.
  count = std::min(count, mRows - fromRow + 1);
  auto first = mSelected.begin() + ptrdiff_t(size_t(fromRow - 1) * mCols);
  auto last = first + ptrdiff_t(size_t(count) * mCols);
  // Counted before the erase, while the flags still exist, to keep mCount right and to report only
  // if selected cells were lost.
  uint32_t dropped = uint32_t(std::count(first, last, true));
  mSelected.erase(first, last);
  mRows -= count;
  mCount -= dropped;
  if (!mAnchorCell.IsNullCell() && !ShiftForRemove(mAnchorCell.row, count, fromRow)) mAnchorCell = STableCell();
  if (dropped != 0) ReportChange();
}

void LTableMultiSelector::InsertCols(uint32_t count, TableIndexT afterCol) {
  if (count == 0) return;
  afterCol = std::min(afterCol, mCols);
  TableIndexT newCols = mCols + count;
  // A wider row moves the start of each later row, so the flags are copied into a new grid. With 3
  // columns and 2 inserted after the first, zero-based columns 0, 1, 2 become 0, 3, 4, and the
  // second row starts at 5 instead of 3.
  std::vector<bool> grown(size_t(mRows) * newCols, false);
  for (TableIndexT row = 0; row < mRows; ++row)
    for (TableIndexT col = 0; col < mCols; ++col)
      if (mSelected[size_t(row) * mCols + col])
        grown[size_t(row) * newCols + (col < afterCol ? col : col + count)] = true;
  mSelected.swap(grown);
  mCols = newCols;
  if (!mAnchorCell.IsNullCell()) ShiftForInsert(mAnchorCell.col, count, afterCol);
}

void LTableMultiSelector::RemoveCols(uint32_t count, TableIndexT fromCol) {
  if (count == 0 || fromCol < 1 || fromCol > mCols) return;
  count = std::min(count, mCols - fromCol + 1);
  TableIndexT newCols = mCols - count;
  std::vector<bool> kept(size_t(mRows) * newCols, false);
  uint32_t dropped = 0;
  for (TableIndexT row = 0; row < mRows; ++row)
    for (TableIndexT col = 0; col < mCols; ++col) {
      if (!mSelected[size_t(row) * mCols + col]) continue;
      // col counts from 0 and fromCol from 1, hence col + 1. Removing 2 of 5 columns from column 3
      // drops zero-based columns 2 and 3, and column 4 becomes 2.
      if (col + 1 >= fromCol && col + 1 < fromCol + count)
        ++dropped;
      else
        kept[size_t(row) * newCols + (col + 1 < fromCol ? col : col - count)] = true;
    }
  mSelected.swap(kept);
  mCols = newCols;
  mCount -= dropped;
  if (!mAnchorCell.IsNullCell() && !ShiftForRemove(mAnchorCell.col, count, fromCol)) mAnchorCell = STableCell();
  if (dropped != 0) ReportChange();
}

void LTableMultiSelector::MoveRow(TableIndexT from, TableIndexT to) {
  if (from == to || from < 1 || to < 1 || from > mRows || to > mRows) return;
  // The anchor moves before the early return below, so it follows its row even when nothing is
  // selected.
  if (!mAnchorCell.IsNullCell()) ShiftForMove(mAnchorCell.row, from, to);
  if (mCount == 0) return;
  // Rotating whole rows of flags moves one row and closes up the rest: moving row 2 to 4 turns A B
  // C D E into A C D B E. The number of selected cells does not change.
  auto rowStart = [this](TableIndexT row) { return mSelected.begin() + ptrdiff_t(size_t(row - 1) * mCols); };
  if (from < to)
    std::rotate(rowStart(from), rowStart(from + 1), rowStart(to + 1));
  else
    std::rotate(rowStart(to), rowStart(from), rowStart(from + 1));
  ReportChange();
}

void LTableMultiSelector::MoveCol(TableIndexT from, TableIndexT to) {
  if (from == to || from < 1 || to < 1 || from > mCols || to > mCols) return;
  if (!mAnchorCell.IsNullCell()) ShiftForMove(mAnchorCell.col, from, to);
  if (mCount == 0) return;
  // The flags of a column are spread over the rows, so each row is rotated by itself.
  for (TableIndexT row = 1; row <= mRows; ++row) {
    auto at = [&](TableIndexT col) { return mSelected.begin() + ptrdiff_t(size_t(row - 1) * mCols + (col - 1)); };
    if (from < to)
      std::rotate(at(from), at(from + 1), at(to + 1));
    else
      std::rotate(at(to), at(from), at(from + 1));
  }
  ReportChange();
}
