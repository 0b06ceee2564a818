/*
 * Turns the grid's selection into a plan in array positions, applies it to the working copy under
 * an undo record, and rebuilds the window around the result. The planning functions work on plain
 * numbers copied from the grid, so a deletion can compare the layouts before and after the
 * rebuild. Both button handlers keep one order: commit the cell edit, check the rank, run the
 * dialog, plan, change, rebuild, select. Nothing may hold on to the grid across the rebuild, which
 * can leave none.
 */
#include "ide/editors/array_insert_delete.h"

#include <algorithm>
#include <memory>
#include <new>

#include "ide/editors/array_dialogs.h"
#include "ide/editors/general_edit_window.h"

namespace kova::ide {

GridPlace PlaceOf(VArrayGrid* grid) {
  GridPlace place;
  if (grid == nullptr) return place;
  place.selection = grid->Selection;
  place.fixedRows = int(grid->FixedRows);
  place.fixedCols = int(grid->FixedCols);
  place.rowCount = int(grid->RowCount);
  place.colCount = int(grid->ColCount);
  return place;
}

// Selection numbers count the header rows and columns, array positions do not, hence the
// subtraction. With one fixed row and Top 3, inserting before gives atRow 2 and inserting after
// gives atRow 3. Both positions are filled in, but the count left at 0 makes one of them idle.
InsertPlan PlanInsert(const GridPlace& grid, int count, bool columns, bool after) {
  InsertPlan plan;
  plan.atRow = grid.selection.Top - grid.fixedRows + (after ? 1 : 0);
  plan.atCol = grid.selection.Left - grid.fixedCols + (after ? 1 : 0);
  (columns ? plan.nCols : plan.nRows) = count;
  return plan;
}

DeletePlan PlanDelete(const GridPlace& grid, int count, bool columns) {
  DeletePlan plan;
  plan.columns = columns;
  if (columns) {
    plan.start = grid.selection.Left - grid.fixedCols;
    // Left and colCount both include the headers, so their difference is the number of columns
    // from the selection to the last one. With colCount 6 and Left 4, at most 2 columns go.
    plan.count = std::min(count, grid.colCount - grid.selection.Left);
  } else {
    plan.start = grid.selection.Top - grid.fixedRows;
    plan.count = std::min(count, grid.rowCount - grid.selection.Top);
  }
  return plan;
}

// With start 3, one fixed row and 4 grid rows left, the row is min(3 + 1, 4 - 1) = 3, the last
// one. The clamps to 0 cover a layout without rows or columns, where the count less one is -1.
void CellAfterDelete(const DeletePlan& plan, const GridPlace& before, const GridPlace& after, long& row, long& col) {
  if (plan.columns) {
    col = std::min(plan.start + after.fixedCols, after.colCount - 1);
    row = before.selection.Top - before.fixedRows + after.fixedRows;
  } else {
    row = std::min(plan.start + after.fixedRows, after.rowCount - 1);
    col = before.selection.Left - before.fixedCols + after.fixedCols;
  }
  row = std::max(row, 0L);
  col = std::max(col, 0L);
}

namespace {

template <class Change>
int ChangeWithRecord(ArrayWorkingCopy& copy, long selected, Change change) {
  if (copy.CreateGridUndo(GridUndoRecord::whole_array, selected) == nullptr) {
    copy.OutOfMemory("Error creating undo record");
    return -1;
  }
  // Kept to tell whether the change really put a new block in place; a result of ok with the same
  // block also takes the record off.
  const uint8_t* old = copy.mWorkArray;
  const int rc = change();
  // No record may hold the block that is still the working copy.
  if (rc != wcode::ok || copy.mWorkArray == old) copy.DropGridUndo();
  return rc;
}

}  // namespace

int InsertIntoWorkingCopy(ArrayWorkingCopy& copy, const InsertPlan& plan, long selected) {
  return ChangeWithRecord(copy, selected,
                          [&] { return copy.InsertRowsCols(plan.atRow, plan.nRows, plan.atCol, plan.nCols); });
}

int DeleteFromWorkingCopy(ArrayWorkingCopy& copy, const DeletePlan& plan, long selected) {
  return ChangeWithRecord(copy, selected,
                          [&] { return copy.DeleteRowsOrCols(plan.start, plan.count, plan.columns); });
}

}  // namespace kova::ide

namespace {

using kova::ide::GridPlace;

constexpr int kCancelResult = 2;

// Runs the dialog modally: its result, or the Cancel result when it could not be made.
// The dialog is released unless something else did so while it ran.
template <class Dialog, class... Args>
int RunDialog(std::unique_ptr<Dialog>& dialog, Args... args) {
  try {
    dialog = std::make_unique<Dialog>(args...);
  } catch (std::bad_alloc const&) {
    return kCancelResult;
  }
  // Read before the dialog runs, because afterwards the object may already be destroyed and its
  // members unreadable. In that case release() gives the pointer up without deleting it a second
  // time.
  const uint64_t generation = dialog->GetGeneration();
  const int result = dialog->ShowModal();
  if (!TForm::FormIsLive(generation)) {
    (void)dialog.release();
    return kCancelResult;
  }
  return result;
}

}  // namespace

// The pending cell edit is committed first, so the change works on what was typed; a refused text
// stops here. Only the rank check shows `refusal`; the later checks just return false.
bool TAPLGeneralEditWin::StartRowColumnChange(const char* refusal) {
  if (!CloseInplaceEdit() || mWorkArray == nullptr) return false;
  if (kova::ide::block_rank(mWorkArray) > 2) {
    ShowError(refusal);
    return false;
  }
  return ArrayGrid != nullptr && ArrayGrid->Row >= 0 && ArrayGrid->Col >= 0;
}

// The controls are rebuilt for a failed operation too, but only a successful one marks the array
// modified. Callers have already left on a negative code.
void TAPLGeneralEditWin::ShowChangedArray(int rc) {
  ResetEditor();
  PopulateEditControls("");
  if (rc == kova::ide::wcode::ok) SetArrayModified(true);
}

void TAPLGeneralEditWin::SelectAfterChange(long index) {
  if (ArrayGrid == nullptr) return;
  SelectCell(index);
  bool canSelect = true;
  // Called by hand after SelectCell, since it takes the cell from the grid's new Col and Row. The
  // answer in canSelect is not used.
  OnCellSelectHandler(nullptr, int(ArrayGrid->Col), int(ArrayGrid->Row), canSelect);
  ArrayGrid->Invalidate();
  RedrawStatusArea();
}

void TAPLGeneralEditWin::ButtonInsertClick(TObject*) {
  if (!StartRowColumnChange("Insert is valid only for arrays up to rank 2")) return;
  std::unique_ptr<TAPLInsertDialog> dialog;
  const int result = RunDialog(dialog, this, short(TAPLInsertDialog::kResourceID));
  // Result 1 inserts before the selection and kInsertAfterResult after it; any other ends without
  // a change.
  if (result != 1 && result != kInsertAfterResult) return;
  const int count = dialog->Count();
  if (count == 0) return;
  const kova::ide::InsertPlan plan =
      kova::ide::PlanInsert(kova::ide::PlaceOf(ArrayGrid), count, dialog->ColumnsChecked(), result != 1);
  const long current = GetLinearIndex(ArrayGrid->Row, ArrayGrid->Col);
  const int rc = kova::ide::InsertIntoWorkingCopy(*this, plan, current);
  if (rc < 0) return;
  ShowChangedArray(rc);
  SelectAfterChange(current);
}

void TAPLGeneralEditWin::ButtonDeleteClick(TObject*) {
  if (!StartRowColumnChange("Delete is valid only for arrays up to rank 2")) return;
  std::unique_ptr<TAPLDeleteDialog> dialog;
  const int result = RunDialog(dialog, this);
  if (result == kCancelResult || result == 0) return;
  // Copied now because CellAfterDelete still needs the old selection and header counts once the
  // grid has been rebuilt.
  const GridPlace before = kova::ide::PlaceOf(ArrayGrid);
  const kova::ide::DeletePlan plan = kova::ide::PlanDelete(before, dialog->Count(), dialog->ColumnsChecked());
  if (plan.count < 1) return;
  const long current = GetLinearIndex(ArrayGrid->Row, ArrayGrid->Col);
  const int rc = kova::ide::DeleteFromWorkingCopy(*this, plan, current);
  if (rc < 0) return;
  ShowChangedArray(rc);
  if (ArrayGrid == nullptr) return;
  long row = 0, col = 0;
  kova::ide::CellAfterDelete(plan, before, kova::ide::PlaceOf(ArrayGrid), row, col);
  SelectAfterChange(GetLinearIndex(row, col));
}
