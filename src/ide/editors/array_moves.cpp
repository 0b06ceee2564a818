// Row and column moves (see the header), and the grid's handlers that carry them out.
#include "ide/editors/array_moves.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/primitives.h"
#include "ide/editors/array_grid.h"

namespace kova::ide {

namespace {

// The old position whose line lands at new position `p` when line `from` goes to `to`.
uint32_t source_of(uint32_t p, uint32_t from, uint32_t to) {
  if (from < to) {
    if (p < from || p > to) return p;
    return p == to ? from : p + 1;
  }
  if (p < to || p > from) return p;
  return p == to ? from : p - 1;
}

// One element from the old block's data into the new block's, by the type's width.
void copy_element(uint8_t type, const uint8_t* s, uint32_t si, uint8_t* d, uint32_t di) {
  switch (type) {
    case ty::floating: std::memcpy(d + 8 * size_t(di), s + 8 * size_t(si), 8); break;
    case ty::character: d[di] = s[si]; break;
    case ty::boolean: put_bit(d, di, get_bit(s, si)); break;
    default: std::memcpy(d + 4 * size_t(di), s + 4 * size_t(si), 4); break;
  }
}

}  // namespace

int MoveGridLine(ArrayWorkingCopy& copy, bool column, int from, int to, long current) {
  uint8_t* old = copy.mWorkArray;
  if (from == to || old == nullptr || block_rank(old) == 0) return wcode::ok;
  const int r = block_rank(old);
  const uint32_t rows = r >= 2 ? block_axis(old, r - 2) : 1, cols = block_axis(old, r - 1);
  const int fixed = column ? copy.mFixedCols : copy.mFixedRows;
  const auto f = uint32_t(std::max(from - fixed, 0)), t = uint32_t(std::max(to - fixed, 0));
  if (f >= (column ? cols : rows) || t >= (column ? cols : rows)) return wcode::ok;
  const char* what = column ? "column" : "row";

  if (copy.CreateGridUndo(GridUndoRecord::whole_array, current) == nullptr) {
    copy.OutOfMemory(std::string("Cannot move ") + what + " - error creating Undo record");
    return wcode::no_memory;
  }
  const uint8_t type = block_type(old);
  const uint32_t n = block_count(old);
  const size_t head = header_bytes(r);
  size_t length = block_word(old, blk::length);
  if (type == ty::nested) {
    length = head + 4 * size_t(n);
    for (uint32_t i = 0; i < n; ++i) length += block_word(copy.ItemAt(i), blk::length);
  }
  auto* b = static_cast<uint8_t*>(std::malloc(std::max<size_t>(length, head)));
  if (b == nullptr) {
    copy.DropGridUndo();  // its block is still the working copy
    copy.OutOfMemory(std::string("Cannot move ") + what + " - error copying array");
    return wcode::no_memory;
  }
  // The header and the data (a nested copy's slots) as they are; the moved lines of the
  // plane on view are then written again from the old block.
  const size_t data = type == ty::nested ? 4 * size_t(n) : length - head;
  std::memcpy(b, old, head + data);
  const uint8_t* s = block_data(old);
  uint8_t* d = b + head;
  const uint32_t plane = copy.PlaneStart();
  const uint32_t lo = std::min(f, t), hi = std::max(f, t);
  for (uint32_t p = lo; p <= hi; ++p) {
    const uint32_t q = source_of(p, f, t);
    if (column) {
      for (uint32_t row = 0; row < rows; ++row)
        copy_element(type, s, plane + row * cols + q, d, plane + row * cols + p);
    } else if (type == ty::boolean) {
      for (uint32_t col = 0; col < cols; ++col)
        put_bit(d, plane + p * cols + col, get_bit(s, plane + q * cols + col));
    } else {
      const size_t width = type == ty::floating ? 8 : type == ty::character ? 1 : 4;
      std::memcpy(d + width * (plane + size_t(p) * cols), s + width * (plane + size_t(q) * cols), width * cols);
    }
  }
  if (type == ty::nested) {
    // Every item (inside the old block or apart) is copied behind the slots in the new
    // order, so that the new block holds all of them. The old copy is still mWorkArray:
    // its items are read through its own slots, element i's from the element that now
    // lands there.
    std::vector<uint32_t> source(n);
    for (uint32_t i = 0; i < n; ++i) source[i] = i;
    for (uint32_t p = lo; p <= hi; ++p) {
      const uint32_t q = source_of(p, f, t);
      if (column) {
        for (uint32_t row = 0; row < rows; ++row) source[plane + row * cols + p] = plane + row * cols + q;
      } else {
        for (uint32_t col = 0; col < cols; ++col) source[plane + p * cols + col] = plane + q * cols + col;
      }
    }
    size_t at = head + 4 * size_t(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* item = copy.ItemAt(source[i]);
      const uint32_t il = block_word(item, blk::length);
      std::memcpy(b + at, item, il);
      set_block_word(d, 4 * size_t(i), uint32_t(at));
      at += il;
    }
    set_block_word(b, blk::length, uint32_t(at));
  }
  copy.mWorkArray = b;
  copy.mWorkArraySize = block_word(b, blk::length);
  copy.mNestDirty = false;
  copy.SetArrayModified(true);
  return wcode::ok;
}

// --- The grid's handlers -------------------------------------------------------------------

namespace {

void carry_out_move(ArrayGridHost& host, bool column, int from, int to) {
  if (host.ArrayGrid == nullptr) return;
  const long current = host.GetLinearIndex(std::max<long>(host.ArrayGrid->Row, host.mFixedRows),
                                           std::max<long>(host.ArrayGrid->Col, host.mFixedCols));
  // The grid has moved its display already; it paints every cell from the copy, so that
  // drawn again it shows the copy as it now is, moved or not. (The grid is still inside
  // its move here: it is redrawn, never made again.)
  MoveGridLine(host, column, from, to, current);
  host.ArrayGrid->Invalidate();
}

}  // namespace

void ArrayGridHost::OnRowMovedHandler(TObject*, int from, int to) { carry_out_move(*this, false, from, to); }

void ArrayGridHost::OnColMovedHandler(TObject*, int from, int to) { carry_out_move(*this, true, from, to); }

}  // namespace kova::ide
