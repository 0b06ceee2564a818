// The storage of a table's cell data. A hierarchy table stores its wide-open rows (every
// row, shown or not); any other table its rows as they are.
//
// The array storage keeps one record of a fixed size per cell, row after row; a record's
// size is what its owner gives (`sizeof` of the record type). Reading and writing a cell
// answer the record size, or 0 for a cell the storage does not hold, so that a caller can
// tell a cell without a record from one with.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/table_geometry.h"

class LTableStorage {
 public:
  explicit LTableStorage(LTableView* table) : mTableView(table) {}
  LTableStorage(const LTableStorage&) = delete;
  LTableStorage& operator=(const LTableStorage&) = delete;
  virtual ~LTableStorage() = default;

  // Copies the cell's record into `out` (at most `capacity` bytes); returns the record's
  // size, 0 when the cell is not stored (out is then untouched). A null `out` only asks
  // the size.
  virtual uint32_t GetCellData(const STableCell& cell, void* out, uint32_t capacity) const = 0;
  // Stores `size` bytes as the cell's record; returns the size stored, 0 when the cell is
  // not stored.
  virtual uint32_t SetCellData(const STableCell& cell, const void* data, uint32_t size) = 0;
  // The first cell, row by row, whose record begins with the `size` bytes given.
  virtual bool FindCellData(STableCell& out, const void* data, uint32_t size) const = 0;
  // New rows and columns get `data` in every cell (`size` bytes), or zeros without.
  virtual void InsertRows(uint32_t count, TableIndexT afterRow, const void* data, uint32_t size) = 0;
  virtual void InsertCols(uint32_t count, TableIndexT afterCol, const void* data, uint32_t size) = 0;
  virtual void RemoveRows(uint32_t count, TableIndexT fromRow) = 0;
  virtual void RemoveCols(uint32_t count, TableIndexT fromCol) = 0;
  virtual void GetStorageSize(TableIndexT& rows, TableIndexT& cols) const = 0;
  // The records of a row (column) move to another place, those between closing up behind
  // them: `to` is where they end up. Rows (columns) the storage does not hold are ignored.
  virtual void MoveRow(TableIndexT from, TableIndexT to) = 0;
  virtual void MoveCol(TableIndexT from, TableIndexT to) = 0;

 protected:
  LTableView* mTableView;
};

class LTableArrayStorage : public LTableStorage {
 public:
  // Sized to the table's wide-open rows and its columns, every record zero.
  LTableArrayStorage(LTableView* table, uint32_t dataSize);

  uint32_t GetCellData(const STableCell& cell, void* out, uint32_t capacity) const override;
  uint32_t SetCellData(const STableCell& cell, const void* data, uint32_t size) override;
  bool FindCellData(STableCell& out, const void* data, uint32_t size) const override;
  void InsertRows(uint32_t count, TableIndexT afterRow, const void* data, uint32_t size) override;
  void InsertCols(uint32_t count, TableIndexT afterCol, const void* data, uint32_t size) override;
  void RemoveRows(uint32_t count, TableIndexT fromRow) override;
  void RemoveCols(uint32_t count, TableIndexT fromCol) override;
  void GetStorageSize(TableIndexT& rows, TableIndexT& cols) const override {
    rows = mRows;
    cols = mCols;
  }
  // Each record moves once: a row's block in one move, a column's record in each row.
  void MoveRow(TableIndexT from, TableIndexT to) override;
  void MoveCol(TableIndexT from, TableIndexT to) override;
  uint32_t GetDataSize() const { return mDataSize; }
  // The cell's record in place (GetDataSize bytes), or null for a cell not stored; valid
  // until the storage next changes.
  const uint8_t* RecordAt(const STableCell& cell) const {
    return Holds(cell) ? mData.data() + Offset(cell.row, cell.col) : nullptr;
  }

 private:
  bool Holds(const STableCell& cell) const {
    return cell.row >= 1 && cell.row <= mRows && cell.col >= 1 && cell.col <= mCols;
  }
  size_t Offset(TableIndexT row, TableIndexT col) const {
    return ((size_t(row) - 1) * mCols + (col - 1)) * mDataSize;
  }
  // One record as new cells get it.
  std::vector<uint8_t> Filler(const void* data, uint32_t size) const;
  // Room for that many records, or the layer's exception.
  void CheckCapacity(uint64_t rows, uint64_t cols) const;

  uint32_t mDataSize;
  TableIndexT mRows = 0;
  TableIndexT mCols = 0;
  std::vector<uint8_t> mData;
};
