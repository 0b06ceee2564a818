// Table cells and the geometry of a table: where each row and column lies in the table
// view's image. Rows and columns count from 1 (0 = none); the image's top-left corner is
// the top-left corner of cell (1, 1). Positions are image coordinates, 32-bit, so a table
// may reach far beyond the 16-bit range of local coordinates; totals saturate at the
// layer's image range.
//
// Two geometries: the mono geometry gives every row one height and every column one
// width; the multi geometry keeps a 16-bit height per row and a 16-bit width per column,
// with the running totals of both kept beside them, so that finding the cell under a
// point, or the place of a cell, costs the same in the last row of a long table as in
// the first.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

using TableIndexT = uint32_t;

struct STableCell {
  TableIndexT row = 0;
  TableIndexT col = 0;
  STableCell() = default;
  STableCell(TableIndexT r, TableIndexT c) : row(r), col(c) {}
  bool IsNullCell() const { return row == 0 && col == 0; }
  void SetCell(TableIndexT r, TableIndexT c) {
    row = r;
    col = c;
  }
  bool operator==(const STableCell&) const = default;
};

class LTableView;

class LTableGeometry {
 public:
  explicit LTableGeometry(LTableView* table) : mTableView(table) {}
  LTableGeometry(const LTableGeometry&) = delete;
  LTableGeometry& operator=(const LTableGeometry&) = delete;
  virtual ~LTableGeometry() = default;

  // Image position of the top of a row (1 .. rows + 1; the last is the table's height)
  // and of the left of a column.
  virtual int32_t GetRowTop(TableIndexT row) const = 0;
  virtual int32_t GetColLeft(TableIndexT col) const = 0;
  // The row whose span holds an image coordinate: 0 above the first row, rows + 1 at or
  // below the last (so also in a table without rows). Columns alike.
  virtual TableIndexT GetRowAt(int32_t v) const = 0;
  virtual TableIndexT GetColAt(int32_t h) const = 0;

  virtual uint16_t GetRowHeight(TableIndexT row) const = 0;
  virtual void SetRowHeight(uint16_t height, TableIndexT fromRow, TableIndexT toRow) = 0;
  virtual uint16_t GetColWidth(TableIndexT col) const = 0;
  virtual void SetColWidth(uint16_t width, TableIndexT fromCol, TableIndexT toCol) = 0;

  // The table view tells its geometry of every change of its rows and columns.
  virtual void InsertRows(uint32_t /*count*/, TableIndexT /*afterRow*/) {}
  virtual void InsertCols(uint32_t /*count*/, TableIndexT /*afterCol*/) {}
  virtual void RemoveRows(uint32_t /*count*/, TableIndexT /*fromRow*/) {}
  virtual void RemoveCols(uint32_t /*count*/, TableIndexT /*fromCol*/) {}
  // A row (column) moved to another place, the rows (columns) between closing up behind
  // it: `to` is where it ends up. Both are rows (columns) of the table.
  virtual void MoveRow(TableIndexT /*from*/, TableIndexT /*to*/) {}
  virtual void MoveCol(TableIndexT /*from*/, TableIndexT /*to*/) {}

  // Built on the above.
  void GetImageCellBounds(const STableCell& cell, int32_t& left, int32_t& top, int32_t& right,
                          int32_t& bottom) const;
  // The cell under an image point; true when it is a cell of the table. The cell is given
  // either way, each index 0 before the first and count + 1 after the last.
  bool GetCellHitBy(const SPoint32& imagePt, STableCell& cell) const;
  void GetTableDimensions(int32_t& width, int32_t& height) const;

 protected:
  TableIndexT CountRows() const;
  TableIndexT CountCols() const;
  LTableView* mTableView;
};

// Every row one height, every column one width, whatever range a setter names.
class LTableMonoGeometry : public LTableGeometry {
 public:
  LTableMonoGeometry(LTableView* table, uint16_t colWidth, uint16_t rowHeight)
      : LTableGeometry(table), mColWidth(colWidth), mRowHeight(rowHeight) {}

  int32_t GetRowTop(TableIndexT row) const override;
  int32_t GetColLeft(TableIndexT col) const override;
  TableIndexT GetRowAt(int32_t v) const override;
  TableIndexT GetColAt(int32_t h) const override;
  uint16_t GetRowHeight(TableIndexT) const override { return mRowHeight; }
  void SetRowHeight(uint16_t height, TableIndexT, TableIndexT) override { mRowHeight = height; }
  uint16_t GetColWidth(TableIndexT) const override { return mColWidth; }
  void SetColWidth(uint16_t width, TableIndexT, TableIndexT) override { mColWidth = width; }

 private:
  uint16_t mColWidth;
  uint16_t mRowHeight;
};

// The sizes of a run of rows (or columns), 1-based, with their running totals. The totals
// are worked out lazily from the first size changed since, so a change costs nothing
// until a position past it is asked for.
class LTableSizeRun {
 public:
  explicit LTableSizeRun(uint16_t defaultSize) : mDefault(defaultSize) {}
  uint32_t Count() const { return uint32_t(mSizes.size()); }
  uint16_t Get(TableIndexT i) const;  // 0 outside 1 .. Count()
  void Set(uint16_t size, TableIndexT from, TableIndexT to);  // the range is cut to the run
  void Insert(uint32_t count, TableIndexT after);             // new entries: the default
  void Remove(uint32_t count, TableIndexT from);
  void Move(TableIndexT from, TableIndexT to);  // entry `from` ends up at `to`
  // Sum of the sizes before entry i (i from 1 to Count() + 1; clamped to that).
  int64_t Start(TableIndexT i) const;
  // The entry whose span holds pos: 0 for pos < 0, Count() + 1 at or past the end.
  TableIndexT IndexAt(int64_t pos) const;

 private:
  void Invalidate(size_t from) const {
    if (from < mValid) mValid = from;
  }
  void Extend(size_t upTo) const;  // makes mEnds valid for [0, upTo)

  uint16_t mDefault;
  std::vector<uint16_t> mSizes;
  mutable std::vector<int64_t> mEnds;  // mEnds[i]: sum of mSizes[0 .. i]
  mutable size_t mValid = 0;           // mEnds holds the right sums below this
};

// A height per row and a width per column; new rows and columns take the sizes given at
// construction.
class LTableMultiGeometry : public LTableGeometry {
 public:
  LTableMultiGeometry(LTableView* table, uint16_t colWidth, uint16_t rowHeight);

  int32_t GetRowTop(TableIndexT row) const override;
  int32_t GetColLeft(TableIndexT col) const override;
  TableIndexT GetRowAt(int32_t v) const override;
  TableIndexT GetColAt(int32_t h) const override;
  uint16_t GetRowHeight(TableIndexT row) const override { return mRows.Get(row); }
  void SetRowHeight(uint16_t height, TableIndexT fromRow, TableIndexT toRow) override;
  uint16_t GetColWidth(TableIndexT col) const override { return mCols.Get(col); }
  void SetColWidth(uint16_t width, TableIndexT fromCol, TableIndexT toCol) override;
  void InsertRows(uint32_t count, TableIndexT afterRow) override { mRows.Insert(count, afterRow); }
  void InsertCols(uint32_t count, TableIndexT afterCol) override { mCols.Insert(count, afterCol); }
  void RemoveRows(uint32_t count, TableIndexT fromRow) override { mRows.Remove(count, fromRow); }
  void RemoveCols(uint32_t count, TableIndexT fromCol) override { mCols.Remove(count, fromCol); }
  void MoveRow(TableIndexT from, TableIndexT to) override { mRows.Move(from, to); }
  void MoveCol(TableIndexT from, TableIndexT to) override { mCols.Move(from, to); }

 private:
  LTableSizeRun mRows;
  LTableSizeRun mCols;
};
