// The Grid's per-cell properties: the argument forms that address cells, one value per
// cell out of the argument, the setting of each property and the query's nested result
// (see qwi_grid.h).
#include <cmath>
#include <cstring>

#include "core/byte_order.h"
#include "core/frame.h"
#include "core/primitives.h"
#include "core/values.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "widgets/core/format_float.h"
#include "wi/grid/grid_coords.h"
#include "wi/grid/grid_ids.h"
#include "wi/grid/qwi_grid.h"

namespace kova {

using namespace qwi;

namespace {

// What one cell's value is.
namespace vkind {
// Sets and answers the per-cell properties from an argument that is either a plain numeric vector
// (row, column and perhaps a number) or a nested one (row list, column list and perhaps values).
// cell_property checks the shape with GetRowColCounts, then sends two elements to query_cells and
// three to set_cells. Both walk the listed rows and columns row by row and find each cell's grid
// position through IndexCell. Setting also takes the pair's value with IndexData and stores it
// with set_one_cell. What the cell's text cannot hold is kept in its CellSpec record, which a cell
// may lack.
constexpr int integral = 7;
constexpr int fraction = 9;
constexpr int text = 11;
}  // namespace vkind

// The most characters a cell's text and a format keep.
constexpr int text_most = 2046;
constexpr int format_most = 2047;

// The rank is stored as four times its value, so a matrix has 8 there; head writes it the same
// way.
uint32_t rank_of(const uint8_t* v) { return sub_rank4(v) / 4; }
uint32_t axis(const uint8_t* v, uint32_t k) { return rd32(v + arr::shape + 4 * k); }
bool numeric(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }
// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
uint32_t round4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

// Within 0.000001 of a whole number: that number.
bool near_whole(double x, long* out) {
  // The fraction has the sign of x, so both ends are tested: 2.9999995 leaves 0.9999995 and gives
  // 3, and -2.9999995 gives -3. A NaN or an infinity leaves a NaN fraction, which fails all the
  // tests and returns false without touching *out.
  const double t = std::trunc(x), f = x - t;
  if (f > 0.999999) *out = long(t) + 1;
  else if (f < -0.999999) *out = long(t) - 1;
  else if (f >= -0.000001 && f <= 0.000001) *out = long(t);
  else return false;
  return true;
}

// The rows (columns) an item lists: a scalar, a vector or a one-row matrix of numbers.
int listed_count(const uint8_t* item, int* n) {
  // Texts and nested items cannot number rows. An empty numeric vector passes with a count of 0,
  // which later makes an empty query result or a setting that does nothing.
  if (!numeric(sub_type(item))) return qerr::domain;
  switch (rank_of(item)) {
    case 0: *n = 1; return 0;
    case 1: *n = int(axis(item, 0)); return 0;
    case 2:
      if (axis(item, 0) != 1) return qerr::rank;
      *n = int(axis(item, 1));
      return 0;
    default: return qerr::rank;
  }
}

// A number of one element: the value, integral or not.
int one_number(const uint8_t* v, uint64_t k, double* number, long* integer, int* kind) {
  // Boolean and integer elements are integral by type; a float becomes integral only when
  // near_whole accepts it. When it does not, *integer is left alone, so callers must look at *kind
  // before using it.
  const uint8_t t = sub_type(v);
  uint8_t failed = 0;
  const double d = get_nth_float(uint32_t(k), v, &failed);
  if (failed) return qerr::domain;
  *number = d;
  if (t == ty::floating) {
    *kind = near_whole(d, integer) ? vkind::integral : vkind::fraction;
  } else {
    *integer = long(d);
    *kind = vkind::integral;
  }
  return 0;
}

// An item of a nested values array: one number, or a text.
int item_value(const uint8_t* item, double* number, long* integer, const char** text, int* length, int* kind) {
  // The text result points into the item's own data and is not copied, so it must be used while
  // the argument is still there.
  const uint8_t t = sub_type(item);
  if (t == ty::nested) return qerr::rank;
  if (t == ty::character) {
    // A text may be a scalar, a vector or a matrix of one row; its characters lie in one run in
    // each case.
    if (rank_of(item) == 2 && axis(item, 0) != 1) return qerr::rank;
    if (rank_of(item) > 2) return qerr::rank;
    *text = reinterpret_cast<const char*>(sub_data(item));
    *length = int(sub_count(item));
    *kind = vkind::text;
    return 0;
  }
  // A numeric item may have whatever rank it likes as long as it holds exactly one element.
  if (!numeric(t) || sub_count(item) != 1) return qerr::domain;
  return one_number(item, 0, number, integer, kind);
}

// The text of a value in the display font, cut to `most` characters.
AnsiString display_text(const char* internal, int length, int most) {
  // Clipping comes before the conversion, and fontout maps one character to one, so the limit
  // holds for the converted text too.
  const int n = length < most ? length : most;
  AnsiString out;
  std::string s(size_t(n), '\0');
  for (int k = 0; k < n; ++k) s[size_t(k)] = char(fontout(uint8_t(internal[k])));
  out.SetString(s.data(), n);
  return out;
}

// --- The query's result, built in one block ---------------------------------------------------

size_t text_item_size(size_t n) { return arr::shape + 4 + round4(n); }
constexpr size_t float_item_size = arr::shape + 8;
constexpr size_t int_item_size = arr::shape + 4;

// The common start of an array; `length` is the whole size in bytes, header included. The axes and
// data from arr::shape on are left to the caller.
void head(uint8_t* at, uint8_t type, uint32_t rank, uint32_t length) {
  wr32(at, 0);
  wr32(at + 4, length);
  at[arr::type] = type;
  at[arr::type + 1] = 0;
  wr16(at + arr::rank4, uint16_t(4 * rank));
}
uint8_t* put_text(uint8_t* at, const AnsiString& display) {
  const auto n = uint32_t(display.Length());
  const uint32_t length = uint32_t(text_item_size(n));
  head(at, ty::character, 1, length);
  wr32(at + arr::shape, n);
  uint8_t* d = at + arr::shape + 4;
  const auto* s = reinterpret_cast<const uint8_t*>(display.c_str());
  // The reverse direction of display_text: the grid's characters go back to the internal set, one
  // for one, so the length from the sizing pass still fits.
  for (uint32_t k = 0; k < n; ++k) d[k] = fontin(s[k]);
  // Clears the padding after the characters: 3 bytes for a text of 5, none for a text of 8.
  std::memset(d + n, 0, length - (arr::shape + 4 + n));
  return at + length;
}
uint8_t* put_float(uint8_t* at, double v) {
  head(at, ty::floating, 0, uint32_t(float_item_size));
  // Copied as bytes, so the place in the block need not be aligned for a double.
  std::memcpy(at + arr::shape, &v, 8);
  return at + float_item_size;
}
uint8_t* put_int(uint8_t* at, int32_t v) {
  head(at, ty::integer, 0, uint32_t(int_item_size));
  wr32(at + arr::shape, uint32_t(v));
  return at + int_item_size;
}

}  // namespace

// --- The argument ---------------------------------------------------------------------------------

int QwiGrid::GetRowColCounts(const uint8_t* value, int* rows, int* cols) {
  VStringGrid* g = grid();
  // The argument must be a vector in both forms. At least two elements are needed to name a cell;
  // the upper limit is left to cell_property.
  if (rank_of(value) != 1) return qerr::rank;
  if (sub_count(value) < 2) return qerr::length;
  // In the simple form the numbers name one cell and are not checked against the grid here. That
  // is why set_cells and query_cells test for cells outside it themselves.
  if (numeric(sub_type(value))) {
    *rows = *cols = 1;
    return 0;
  }
  if (sub_type(value) != ty::nested) return qerr::domain;
  const int32_t heads[2] = {g->FixedRows, g->FixedCols};
  // The grid's counts include the headings, while data numbers start after them: 10 rows with 2
  // headings leave 8 data rows, so 1 to 8 and -1 to -2 are accepted.
  const int32_t data[2] = {int32_t(g->RowCount) - heads[0], int32_t(g->ColCount) - heads[1]};
  int counts[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const uint8_t* item = sub_item(value, uint64_t(k));
    if (const int rc = listed_count(item, &counts[k])) return rc;
    // All listed numbers are checked before a cell is read or written, so a bad number late in a
    // list leaves no earlier cells changed.
    for (int e = 0; e < counts[k]; ++e) {
      int32_t n = 0;
      if (const int rc = get_indexed_integer(item, &n, uint32_t(e))) return rc;
      if (!grid_coords::inside(n, heads[k], data[k])) return gerr::index;
    }
  }
  *rows = counts[0];
  *cols = counts[1];
  if (sub_count(value) < 3) return 0;
  const uint8_t* values = sub_item(value, 2);
  const int n = counts[0], m = counts[1];
  switch (rank_of(values)) {
    // A scalar serves every cell, whatever the counts.
    case 0: return 0;
    case 1: {
      // One cell takes a whole text of whatever length; IndexData makes the same choice and the
      // two must agree.
      if (sub_type(values) == ty::character && n == 1 && m == 1) return 0;
      const auto length = int64_t(axis(values, 0));
      // A vector fits only a single row or a single column: 3 values fit 1 by 3 or 3 by 1, but 2
      // by 3 needs a matrix of that shape.
      return (n == 1 && length == m) || (m == 1 && length == n) ? 0 : qerr::length;
    }
    case 2: return int(axis(values, 0)) == n && int(axis(values, 1)) == m ? 0 : qerr::length;
    default: return qerr::rank;
  }
}

// Turns the pair (i, j) of list indexes, counted from 0, into a string-grid position. With 2
// heading rows, row 1 gives position 2 and row -1 gives position 1. Only the number 0 is refused
// here, so in the simple form the position can still lie outside the grid.
int QwiGrid::IndexCell(const uint8_t* value, int i, int j, int* row, int* col) {
  VStringGrid* g = grid();
  int32_t r = 0, c = 0;
  if (numeric(sub_type(value))) {
    if (i != 0 || j != 0) return gerr::index;
    if (const int rc = get_indexed_integer(value, &r, 0)) return rc;
    if (const int rc = get_indexed_integer(value, &c, 1)) return rc;
  } else {
    if (const int rc = get_indexed_integer(sub_item(value, 0), &r, uint32_t(i))) return rc;
    if (const int rc = get_indexed_integer(sub_item(value, 1), &c, uint32_t(j))) return rc;
  }
  *row = grid_coords::position(r, g->FixedRows);
  *col = grid_coords::position(c, g->FixedCols);
  return *row == grid_coords::none || *col == grid_coords::none ? gerr::index : 0;
}

int QwiGrid::IndexData(const uint8_t* value, int i, int j, double* number, long* integer, const char** text,
                       int* length, int* kind) {
  // In the simple form the number is the third element. Since a float vector always yields a
  // fraction, the attributes, which demand an integral kind, refuse it even when the number is
  // whole.
  if (numeric(sub_type(value))) {
    double d = 0;
    if (const int rc = get_indexed_float(value, &d, 2)) return rc;
    *number = d;
    // A float's third number is never integral here.
    *kind = sub_type(value) == ty::floating ? vkind::fraction : vkind::integral;
    *integer = long(d);
    return 0;
  }
  const uint8_t* values = sub_item(value, 2);
  const uint8_t t = sub_type(values);
  uint64_t k = 0;
  switch (rank_of(values)) {
    case 0:
      // A nested scalar hands its one item to every cell, so one text can fill a whole range.
      if (t == ty::nested) return item_value(sub_item(values, 0), number, integer, text, length, kind);
      k = 0;
      break;
    case 1:
      if (t == ty::character) {
        // One cell takes the whole text.
        int n = 0, m = 0;
        // The counts are not passed in, so they are taken again from the row and column lists to
        // recognise the one-cell case.
        if (listed_count(sub_item(value, 0), &n) == 0 && listed_count(sub_item(value, 1), &m) == 0 && n == 1 &&
            m == 1) {
          *text = reinterpret_cast<const char*>(sub_data(values));
          *length = int(sub_count(values));
          *kind = vkind::text;
          return 0;
        }
      }
      // GetRowColCounts let a vector through only for one row or one column, so i or j is 0 and
      // the sum is the index along the other.
      k = uint64_t(i) + uint64_t(j);
      break;
    // Matrix elements lie row by row: in a 2 by 3 matrix, i = 1 and j = 2 give element 5.
    case 2: k = uint64_t(i) * axis(values, 1) + uint64_t(j); break;
    default: return qerr::rank;
  }
  if (k >= sub_count(values)) return gerr::index;
  if (t == ty::nested) return item_value(sub_item(values, k), number, integer, text, length, kind);
  // A character array that is not one cell's whole text gives each cell a single character.
  if (t == ty::character) {
    *text = reinterpret_cast<const char*>(sub_data(values) + k);
    *length = 1;
    *kind = vkind::text;
    return 0;
  }
  if (!numeric(t)) return qerr::domain;
  return one_number(values, k, number, integer, kind);
}

// --- Setting and querying ------------------------------------------------------------------------

int QwiGrid::cell_property(int32_t id, const uint8_t* value) {
  int rows = 0, cols = 0;
  if (const int rc = GetRowColCounts(value, &rows, &cols)) return rc;
  const uint64_t n = sub_count(value);
  if (n == 2) return query_cells(id, value, rows, cols);
  if (n != 3) return qerr::length;
  if (id == gid::valid) return qerr::domain;
  return set_cells(id, value, rows, cols);
}

int QwiGrid::set_cells(int32_t id, const uint8_t* value, int rows, int cols) {
  VStringGrid* g = grid();
  const bool simple = numeric(sub_type(value));
  int rc = 0;
  // The walk stops at the first error, and cells set before it keep their new values. `break`
  // leaves only the inner loop; the test of rc ends the outer one.
  for (int i = 0; i < rows && rc == 0; ++i)
    for (int j = 0; j < cols && rc == 0; ++j) {
      int row = 0, col = 0;
      if ((rc = IndexCell(value, i, j, &row, &col))) break;
      double number = 0;
      long integer = 0;
      const char* text = nullptr;
      int length = 0, kind = 0;
      if ((rc = IndexData(value, i, j, &number, &integer, &text, &length, &kind))) break;
      // A cell outside the grid, which only the simple form reaches, takes nothing.
      if (simple && (row >= int32_t(g->RowCount) || col >= int32_t(g->ColCount) || row < 0 || col < 0)) continue;
      rc = set_one_cell(id, row, col, number, integer, text, length, kind);
    }
  // These four change a cell's look through its record without assigning its text, so the grid is
  // redrawn once after the loop. That happens after an error too, since earlier cells may already
  // have changed.
  switch (id) {
    case gid::fontstyle:
    case gid::colortext:
    case gid::colorback:
    case gid::textalign: g->Invalidate(); break;
    default: break;
  }
  return rc;
}

int QwiGrid::set_one_cell(int32_t id, int row, int col, double number, long integer, const char* text, int length,
                          int kind) {
  VStringGrid* g = grid();
  switch (id) {
    case gid::text:
      if (kind != vkind::text) return qerr::domain;
      g->Cells[col][row] = display_text(text, length, text_most);
      return 0;
    case gid::value: {
      if (kind == vkind::text) {
        // A cell that was a number must stop being one, or a query of `value` would still answer
        // with the old number. A record is not made just to hold a text.
        if (CellSpec* record = g->CellRecord(col, row)) record->kind = cell_kind::text;
        g->Cells[col][row] = display_text(text, length, text_most);
        return 0;
      }
      // AllocateCellSpec takes the row first, while CellRecord and Cells take the column first.
      CellSpec* record = AllocateCellSpec(row, col);
      if (!record) return qerr::no_memory;
      record->kind = cell_kind::number;
      record->number = number;
      record->valid = 1;
      // The record keeps the exact number and the cell shows it in the record's format, so a query
      // returns the number without the rounding of the display.
      g->Cells[col][row] = FormatFloat(AnsiString(record->format.c_str()), number);
      return 0;
    }
    case gid::format: {
      if (kind != vkind::text) return qerr::domain;
      CellSpec* record = AllocateCellSpec(row, col);
      if (!record) return qerr::no_memory;
      // Giving a format makes the cell a number cell. The format is stored in its display
      // characters, and put_text turns them back on a query.
      record->kind = cell_kind::number;
      const AnsiString f = display_text(text, length, format_most);
      record->format.assign(f.c_str(), size_t(f.Length()));
      // The shown text is made anew from the stored number only if that number is valid; otherwise
      // the text stays as it is.
      if (record->valid) g->Cells[col][row] = FormatFloat(f, record->number);
      return 0;
    }
    default: break;
  }
  // The attributes: whole numbers only.
  if (kind != vkind::integral) return qerr::domain;
  CellSpec* record = AllocateCellSpec(row, col);
  if (!record) return qerr::no_memory;
  const auto v = int32_t(integer);
  switch (id) {
    case gid::fontstyle: record->fontStyle = v; break;
    case gid::colortext: record->textColour = v; break;
    case gid::colorback: record->backColour = v; break;
    // Inherited alignment is kept as 0 in the record, unlike the colours and the font style, which
    // store the value as given.
    case gid::textalign: record->align = v == cell_inherit ? 0 : v; break;
    // This flag and the one for protect are kept inverted, so 0 means the ordinary state: a value
    // of 5 stores 0 and is read back as 1, the same answer as for a cell without a record.
    case gid::allowselection: record->noSelect = v == 0 ? 1 : 0; break;
    case gid::protect: record->unprotected = v == 0 ? 1 : 0; break;
    default: return qerr::domain;
  }
  return 0;
}

int QwiGrid::query_cells(int32_t id, const uint8_t* value, int rows, int cols) {
  VStringGrid* g = grid();
  const bool simple = numeric(sub_type(value));
  const int32_t total_rows = g->RowCount, total_cols = g->ColCount;
  // GetRowColCounts has already refused such cells in the nested form. In the simple form they
  // answer as empty cells without a record.
  const auto outside = [&](int row, int col) {
    return simple && (row < 0 || col < 0 || row >= total_rows || col >= total_cols);
  };
  static const AnsiString empty;
  // Must give exactly the bytes that the second pass writes for the same cell, because the block
  // is not enlarged later. A new property with a text or float answer needs a case here as well as
  // below.
  const auto item_size = [&](int row, int col) -> size_t {
    const CellSpec* record = outside(row, col) ? nullptr : g->CellRecord(col, row);
    switch (id) {
      case gid::text: return text_item_size(size_t(outside(row, col) ? 0 : g->Cells[col][row].operator AnsiString const&().Length()));
      case gid::value:
        if (record && record->kind == cell_kind::number) return float_item_size;
        return text_item_size(size_t(outside(row, col) ? 0 : g->Cells[col][row].operator AnsiString const&().Length()));
      case gid::format: return text_item_size(record ? record->format.size() : 0);
      default: return int_item_size;
    }
  };
  const uint64_t count = uint64_t(rows) * uint64_t(cols);
  // No cells: an empty matrix whose prototype is an item of the property's kind.
  if (count == 0) {
    const bool texts = id == gid::text || id == gid::value || id == gid::format;
    // Both axes are kept, so 3 rows and no columns answer with a 3 by 0 matrix.
    return leave_result(empty_nested({uint32_t(rows), uint32_t(cols)}, texts ? text_image("") : ints_image({0}, {})));
  }
  // First pass: the size of every item.
  const size_t slot_area = arr::shape + 8;
  size_t total = slot_area + 4 * count;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      int row = 0, col = 0;
      if (const int rc = IndexCell(value, i, j, &row, &col)) return rc;
      total += item_size(row, col);
    }
  std::vector<uint8_t> block;
  try {
    block.assign(round4(total), 0);
  } catch (const std::bad_alloc&) {
    return qerr::no_memory;
  }
  uint8_t* base = block.data();
  head(base, ty::nested, 2, uint32_t(block.size()));
  wr32(base + arr::shape, uint32_t(rows));
  wr32(base + arr::shape + 4, uint32_t(cols));
  uint8_t* at = base + slot_area + 4 * count;
  uint64_t slot = 0;
  // Second pass: each item at the end of the block.
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j, ++slot) {
      int row = 0, col = 0;
      // The result is not tested, since the first pass has already succeeded with the same
      // argument.
      IndexCell(value, i, j, &row, &col);
      // The slot holds the item's distance in bytes from the start of the block, so the block can
      // be moved as a whole.
      wr32(base + slot_area + 4 * slot, uint32_t(at - base));
      const bool out = outside(row, col);
      const CellSpec* record = out ? nullptr : g->CellRecord(col, row);
      // Both choices are references to existing strings, so no text is copied; this is what the
      // static empty string is for.
      const AnsiString& text = out ? empty : static_cast<AnsiString const&>(g->Cells[col][row]);
      const bool numberCell = record && record->kind == cell_kind::number;
      switch (id) {
        case gid::text: at = put_text(at, text); break;
        case gid::value:
          // A number cell whose number is not valid answers with conversionErrorValue instead of
          // the stored number.
          at = numberCell ? put_float(at, record->valid ? record->number : conversionErrorValue) : put_text(at, text);
          break;
        case gid::format: at = put_text(at, record ? AnsiString(record->format.c_str()) : empty); break;
        case gid::textalign: at = put_int(at, out ? g->DefaultAlign(col, row, cell_kind::text) : g->EffectiveAlign(col, row)); break;
        case gid::colortext: at = put_int(at, record ? record->textColour : cell_inherit); break;
        case gid::colorback: at = put_int(at, record ? record->backColour : cell_inherit); break;
        case gid::fontstyle: at = put_int(at, record ? record->fontStyle : cell_inherit); break;
        case gid::allowselection: at = put_int(at, record && record->noSelect ? 0 : 1); break;
        case gid::protect: at = put_int(at, record && record->unprotected ? 0 : 1); break;
        // Cells that hold no number count as valid.
        case gid::valid: at = put_int(at, numberCell ? record->valid : 1); break;
        default: return qerr::domain;
      }
    }
  return leave_result(std::move(block));
}

// Answers for the grid's current cell. Only `value` on a number cell gives a float; in the other
// cases the cell's shown text is returned.
int QwiGrid::current_cell(int32_t id, uint8_t* result, uint32_t space) {
  VStringGrid* g = grid();
  const int row = g->Row, col = g->Col;
  const CellSpec* record = g->CellRecord(col, row);
  if (id == gid::value && record && record->kind == cell_kind::number)
    return deliver(result, space, floats_image({record->valid ? record->number : conversionErrorValue}, {}));
  const AnsiString& text = g->Cells[col][row];
  return return_translated_text(result, text.c_str(), space);
}

}  // namespace kova
