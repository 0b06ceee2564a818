// The array editor's clipboard and imports (see the header), and the grid's side of them.
#include "ide/editors/array_clipboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/primitives.h"
#include "ide/editors/array_grid.h"
#include "marshal/marshal.h"
#include "wi/host/host_clipboard.h"
#include "widgets/text/inplace_edit.h"

namespace kova::ide {

namespace {

// A block begins with 12 bytes, followed by 4 for each axis length. That gives 20 here, 16 for the
// text vectors PlaceArray builds, and 12 plus the value itself for the two scalar sizes below.
constexpr size_t matrix_head = 20;          // header of a matrix block
constexpr size_t integer_scalar_bytes = 16;
constexpr size_t float_scalar_bytes = 20;

bool is_numeric(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }

// Rows and columns of the plane the grid shows: 1 × 1 for a scalar, 1 × n for a vector.
void plane_shape(const uint8_t* a, uint32_t& rows, uint32_t& cols) {
  const int r = block_rank(a);
  rows = r >= 2 ? block_axis(a, r - 2) : 1;
  cols = r >= 1 ? block_axis(a, r - 1) : 1;
}

// Element i of a simple numeric array as a double.
double number_at(const uint8_t* a, uint32_t i) {
  const uint8_t* d = block_data(a);
  switch (block_type(a)) {
    case ty::boolean: return get_bit(d, i) ? 1.0 : 0.0;
    case ty::integer: {
      int32_t v;
      std::memcpy(&v, d + 4 * size_t(i), 4);
      return v;
    }
    case ty::floating: {
      double v;
      // Copied out with memcpy because block data need not be aligned for its type: the doubles of
      // a matrix begin at byte 20.
      std::memcpy(&v, d + 8 * size_t(i), 8);
      return v;
    }
    default: {
      uint8_t failed = 0;
      return get_nth_float(i, a, &failed);
    }
  }
}

void write_matrix_header(uint8_t* b, size_t length, uint8_t type, uint32_t rows, uint32_t cols) {
  std::memset(b, 0, matrix_head);
  set_block_word(b, blk::length, uint32_t(length));
  b[blk::type] = type;
  const uint16_t r4 = 8;
  std::memcpy(b + blk::rank4, &r4, 2);
  set_block_word(b, blk::shape, rows);
  set_block_word(b, blk::shape + 4, cols);
}

// A packed copy of the working copy in a block of its own: every item inside it.
uint8_t* packed_copy(ArrayWorkingCopy& copy) {
  // A nested copy is measured in one pass and written in a second, with its items fetched through
  // ItemAt. Each offset counts from the start of the block: with four items in a matrix the first
  // offset is 20 + 16 = 36, and the next is 36 plus the first item's length. The caller owns the
  // malloc'd block; null means no memory, and the working copy is untouched either way.
  const uint8_t* a = copy.mWorkArray;
  if (block_type(a) != ty::nested) {
    const size_t length = block_word(a, blk::length);
    auto* b = static_cast<uint8_t*>(std::malloc(length));
    if (b != nullptr) std::memcpy(b, a, length);
    return b;
  }
  const uint32_t n = block_count(a);
  const size_t head = header_bytes(block_rank(a));
  size_t length = head + 4 * size_t(n);
  for (uint32_t i = 0; i < n; ++i) length += block_word(copy.ItemAt(i), blk::length);
  auto* b = static_cast<uint8_t*>(std::malloc(length));
  if (b == nullptr) return nullptr;
  std::memcpy(b, a, head);
  set_block_word(b, blk::length, uint32_t(length));
  size_t at = head + 4 * size_t(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* item = copy.ItemAt(i);
    const uint32_t il = block_word(item, blk::length);
    std::memcpy(b + at, item, il);
    set_block_word(b + head, 4 * size_t(i), uint32_t(at));
    at += il;
  }
  return b;
}

// The numeric store without an undo record of its own: a value the copy's type holds is
// written in place, any other goes through PokeNumericValue, which widens the copy.
bool store_number(ArrayWorkingCopy& copy, double v, uint32_t i) {
  // Type and data address are read again on every call, because an earlier value may have made
  // PokeNumericValue widen the copy. In an integer copy 7 is stored in place, while 2.5 or
  // 3000000000 takes the widening path; NaN fails the range tests and goes that way too.
  uint8_t* d = block_data(copy.mWorkArray);
  switch (block_type(copy.mWorkArray)) {
    case ty::floating: std::memcpy(d + 8 * size_t(i), &v, 8); return true;
    case ty::integer:
      if (v >= -2147483648.0 && v <= 2147483647.0 && v == std::trunc(v)) {
        const auto n = int32_t(v);
        std::memcpy(d + 4 * size_t(i), &n, 4);
        return true;
      }
      break;
    case ty::boolean:
      if (v == 0 || v == 1) {
        put_bit(d, i, v == 1);
        return true;
      }
      break;
    default: break;
  }
  return copy.PokeNumericValue(v, long(i), true) == wcode::ok;
}

}  // namespace

// Both corners are inclusive and must be in order, r0 ≤ r1 and c0 ≤ c1, since the unsigned sizes
// would wrap otherwise; CopyGridSelection checks this. The block is emptied first, so it holds
// nothing after a failure.
int MakeCopiedBlock(ArrayWorkingCopy& copy, uint32_t r0, uint32_t r1, uint32_t c0, uint32_t c1, array_image& block) {
  block.reset();
  const uint8_t* a = copy.mWorkArray;
  if (a == nullptr) return wcode::unsupported;
  const uint8_t t = block_type(a);
  const bool nested = t == ty::nested;
  if (!is_numeric(t) && !nested) return wcode::unsupported;
  const uint32_t rows = r1 - r0 + 1, cols = c1 - c0 + 1;
  const size_t cells = size_t(rows) * cols;
  // GetLinearIndex counts grid cells, headings included, so the fixed rows and columns are added
  // to array positions. It is asked once per row; the cells of a row follow one another in the
  // data.
  auto start_of_row = [&](uint32_t row) {
    return uint32_t(copy.GetLinearIndex(long(row) + copy.mFixedRows, long(c0) + copy.mFixedCols));
  };
  // The whole size must be known before the one allocation. A numeric selection of 2 rows and 3
  // columns takes 20 + 6 × 8 = 68 bytes; a nested one takes 20 + 6 × 4 = 44 plus the lengths of
  // its items.
  size_t length = matrix_head + cells * (nested ? 4 : 8);
  if (nested) {
    for (uint32_t row = r0; row <= r1; ++row) {
      const uint32_t first = start_of_row(row);
      for (uint32_t k = 0; k < cols; ++k) length += block_word(copy.ItemAt(first + k), blk::length);
    }
  }
  block.reset(static_cast<uint8_t*>(std::malloc(length)));
  if (!block) {
    copy.OutOfMemory("Could not allocate memory for clipboard copy");
    return wcode::no_memory;
  }
  uint8_t* b = block.get();
  write_matrix_header(b, length, nested ? ty::nested : ty::floating, rows, cols);
  uint8_t* out = b + matrix_head;
  size_t at = matrix_head + 4 * cells;
  const uint8_t* d = block_data(a);
  for (uint32_t row = r0; row <= r1; ++row) {
    const uint32_t first = start_of_row(row);
    if (nested) {
      for (uint32_t k = 0; k < cols; ++k) {
        const uint8_t* item = copy.ItemAt(first + k);
        const uint32_t il = block_word(item, blk::length);
        std::memcpy(b + at, item, il);
        set_block_word(out, 0, uint32_t(at));
        out += 4;
        at += il;
      }
    } else if (t == ty::integer) {
      for (uint32_t k = 0; k < cols; ++k, out += 8) {
        int32_t v;
        std::memcpy(&v, d + 4 * (size_t(first) + k), 4);
        const double x = v;
        std::memcpy(out, &x, 8);
      }
    } else {
      for (uint32_t k = 0; k < cols; ++k, out += 8) {
        const double x = number_at(a, first + k);
        std::memcpy(out, &x, 8);
      }
    }
  }
  return wcode::ok;
}

// Source checks come first, then the undo record, then growth, nesting or a plain copy, and only
// then the cell writes. That order keeps the recorded block unwritten, so a failure at a later
// step can go back to it. A refused source leaves the copy with no new record.
int PlaceArray(ArrayWorkingCopy& copy, const uint8_t* source, uint32_t row, uint32_t col, PlacedArray& placed) {
  placed = PlacedArray{};
  if (copy.mWorkArray == nullptr || source == nullptr) return wcode::unsupported;
  const int sr = block_rank(source);
  if (sr > 2) {
    copy.ShowError("Cannot insert array into grid - rank is more than 2");
    return wcode::rank;
  }
  const uint8_t st = block_type(source);
  const bool chars = st == ty::character;
  // A character source goes in as text: one character vector of each of its rows, down
  // one column.
  uint32_t srows = sr == 2 ? block_axis(source, 0) : 1;
  // A scalar counts as 1 by 1 and a vector as one row. A character matrix of 3 by 5 becomes 3 rows
  // by 1 column, with 5 kept in rowLength.
  uint32_t scols = sr == 0 ? 1 : block_axis(source, sr - 1);
  uint32_t rowLength = 0;
  if (chars) {
    rowLength = scols;
    scols = 1;
  }
  placed.rows = srows;
  placed.cols = scols;
  const int rank = block_rank(copy.mWorkArray);
  uint32_t prows, pcols;
  plane_shape(copy.mWorkArray, prows, pcols);
  // Added in 64 bits so that a large position plus a large size cannot wrap and seem to fit. In a
  // 4 by 5 plane, a 2 by 3 source at row 3, column 1 fits across (4 ≤ 5) but not down (5 > 4).
  const bool fits = uint64_t(col) + scols <= pcols && uint64_t(row) + srows <= prows;
  if (!fits && rank >= 3)
    copy.ShowError("Array is too large to insert into current array at current position - extra data will be ignored");
  const bool grow = !fits && rank <= 2;
  placed.start = copy.GetLinearIndex(long(row) + copy.mFixedRows, long(col) + copy.mFixedCols);
  if (copy.CreateGridUndo(GridUndoRecord::whole_array, placed.start) == nullptr) {
    copy.OutOfMemory("Error creating undo record");
    return wcode::no_memory;
  }
  uint8_t* const held = copy.mWorkArray;  // the record's block
  // Before any new block, a failure only takes the record off again; after, it is undone.
  auto give_up = [&](const char* text) {
    copy.OutOfMemory(text);
    if (copy.mWorkArray == held) {
      copy.DropGridUndo();
    } else {
      copy.UndoGridChange();
      placed.regrid = true;
    }
    return wcode::no_memory;
  };

  bool grown = false;
  if (grow) {
    // Only the overhang is added: the 2 by 3 source at row 3, column 1 of a 4 by 5 matrix adds
    // max(3 + 2 - 4, 0) = 1 row and max(1 + 3 - 5, 0) = 0 columns. Signed 64-bit sums let the
    // difference go below zero.
    const uint32_t rowsNow = rank == 2 ? block_axis(held, 0) : 1, colsNow = rank == 0 ? 1 : block_axis(held, rank - 1);
    const int addRows = int(std::max<int64_t>(int64_t(row) + srows - rowsNow, 0));
    const int addCols = int(std::max<int64_t>(int64_t(col) + scols - colsNow, 0));
    if (copy.InsertRowsCols(int(rowsNow), addRows, int(colsNow), addCols) != wcode::ok)
      return give_up("Could not allocate memory to expand array");
    grown = copy.mWorkArray != held;
    copy.SetArrayModified(true);
  }
  const uint8_t wt = block_type(copy.mWorkArray);
  // Text, items, and numbers into references all need a nested copy.
  const bool nest = wt != ty::nested && (st == ty::nested || chars || wt == ty::object_ref);
  bool nested = false;
  if (nest) {
    uint8_t* before = copy.mWorkArray;
    if (copy.ConvertToNest() != wcode::ok) return give_up("Error converting array to nested");
    if (before != held) std::free(before);  // the grown block, which no record holds
    nested = true;
  }
  // No step so far has replaced the recorded block, so the cells must be written into a fresh
  // copy, or undo would give back the changed values. The packed copy has its items inside it and
  // goes in with mNestDirty cleared.
  if (!grown && !nested) {
    uint8_t* fresh = packed_copy(copy);
    if (fresh == nullptr) return give_up("Cannot complete insertion - out of memory");
    copy.mWorkArray = fresh;
    copy.mWorkArraySize = block_word(fresh, blk::length);
    copy.mNestDirty = false;
  }
  placed.regrid = grown || nested;

  plane_shape(copy.mWorkArray, prows, pcols);
  const bool intoNested = block_type(copy.mWorkArray) == ty::nested;
  const uint8_t* sd = block_data(source);
  std::vector<uint8_t> item;
  for (uint32_t i = 0; i < srows && row + i < prows; ++i) {
    const uint32_t rowStart = uint32_t(copy.GetLinearIndex(long(row + i) + copy.mFixedRows, long(col) + copy.mFixedCols));
    for (uint32_t j = 0; j < scols && col + j < pcols; ++j) {
      const uint32_t s = i * scols + j;
      const long index = long(rowStart) + j;
      if (!intoNested) {
        if (!store_number(copy, number_at(source, s), uint32_t(index)))
          return give_up("Could not save value into array");
        continue;
      }
      if (is_numeric(st)) {
        const double v = number_at(source, s);
        // The 20 bytes have room for either scalar. A whole value in the 32-bit range becomes an
        // integer item whatever the source type, so 3.0 goes in as integer 3 and 2.5 as a float.
        item.resize(std::max(integer_scalar_bytes, float_scalar_bytes));
        if (v >= -2147483648.0 && v <= 2147483647.0 && v == std::trunc(v))
          return_integer_scalar(item.data(), int32_t(v));
        else
          return_float_scalar(item.data(), v);
      } else if (chars) {
        // The 16 header bytes plus the text rounded up to a multiple of 4: 5 characters give 5 +
        // 19 = 24, that is 16 + 8, and an empty row gives 16. The zero fill covers the padding.
        const size_t length = (rowLength + 19) & ~size_t(3);
        item.assign(length, 0);
        set_block_word(item.data(), blk::length, uint32_t(length));
        item[blk::type] = ty::character;
        item[blk::rank4] = 4;
        set_block_word(item.data(), blk::shape, rowLength);
        std::memcpy(item.data() + 16, sd + size_t(i) * rowLength, rowLength);
      } else if (st == ty::nested) {
        // Item offsets count from the start of the source block, not from its data, and each item
        // carries its own length.
        const uint8_t* from = source + block_word(sd, 4 * size_t(s));
        item.assign(from, from + block_word(from, blk::length));
      } else {
        return give_up("Unexpected data type in array");
      }
      if (!copy.ReplaceItem(uint32_t(index), item.data())) return give_up("Cannot get memory to save value");
    }
  }
  copy.SetArrayModified(true);
  return wcode::ok;
}

int ImportCodeForFilter(int filterIndex) {
  return filterIndex == 1 ? conv::csv : filterIndex == 2 ? conv::tsv : conv::slk;
}

// --- The grid's side --------------------------------------------------------------------------

void ArrayGridHost::InsertArrayIntoGrid(const uint8_t* array) {
  if (ArrayGrid == nullptr || mWorkArray == nullptr || array == nullptr) return;
  const TGridRect selection = ArrayGrid->Selection;
  // A selection in the headings gives a negative difference and is taken as the first row or
  // column.
  const auto col = uint32_t(std::max(selection.Left - mFixedCols, 0));
  const auto row = uint32_t(std::max(selection.Top - mFixedRows, 0));
  int planes[max_edit_rank];
  std::copy(mPlaneIndex, mPlaneIndex + max_edit_rank, planes);
  PlacedArray placed;
  const int rc = PlaceArray(*this, array, row, col, placed);
  if (placed.regrid) {
    // Made again for the grown, nested or restored copy, on the same plane.
    ResetGrid();
    SetupGrid();
    RethinkGridDimensions();
    // The last two axes form the plane itself, so only an axis k with k + 2 < rank has a tab to
    // set: just axis 0 for rank 3.
    std::copy(planes, planes + max_edit_rank, mPlaneIndex);
    for (int k = 0; k < max_edit_rank; ++k)
      if (mPlaneTabs[k] != nullptr && k + 2 < block_rank(mWorkArray)) mPlaneTabs[k]->TabIndex = mPlaneIndex[k];
  }
  if (rc != wcode::ok) {
    if (placed.regrid) SelectCell(placed.start);
    RedrawStatusArea();
    return;
  }
  // The placed block selected and the start cell in view.
  const auto cellRow = int32_t(row) + mFixedRows, cellCol = int32_t(col) + mFixedCols;
  // placed holds the full size of the source, which may reach past a copy that could not grow, so
  // the selection ends at the last grid row and column.
  const int32_t lastRow = int32_t(ArrayGrid->RowCount) - 1, lastCol = int32_t(ArrayGrid->ColCount) - 1;
  const TGridRect block{cellCol, cellRow, std::min(cellRow + int32_t(placed.rows) - 1, lastRow),
                        std::min(cellCol + int32_t(placed.cols) - 1, lastCol)};
  ArrayGrid->Selection = block;
  ArrayGrid->EnsureRowVisible(TableIndexT(cellRow + 1));
  ArrayGrid->EnsureColumnVisible(TableIndexT(cellCol + 1));
  bool canSelect = true;
  OnCellSelectHandler(nullptr, cellCol, cellRow, canSelect);
  GiveGridFocus();
  ArrayGrid->Invalidate();
}

void ArrayGridHost::CopyGridSelection(apl_task* task) {
  if (ArrayGrid == nullptr || mWorkArray == nullptr) return;
  if (EditingInPlace()) {
    ArrayGrid->GetInplaceEditor()->CopyToClipboard();
    return;
  }
  const TGridRect s = ArrayGrid->Selection;
  const int c0 = s.Left - mFixedCols, c1 = s.Right - mFixedCols;
  const int r0 = s.Top - mFixedRows, r1 = s.Bottom - mFixedRows;
  // Refuses a selection in the headings or with its corners out of order, before the casts to
  // unsigned in the call below.
  if (c0 < 0 || r0 < 0 || c0 > c1 || r0 > r1) return;
  array_image block;
  if (MakeCopiedBlock(*this, uint32_t(r0), uint32_t(r1), uint32_t(c0), uint32_t(c1), block) != wcode::ok) return;
  write_array_to_clipboard(block.get(), task);
}

void ArrayGridHost::PasteIntoGrid() {
  if (EditingInPlace()) {
    ArrayGrid->GetInplaceEditor()->PasteFromClipboard();
    return;
  }
  if (ArrayGrid == nullptr) return;
  array_image array;
  if (get_array_from_clipboard(array) != 0 || !array) return;
  InsertArrayIntoGrid(array.get());
}

void ArrayGridHost::ImportIntoGrid(const char* text, size_t length, int format) {
  if (ArrayGrid == nullptr) return;
  // The converters read two zero bytes past the text.
  std::string padded(text, length);
  padded.append(2, '\0');
  array_image array;
  char message[conv::message_size + 1] = {};
  if (convert_import(padded.data(), length, format, array, message) != 0) {
    char shown[256] = {};
    string_internal_to_font(message, shown, sizeof shown);
    ShowError(std::string("Could not import data - ") + shown);
    return;
  }
  InsertArrayIntoGrid(array.get());
}

}  // namespace kova::ide

// --- The window's commands ----------------------------------------------------------------------

#include "commands/sequential_files.h"
#include "ide/editors/general_edit_window.h"
#include "widgets/controls/application.h"
#include "widgets/controls/file_dialogs.h"

// The window shows either its text contents or the grid, and the text, when visible, takes the
// command; Paste and the file import choose in the same way.
void TAPLGeneralEditWin::EditCopyItemClick(TObject*) {
  if (TAPLShellText::Contents->IsVisible()) {
    TAPLShellText::Contents->CopyToClipboard();
    return;
  }
  CopyGridSelection(Task());
}

void TAPLGeneralEditWin::EditPasteItemClick(TObject*) {
  if (TAPLShellText::Contents->IsVisible()) {
    TAPLShellText::Contents->PasteFromClipboard();
    return;
  }
  PasteIntoGrid();
}

void TAPLGeneralEditWin::InserttextfileItemClick(TObject* sender) {
  if (TAPLShellText::Contents->IsVisible()) {
    TAPLEditWin::InserttextfileItemClick(sender);
    return;
  }
  if (ArrayGrid == nullptr) return;
  OpenDialog->Filter = AnsiString("Comma-separated variable|*.csv|Tab-separated variable|*.tsv|SYLK format (.slk)|*.slk");
  OpenDialog->FilterIndex = 1;
  if (!OpenDialog->Execute()) return;
  const int format = kova::ide::ImportCodeForFilter(int(OpenDialog->FilterIndex));
  // The loaded text must be freed here with std::free. ImportIntoGrid works on a padded copy of
  // its own, so nothing refers to this buffer once it returns.
  char* text = kova::load_file(OpenDialog->FileName.c_str());
  if (text == nullptr) {
    TApplication::MessageBox("Could not read contents of file - I/O error", "KOVA Error", 65);
    return;
  }
  ImportIntoGrid(text, std::strlen(text), format);
  std::free(text);
}
