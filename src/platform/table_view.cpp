// The table view.
#include "platform/table_view.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/port.h"
#include "platform/quickdraw.h"

namespace {

// Joins a geometry, a selector and an optional storage into one scrolling table view. Changes to
// the rows and columns are passed to these parts in a fixed order, the selector after storage,
// geometry, counts and image size, so that whatever it reports to finds them in agreement. Drawing
// turns the clip into image areas, those into cell ranges, and lays the hilite over the drawn
// cells. A click goes from local point to image point to cell, then to the selector, which decides
// whether ClickCell follows. Coordinates are computed in 64 bits and clamped or clipped before
// they are narrowed.
int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(),
                                     std::numeric_limits<int16_t>::max()));
}

}  // namespace

LTableView::LTableView(const SPaneInfo& pane, const SViewInfo& view) : LView(pane, view) { InitTableView(); }

LTableView::LTableView(LStream* stream) : LView(stream) { InitTableView(); }

LTableView::~LTableView() = default;

void LTableView::InitTableView() {
  // Needs the frame size, so it runs after the LView part is built. A negative width is raised to
  // 0 first, as it would become a large number in uint16_t.
  mTableGeometry = std::make_unique<LTableMonoGeometry>(this, uint16_t(std::max(0, mFrameSize.width)), 16);
  mTableSelector = std::make_unique<LTableSingleSelector>(this);
}

// Takes ownership and deletes the old geometry. Null is refused because the other methods use the
// geometry unchecked; the current pointer is refused because resetting a unique_ptr to its own
// object would delete it and keep the dangling pointer.
void LTableView::SetTableGeometry(LTableGeometry* geometry) {
  if (geometry == nullptr || geometry == mTableGeometry.get()) return;
  mTableGeometry.reset(geometry);
  AdjustImageSize(false);
}

// Takes ownership; the old selector is deleted together with the selection it held. Null is
// refused for the same reason as in SetTableGeometry.
void LTableView::SetTableSelector(LTableSelector* selector) {
  if (selector == nullptr || selector == mTableSelector.get()) return;
  mTableSelector.reset(selector);
}

// Unlike the geometry and the selector, the storage may be null: the old one is then deleted and
// the cell data methods answer as for cells not stored.
void LTableView::SetTableStorage(LTableStorage* storage) {
  if (storage != mTableStorage.get()) mTableStorage.reset(storage);
}

// ---------------------------------------------------------------------------------------
// Rows and columns.

void LTableView::InsertTableRows(uint32_t count, TableIndexT afterRow, bool refresh) {
  if (count == 0) return;
  // A position past the end appends, and 0 inserts before the first row. The clamped value also
  // keeps the geometry, the selector and the refresh below on the same row.
  afterRow = std::min(afterRow, mRows);
  mTableGeometry->InsertRows(count, afterRow);
  mRows += count;
  // Must follow the geometry's change, since the new image size is read from the geometry.
  AdjustImageSize(false);
  mTableSelector->InsertRows(count, afterRow);
  if (refresh) RefreshFromRow(afterRow + 1);
}

// Takes rows out of the geometry, the count and the selection but leaves the storage alone, so
// rows can leave the view while their records stay. RemoveRows removes the records first and then
// comes here.
void LTableView::RemoveTableRows(uint32_t count, TableIndexT fromRow, bool refresh) {
  if (count == 0 || !IsValidRow(fromRow)) return;
  count = std::min(count, mRows - fromRow + 1);
  if (refresh) RefreshFromRow(fromRow);  // while the rows still count
  mTableGeometry->RemoveRows(count, fromRow);
  mRows -= count;
  AdjustImageSize(false);
  mTableSelector->RemoveRows(count, fromRow);  // may report a change: the table is whole again
}

void LTableView::InsertRows(uint32_t count, TableIndexT afterRow, const void* data, uint32_t dataSize,
                            bool refresh) {
  if (count == 0) return;
  afterRow = std::min(afterRow, mRows);
  // The storage goes first because it can throw when memory runs out; the geometry, the count and
  // the selection are then still unchanged.
  if (mTableStorage) mTableStorage->InsertRows(count, afterRow, data, dataSize);
  InsertTableRows(count, afterRow, refresh);
}

void LTableView::InsertCols(uint32_t count, TableIndexT afterCol, const void* data, uint32_t dataSize,
                            bool refresh) {
  if (count == 0) return;
  afterCol = std::min(afterCol, mCols);
  // First for the same reason as in InsertRows: a failure here leaves the rest of the table as it
  // was.
  if (mTableStorage) mTableStorage->InsertCols(count, afterCol, data, dataSize);
  mTableGeometry->InsertCols(count, afterCol);
  mCols += count;
  AdjustImageSize(false);
  mTableSelector->InsertCols(count, afterCol);
  // Columns up to afterCol keep their place, so redrawing starts at the first new one.
  if (refresh) RefreshFromCol(afterCol + 1);
}

void LTableView::RemoveRows(uint32_t count, TableIndexT fromRow, bool refresh) {
  if (count == 0 || !IsValidRow(fromRow)) return;
  // Limited here already, so that the storage and the table rows are asked to drop the same
  // number.
  count = std::min(count, mRows - fromRow + 1);
  if (mTableStorage) mTableStorage->RemoveRows(count, fromRow);
  RemoveTableRows(count, fromRow, refresh);
}

void LTableView::RemoveCols(uint32_t count, TableIndexT fromCol, bool refresh) {
  if (count == 0 || !IsValidCol(fromCol)) return;
  count = std::min(count, mCols - fromCol + 1);
  // Asked for while fromCol still exists: after the removal it may lie past the last column, and
  // the geometry could no longer be asked for its old left edge.
  if (refresh) RefreshFromCol(fromCol);
  if (mTableStorage) mTableStorage->RemoveCols(count, fromCol);
  mTableGeometry->RemoveCols(count, fromCol);
  mCols -= count;
  AdjustImageSize(false);
  mTableSelector->RemoveCols(count, fromCol);
}

// Both indexes must be valid rows, and `to` is where the row ends up. The counts do not change, so
// only the order held by the storage, the geometry and the selector has to be kept in step.
void LTableView::MoveRow(TableIndexT from, TableIndexT to, bool refresh) {
  if (from == to || !IsValidRow(from) || !IsValidRow(to)) return;
  if (mTableStorage) mTableStorage->MoveRow(from, to);
  mTableGeometry->MoveRow(from, to);
  mTableSelector->MoveRow(from, to);
  // Only rows between the two places shift: moving row 5 to 2 changes rows 2 to 5, so redrawing
  // starts at row 2.
  if (refresh) RefreshFromRow(std::min(from, to));
}

void LTableView::MoveCol(TableIndexT from, TableIndexT to, bool refresh) {
  if (from == to || !IsValidCol(from) || !IsValidCol(to)) return;
  if (mTableStorage) mTableStorage->MoveCol(from, to);
  mTableGeometry->MoveCol(from, to);
  mTableSelector->MoveCol(from, to);
  if (refresh) RefreshFromCol(std::min(from, to));
}

// On an empty table the count is 0 and RemoveRows returns at once.
void LTableView::RemoveAllRows(bool refresh) { RemoveRows(mRows, 1, refresh); }

void LTableView::RemoveAllCols(bool refresh) { RemoveCols(mCols, 1, refresh); }

// ---------------------------------------------------------------------------------------
// Cell data.

uint32_t LTableView::GetCellData(const STableCell& cell, void* out, uint32_t capacity) const {
  // Without a storage the answer is 0, the same as for a cell the storage does not hold, so
  // callers need only one test.
  return mTableStorage ? mTableStorage->GetCellData(cell, out, capacity) : 0;
}

uint32_t LTableView::SetCellData(const STableCell& cell, const void* data, uint32_t size) {
  return mTableStorage ? mTableStorage->SetCellData(cell, data, size) : 0;
}

bool LTableView::FindCellData(STableCell& out, const void* data, uint32_t size) const {
  // Cleared here too, so that the caller gets the null cell even when there is no storage to clear
  // it.
  out = STableCell();
  return mTableStorage && mTableStorage->FindCellData(out, data, size);
}

// ---------------------------------------------------------------------------------------
// Geometry.

void LTableView::SetRowHeight(uint16_t height, TableIndexT fromRow, TableIndexT toRow, bool refresh) {
  mTableGeometry->SetRowHeight(height, fromRow, toRow);
  AdjustImageSize(false);
  if (refresh) RefreshFromRow(std::max<TableIndexT>(fromRow, 1));
}

void LTableView::SetColWidth(uint16_t width, TableIndexT fromCol, TableIndexT toCol, bool refresh) {
  mTableGeometry->SetColWidth(width, fromCol, toCol);
  AdjustImageSize(false);
  if (refresh) RefreshFromCol(std::max<TableIndexT>(fromCol, 1));
}

void LTableView::GetImageCellBounds(const STableCell& cell, int32_t& left, int32_t& top, int32_t& right,
                                    int32_t& bottom) const {
  // An invalid cell gets an empty rectangle and never reaches the geometry.
  if (!IsValidCell(cell)) {
    left = top = right = bottom = 0;
    return;
  }
  mTableGeometry->GetImageCellBounds(cell, left, top, right, bottom);
}

SRect32 LTableView::GetImageFrameRect() const {
  SPoint32 pos;
  GetScrollPosition(pos);
  // Added in 64 bits, because a scroll position near the end of the 32-bit range plus the frame
  // size could overflow.
  return SRect32{pos.h, pos.v, ClampImage(int64_t(pos.h) + mFrameSize.width),
                 ClampImage(int64_t(pos.v) + mFrameSize.height)};
}

bool LTableView::GetLocalCellRect(const STableCell& cell, Rect& out) const {
  out = Rect{};
  if (!IsValidCell(cell)) return false;
  int32_t l, t, r, b;
  mTableGeometry->GetImageCellBounds(cell, l, t, r, b);
  // A cell scrolled out of the frame gives false and an empty rectangle; the drawing and hiliting
  // methods rely on this to skip it.
  if (!ImageRectIntersectsFrame(l, t, r, b)) return false;
  // The fields of a Rect run top, left, bottom, right. Clamping keeps a very large cell that is
  // partly in the frame from wrapping round in 16 bits.
  out = Rect{Clamp16(int64_t(t) - mLocalOrigin.v), Clamp16(int64_t(l) - mLocalOrigin.h),
             Clamp16(int64_t(b) - mLocalOrigin.v), Clamp16(int64_t(r) - mLocalOrigin.h)};
  return true;
}

bool LTableView::GetCellHitBy(const SPoint32& imagePt, STableCell& cell) const {
  return mTableGeometry->GetCellHitBy(imagePt, cell);
}

// Finds the block of cells that an image rectangle touches. The right and bottom edges are
// exclusive, so an empty rectangle, or one that only meets the table's edge, gives false and two
// null cells.
bool LTableView::FetchIntersectingCells(const SRect32& r, STableCell& topLeft, STableCell& botRight) const {
  topLeft = botRight = STableCell();
  if (mRows == 0 || mCols == 0 || r.right <= r.left || r.bottom <= r.top) return false;
  int32_t width, height;
  mTableGeometry->GetTableDimensions(width, height);
  if (r.right <= 0 || r.bottom <= 0 || r.left >= width || r.top >= height) return false;
  TableIndexT top = std::max<TableIndexT>(1, mTableGeometry->GetRowAt(r.top));
  TableIndexT left = std::max<TableIndexT>(1, mTableGeometry->GetColAt(r.left));
  // Subtracting 1 looks up the last pixel inside: with rows 16 high, a bottom of 32 asks for pixel
  // 31 and gets row 2, not row 3.
  TableIndexT bottom = std::min(mRows, mTableGeometry->GetRowAt(r.bottom - 1));
  TableIndexT right = std::min(mCols, mTableGeometry->GetColAt(r.right - 1));
  if (top > bottom || left > right) return false;
  topLeft = STableCell(top, left);
  botRight = STableCell(bottom, right);
  return true;
}

bool LTableView::GetVisibleCells(STableCell& topLeft, STableCell& botRight) const {
  return FetchIntersectingCells(GetImageFrameRect(), topLeft, botRight);
}

// Makes the scrollable image as large as the geometry says the table is. To be called after each
// change to the geometry's sizes, or scrolling would work with the old extent.
void LTableView::AdjustImageSize(bool refresh) {
  int32_t width, height;
  mTableGeometry->GetTableDimensions(width, height);
  ResizeImageTo(width, height, refresh);
}

// ---------------------------------------------------------------------------------------
// Selection.

bool LTableView::CellIsSelected(const STableCell& cell) const { return mTableSelector->CellIsSelected(cell); }

STableCell LTableView::GetFirstSelectedCell() const { return mTableSelector->GetFirstSelectedCell(); }

STableCell LTableView::GetLastSelectedCell() const { return mTableSelector->GetLastSelectedCell(); }

bool LTableView::GetNextSelectedCell(STableCell& ioCell) const {
  return mTableSelector->GetNextSelectedCell(ioCell);
}

uint32_t LTableView::CountSelectedCells() const { return mTableSelector->CountSelectedCells(); }

void LTableView::SelectCell(const STableCell& cell) { mTableSelector->SelectCell(cell); }

void LTableView::SelectAllCells() { mTableSelector->SelectAllCells(); }

void LTableView::UnselectCell(const STableCell& cell) { mTableSelector->UnselectCell(cell); }

void LTableView::UnselectAllCells() { mTableSelector->UnselectAllCells(true); }

// The selectors call this for each cell that changes. Both forms of hilite undo themselves when
// drawn twice, so an extra or missing call leaves the cell looking wrong.
void LTableView::HiliteCell(const STableCell& cell, bool hilite) {
  if (!IsVisible()) return;
  if (IsActive())
    HiliteCellActively(cell, hilite);
  else
    HiliteCellInactively(cell, hilite);
}

void LTableView::HiliteSelection(bool active, bool hilite) {
  STableCell topLeft, botRight;
  // Walks the visible cells rather than the selection, so the work is bounded by the frame even
  // when a huge table is wholly selected.
  if (CountSelectedCells() == 0 || !GetVisibleCells(topLeft, botRight)) return;
  for (TableIndexT row = topLeft.row; row <= botRight.row; ++row)
    for (TableIndexT col = topLeft.col; col <= botRight.col; ++col) {
      STableCell cell(row, col);
      if (!CellIsSelected(cell)) continue;
      if (active)
        HiliteCellActively(cell, hilite);
      else
        HiliteCellInactively(cell, hilite);
    }
}

// The flag is unused, since the same inversion turns the hilite on and off. Nothing is drawn when
// the cell is outside the frame or FocusExposed fails.
void LTableView::HiliteCellActively(const STableCell& cell, bool) {
  Rect r;
  if (!GetLocalCellRect(cell, r) || !FocusExposed()) return;
  StColorState colours;
  ApplyForeAndBackColors();
  // In QuickDraw, clearing the hilite mode makes the next inversion swap the background with the
  // hilite colour instead of inverting every pixel. It holds for one drawing call only, so it
  // stays directly before InvertRect.
  LMSetHiliteMode(0);
  InvertRect(r);
}

void LTableView::HiliteCellInactively(const STableCell& cell, bool) {
  Rect r;
  if (!GetLocalCellRect(cell, r) || !FocusExposed()) return;
  StColorState colours;
  StPenState pen;
  ApplyForeAndBackColors();
  PenNormal();
  // Drawn in exclusive-or mode, the outline is removed by drawing it a second time, which is why
  // this flag is unused as well.
  PenMode(patXor);
  FrameRect(r);
}

// ---------------------------------------------------------------------------------------
// Drawing.

void LTableView::DrawBackground() {
  Rect frame;
  CalcLocalFrameRect(frame);
  StColorState colours;
  ApplyForeAndBackColors();
  EraseRect(frame);
}

void LTableView::DrawSelf() {
  // The whole frame is erased first, so the hilite at the end is applied to clean cells and not
  // over an earlier inversion.
  DrawBackground();
  LPort* port = LPort::GetCurrent();
  if (port == nullptr) return;
  // The cells that meet the clip, rectangle by rectangle of it (each cell once); a clip
  // of many rectangles is taken as its bounding box.
  const QRegion clip = port->GetClip();
  std::vector<QRect> parts(clip.begin(), clip.end());
  if (parts.size() > 8) parts.assign(1, clip.boundingRect());
  SRect32 frame = GetImageFrameRect();
  std::vector<SRect32> areas;
  for (const QRect& q : parts) {
    // Brings the clip rectangle from port to image coordinates and cuts it to the frame. The far
    // edges come from the width and height because QRect's right() and bottom() name the last
    // pixel inside, one less than the exclusive edge needed here.
    SRect32 a{std::max(frame.left, ClampImage(int64_t(q.left()) - mImageLocation.h)),
              std::max(frame.top, ClampImage(int64_t(q.top()) - mImageLocation.v)),
              std::min(frame.right, ClampImage(int64_t(q.left()) + q.width() - mImageLocation.h)),
              std::min(frame.bottom, ClampImage(int64_t(q.top()) + q.height() - mImageLocation.v))};
    STableCell topLeft, botRight;
    if (FetchIntersectingCells(a, topLeft, botRight))
      for (TableIndexT row = topLeft.row; row <= botRight.row; ++row)
        for (TableIndexT col = topLeft.col; col <= botRight.col; ++col) {
          STableCell cell(row, col);
          int32_t l, t, r, b;
          mTableGeometry->GetImageCellBounds(cell, l, t, r, b);
          // A cell that overlaps an earlier area was already drawn in that area's pass. A cell
          // spanning two clip rectangles is thus drawn for the first and skipped for the second;
          // strict comparisons keep cells that only touch an area's edge from counting.
          bool drawnBefore = std::any_of(areas.begin(), areas.end(), [&](const SRect32& e) {
            return l < e.right && r > e.left && t < e.bottom && b > e.top;
          });
          Rect local;
          if (!drawnBefore && GetLocalCellRect(cell, local)) DrawCell(cell, local);
        }
    // Added after the loops, or each cell of this area would count as already drawn.
    areas.push_back(a);
  }
  // Has to come last, since drawing a cell afterwards would paint over its hilite.
  HiliteSelection(IsActive(), true);
}

// Takes an image rectangle that may reach far beyond the view, moves it to port coordinates and
// invalidates only the part inside the revealed rectangle. The 64-bit edges are narrowed after
// that clipping, when they are known to be small.
void LTableView::RefreshImageRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  if (!IsVisible()) return;
  Rect revealed = CalcRevealedRect();
  int64_t l = std::max<int64_t>(left + mImageLocation.h, revealed.left);
  int64_t t = std::max<int64_t>(top + mImageLocation.v, revealed.top);
  int64_t r = std::min<int64_t>(right + mImageLocation.h, revealed.right);
  int64_t b = std::min<int64_t>(bottom + mImageLocation.v, revealed.bottom);
  if (l < r && t < b) InvalPortRect(MakeRect(int(l), int(t), int(r), int(b)));
}

void LTableView::RefreshFromRow(TableIndexT row) {
  int64_t top = mTableGeometry->GetRowTop(std::max<TableIndexT>(row, 1));
  // 2^40 lies beyond any 32-bit image coordinate, so the area reaches every side and also covers
  // the space left below a table that shrank. It is small enough that adding the image location
  // cannot overflow.
  constexpr int64_t kFar = int64_t(1) << 40;
  RefreshImageRect(-kFar, top, kFar, kFar);
}

void LTableView::RefreshFromCol(TableIndexT col) {
  // Like RefreshFromRow, but from the column's left edge to the far right over the full height.
  int64_t left = mTableGeometry->GetColLeft(std::max<TableIndexT>(col, 1));
  constexpr int64_t kFar = int64_t(1) << 40;
  RefreshImageRect(left, -kFar, kFar, kFar);
}

void LTableView::RefreshCell(const STableCell& cell) { RefreshCellRange(cell, cell); }

void LTableView::RefreshCellRange(const STableCell& topLeft, const STableCell& botRight) {
  if (!IsValidCell(topLeft) || !IsValidCell(botRight)) return;
  int32_t l1, t1, r1, b1, l2, t2, r2, b2;
  mTableGeometry->GetImageCellBounds(topLeft, l1, t1, r1, b1);
  mTableGeometry->GetImageCellBounds(botRight, l2, t2, r2, b2);
  // Taking the smaller and larger edges lets the two corners come in any order.
  RefreshImageRect(std::min(l1, l2), std::min(t1, t2), std::max(r1, r2), std::max(b1, b2));
}

// ---------------------------------------------------------------------------------------
// The mouse and scrolling.

void LTableView::ClickSelf(const SMouseDownEvent& mouseDown) {
  SPoint32 image;
  LocalToImagePoint(mouseDown.whereLocal, image);
  STableCell cell;
  if (GetCellHitBy(image, cell)) {
    // The selector may handle the click completely, as after a drag that reached another cell;
    // ClickCell runs only when it returns true.
    if (ClickSelect(cell, mouseDown)) ClickCell(cell, mouseDown);
  } else {
    // A click that hits no cell clears the selection.
    UnselectAllCells();
  }
}

bool LTableView::ClickSelect(const STableCell& cell, const SMouseDownEvent& mouseDown) {
  return mTableSelector->ClickSelect(cell, mouseDown);
}

void LTableView::ScrollCellIntoFrame(const STableCell& cell) {
  if (!IsValidCell(cell)) return;
  int32_t l, t, r, b;
  mTableGeometry->GetImageCellBounds(cell, l, t, r, b);
  SRect32 frame = GetImageFrameRect();
  // Gives the smallest scroll along one axis that shows the cell. In a frame from 0 to 100, a cell
  // from 90 to 130 needs 30. One from 50 to 250 does not fit: min(150, 50) gives 50, which puts
  // its start at the frame's edge instead of scrolling past it.
  auto delta = [](int64_t lo, int64_t hi, int64_t frameLo, int64_t frameHi) -> int64_t {
    if (lo < frameLo) return lo - frameLo;
    if (hi > frameHi) return std::min(hi - frameHi, lo - frameLo);
    return 0;
  };
  int64_t dh = delta(l, r, frame.left, frame.right);
  int64_t dv = delta(t, b, frame.top, frame.bottom);
  if (dh != 0 || dv != 0) ScrollPinnedImageBy(ClampImage(dh), ClampImage(dv), true);
}

// An active view inverts its selected cells and an inactive one only outlines them, so the change
// of state needs a redraw.
void LTableView::ActivateSelf() { Refresh(); }

void LTableView::DeactivateSelf() { Refresh(); }
