// The draw grid's mouse and keyboard: clicks that select, drags in the headings that
// resize and move rows and columns, the keys that move the current cell, and the
// selection rules behind them.
#include <algorithm>
#include <limits>

#include "platform/mouse_cursors.h"
#include "platform/mouse_polling.h"
#include "platform/port.h"
#include "platform/quickdraw.h"
#include "platform/window.h"
#include "widgets/text/draw_grid.h"
#include "widgets/controls/form.h"
#include "widgets/text/inplace_edit.h"
#include "widgets/controls/table_controls.h"

namespace {

int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// Either shift key counts, since the tests ask whether any of these bits is set.
constexpr uint16_t kShiftBits = shiftKey | rightShiftKey;
constexpr uint16_t kCommandOptionControl = cmdKey | optionKey | controlKey;

// The column-resize ('CURS' 128) and row-resize ('CURS' 129) cursors, loaded once and
// shared by every grid.
struct ResizeCursors {
  Cursor horizontal, vertical;
  bool haveHorizontal = false, haveVertical = false;
  bool loaded = false;
  void Load() {
    // The flag is set even when a cursor fails to load, so a missing resource is not looked for on
    // every mouse move; the two have flags tell the caller what it may use.
    if (loaded) return;
    haveHorizontal = GetCursor(128, &horizontal);
    haveVertical = GetCursor(129, &vertical);
    loaded = true;
  }
};

ResizeCursors& GridCursors() {
  static ResizeCursors cursors;
  return cursors;
}

// A local point of the pane from a global one.
Point LocalOf(LPane const& pane, Point global) {
  pane.GlobalToPortPoint(global);
  pane.PortToLocalPoint(global);
  return global;
}

// Focus, clip and pen state of a drag's XOR feedback, restored at the end.
class StDragFeedback {
 public:
  // Focus is taken in the first member's initialiser, before mPen and mColours are built, so those
  // two save the state of the grid's own port. Keep the members in this order. If focus fails,
  // mPort stays null and the drag runs without feedback.
  StDragFeedback(LPane& pane, Rect const& clip) : mFocused(pane.FocusDraw()) {
    if (!mFocused) return;
    LPort* port = LPort::GetCurrent();
    mSavedClip = port->GetClip();
    SPoint32 o = port->GetOrigin();
    port->SetClip(mSavedClip.intersected(QRegion(ToQRect(clip).translated(-o.h, -o.v))));
    // The narrowed clip is kept so that Refocus can put exactly this one back after FocusDraw has
    // set its own.
    mClip = port->GetClip();
    mPort = port;
    PenNormal();
    PenMode(patXor);
  }
  ~StDragFeedback() {
    // This body runs before the members are destroyed, so the clip goes back first and the colours
    // and pen follow.
    if (mPort != nullptr) mPort->SetClip(mSavedClip);
  }
  StDragFeedback(StDragFeedback const&) = delete;
  StDragFeedback& operator=(StDragFeedback const&) = delete;
  // After something else drew (a scroll): the feedback's state again.
  void Refocus(LPane& pane) {
    if (mPort == nullptr || !pane.FocusDraw()) return;
    mPort->SetClip(mClip);
    PenNormal();
    PenMode(patXor);
  }
  bool Focused() const { return mPort != nullptr; }

 private:
  bool mFocused;
  LPort* mPort = nullptr;
  QRegion mSavedClip, mClip;
  StPenState mPen;
  StColorState mColours;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The mouse.

void TDrawGrid::AdjustMouseSelf(Point portPt, EventRecord const&, QRegion*) {
  Point local = portPt;
  PortToLocalPoint(local);
  ResizeCursors& cursors = GridCursors();
  cursors.Load();
  // Columns are tried first, so where a column edge and a row edge both lie under the mouse, as
  // can happen in the corner, the column cursor wins.
  if (GetColumnToResizeHitBy(local) >= 0 && cursors.haveHorizontal)
    SetCursor(&cursors.horizontal);
  else if (GetRowToResizeHitBy(local) >= 0 && cursors.haveVertical)
    SetCursor(&cursors.vertical);
  else
    SetThemeCursor(kThemeArrowCursor);
}

int32_t TDrawGrid::GetColumnToResizeHitBy(Point local) { return LineToResizeHitBy(true, local); }

int32_t TDrawGrid::GetRowToResizeHitBy(Point local) { return LineToResizeHitBy(false, local); }

// Returns the one-based number of the line whose far edge would be dragged, or -1 for none. The
// column flag swaps the axes, so one body serves both directions.
int32_t TDrawGrid::LineToResizeHitBy(bool column, Point local) {
  if (!Has(column ? goColSizing : goRowSizing)) return -1;
  Rect frame;
  CalcLocalFrameRect(frame);
  // The band of the headings across the lines: the heading rows for columns.
  int64_t across = column ? local.v : local.h, acrossStart = column ? frame.top : frame.left;
  int64_t along = column ? local.h : local.v, alongStart = column ? frame.left : frame.top;
  int32_t band = column ? HeightOfFixedRows() : WidthOfFixedCols();
  int32_t headings = column ? WidthOfFixedCols() : HeightOfFixedRows();
  if (across < acrossStart || across >= acrossStart + band) return -1;
  // Beyond the headings along it the lines scroll; beside them they do not.
  int64_t at;
  if (along >= alongStart + headings) {
    SPoint32 image;
    LocalToImagePoint(local, image);
    at = column ? image.h : image.v;
  } else {
    // Heading lines do not scroll, so the distance from the frame's edge is already their position
    // in the geometry.
    at = along - alongStart;
  }
  TableIndexT i = column ? GetTableGeometry()->GetColAt(ClampImage(at)) : GetTableGeometry()->GetRowAt(ClampImage(at));
  if (i < 1 || i > LineCount(column)) return -1;
  int64_t start = LineStart(column, i), end = LineStart(column, i + 1);
  if (at - start < 2) return i > 1 ? int32_t(i - 1) : -1;
  if (end - at < 2) return int32_t(i);
  return -1;
}

void TDrawGrid::ClickSelf(SMouseDownEvent const& mouseDown) {
  if (!IsEnabled()) return;
  // Must be read before SwitchTarget, which takes the target away from the editor; it decides
  // below whether the editor gets the focus back after a click in the headings.
  bool editorWasTarget = EditingCell() && mEditor->IsTarget();
  LCommander::SwitchTarget(this);
  // A click with command, option or control still makes the grid the target, but selects nothing
  // and starts no drag.
  if (mouseDown.macEvent.modifiers & kCommandOptionControl) return;
  Rect frame;
  CalcLocalFrameRect(frame);
  Point local = mouseDown.whereLocal;
  // The corner lies in both heading bands, and the inner test sends it to the column headings.
  if (local.v < int64_t(frame.top) + HeightOfFixedRows() || local.h < int64_t(frame.left) + WidthOfFixedCols()) {
    if (local.v < int64_t(frame.top) + HeightOfFixedRows())
      ClickInColumnHeadings(mouseDown);
    else
      ClickInRowHeadings(mouseDown);
    if (editorWasTarget && EditingCell()) GiveEditorTheFocus();
    return;
  }
  SMouseDownEvent click = mouseDown;
  // Shift is removed from a copy of the event where ranges are not allowed, so ClickSelect then
  // handles it as a plain click and clears the old selection.
  if ((click.macEvent.modifiers & kShiftBits) && !RangeSelectionAllowed())
    click.macEvent.modifiers = uint16_t(click.macEvent.modifiers & ~kShiftBits);
  SPoint32 image;
  LocalToImagePoint(local, image);
  STableCell cell;
  bool hit = GetCellHitBy(image, cell);
  if (!hit && mIgnoreClickOutsideCell) return;
  if (hit) {
    if (ClickSelect(cell, click)) ClickCell(cell, click);
  } else {
    // A click past the last cell clears the selection, unless mIgnoreClickOutsideCell made the
    // method return above.
    UnselectAllCells();
  }
}

bool TDrawGrid::ClickSelect(STableCell const& cell, SMouseDownEvent const& mouseDown) {
  // If the running edit refuses to end, the click is refused too and the selection stays as it
  // was.
  if (EditingCell() && !EndTextEdit()) return false;
  // CellIsSelectable calls the OnSelectCell handler, so a cell that is already selected is let
  // through without asking again.
  if (!CellIsSelected(cell) && !CellIsSelectable(cell)) return false;
  if (!(mouseDown.macEvent.modifiers & kShiftBits)) UnselectAllCells();
  return LTableView::ClickSelect(cell, mouseDown);
}

void TDrawGrid::ClickCell(STableCell const& cell, SMouseDownEvent const&) {
  if (Has(goEditing) && Has(goAlwaysShowEditor)) StartTextEdit(cell, false);
}

void TDrawGrid::ClickInColumnHeadings(SMouseDownEvent const& mouseDown) { ClickInHeadings(true, mouseDown); }

void TDrawGrid::ClickInRowHeadings(SMouseDownEvent const& mouseDown) { ClickInHeadings(false, mouseDown); }

void TDrawGrid::ClickInHeadings(bool column, SMouseDownEvent const& mouseDown) {
  Point local = mouseDown.whereLocal;
  int32_t boundary = column ? GetColumnToResizeHitBy(local) : GetRowToResizeHitBy(local);
  // A press on an edge resizes even where moving is also allowed; the rest of the heading is left
  // for moving.
  if (boundary >= 1 && Has(column ? goColSizing : goRowSizing)) {
    DragToResizeRowOrColumn(column, TableIndexT(boundary), mouseDown);
    return;
  }
  if (!Has(column ? goColMoving : goRowMoving)) return;
  SPoint32 image;
  LocalToImagePoint(local, image);
  TableIndexT index = column ? GetTableGeometry()->GetColAt(image.h) : GetTableGeometry()->GetRowAt(image.v);
  TableIndexT fixed = TableIndexT(std::max(column ? mFixedCols : mFixedRows, 0));
  // Heading lines cannot be moved, nor can a press beyond the last line start a move.
  if (index <= fixed || index > (column ? mCols : mRows)) return;
  // The move starts only once the mouse has travelled with the button down, so a plain click in a
  // heading changes nothing.
  if (UMousePolling::WaitMoved(mouseDown.macEvent.where, GetContainingWindow()))
    DragToMoveRowOrColumn(column, index, mouseDown);
}

void TDrawGrid::DragToResizeRowOrColumn(bool column, TableIndexT index, SMouseDownEvent const& mouseDown) {
  Rect frame;
  CalcLocalFrameRect(frame);
  const Rect clip = TableVisibleArea(*this, *this, false);
  LTableGeometry* geometry = GetTableGeometry();
  // The line's size and its local start edge: a heading line sits at the frame's edge.
  int64_t size, start;
  if (column) {
    size = geometry->GetColWidth(index);
    start = index <= TableIndexT(std::max(mFixedCols, 0)) ? int64_t(frame.left) + geometry->GetColLeft(index)
                                                          : int64_t(geometry->GetColLeft(index)) - mLocalOrigin.h;
  } else {
    size = geometry->GetRowHeight(index);
    start = index <= TableIndexT(std::max(mFixedRows, 0)) ? int64_t(frame.top) + geometry->GetRowTop(index)
                                                          : int64_t(geometry->GetRowTop(index)) - mLocalOrigin.v;
  }
  // The line's far edge in local coordinates. During the drag the bar is drawn here plus the
  // mouse's travel, so it keeps its distance from the pointer wherever the edge was grabbed.
  const int64_t edge = start + size;
  auto bar = [&](int64_t at) {
    return column ? Rect{frame.top, Clamp16(at - 2), frame.bottom, Clamp16(at + 2)}
                  : Rect{Clamp16(at - 2), frame.left, Clamp16(at + 2), frame.right};
  };
  const Point startPt = mouseDown.whereLocal;
  const int64_t startAt = column ? startPt.h : startPt.v;
  int64_t at = startAt;  // the mouse along the dragged axis
  {
    StDragFeedback feedback(*this, clip);
    if (feedback.Focused()) PaintRect(bar(edge));
    Point global;
    while (UMousePolling::Poll(global, GetContainingWindow())) {
      Point local = LocalOf(*this, global);
      int64_t now = column ? local.h : local.v;
      // Stops the line from shrinking to nothing by holding the mouse five pixels past its start.
      // With a start of 100, a size of 50 and a press at 149, moving to 100 is taken as 105 and
      // gives a size of 6.
      if (size + (now - startAt) <= 4) now = start + 5;
      if (now == at) continue;
      if (feedback.Focused()) {
        // In XOR mode painting the same bar twice removes it, so the first call wipes the old bar
        // and the second shows the new one. Both must use the same clip and pen mode.
        PaintRect(bar(edge + (at - startAt)));
        PaintRect(bar(edge + (now - startAt)));
      }
      at = now;
    }
    // The last bar has to be wiped inside this scope, while the pen is still in XOR mode.
    if (feedback.Focused()) PaintRect(bar(edge + (at - startAt)));
  }
  // Without any mouse travel this is the old size, which is still set and still reported to the
  // handler below.
  int32_t newSize = int32_t(std::clamp<int64_t>(size + (at - startAt), 0, 0xFFFF));
  if (column)
    SetProperty_ColWidth(int32_t(index) - 1, newSize);
  else
    SetProperty_RowHeight(int32_t(index) - 1, newSize);
  // A new size can move or stretch the cell being edited, so the editor is placed again before the
  // handler runs.
  if (EditingCell()) RestoreEditorAfterChange();
  TObject* sender = static_cast<TObject*>(static_cast<TWinControl*>(this));
  if (column)
    OnColumnResized(sender, int(index) - 1);
  else
    OnRowResized(sender, int(index) - 1);
}

void TDrawGrid::DragToMoveRowOrColumn(bool column, TableIndexT index, SMouseDownEvent const&) {
  Rect frame;
  CalcLocalFrameRect(frame);
  const Rect clip = TableVisibleArea(*this, *this, false);
  LTableGeometry* geometry = GetTableGeometry();
  TableIndexT fixed = TableIndexT(std::max(column ? mFixedCols : mFixedRows, 0));
  TableIndexT count = column ? mCols : mRows;
  // The local start and end of a line (a scrolling one, image based).
  auto span = [&](TableIndexT i, int64_t& lo, int64_t& hi) {
    if (column) {
      lo = int64_t(geometry->GetColLeft(i)) - mLocalOrigin.h;
      hi = int64_t(geometry->GetColLeft(i + 1)) - mLocalOrigin.h;
    } else {
      lo = int64_t(geometry->GetRowTop(i)) - mLocalOrigin.v;
      hi = int64_t(geometry->GetRowTop(i + 1)) - mLocalOrigin.v;
    }
  };
  // Draws a band of five adjacent lines across the frame. In XOR mode a second call at the same
  // position removes it, so calls must come in pairs.
  auto marker = [&](int64_t at) {
    for (int k = 0; k < 5; ++k) {
      if (column) {
        MoveTo(Clamp16(at + k), frame.top);
        LineTo(Clamp16(at + k), Clamp16(int64_t(frame.bottom) - 1));
      } else {
        MoveTo(frame.left, Clamp16(at + k));
        LineTo(Clamp16(int64_t(frame.right) - 1), Clamp16(at + k));
      }
    }
  };
  TableIndexT target = index;
  int64_t lo, hi;
  span(index, lo, hi);
  int64_t markerAt = lo;
  {
    StDragFeedback feedback(*this, clip);
    if (feedback.Focused()) marker(markerAt);
    Point global;
    while (UMousePolling::Poll(global, GetContainingWindow())) {
      SPoint32 image;
      LocalToImagePoint(LocalOf(*this, global), image);
      TableIndexT hit = column ? geometry->GetColAt(image.h) : geometry->GetRowAt(image.v);
      // Over a heading or outside the lines the last good target is kept, so releasing the button
      // there still moves the line to it.
      if (hit == target || hit <= fixed || hit > count) continue;
      // The marker comes off before any scrolling, because a scroll would shift its pixels and a
      // later XOR at the old place would not remove them.
      if (feedback.Focused()) marker(markerAt);
      bool scrolled = column ? EnsureColumnVisible(hit) : EnsureRowVisible(hit);
      if (scrolled) {
        // What the scroll uncovered is drawn before the marker goes back on.
        if (LWindow* window = GetContainingWindow()) window->UpdatePort();
        feedback.Refocus(*this);
      }
      // Measured after the scroll, since span subtracts the grid's local origin, which the scroll
      // has changed.
      span(hit, lo, hi);
      // Going forward the line lands after the one hit, so the marker covers that line's last five
      // pixels; going back it sits at its start.
      markerAt = hit > index ? hi - 5 : lo;
      target = hit;
      if (feedback.Focused()) marker(markerAt);
    }
    if (feedback.Focused()) marker(markerAt);
  }
  // MoveLine expects the place to insert before, counted while the line is still in its old
  // position. Dragging 2 onto 4 passes 5, dragging 4 onto 2 passes 2, and no change of target
  // passes the index itself, which MoveLine ignores.
  TableIndexT destination = target + (target > index ? 1 : 0);
  if (column)
    MoveColumn(index, destination);
  else
    MoveRow(index, destination);
}

// ---------------------------------------------------------------------------------------
// Moving rows and columns.

void TDrawGrid::MoveColumn(TableIndexT from, TableIndexT to) { MoveLine(true, from, to); }

void TDrawGrid::MoveRow(TableIndexT from, TableIndexT to) { MoveLine(false, from, to); }

void TDrawGrid::MoveLine(bool column, TableIndexT from, TableIndexT to) {
  TableIndexT count = column ? mCols : mRows;
  TableIndexT fixed = TableIndexT(std::max(column ? mFixedCols : mFixedRows, 0));
  // The destination may be one past the last line, which means the end.
  if (to == from || to < std::max<TableIndexT>(fixed, 1) || to > count + 1 || from < 1 || from > count) return;
  // Where it ends up once it has left its old place.
  TableIndexT final = from < to ? to - 1 : to;
  STableCell first = GetFirstSelectedCell(), last = GetLastSelectedCell();
  auto lineOf = [column](STableCell const& c) { return column ? c.col : c.row; };
  bool wholeSelectionInSource = !first.IsNullCell() && lineOf(first) == from && lineOf(last) == from;
  // Rows never carry their selected cells; columns do unless blocks are selected by range.
  bool carried = column && !(Has(goRangeSelect) && !Has(goRowSelect));
  // Selects again at the new place only in the cases where the cells are not carried, and only if
  // the whole selection lay in the moved line.
  bool reselect = wholeSelectionInSource && (!column || (Has(goRangeSelect) && !Has(goRowSelect)));
  TDGMultiSelector* selector = GetGridSelector();
  // Read before the move, because it is compared with the old index afterwards.
  STableCell anchor = selector->GetAnchorCell();

  selector->BeginBatch();
  if (column)
    LTableView::MoveCol(from, final, true);
  else
    LTableView::MoveRow(from, final, true);
  {
    // SelectCell skips the OnSelectCell handler while this is in force, so putting the selection
    // back cannot be vetoed or reported as the user's choice.
    StSuppressSelect suppress(this);
    // Clears the moved line at its new place when its selection should not travel with it.
    if (!carried && CountSelectedCells() != 0) {
      TableIndexT across = column ? mRows : mCols;
      for (TableIndexT i = 1; i <= across; ++i)
        UnselectCell(column ? STableCell(i, final) : STableCell(final, i));
    }
    if (reselect) {
      UnselectAllCells();
      if (column)
        for (TableIndexT row = first.row; row <= last.row; ++row) SelectCell(STableCell(row, final));
      else
        for (TableIndexT col = first.col; col <= last.col; ++col) SelectCell(STableCell(final, col));
    }
  }
  // The anchor went with the line it lay in.
  if (lineOf(anchor) == from) selector->SetAnchorCell(STableCell());
  selector->EndBatch();

  if (column)
    EnsureColumnVisible(final);
  else
    EnsureRowVisible(final);
  // The whole grid is left to the window's next update, which draws the very pixels an
  // immediate redraw would: a move costs no drawing however often it repeats before then.
  Refresh();
  if (column)
    ColumnMoved(int(from) - 1, int(final) - 1);
  else
    RowMoved(int(from) - 1, int(final) - 1);

  if (EditingCell()) {
    TableIndexT& edit = column ? mEditCell.col : mEditCell.row;
    // The edited cell is renumbered to follow its contents. Moving 2 to 5 turns 3 into 2 and 4
    // into 3; moving 4 to 2 turns 2 into 3 and 3 into 4; the moved line itself takes its final
    // index.
    if (edit == from)
      edit = final;
    else if (edit > from && edit < to)
      --edit;
    else if (edit < from && edit >= to)
      ++edit;
    RestoreEditorAfterChange();
  }
}

// ---------------------------------------------------------------------------------------
// Focus and keys.

void TDrawGrid::SetFocus() { UTableControl::SetFocus(this, this); }

bool TDrawGrid::WantTabKeyPress(EventRecord const&) { return Has(goTabs); }

bool TDrawGrid::HandleKeyPress(EventRecord const& event) {
  if (mRows == 0 || mCols == 0 || (event.modifiers & kCommandOptionControl)) return LCommander::HandleKeyPress(event);
  bool extend = (event.modifiers & kShiftBits) != 0;
  // Navigation starts from the anchor, which KeyboardSelectCell sets to the cell it last reached,
  // and not from a corner of the selected block.
  STableCell cell = GetGridSelector()->GetAnchorCell();
  const TableIndexT firstRow = TableIndexT(std::max(mFixedRows, 0)) + 1;
  const TableIndexT firstCol = TableIndexT(std::max(mFixedCols, 0)) + 1;
  switch (event.CharCode()) {
    case char_Home:
      cell = STableCell(firstRow, firstCol);
      break;
    case char_End:
      cell = STableCell(mRows, mCols);
      break;
    case char_Enter:
    case char_Return: {
      STableCell first = GetFirstSelectedCell();
      // Return and Enter are used up even when nothing is selected and no edit starts.
      if (!first.IsNullCell()) StartTextEdit(first, false);
      return true;
    }
    case char_Tab:
      if (!Has(goTabs)) return LCommander::HandleKeyPress(event);
      if (!extend) {
        // Tab runs along the row, then to the first movable cell of the next, and from the last
        // cell back to the first. In a grid of 3 columns and 2 rows without headings, (2, 3) leads
        // to (1, 1).
        if (++cell.col > mCols) {
          cell.col = firstCol;
          if (++cell.row > mRows) cell.row = firstRow;
        }
      } else if (cell.col <= firstCol) {
        cell.col = mCols;
        if (cell.row <= firstRow)
          cell.row = mRows;
        else
          --cell.row;
      } else {
        --cell.col;
      }
      // Shift has only chosen the direction here, so it must not extend the selection as well.
      extend = false;
      break;
    case char_PageUp: {
      int64_t row = int64_t(cell.row) - GetProperty_VisibleRowCount();
      if (row <= 0) row = 1;
      // The result may still lie in the headings; KeyboardSelectCell lifts it to the first movable
      // row. With one heading row and 10 visible rows, row 5 gives -5, then 1, and finally 2.
      if (row < mFixedRows) row = mFixedRows;
      cell.row = TableIndexT(row);
      break;
    }
    case char_PageDown:
      cell.row = TableIndexT(std::min<int64_t>(int64_t(cell.row) + GetProperty_VisibleRowCount(), mRows));
      break;
    case char_LeftArrow:
    case char_RightArrow:
    case char_UpArrow:
    case char_DownArrow: {
      const auto code = event.CharCode();
      const bool across = code == char_LeftArrow || code == char_RightArrow;
      const bool back = code == char_LeftArrow || code == char_UpArrow;
      // A reference into the cell, so one step below serves both axes and changes only the row or
      // only the column.
      TableIndexT& at = across ? cell.col : cell.row;
      const TableIndexT lo = across ? firstCol : firstRow, hi = across ? mCols : mRows;
      if (back ? at <= lo : at >= hi) return true;  // at the edge of the movable cells: nothing
      at = back ? at - 1 : at + 1;
      break;
    }
    default:
      return TypeIntoFirstSelectedCell(event);
  }
  KeyboardSelectCell(cell, extend, event);
  return true;
}

// A printing character typed in an editable grid starts editing the first selected cell,
// replacing its text.
bool TDrawGrid::TypeIntoFirstSelectedCell(EventRecord const& event) {
  STableCell first = GetFirstSelectedCell();
  if (Has(goEditing) && !EditingCell() && !first.IsNullCell() &&
      UKeyFilters::PrintingCharField(event) == EKeyStatus::Input) {
    StartTextEdit(first, false);
    // Starting an edit may fail, so this is checked before the editor is used. Selecting all its
    // text first is what makes the typed character replace it.
    if (EditingCell()) {
      mEditor->SelectAll();
      return mEditor->HandleKeyPress(event);
    }
  }
  return LCommander::HandleKeyPress(event);
}

// ---------------------------------------------------------------------------------------
// Selection.

bool TDrawGrid::CellIsSelectable(STableCell const& cell) {
  if (IsHeading(cell) || !IsValidCell(cell)) return false;
  // Starts as true so that a cell is selectable unless a handler says otherwise.
  bool allowed = true;
  OnSelectCell(static_cast<TObject*>(static_cast<TWinControl*>(this)), int(cell.col) - 1, int(cell.row) - 1, allowed);
  return allowed;
}

// Selecting a range is off while a cell is being edited, so callers that want it must end the edit
// first.
bool TDrawGrid::RangeSelectionAllowed() { return Has(goRangeSelect) && !EditingCell(); }

void TDrawGrid::SelectCell(STableCell const& cell) {
  if (IsHeading(cell) || !IsValidCell(cell)) return;
  if (!mSuppressSelect) {
    bool allowed = true;
    OnSelectCell(static_cast<TObject*>(static_cast<TWinControl*>(this)), int(cell.col) - 1, int(cell.row) - 1,
                 allowed);
    if (!allowed) return;
  }
  LTableView::SelectCell(cell);
}

void TDrawGrid::SelectAllCells() {
  {
    StNoRowSelect noRows(this);
    StSuppressSelect suppress(this);
    if (mRows > 0 && mCols > 0) GetGridSelector()->SelectCellBlock(STableCell(1, 1), STableCell(mRows, mCols));
  }
  // Called once after the suppressed block selection, so the grid is refreshed for the selection
  // as a whole.
  SelectionChanged();
}

void TDrawGrid::SelectionChanged() { Refresh(); }

void TDrawGrid::KeyboardSelectCell(STableCell& cell, bool extend, EventRecord const& event) {
  // Comes first because RangeSelectionAllowed below is false while an edit is open.
  EndTextEdit();
  const TableIndexT fixedRows = TableIndexT(std::max(mFixedRows, 0));
  const TableIndexT fixedCols = TableIndexT(std::max(mFixedCols, 0));
  // The cell is passed by reference, so lifting it out of the headings changes the caller's copy
  // too.
  if (cell.row <= fixedRows) cell.row = fixedRows + 1;
  if (cell.col <= fixedCols) cell.col = fixedCols + 1;
  // The handler is asked here, once for the target cell; the suppression below keeps SelectCell
  // from asking again.
  if (!IsValidCell(cell) || !CellIsSelectable(cell)) return;
  TDGMultiSelector* selector = GetGridSelector();
  STableCell anchor = selector->GetAnchorCell();
  {
    StSuppressSelect suppress(this);
    selector->BeginBatch();
    STableCell f = GetFirstSelectedCell(), l = GetLastSelectedCell();
    if (extend && RangeSelectionAllowed() && !f.IsNullCell() && IsValidCell(anchor)) {
      // The anchor is the moving end of the block: it moves to the new cell, the far end
      // stays.
      // One axis at a time: the end of the block at the anchor follows the new cell,
      // unselecting the lines it leaves.
      auto follow = [&](TableIndexT STableCell::*axis) {
        const TableIndexT to = cell.*axis, at = anchor.*axis;
        // Clears the given lines over the full extent of the other axis, with the upper limit held
        // to the grid's size.
        auto unselect = [&](TableIndexT from, TableIndexT last) {
          STableCell lo(1, 1), hi(mRows, mCols);
          lo.*axis = from;
          hi.*axis = std::min(last, hi.*axis);
          for (TableIndexT r = lo.row; r <= hi.row; ++r)
            for (TableIndexT c = lo.col; c <= hi.col; ++c) UnselectCell(STableCell(r, c));
        };
        TableIndexT& first = f.*axis;
        TableIndexT& last = l.*axis;
        if (to < at) {
          if (at == first) {
            first = to;
          } else if (at == last) {
            unselect(to + 1, last);
            last = to;
          }
        } else if (to > at) {
          if (at == last) {
            last = to;
          } else if (at == first) {
            unselect(first, to - 1);
            first = to;
          }
        }
      };
      follow(&STableCell::row);
      // With whole rows selected only the row axis follows the key; the columns are set to span
      // the grid instead.
      if (Has(goRowSelect)) {
        f.col = fixedCols;
        l.col = mCols;
      } else {
        follow(&STableCell::col);
      }
      StNoRowSelect noRows(this);
      selector->SelectCellBlock(f, l);
    } else {
      UnselectAllCells();
      SelectCell(cell);
    }
    // The new cell becomes the anchor in both branches, so the next key press carries on from it.
    selector->SetAnchorCell(cell);
    selector->EndBatch();
  }
  SelectionChanged();
  ScrollCellIntoFrame(cell);
  // Selecting by keyboard also raises a click on an enabled grid. The event is copied and given
  // the cell's top left corner as its position; if the cell has no local rectangle it keeps the
  // key event's own.
  if (IsEnabled()) {
    EventRecord click = event;
    Rect r;
    if (GetLocalCellRect(cell, r)) {
      Point corner{r.top, r.left};
      LocalToPortPoint(corner);
      click.where = corner;
    }
    EvtClick(click);
  }
  // Editing starts last, after scrolling and the click handler, so the editor opens on a cell that
  // has been brought into the frame.
  if (Has(goEditing) && Has(goAlwaysShowEditor)) StartTextEdit(cell, false);
}
