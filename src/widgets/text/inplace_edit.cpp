// The grid's in-place editor and cell selector, and the grid's side of editing: opening
// the editor over a cell, closing it with or without its text, and keeping it over its
// cell.
#include "widgets/text/inplace_edit.h"

#include <algorithm>

#include "platform/events.h"

// ---------------------------------------------------------------------------------------
// The grid's side.

bool TDrawGrid::EditingCell() { return mEditor != nullptr && mEditor->GetVisibleState() != ETriState::Off; }

// A false return also sets out to (-1, -1), so a caller never sees the cell of an earlier edit.
// mEditCell itself keeps its last value after the editor closes.
bool TDrawGrid::GetEditCell(STableCell& out) {
  if (EditingCell()) {
    out = mEditCell;
    return true;
  }
  out = STableCell(TableIndexT(-1), TableIndexT(-1));
  return false;
}

// The right and bottom lose one pixel: a cell at 0, 0, 100, 20 gives 0, 0, 99, 19. Without heading
// columns the left becomes 3 and the width shrinks; without heading rows the top and bottom both
// move, to 3 and 22, so the height stays 19. The rectangle is filled in even when the result is
// false, which PlaceEditor relies on for its size.
bool TDrawGrid::GetEditCellImageRect(STableCell const& cell, SRect32& out) {
  int32_t l, t, r, b;
  GetImageCellBounds(cell, l, t, r, b);
  out = SRect32{l, t, ClampImage(int64_t(r) - 1), ClampImage(int64_t(b) - 1)};
  // Without headings the editor keeps clear of the frame's edge.
  if (mFixedCols == 0) out.left = ClampImage(int64_t(out.left) + 3);
  if (mFixedRows == 0) {
    out.top = ClampImage(int64_t(out.top) + 3);
    out.bottom = ClampImage(int64_t(out.bottom) + 3);
  }
  return ImageRectIntersectsFrame(out.left, out.top, out.right, out.bottom);
}

void TDrawGrid::PlaceEditor(bool resize) {
  if (mEditor == nullptr) return;
  SRect32 r, view;
  bool meets = GetEditCellImageRect(mEditCell, r);
  CalcViewingImageRect(view);
  // Meeting the frame is not enough: the cell's top left corner must itself be in view, or the
  // editor is parked far outside. It stays open there, so EditingCell does not change while the
  // grid scrolls.
  bool cornerShows = r.left >= view.left && r.left < view.right && r.top >= view.top && r.top < view.bottom;
  if (meets && cornerShows)
    mEditor->PlaceInSuperImageAt(r.left, r.top, false);
  else
    mEditor->PlaceInSuperFrameAt(-10000, -10000, false);  // out of sight until it shows again
  if (resize)
    mEditor->ResizeFrameTo(int16_t(std::clamp<int64_t>(int64_t(r.right) - r.left, 0, INT16_MAX)),
                           int16_t(std::clamp<int64_t>(int64_t(r.bottom) - r.top, 0, INT16_MAX)), false);
}

// The commander's target and the component's active control are two separate records of the focus;
// both are set here and both are given back in HideEditField.
void TDrawGrid::GiveEditorTheFocus() {
  if (mEditor == nullptr) return;
  LCommander::SwitchTarget(mEditor);
  TComponent::SetActiveControl(mEditor);
}

void TDrawGrid::RestoreEditorAfterChange() {
  // Scrolling comes first, because PlaceEditor parks the editor out of sight when the cell's
  // corner does not show.
  ScrollCellIntoFrame(mEditCell);
  PlaceEditor(true);
  GiveEditorTheFocus();
  RefreshFocusRingCells();
}

// Opening can quietly fail, for a heading, an invalid cell or one that cannot be shown, and
// mEditCell is then left alone. Nothing here ends an edit that is already open, so its text must
// be stored through EndTextEdit first.
void TDrawGrid::StartTextEdit(STableCell const& cell, bool force) {
  if (mEditor == nullptr || (!force && !Has(goEditing)) || IsHeading(cell) || !IsValidCell(cell)) return;
  ScrollCellIntoFrame(cell);
  SRect32 r;
  if (!GetEditCellImageRect(cell, r)) return;
  // This must precede PlaceEditor, which takes the cell from the field.
  mEditCell = cell;
  if (CellIsSelected(cell)) HiliteCellActively(cell, false);
  PlaceEditor(true);
  // Table cells count from 1 and the grid's text calls from 0, so the cell in column 3, row 2 asks
  // for (2, 1). EndTextEdit makes the same shift when it stores.
  AnsiString text = GetEditText(int(cell.col) - 1, int(cell.row) - 1);
  mSavedEditText = text;
  mEditor->SetProperty_Text(text);
  mEditor->SetProperty_Modified(false);
  mEditor->Show();
  GiveEditorTheFocus();
  RefreshFocusRingCells();
}

bool TDrawGrid::EndTextEdit() {
  if (mEditor == nullptr) return true;
  mEditor->SetProperty_Modified(false);
  if (!EditingCell()) return true;
  AnsiString text = mEditor->GetProperty_Text();
  // The comparison is with the text loaded at the start, not the modified flag, so typing
  // something and then restoring it stores nothing.
  if (!(text == mSavedEditText)) SetEditText(int(mEditCell.col) - 1, int(mEditCell.row) - 1, text);
  HideEditField();
  if (CellIsSelected(mEditCell)) HiliteCellActively(mEditCell, true);
  return true;
}

void TDrawGrid::CancelTextEdit() {
  if (mEditor == nullptr) return;
  mEditor->SetProperty_Modified(false);
  if (!EditingCell()) return;
  HideEditField();
  if (CellIsSelected(mEditCell)) HiliteCellActively(mEditCell, true);
}

void TDrawGrid::HideEditField() {
  if (mEditor == nullptr) return;
  // The focus returns to the grid only if the editor holds it, so closing the editor does not take
  // it from another control.
  if (mEditor->IsTarget()) LCommander::SwitchTarget(this);
  if (TComponent::GetActiveControl() == mEditor) TComponent::SetActiveControl(this);
  mEditor->Hide();
  RefreshFocusRingCells();
}

void TDrawGrid::RefreshFocusRingCells() {
  STableCell e = mEditCell;
  // The block of three by three cells around the edited one is enough when all of it exists: row
  // 5, column 4 redraws rows 4 to 6 and columns 3 to 5. At the table's edge the whole grid is
  // redrawn instead.
  if (IsValidCell(e) && e.row > 1 && e.col > 1 && IsValidCell(STableCell(e.row + 1, e.col + 1)))
    RefreshCellRange(STableCell(e.row - 1, e.col - 1), STableCell(e.row + 1, e.col + 1));
  else
    Refresh();
}

// ---------------------------------------------------------------------------------------
// The editor.

TInplaceEdit::TInplaceEdit(TDrawGrid* grid) : TRichEdit(static_cast<TWinControl*>(grid)), mGrid(grid) {
  // Set after the base constructor, whose InitRichEdit turns tabs off; HandleKeyPress has to
  // receive these keys to act on them.
  WantReturns = true;
  WantTabs = true;
  SetProperty_WordWrap(false);
  SetProperty_ScrollStyle(ssNone);
  // The field is set directly, which skips the shifting of scroll bars that
  // SetProperty_BorderStyle does.
  mBorderStyle = 0;
  SetMargins(3, 3, 0, 0);
}

// The text is stored before the grid sees the key, since the key may move the grid to another
// cell.
bool TInplaceEdit::PassToGrid(EventRecord const& event) {
  if (!mGrid->EndTextEdit()) return true;
  return mGrid->HandleKeyPress(event);
}

bool TInplaceEdit::HandleKeyPress(EventRecord const& event) {
  if (mGrid == nullptr) return false;
  try {
    // The cell may have been scrolled away since the last key; it is brought back so that the
    // typing shows.
    mGrid->ScrollCellIntoFrame(mGrid->GetStoredEditCell());
    bool alwaysShow = (mGrid->GetProperty_Options() & goAlwaysShowEditor) != 0;
    switch (event.CharCode()) {
      case char_Enter:
      case char_Return:
        mGrid->EndTextEdit();
        return true;
      case char_Tab:
      case char_UpArrow:
      case char_DownArrow:
        return PassToGrid(event);
      case char_Escape:
        mGrid->CancelTextEdit();
        return true;
      case char_LeftArrow:
        // Only the selection's start is tested here, and only its end for the right arrow, so with
        // the whole text selected either arrow leaves the cell.
        if (alwaysShow && mSelStart == 0) return PassToGrid(event);
        break;
      case char_RightArrow:
        if (alwaysShow && mSelEnd >= mTextLength) return PassToGrid(event);
        break;
      default:
        if (UKeyFilters::IsCmdPeriod(event)) {
          mGrid->CancelTextEdit();
          return true;
        }
        break;
    }
    return TRichEdit::HandleKeyPress(event);
  } catch (...) {
    // An exception from the grid or the text engine stops here, and the key goes to the plain
    // commander's handler, past the editor.
    return LCommander::HandleKeyPress(event);
  }
}

// ---------------------------------------------------------------------------------------
// The selector.

void TDGMultiSelector::SelectCell(STableCell const& cell) {
  auto* grid = dynamic_cast<TDrawGrid*>(mTableView);
  if (grid == nullptr) {
    LTableMultiSelector::SelectCell(cell);
    return;
  }
  // A negative count is taken as zero before the conversion to an index. Cells count from 1, so
  // with one heading row, row 1 is refused and row 2 is the first that can be selected.
  TableIndexT fixedRows = TableIndexT(std::max(grid->GetProperty_FixedRows(), 0));
  TableIndexT fixedCols = TableIndexT(std::max(grid->GetProperty_FixedCols(), 0));
  if (cell.row <= fixedRows || cell.col <= fixedCols) return;
  int32_t options = grid->GetProperty_Options();
  if (!(options & goRowSelect) || (options & goEditing)) {
    LTableMultiSelector::SelectCell(cell);
    return;
  }
  if (!IsValid(cell)) return;
  BeginChanges();
  TableIndexT cols = TableIndexT(grid->GetProperty_ColCount());
  for (TableIndexT col = fixedCols + 1; col <= cols; ++col) LTableMultiSelector::SelectCell(STableCell(cell.row, col));
  // Set after the loop, so the anchor is the cell asked for and not one the loop went through.
  mAnchorCell = cell;
  EndChanges();
}

void TDGMultiSelector::UnselectAllCells(bool reportChange) { LTableMultiSelector::UnselectAllCells(reportChange); }

void TDGMultiSelector::SelectCellBlock(STableCell const& cellA, STableCell const& cellB) {
  auto* grid = dynamic_cast<TDrawGrid*>(mTableView);
  if (grid == nullptr) {
    LTableMultiSelector::SelectCellBlock(cellA, cellB);
    return;
  }
  TableIndexT fixedRows = TableIndexT(std::max(grid->GetProperty_FixedRows(), 0));
  TableIndexT fixedCols = TableIndexT(std::max(grid->GetProperty_FixedCols(), 0));
  // The corners are adjusted in copies. With one heading row and column, a block from (1, 1) to
  // (4, 3) becomes (2, 2) to (4, 3); in whole-row mode its columns then run from 2 to the last.
  STableCell a = cellA, b = cellB;
  for (STableCell* c : {&a, &b}) {
    if (c->row <= fixedRows) c->row = fixedRows + 1;
    if (c->col <= fixedCols) c->col = fixedCols + 1;
  }
  int32_t options = grid->GetProperty_Options();
  if ((options & goRowSelect) && !(options & goEditing)) {
    a.col = fixedCols + 1;
    b.col = TableIndexT(grid->GetProperty_ColCount());
  }
  LTableMultiSelector::SelectCellBlock(a, b);
}
