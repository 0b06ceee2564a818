// The Grid's row and column operations: inserting and deleting rows and columns with
// their texts and records, their heights and widths, and the cell under a point (see
// qwi_grid.h). Rows and columns share the code: `columns` chooses.
#include <cmath>
#include <new>
#include <vector>

#include "core/byte_order.h"
#include "core/frame.h"
#include "core/primitives.h"
#include "core/values.h"
#include "marshal/marshal.h"
#include "wi/grid/grid_coords.h"
#include "wi/grid/grid_ids.h"
#include "wi/grid/qwi_grid.h"

namespace kova {

using namespace qwi;

namespace {

// Inserts, deletes and sizes rows or columns, and finds the cell under a point. Inserting and
// deleting first work out a map of line numbers from the argument and touch the cells only when
// every number has been accepted. The `lines` struct then moves texts and records, swapping the
// two coordinates as `columns` demands. These marks stand in the map for lines without a source;
// real lines are 0 or more, so they cannot be confused.
constexpr int32_t new_line = -1;
constexpr int32_t deleted_line = -2;

bool numeric(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }
uint32_t rank_of(const uint8_t* v) { return sub_rank4(v) / 4; }
uint32_t axis(const uint8_t* v, uint32_t k) { return rd32(v + arr::shape + 4 * k); }

// The rows or the columns of a grid, one way of looking at its cells.
struct lines {
  VStringGrid* g;
  bool columns;
  int32_t count() const { return columns ? int32_t(g->ColCount) : int32_t(g->RowCount); }
  int32_t across() const { return columns ? int32_t(g->RowCount) : int32_t(g->ColCount); }
  int32_t heads() const { return columns ? int32_t(g->FixedCols) : int32_t(g->FixedRows); }
  void set_count(int32_t n) const {
    if (columns) g->ColCount = n;
    else g->RowCount = n;
  }
  int col(int32_t line, int32_t k) const { return columns ? line : k; }
  int row(int32_t line, int32_t k) const { return columns ? k : line; }
  // Line `to` takes the texts and records of line `from`, which keeps no records.
  void move(int32_t from, int32_t to) const {
    for (int32_t k = 0, n = across(); k < n; ++k) {
      g->Cells[col(to, k)][row(to, k)] = g->Cells[col(from, k)][row(from, k)];
      g->Objects[col(to, k)][row(to, k)] = g->Objects[col(from, k)][row(from, k)];
      g->Objects[col(from, k)][row(from, k)] = nullptr;
    }
  }
  // Empty texts and no records (those there are freed when `free`).
  void clear(int32_t line, bool free) const {
    static const AnsiString empty;
    for (int32_t k = 0, n = across(); k < n; ++k) {
      if (free && g->CellRecord(col(line, k), row(line, k))) g->FreeCellRecord(col(line, k), row(line, k));
      g->Objects[col(line, k)][row(line, k)] = nullptr;
      g->Cells[col(line, k)][row(line, k)] = empty;
    }
  }
  void free_records(int32_t line) const {
    for (int32_t k = 0, n = across(); k < n; ++k)
      if (g->CellRecord(col(line, k), row(line, k))) g->FreeCellRecord(col(line, k), row(line, k));
  }
  int32_t size(int32_t line) const { return columns ? g->GetProperty_ColWidth(line) : g->GetProperty_RowHeight(line); }
  void set_size(int32_t line, int32_t s) const {
    if (columns) g->SetProperty_ColWidth(line, s);
    else g->SetProperty_RowHeight(line, s);
  }
  int32_t default_size() const { return columns ? int32_t(g->DefaultColWidth) : int32_t(g->DefaultRowHeight); }
  void set_default_size(int32_t s) const {
    if (columns) g->DefaultColWidth = s;
    else g->DefaultRowHeight = s;
  }
};

}  // namespace

// Accepts a scalar, a vector or a matrix of one column, and gives the numbers unrounded, since
// inserting and deleting treat fractions differently.
int QwiGrid::line_list(const uint8_t* value, std::vector<double>* numbers) {
  if (!numeric(sub_type(value))) return qerr::domain;
  const uint32_t r = rank_of(value);
  if (r > 2 || (r == 2 && axis(value, 1) != 1)) return qerr::domain;
  const uint64_t n = sub_count(value);
  numbers->resize(size_t(n));
  uint8_t failed = 0;
  for (uint64_t k = 0; k < n; ++k) (*numbers)[size_t(k)] = get_nth_float(uint32_t(k), value, &failed);
  return failed ? qerr::domain : 0;
}

// Numbers refer to the lines as they were before the call, however many are inserted. With 3 rows,
// no headings and the number 2, the map goes from 0 1 2 3 to 0 -1 1 2: old rows 1 and 2 move down
// and row 1 becomes new.
int QwiGrid::insert_lines(bool columns, const uint8_t* value) {
  VStringGrid* g = grid();
  std::vector<double> numbers;
  if (const int rc = line_list(value, &numbers)) return rc;
  g->EditorMode = false;
  const lines l{g, columns};
  const int32_t total = l.count(), heads = l.heads();
  const auto n = int32_t(numbers.size());
  std::vector<int32_t> map;
  try {
    map.resize(size_t(total) + size_t(n));
  } catch (const std::bad_alloc&) {
    return qerr::no_memory;
  }
  for (size_t k = 0; k < map.size(); ++k) map[k] = int32_t(k);
  for (double v : numbers) {
    const double up = std::ceil(v);
    if (up == 0 || !(std::fabs(up) < 2147483647.0)) return gerr::index;
    const int32_t target = grid_coords::position(int32_t(up), heads);
    // A target equal to the total is allowed and adds a line at the end.
    if (target < 0 || target > total) return gerr::index;
    // Looks for the original line in the shifted map, so earlier insertions do not disturb later
    // numbers. A number given twice puts two new lines before the same line.
    size_t at = 0;
    while (at < map.size() && map[at] != target) ++at;
    if (at == map.size()) return gerr::index;
    for (size_t k = map.size() - 1; k > at; --k) map[k] = map[k - 1];
    map[at] = new_line;
  }
  if (n == 0) return 0;
  l.set_count(total + n);
  // Goes from the end down, because lines only move to higher positions: each target's old content
  // has then already been moved on. A line still at its own place means that nothing before it
  // changed either, so the loop can stop.
  for (int32_t k = int32_t(map.size()) - 1; k >= 0; --k) {
    const int32_t source = map[size_t(k)];
    if (source == k) break;
    if (source == new_line) l.clear(k, false);
    else l.move(source, k);
  }
  g->Invalidate();
  return 0;
}

// Marks the lines to go, closes the gaps from the front and cuts off the tail. With 5 rows, no
// headings and the number 2, rows 2, 3 and 4 move to 1, 2 and 3, and row 4 is cleared and dropped.
int QwiGrid::delete_lines(bool columns, const uint8_t* value) {
  VStringGrid* g = grid();
  std::vector<double> numbers;
  if (const int rc = line_list(value, &numbers)) return rc;
  g->EditorMode = false;
  const lines l{g, columns};
  const int32_t total = l.count(), heads = l.heads();
  std::vector<int32_t> map;
  try {
    map.resize(size_t(total));
  } catch (const std::bad_alloc&) {
    return qerr::no_memory;
  }
  for (size_t k = 0; k < map.size(); ++k) map[k] = int32_t(k);
  int32_t gone = 0;
  for (double v : numbers) {
    int32_t whole = 0;
    if (!near_integer(v, &whole)) return qerr::domain;
    if (whole == 0) return gerr::index;
    const int32_t at = grid_coords::position(whole, heads);
    if (at < 0 || at >= total) return gerr::index;
    // A line named twice is counted once, or too many lines would be cut off at the end.
    if (map[size_t(at)] != deleted_line) ++gone;
    map[size_t(at)] = deleted_line;
  }
  if (gone == 0) return 0;
  int32_t to = 0;
  for (int32_t from = 0; from < total; ++from) {
    if (map[size_t(from)] == deleted_line) continue;
    if (to != from) {
      // The target may be a deleted line that still owns records, and move would overwrite their
      // pointers.
      l.free_records(to);
      l.move(from, to);
    }
    ++to;
  }
  // Done while the lines still exist: records of deleted lines at the end are freed here, before
  // the count shrinks and their cells can no longer be reached.
  for (int32_t k = to; k < total; ++k) l.clear(k, true);
  l.set_count(total - gone);
  g->Invalidate();
  return 0;
}

// A nested vector of positions and sizes sets them; a plain numeric list asks for the sizes.
int QwiGrid::line_sizes(bool columns, const uint8_t* value) {
  VStringGrid* g = grid();
  const lines l{g, columns};
  const int32_t total = l.count(), heads = l.heads();
  // The line at an APL position; 0 is the default size.
  const auto line_of = [&](int32_t p, int32_t* line) {
    // `none` serves as the mark for the default size; position gives it for no number but 0.
    if (p == 0) {
      *line = grid_coords::none;
      return 0;
    }
    *line = grid_coords::position(p, heads);
    return *line < 0 || *line >= total ? gerr::index : 0;
  };
  if (sub_type(value) == ty::nested && rank_of(value) == 1) {
    if (sub_count(value) != 2) return qerr::length;
    const uint8_t* positions = sub_item(value, 0);
    const uint8_t* sizes = sub_item(value, 1);
    if (rank_of(positions) > 1 || rank_of(sizes) > 1) return qerr::rank;
    const uint64_t np = sub_count(positions), ns = sub_count(sizes);
    // One size serves all positions; otherwise each position needs its own.
    if (ns != np && ns != 1) return qerr::length;
    // Each pair is applied as soon as it is read, so an error further on leaves the earlier sizes
    // set.
    for (uint64_t k = 0; k < np; ++k) {
      int32_t p = 0, s = 0, line = 0;
      if (const int rc = get_indexed_integer(positions, &p, uint32_t(k))) return rc;
      if (const int rc = get_indexed_integer(sizes, &s, uint32_t(ns == 1 ? 0 : k))) return rc;
      if (const int rc = line_of(p, &line)) return rc;
      if (line == grid_coords::none) l.set_default_size(s);
      else l.set_size(line, s);
    }
    return 0;
  }
  if (!numeric(sub_type(value))) return qerr::domain;
  if (rank_of(value) > 1) return qerr::rank;
  const uint64_t n = sub_count(value);
  std::vector<int32_t> out;
  out.reserve(size_t(n));
  for (uint64_t k = 0; k < n; ++k) {
    int32_t p = 0, line = 0;
    if (const int rc = get_indexed_integer(value, &p, uint32_t(k))) return rc;
    if (const int rc = line_of(p, &line)) return rc;
    out.push_back(line == grid_coords::none ? l.default_size() : l.size(line));
  }
  // The answer is a vector even when the argument was a scalar.
  return leave_result(ints_image(out, {uint32_t(out.size())}));
}

int QwiGrid::point_to_cell(const uint8_t* value) {
  VStringGrid* g = grid();
  double f[2] = {0, 0};
  uint32_t n = 0;
  if (const int rc = read_number_list(value, f, 2, &n)) return rc;
  if (n != 2) return qerr::length;
  double fx = 1, fy = 1;
  GetObjectScale(&fx, &fy, false);
  int col = -1, row = -1;
  // The argument gives the vertical coordinate first, as the result gives the row first, while
  // MouseToCell takes x before y.
  g->MouseToCell(int(std::trunc(f[1] * fx)), int(std::trunc(f[0] * fy)), col, row);
  const auto convert = [](int p, int32_t count, int32_t heads) {
    // A point outside the cells answers 0, which is never a valid line number. With one heading,
    // position 0 gives -1 and position 3 gives 3.
    return p < 0 || p >= count ? 0 : grid_coords::number(p, heads);
  };
  return leave_result(ints_image({convert(row, g->RowCount, g->FixedRows), convert(col, g->ColCount, g->FixedCols)}, {2}));
}

}  // namespace kova
