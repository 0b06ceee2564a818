// Table storage: fixed-size records in one array, row after row. Rows and columns are
// inserted and removed in place, each record moved once.
#include "platform/table_storage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/table_view.h"

// Packs the records into one byte vector, so a cell's place follows from its row, its column and
// the current column count. Row changes shift whole blocks of bytes, while column changes alter
// the length of a row and so lay out the array anew. mRows and mCols must describe the layout of
// mData: insertions and removals still need the old counts to find the records, and set the new
// ones last. Growth is checked and allocated before a record moves, so a failed insertion leaves
// the table as it was.
LTableArrayStorage::LTableArrayStorage(LTableView* table, uint32_t dataSize)
    : LTableStorage(table), mDataSize(dataSize) {
  TableIndexT rows = 0, cols = 0;
  // Without a table the storage starts at 0 by 0 and grows through InsertRows and InsertCols.
  if (table != nullptr) table->GetWideOpenTableSize(rows, cols);
  CheckCapacity(rows, cols);
  try {
    mData.assign(size_t(rows) * cols * mDataSize, 0);
  } catch (const std::bad_alloc&) {
    throw LException(err_NilPointer, "no memory for the table's cells");
  }
  mRows = rows;
  mCols = cols;
}

// Runs before each growth, so that the byte counts computed afterwards cannot wrap. A vector asked
// for more than max_size throws length_error, which the bad_alloc handlers would not catch.
void LTableArrayStorage::CheckCapacity(uint64_t rows, uint64_t cols) const {
  constexpr uint64_t kMaxIndex = 0xFFFFFFFEu;  // a count + 1 still fits an index
  bool tooMany = rows > kMaxIndex || cols > kMaxIndex;
  // Both counts are below 2^32 here, so their product fits 64 bits; dividing the limit avoids
  // multiplying by the record size as well.
  if (!tooMany && mDataSize != 0) tooMany = rows * cols > uint64_t(mData.max_size()) / mDataSize;
  if (tooMany) throw LException(err_NilPointer, "a table too large for its cells");
}

// Data shorter than a record is padded with zeros and longer data is cut: 2 bytes given for a
// 4-byte record leave the last 2 zero.
std::vector<uint8_t> LTableArrayStorage::Filler(const void* data, uint32_t size) const {
  std::vector<uint8_t> record(mDataSize, 0);
  if (data != nullptr) std::memcpy(record.data(), data, std::min(size, mDataSize));
  return record;
}

uint32_t LTableArrayStorage::GetCellData(const STableCell& cell, void* out, uint32_t capacity) const {
  if (!Holds(cell)) return 0;
  if (out != nullptr) std::memcpy(out, mData.data() + Offset(cell.row, cell.col), std::min(capacity, mDataSize));
  // The full record size is returned even when less was copied: with 12-byte records and a
  // capacity of 8, 8 bytes are copied and 12 is returned.
  return mDataSize;
}

uint32_t LTableArrayStorage::SetCellData(const STableCell& cell, const void* data, uint32_t size) {
  if (!Holds(cell)) return 0;
  uint8_t* record = mData.data() + Offset(cell.row, cell.col);
  uint32_t n = data == nullptr ? 0 : std::min(size, mDataSize);
  if (n != 0) std::memcpy(record, data, n);
  // Clears what the new data does not cover, so no bytes of the old record remain; null data
  // zeroes the whole record.
  std::memset(record + n, 0, mDataSize - n);
  return mDataSize;
}

bool LTableArrayStorage::FindCellData(STableCell& out, const void* data, uint32_t size) const {
  out = STableCell();
  if (data == nullptr || mDataSize == 0) return false;
  uint32_t n = std::min(size, mDataSize);
  for (size_t i = 0, count = size_t(mRows) * mCols; i < count; ++i)
    if (std::memcmp(mData.data() + i * mDataSize, data, n) == 0) {
      // Turns the running index back into a 1-based cell: with 4 columns, index 6 is row 2, column
      // 3.
      out = STableCell(TableIndexT(i / mCols + 1), TableIndexT(i % mCols + 1));
      return true;
    }
  return false;
}

void LTableArrayStorage::InsertRows(uint32_t count, TableIndexT afterRow, const void* data, uint32_t size) {
  if (count == 0) return;
  CheckCapacity(uint64_t(mRows) + count, mCols);
  afterRow = std::min(afterRow, mRows);
  // Copied before the array grows, because data may point at a record inside mData, which the
  // insertion moves.
  std::vector<uint8_t> record = Filler(data, size);
  size_t at = size_t(afterRow) * mCols * mDataSize;
  size_t bytes = size_t(count) * mCols * mDataSize;
  try {
    mData.insert(mData.begin() + ptrdiff_t(at), bytes, 0);
  } catch (const std::bad_alloc&) {
    throw LException(err_NilPointer, "no memory for the table's cells");
  }
  // The inserted bytes are already zero, so only given data needs copying. With a record size of
  // 0, bytes is 0 too and the loop, whose step would be 0, never starts.
  if (data != nullptr)
    for (size_t off = at; off < at + bytes; off += mDataSize)
      std::memcpy(mData.data() + off, record.data(), mDataSize);
  mRows += count;
}

void LTableArrayStorage::InsertCols(uint32_t count, TableIndexT afterCol, const void* data, uint32_t size) {
  if (count == 0) return;
  CheckCapacity(mRows, uint64_t(mCols) + count);
  afterCol = std::min(afterCol, mCols);
  std::vector<uint8_t> record = Filler(data, size);
  TableIndexT newCols = mCols + count;
  try {
    mData.resize(size_t(mRows) * newCols * mDataSize);
  } catch (const std::bad_alloc&) {
    throw LException(err_NilPointer, "no memory for the table's cells");
  }
  // From the last row up, each row moves to its new place (never over a row not moved
  // yet): its part after the new columns first, then its part before them.
  const size_t s = mDataSize, head = size_t(afterCol) * s, tail = size_t(mCols - afterCol) * s;
  for (TableIndexT r = mRows; r >= 1; --r) {
    uint8_t* src = mData.data() + size_t(r - 1) * mCols * s;
    uint8_t* dst = mData.data() + size_t(r - 1) * newCols * s;
    // The tail must go first. Adding a column after column 1 of a 2 by 3 table of 1-byte records,
    // row 2 moves from offset 3 to 4; its head lands on offset 4, where its tail still begins.
    std::memmove(dst + head + size_t(count) * s, src + head, tail);
    std::memmove(dst, src, head);
    for (TableIndexT k = 0; k < count; ++k) std::memcpy(dst + head + k * s, record.data(), s);
  }
  mCols = newCols;
}

void LTableArrayStorage::RemoveRows(uint32_t count, TableIndexT fromRow) {
  if (count == 0 || fromRow < 1 || fromRow > mRows) return;
  // Cuts the count at the last row: of 10 rows, removing 5 from row 8 takes 3.
  TableIndexT n = std::min<TableIndexT>(count, mRows - fromRow + 1);
  size_t at = size_t(fromRow - 1) * mCols * mDataSize;
  mData.erase(mData.begin() + ptrdiff_t(at), mData.begin() + ptrdiff_t(at + size_t(n) * mCols * mDataSize));
  mRows -= n;
}

void LTableArrayStorage::RemoveCols(uint32_t count, TableIndexT fromCol) {
  if (count == 0 || fromCol < 1 || fromCol > mCols) return;
  TableIndexT n = std::min<TableIndexT>(count, mCols - fromCol + 1);
  TableIndexT newCols = mCols - n;
  const size_t s = mDataSize, head = size_t(fromCol - 1) * s, tail = size_t(mCols - fromCol + 1 - n) * s;
  // From the first row down, each row moves to its new place, before it or onto itself.
  for (TableIndexT r = 1; r <= mRows; ++r) {
    uint8_t* src = mData.data() + size_t(r - 1) * mCols * s;
    uint8_t* dst = mData.data() + size_t(r - 1) * newCols * s;
    // Here the head goes first, the reverse of InsertCols, because rows move towards the start and
    // a tail written first could cover a head not yet moved.
    std::memmove(dst, src, head);
    std::memmove(dst + head, src + head + size_t(n) * s, tail);
  }
  // Shrinks only after the loop, since the last rows lie beyond the new size until they have
  // moved.
  mData.resize(size_t(mRows) * newCols * s);
  mCols = newCols;
}

void LTableArrayStorage::MoveRow(TableIndexT from, TableIndexT to) {
  // Asking for column 1 also turns away a table without columns, which has no records to move.
  if (from == to || !Holds(STableCell(from, 1)) || !Holds(STableCell(to, 1))) return;
  const size_t rowBytes = size_t(mCols) * mDataSize;
  std::vector<uint8_t> moved(mData.begin() + ptrdiff_t(Offset(from, 1)),
                             mData.begin() + ptrdiff_t(Offset(from, 1) + rowBytes));
  uint8_t* base = mData.data();
  // Moving row 2 to 4 shifts rows 3 and 4 up by one; moving 4 to 2 shifts rows 2 and 3 down.
  // Either way the shift overwrites the source row, hence the copy taken first.
  if (from < to)
    std::memmove(base + Offset(from, 1), base + Offset(from + 1, 1), size_t(to - from) * rowBytes);
  else
    std::memmove(base + Offset(to + 1, 1), base + Offset(to, 1), size_t(from - to) * rowBytes);
  std::memcpy(base + Offset(to, 1), moved.data(), rowBytes);
}

void LTableArrayStorage::MoveCol(TableIndexT from, TableIndexT to) {
  if (from == to || !Holds(STableCell(1, from)) || !Holds(STableCell(1, to))) return;
  const size_t s = mDataSize;
  std::vector<uint8_t> moved(s);
  for (TableIndexT r = 1; r <= mRows; ++r) {
    uint8_t* row = mData.data() + Offset(r, 1);
    std::memcpy(moved.data(), row + size_t(from - 1) * s, s);
    // Same shift as in MoveRow, but within each row, as a column's records are not adjacent.
    if (from < to)
      std::memmove(row + size_t(from - 1) * s, row + size_t(from) * s, size_t(to - from) * s);
    else
      std::memmove(row + size_t(to) * s, row + size_t(to - 1) * s, size_t(from - to) * s);
    std::memcpy(row + size_t(to - 1) * s, moved.data(), s);
  }
}
