// Table geometry.
#include "platform/table_geometry.h"

#include <algorithm>

#include "platform/table_view.h"

// Converts between row and column numbers and image positions. The mono geometry multiplies and
// divides by one size, while the multi geometry asks an LTableSizeRun for rows and another for
// columns. Shared calls such as GetCellHitBy and GetTableDimensions rest on those conversions and
// on the counts, which are asked of the table view anew each time. A run has its own entry count,
// so row and column changes must reach the multi geometry through its insert, remove and move
// calls.
TableIndexT LTableGeometry::CountRows() const {
  TableIndexT rows, cols;
  mTableView->GetTableSize(rows, cols);
  return rows;
}

TableIndexT LTableGeometry::CountCols() const {
  TableIndexT rows, cols;
  mTableView->GetTableSize(rows, cols);
  return cols;
}

void LTableGeometry::GetImageCellBounds(const STableCell& cell, int32_t& left, int32_t& top,
                                        int32_t& right, int32_t& bottom) const {
  left = GetColLeft(cell.col);
  // The right and bottom edges are the starts of the next column and row, so adjoining cells share
  // an edge and the last cell relies on count + 1 being accepted.
  right = GetColLeft(cell.col + 1);
  top = GetRowTop(cell.row);
  bottom = GetRowTop(cell.row + 1);
}

bool LTableGeometry::GetCellHitBy(const SPoint32& imagePt, STableCell& cell) const {
  cell.row = GetRowAt(imagePt.v);
  cell.col = GetColAt(imagePt.h);
  return cell.row >= 1 && cell.row <= CountRows() && cell.col >= 1 && cell.col <= CountCols();
}

void LTableGeometry::GetTableDimensions(int32_t& width, int32_t& height) const {
  width = GetColLeft(CountCols() + 1);
  height = GetRowTop(CountRows() + 1);
}

// ---------------------------------------------------------------------------------------

namespace {

// The start of entry i (from 1) of `count` entries of one size.
int32_t UniformStart(TableIndexT i, TableIndexT count, uint16_t size) {
  // With 10 entries of size 20, entry 3 starts at 40 and entry 11 at 200, the total; entry 99 is
  // clamped to 11. The product is formed in 64 bits and cut to the image range only afterwards.
  int64_t index = std::clamp<int64_t>(int64_t(i), 1, int64_t(count) + 1);
  return ClampImage((index - 1) * size);
}

TableIndexT UniformIndexAt(int32_t pos, TableIndexT count, uint16_t size) {
  if (pos < 0) return 0;
  // Entries of size 0 span nothing, so every position from 0 on lies past the last; this also
  // keeps the division below from dividing by zero.
  if (size == 0) return count + 1;
  // With size 20, position 39 gives entry 2 and position 40 entry 3: an entry owns its start but
  // not its end.
  int64_t i = int64_t(pos) / size + 1;
  return i > int64_t(count) ? count + 1 : TableIndexT(i);
}

}  // namespace

int32_t LTableMonoGeometry::GetRowTop(TableIndexT row) const {
  return UniformStart(row, CountRows(), mRowHeight);
}

int32_t LTableMonoGeometry::GetColLeft(TableIndexT col) const {
  return UniformStart(col, CountCols(), mColWidth);
}

TableIndexT LTableMonoGeometry::GetRowAt(int32_t v) const {
  return UniformIndexAt(v, CountRows(), mRowHeight);
}

TableIndexT LTableMonoGeometry::GetColAt(int32_t h) const {
  return UniformIndexAt(h, CountCols(), mColWidth);
}

// ---------------------------------------------------------------------------------------

uint16_t LTableSizeRun::Get(TableIndexT i) const {
  return i >= 1 && i <= mSizes.size() ? mSizes[i - 1] : 0;
}

void LTableSizeRun::Set(uint16_t size, TableIndexT from, TableIndexT to) {
  if (from < 1) from = 1;
  if (to > mSizes.size()) to = TableIndexT(mSizes.size());
  if (from > to) return;
  // The range includes `to`: Set(30, 2, 4) fills indices 1 to 3 and leaves the running total of
  // entry 1 valid.
  std::fill(mSizes.begin() + (from - 1), mSizes.begin() + to, size);
  Invalidate(from - 1);
}

void LTableSizeRun::Insert(uint32_t count, TableIndexT after) {
  if (count == 0) return;
  size_t at = std::min<size_t>(after, mSizes.size());
  mSizes.insert(mSizes.begin() + ptrdiff_t(at), count, mDefault);
  // The totals are only resized to match; those from the insertion point on are stale until Extend
  // works them out again.
  mEnds.resize(mSizes.size());
  Invalidate(at);
}

void LTableSizeRun::Remove(uint32_t count, TableIndexT from) {
  if (count == 0 || from < 1 || from > mSizes.size()) return;
  size_t first = from - 1;
  size_t n = std::min<size_t>(count, mSizes.size() - first);
  mSizes.erase(mSizes.begin() + ptrdiff_t(first), mSizes.begin() + ptrdiff_t(first + n));
  mEnds.resize(mSizes.size());
  Invalidate(first);
}

void LTableSizeRun::Move(TableIndexT from, TableIndexT to) {
  if (from < 1 || to < 1 || from > mSizes.size() || to > mSizes.size() || from == to) return;
  // Moving entry 1 to 3 in 10, 20, 30, 40 gives 20, 30, 10, 40. Totals before the lower of the two
  // places stay valid.
  auto at = [this](TableIndexT i) { return mSizes.begin() + ptrdiff_t(i - 1); };
  if (from < to)
    std::rotate(at(from), at(from + 1), at(to + 1));
  else
    std::rotate(at(to), at(from), at(from + 1));
  Invalidate(std::min(from, to) - 1);
}

void LTableSizeRun::Extend(size_t upTo) const {
  upTo = std::min(upTo, mSizes.size());
  // The sum resumes from the last valid total: with sizes 20, 30, 10 and one valid total of 20, it
  // adds 50 and 60.
  int64_t sum = mValid == 0 ? 0 : mEnds[mValid - 1];
  for (size_t i = mValid; i < upTo; ++i) {
    sum += mSizes[i];
    mEnds[i] = sum;
  }
  if (upTo > mValid) mValid = upTo;
}

int64_t LTableSizeRun::Start(TableIndexT i) const {
  size_t before = std::clamp<size_t>(i, 1, mSizes.size() + 1) - 1;  // entries before i
  if (before == 0) return 0;
  Extend(before);
  return mEnds[before - 1];
}

TableIndexT LTableSizeRun::IndexAt(int64_t pos) const {
  if (pos < 0) return 0;
  // The search needs every total in place. As sizes are never negative the totals never fall, and
  // an entry of size 0 is passed over: sizes 20, 0, 10 end at 20, 20, 30, so position 20 belongs
  // to entry 3.
  Extend(mSizes.size());
  // The first entry whose end lies beyond pos holds it.
  auto it = std::upper_bound(mEnds.begin(), mEnds.end(), pos);
  return TableIndexT(it - mEnds.begin()) + 1;
}

// ---------------------------------------------------------------------------------------

LTableMultiGeometry::LTableMultiGeometry(LTableView* table, uint16_t colWidth, uint16_t rowHeight)
    : LTableGeometry(table), mRows(rowHeight), mCols(colWidth) {
  // The runs start with the table's size at this moment, so the view must already be able to give
  // it.
  mRows.Insert(CountRows(), 0);
  mCols.Insert(CountCols(), 0);
}

// The run sums in 64 bits; the cut to the image range happens only here.
int32_t LTableMultiGeometry::GetRowTop(TableIndexT row) const { return ClampImage(mRows.Start(row)); }

int32_t LTableMultiGeometry::GetColLeft(TableIndexT col) const { return ClampImage(mCols.Start(col)); }

TableIndexT LTableMultiGeometry::GetRowAt(int32_t v) const { return mRows.IndexAt(v); }

TableIndexT LTableMultiGeometry::GetColAt(int32_t h) const { return mCols.IndexAt(h); }

void LTableMultiGeometry::SetRowHeight(uint16_t height, TableIndexT fromRow, TableIndexT toRow) {
  mRows.Set(height, fromRow, toRow);
}

void LTableMultiGeometry::SetColWidth(uint16_t width, TableIndexT fromCol, TableIndexT toCol) {
  mCols.Set(width, fromCol, toCol);
}
