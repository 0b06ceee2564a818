// The Grid object: creation, the names it reports, the grid-wide properties, the hooks
// of its string grid and the events they raise (see the header).
#include "wi/grid/qwi_grid.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"
#include "widgets/core/format_float.h"
#include "wi/grid/grid_coords.h"
#include "wi/grid/grid_ids.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {

using namespace qwi;

namespace {

// The options a new Grid adds to the string grid's, and the one it clears.
constexpr int32_t new_grid_options = goColSizing | goEditing | goTabs | goAlwaysShowEditor;
constexpr int32_t kept_option = 0x4000;  // reported, without effect
// -1.7E308: what a number cell without a valid number reports.
constexpr double default_conversion_error = -1.7e308;
constexpr TColor default_heading = 0xC0C0C0;
constexpr TColor default_fore = 0;
constexpr TColor default_back = 0xFFFFFF;
// As a heading colour this takes the grid's own background colour; see set_heading_colour.
constexpr int32_t inherit_colour = -1;
// Stands for the built-in colour of whichever part is being set: default_fore, default_back or
// default_heading.
constexpr int32_t default_colour = -2;

// The style bits and the grid options they stand for.
namespace sty {
constexpr int32_t range_select = 1;
constexpr int32_t row_select = 2;
constexpr int32_t tabs = 4;
constexpr int32_t vertical_bar = 16;
constexpr int32_t horizontal_bar = 64;
constexpr int32_t row_sizing = 128;
constexpr int32_t col_sizing = 256;
constexpr int32_t row_moving = 512;
constexpr int32_t col_moving = 1024;
constexpr int32_t kept = 2048;
constexpr int32_t bars_stay = 4096;
}  // namespace sty
// One row ties a bit of the property to an option of the string grid. The same tables serve
// reading and writing, so a new pair needs only a new row.
struct style_option {
  int32_t bit, option;
};
constexpr style_option style_options[] = {
    {sty::range_select, goRangeSelect}, {sty::row_select, goRowSelect}, {sty::tabs, goTabs},
    {sty::row_sizing, goRowSizing},     {sty::col_sizing, goColSizing}, {sty::row_moving, goRowMoving},
    {sty::col_moving, goColMoving},     {sty::kept, kept_option},
};
// The 3D bit has no row here because it maps to the control's Ctl3D property and not to a grid
// option.
constexpr style_option border_options[] = {
    {1, goFixedHorzLine}, {2, goFixedVertLine}, {4, goHorzLine}, {8, goVertLine}};
constexpr int32_t border_3d = 16;

// autoeditstart: editing allowed, and the editor always shown.
constexpr int32_t edit_allowed = 2;
// The two add up: 3 means that editing is allowed and the editor is always shown, which is how a
// new Grid starts.
constexpr int32_t edit_always = 1;

TControl* make_grid_control(QwiVisbase*, TComponent* parent) { return new VStringGrid(parent); }

QwiObj* make_grid(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiGrid(task, name, parent);
}

}  // namespace

// Either ends with grid_ pointing at a live VStringGrid or throws, so no Grid exists without its
// control. class_id_ must be set before make_widget, which finds the maker that
// install_grid_objects registered under it.
QwiGrid::QwiGrid(apl_task* task, const std::string& name, QwiObj* parent)
    : QwiVisctrl(task, parent), conversionErrorValue(default_conversion_error) {
  name_ = name;
  // The backend finds the control's maker by the class.
  class_id_ = gid::grid_class;
  make_widget(qwi_widget_kind::component);
  // The cast gives null when the backend made some other control, and that case is refused in the
  // same way as a missing widget.
  grid_ = widget_ ? dynamic_cast<VStringGrid*>(qt_widget_control(widget_)) : nullptr;
  // The cells are the string grid's: without one there is no Grid.
  if (!grid_) throw qerr::nonce;
  grid_->Options = (int32_t(grid_->Options) | new_grid_options) & ~goRangeSelect;
  // These three hooks are set for every Grid, whether or not a user event is wanted: they enforce
  // noSelect and keep the cell records in step with what is typed. The move, size and scroll hooks
  // wait for HookCallback.
  grid_->OnSelectCell = TSelectCellEvent(this, &QwiGrid::OnCellSelectHandler);
  grid_->OnGetEditText = TGetEditEvent(this, &QwiGrid::OnGetEditTextHandler);
  grid_->OnSetEditText = TSetEditEvent(this, &QwiGrid::OnEditChangedHandler);
  grid_->Invalidate();
}

// The control outlives the object's own members: it reports to them no more.
QwiGrid::~QwiGrid() {
  // grid() is null once the widget is gone, and then there is nothing to detach. The list has to
  // cover the three hooks of the constructor and the five of HookCallback; a hook added in either
  // place needs a line here, or the control would call into a destroyed object.
  if (VStringGrid* g = grid()) {
    g->OnSelectCell.Clear();
    g->OnGetEditText.Clear();
    g->OnSetEditText.Clear();
    g->OnRowMoved.Clear();
    g->OnColumnMoved.Clear();
    g->OnRowResized.Clear();
    g->OnColumnResized.Clear();
    g->OnTopLeftChanged.Clear();
  }
}

// The base class marks its own entries first, and this adds to them without clearing any. Both
// arrays are indexed by id, so they must reach the highest id listed.
void QwiGrid::ValidForClass(bool* props, bool* events) {
  QwiVisctrl::ValidAtThisLevel(props, events);
  for (int32_t id : {gid::text, gid::value, gid::selection, gid::border, gid::style, gid::font, gid::imagesize,
                     gid::activecell, gid::allowselection, gid::autoeditstart, gid::borderstyle, gid::col,
                     gid::colorhead, gid::colortext, gid::colorback, gid::colsize, gid::cols,
                     gid::conversionerrorvalue, gid::fontstyle, gid::format, gid::gridlines, gid::headcols,
                     gid::headrows, gid::row, gid::rowsize, gid::rows, gid::textalign, gid::valid, gid::view,
                     gid::firstvisible, gid::editstart, gid::deleterows, gid::insertrows, gid::deletecols,
                     gid::insertcols, gid::pointtocell})
    props[id] = true;
  for (int32_t e : {gev::scroll, gev::change, gev::sel_change, gev::col_moved, gev::col_sized, gev::row_moved,
                    gev::row_sized})
    events[e] = true;
}

// Takes row before column, while the string grid's own calls take column before row. An existing
// record is returned as it is, so callers may ask repeatedly without losing a cell's settings.
CellSpec* QwiGrid::AllocateCellSpec(int row, int col) {
  VStringGrid* g = grid();
  if (!g) return nullptr;
  if (CellSpec* record = g->CellRecord(col, row)) return record;
  auto* record = new (std::nothrow) CellSpec;
  if (!record) return nullptr;
  // The slot now owns the record: VStringGrid deletes it through FreeCellRecord, and callers must
  // not.
  g->Objects[col][row] = record;
  return record;
}

// SetProperty can return only a status code, so a value to answer with is parked in the system
// object. A later call replaces what an earlier one left.
int QwiGrid::leave_result(std::vector<uint8_t> image) {
  QwiSystem* sys = system();
  if (!sys) return qerr::no_memory;
  sys->kept_aside = std::make_unique<std::vector<uint8_t>>(std::move(image));
  return 0;
}

// --- Get ----------------------------------------------------------------------------------------

int QwiGrid::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  VStringGrid* g = grid();
  if (!g) return QwiVisctrl::GetProperty(id, result, space);
  const int32_t hr = g->FixedRows, hc = g->FixedCols;
  // A single number is delivered as a scalar with an empty shape, several as a vector: rows gives
  // {10} with no shape, activecell gives {3, 2} with shape {2}.
  const auto ints = [&](std::vector<int32_t> v) {
    const uint32_t n = uint32_t(v.size());
    return deliver(result, space, n == 1 ? ints_image(std::move(v), {}) : ints_image(std::move(v), {n}));
  };
  switch (id) {
    case gid::text:
    case gid::value: return current_cell(id, result, space);
    case gid::selection: {
      // The last two numbers are counts, not end positions. With one heading row and one heading
      // column, a rectangle of rows 3 to 4 in column 2 is reported as 3 2 2 1.
      const TGridRect s = g->Selection;
      return ints({s.Top - hr + 1, s.Left - hc + 1, s.Bottom - s.Top + 1, s.Right - s.Left + 1});
    }
    case gid::activecell: return ints({grid_coords::number(g->Row, hr), grid_coords::number(g->Col, hc)});
    case gid::row: return ints({grid_coords::number(g->Row, hr)});
    case gid::col: return ints({grid_coords::number(g->Col, hc)});
    case gid::view:
      return ints({grid_coords::number(g->TopRow, hr), grid_coords::number(g->LeftCol, hc), g->VisibleRowCount,
                   g->VisibleColCount});
    case gid::firstvisible: return ints({grid_coords::number(g->TopRow, hr), grid_coords::number(g->LeftCol, hc)});
    // Headings are left out of the counts, in step with SetProperty, which adds them back.
    case gid::rows: return ints({int32_t(g->RowCount) - hr});
    case gid::cols: return ints({int32_t(g->ColCount) - hc});
    case gid::headrows: return ints({hr});
    case gid::headcols: return ints({hc});
    case gid::imagesize: {
      double fx = 1, fy = 1;
      // The pixel size is divided by the object's scale, height first. The factors are doubles, so
      // fractions are kept.
      GetObjectScale(&fx, &fy, false);
      return deliver(result, space, floats_image({int32_t(g->GridHeight) / fy, int32_t(g->GridWidth) / fx}, {2}));
    }
    case gid::border: return ints({int32_t(g->BorderStyle) != 0 ? 1 : 0});
    case gid::gridlines: return ints({int32_t(g->GridLineWidth) != 0 ? 1 : 0});
    case gid::style: return ints({style()});
    case gid::borderstyle: return ints({border_style()});
    case gid::autoeditstart: {
      const int32_t o = g->Options;
      return ints({((o & goEditing) ? edit_allowed : 0) + ((o & goAlwaysShowEditor) ? edit_always : 0)});
    }
    case gid::colorhead: return ints({int32_t(g->FixedColor)});
    case gid::conversionerrorvalue: return deliver(result, space, floats_image({conversionErrorValue}, {}));
    case gid::editstart:
      // Reading this property is an action: it opens the editor on the current cell and answers
      // with an empty 0 by 0 matrix.
      g->EditorMode = true;
      return deliver(result, space, ints_image({}, {0, 0}));
    // These belong to single cells or lines. A plain read names none of them, so there is no one
    // value to give.
    case gid::allowselection:
    case gid::colortext:
    case gid::colorback:
    case gid::colsize:
    case gid::fontstyle:
    case gid::format:
    case gid::protect:
    case gid::rowsize:
    case gid::textalign:
    case gid::valid: return qerr::domain;
    case gid::number:
    case gid::scrollmode:
    case gid::selectionmode: return qerr::nonce;
    default: return QwiVisctrl::GetProperty(id, result, space);
  }
}

// Rebuilds the bits from the control's present state instead of remembering the last value set, so
// changes made through other properties show up here. Needs a live grid; GetProperty checks that
// first.
int32_t QwiGrid::style() const {
  VStringGrid* g = grid();
  const int32_t o = g->Options;
  int32_t bits = 0;
  for (const style_option& s : style_options)
    if (o & s.option) bits |= s.bit;
  const TScrollStyle bars = g->ScrollBars;
  const bool vertical = bars == ssVertical || bars == ssBoth, horizontal = bars == ssHorizontal || bars == ssBoth;
  if (vertical) bits |= sty::vertical_bar;
  if (horizontal) bits |= sty::horizontal_bar;
  bool hideH = true, hideV = true;
  g->GetHideScrollBars(hideH, hideV);
  // A bar that is absent does not count. With only a vertical bar that does not hide, the bar bits
  // come to 16 + 4096 = 4112; with no bars, bars_stay reads as 0 even if it was set.
  if ((vertical && !hideV) || (horizontal && !hideH)) bits |= sty::bars_stay;
  return bits;
}

// The argument replaces the whole style: a bit left out switches its option off. Options outside
// the table, such as goEditing and the grid lines, keep their state.
void QwiGrid::set_style(int32_t bits) {
  VStringGrid* g = grid();
  int32_t o = g->Options;
  for (const style_option& s : style_options) o = (bits & s.bit) ? (o | s.option) : (o & ~s.option);
  g->Options = o;
  const bool vertical = bits & sty::vertical_bar, horizontal = bits & sty::horizontal_bar;
  // Bits 16 and 64 together, 80, give ssBoth; neither gives ssNone.
  g->ScrollBars = vertical && horizontal ? ssBoth : vertical ? ssVertical : horizontal ? ssHorizontal : ssNone;
  // One bit governs both directions, although the grid holds a separate flag for each.
  const bool hide = !(bits & sty::bars_stay);
  g->SetHideScrollBars(hide, hide);
}

// The counterpart of set_border_style: four line options from the table, plus 16 for the 3D look.
// A result of 19 is 16 + 2 + 1, both kinds of heading line in 3D.
int32_t QwiGrid::border_style() const {
  VStringGrid* g = grid();
  const int32_t o = g->Options;
  int32_t bits = 0;
  for (const style_option& s : border_options)
    if (o & s.option) bits |= s.bit;
  if (bool(g->Ctl3D)) bits |= border_3d;
  return bits;
}

// Like set_style, this writes every listed option, on or off, and leaves the rest of Options
// alone. The options are read once, changed in a local copy and stored once.
void QwiGrid::set_border_style(int32_t bits) {
  VStringGrid* g = grid();
  int32_t o = g->Options;
  for (const style_option& s : border_options) o = (bits & s.bit) ? (o | s.option) : (o & ~s.option);
  g->Options = o;
  g->Ctl3D = (bits & border_3d) != 0;
}

// --- Set ----------------------------------------------------------------------------------------

int QwiGrid::SetProperty(int32_t id, const uint8_t* value) {
  VStringGrid* g = grid();
  if (!g) return QwiVisctrl::SetProperty(id, value);
  const int32_t hr = g->FixedRows, hc = g->FixedCols;
  int32_t v = 0;
  switch (id) {
    case gid::text:
    case gid::value:
    case gid::format:
    case gid::textalign:
    case gid::colortext:
    case gid::colorback:
    case gid::fontstyle:
    case gid::allowselection:
    case gid::protect:
    case gid::valid: return cell_property(id, value);
    case gid::selection: return set_selection(value);
    case gid::activecell:
    case gid::view:
    case gid::firstvisible: return set_cell_pair(id, value);
    case gid::row:
    case gid::col: {
      if (const int rc = get_one_integer(value, &v)) return rc;
      const bool rows = id == gid::row;
      // Numbers run from 1 to the count of data lines, so a heading cannot be made current this
      // way, and with no data lines every value is refused.
      if (v < 1 || v > (rows ? int32_t(g->RowCount) - hr : int32_t(g->ColCount) - hc)) return qerr::domain;
      if (rows) g->Row = grid_coords::position(v, hr);
      else g->Col = grid_coords::position(v, hc);
      return 0;
    }
    case gid::rows:
    case gid::cols: {
      if (const int rc = get_one_integer(value, &v)) return rc;
      if (v < 0) return qerr::domain;
      // The argument counts data lines only: 10 with two heading rows makes a RowCount of 12.
      if (id == gid::rows) g->RowCount = hr + v;
      else g->ColCount = hc + v;
      return 0;
    }
    case gid::headrows:
    case gid::headcols: {
      if (const int rc = get_one_integer(value, &v)) return rc;
      if (v < 0) return qerr::domain;
      // The data lines are kept: the total first, then the headings.
      if (id == gid::headrows) {
        // With 11 rows, one of them a heading, setting 3 headings makes the total 11 - 1 + 3 = 13
        // and then fixes 3, so the 10 data rows remain.
        g->RowCount = int32_t(g->RowCount) - hr + v;
        g->FixedRows = v;
      } else {
        g->ColCount = int32_t(g->ColCount) - hc + v;
        g->FixedCols = v;
      }
      return 0;
    }
    case gid::border:
      if (const int rc = get_one_boolean(value, &v)) return rc;
      g->BorderStyle = v;
      return 0;
    case gid::gridlines:
      if (const int rc = get_one_boolean(value, &v)) return rc;
      g->GridLineWidth = v ? 1 : 0;
      g->Invalidate();
      return 0;
    case gid::style:
      if (const int rc = get_one_integer(value, &v)) return rc;
      set_style(v);
      return 0;
    case gid::borderstyle:
      if (const int rc = get_one_integer(value, &v)) return rc;
      set_border_style(v);
      return 0;
    case gid::autoeditstart: {
      if (const int rc = get_one_integer(value, &v)) return rc;
      // Both options are cleared first, so 0 turns editing off altogether. Any other value allows
      // editing, and an odd one also keeps the editor shown: 2 gives editing alone, while 1 gives
      // both and reads back as 3.
      int32_t o = int32_t(g->Options) & ~(goEditing | goAlwaysShowEditor);
      if (v != 0) o |= goEditing;
      if (v & 1) o |= goAlwaysShowEditor;
      g->Options = o;
      return 0;
    }
    case gid::color: return set_colour(value);
    case gid::colorhead: return set_heading_colour(value);
    case gid::conversionerrorvalue: {
      // The stored value is replaced only after exactly one number has been read; an empty list is
      // a length error.
      double f[1] = {0};
      uint32_t n = 0;
      if (const int rc = read_number_list(value, f, 1, &n)) return rc;
      if (n != 1) return qerr::length;
      conversionErrorValue = f[0];
      return 0;
    }
    // The flag chooses the direction for the shared line routines: false for rows, true for
    // columns.
    case gid::rowsize: return line_sizes(false, value);
    case gid::colsize: return line_sizes(true, value);
    case gid::insertrows: return insert_lines(false, value);
    case gid::insertcols: return insert_lines(true, value);
    case gid::deleterows: return delete_lines(false, value);
    case gid::deletecols: return delete_lines(true, value);
    case gid::pointtocell: return point_to_cell(value);
    case gid::number:
    case gid::scrollmode:
    case gid::selectionmode: return qerr::nonce;
    default: return QwiVisctrl::SetProperty(id, value);
  }
}

// Takes first row, first column, number of rows, number of columns, in data coordinates, the same
// form that GetProperty reports.
int QwiGrid::set_selection(const uint8_t* value) {
  VStringGrid* g = grid();
  double f[4];
  uint32_t n = 0;
  if (const int rc = read_number_list(value, f, 4, &n)) return rc;
  if (n != 4) return qerr::length;
  int32_t v[4];
  for (int k = 0; k < 4; ++k)
    if (!near_integer(f[k], &v[k])) return qerr::domain;
  const int32_t rows = int32_t(g->RowCount) - int32_t(g->FixedRows), cols = int32_t(g->ColCount) - int32_t(g->FixedCols);
  if (v[0] < 1 || v[0] > rows || v[1] < 1 || v[1] > cols || v[2] < 0 || v[3] < 0) return qerr::domain;
  TGridRect r;
  r.Left = grid_coords::position(v[1], g->FixedCols);
  r.Top = grid_coords::position(v[0], g->FixedRows);
  // The count includes the first line, hence the - 1: 2 rows end one below Top. A count of 0 puts
  // Bottom one above Top, which the arithmetic in GetProperty turns back into 0.
  r.Bottom = r.Top + v[2] - 1;
  r.Right = r.Left + v[3] - 1;
  g->Selection = r;
  return 0;
}

// activecell, view and firstvisible: a data cell (row, column).
int QwiGrid::set_cell_pair(int32_t id, const uint8_t* value) {
  VStringGrid* g = grid();
  double f[2];
  uint32_t n = 0;
  if (const int rc = read_number_list(value, f, 2, &n)) return rc;
  // view is read as four numbers but set with two, because the visible counts follow from the
  // grid's size.
  if (n != 2) return qerr::length;
  int32_t r = 0, c = 0;
  if (!near_integer(f[0], &r) || !near_integer(f[1], &c)) return qerr::domain;
  const int32_t hr = g->FixedRows, hc = g->FixedCols;
  if (r < 1 || r > int32_t(g->RowCount) - hr || c < 1 || c > int32_t(g->ColCount) - hc) return qerr::domain;
  // activecell moves the current cell; the other two only scroll, making the given cell the first
  // one below and right of the headings.
  if (id == gid::activecell) {
    g->Row = grid_coords::position(r, hr);
    g->Col = grid_coords::position(c, hc);
  } else {
    g->TopRow = grid_coords::position(r, hr);
    g->LeftCol = grid_coords::position(c, hc);
  }
  return 0;
}

// Foreground goes to the grid's font and background to the grid itself. Each may be the default on
// its own: -2 with 0xFF gives black text on 0xFF.
int QwiGrid::set_colour(const uint8_t* value) {
  VStringGrid* g = grid();
  int32_t fore = 0, back = 0;
  if (const int rc = DecodeColourProperty(value, &fore, &back)) return rc;
  static_cast<TFont*>(g->Font)->Color = fore == default_colour ? default_fore : TColor(fore);
  g->Color = back == default_colour ? default_back : TColor(back);
  g->Invalidate();
  return 0;
}

int QwiGrid::set_heading_colour(const uint8_t* value) {
  VStringGrid* g = grid();
  int32_t colour = 0, second = 0;
  if (const int rc = get_colour_values(value, &colour, &second)) return rc;
  // Only the first colour counts for headings. Inheriting copies the grid's colour as it is now,
  // so a later change of that colour does not carry over. Other negative values leave the heading
  // colour as it was.
  if (colour == default_colour) g->FixedColor = default_heading;
  else if (colour == inherit_colour) g->FixedColor = TColor(g->Color);
  else if (colour >= 0) g->FixedColor = TColor(colour);
  g->Invalidate();
  return 0;
}

// --- Events --------------------------------------------------------------------------------------

void QwiGrid::HookCallback(int32_t event) {
  VStringGrid* g = grid();
  if (!g) return QwiVisctrl::HookCallback(event);
  switch (event) {
    case gev::scroll:
      g->OnTopLeftChanged = [this](TObject*) { CheckUserEvent(gev::scroll); };
      return;
    case gev::change:
    // Nothing to connect: the handlers set in the constructor already raise both events.
    case gev::sel_change: return;
    case gev::col_moved: g->OnColumnMoved = TMovedEvent(this, &QwiGrid::OnColMovedHandler); return;
    case gev::col_sized: g->OnColumnResized = TResizedEvent(this, &QwiGrid::OnColResizedHandler); return;
    case gev::row_moved: g->OnRowMoved = TMovedEvent(this, &QwiGrid::OnRowMovedHandler); return;
    case gev::row_sized: g->OnRowResized = TResizedEvent(this, &QwiGrid::OnRowResizedHandler); return;
    default: QwiVisctrl::HookCallback(event);
  }
}

// A refused cell raises no event. A cell without a record has no flag and can be selected. The
// hook passes column first, the event row first, so the order is turned round here.
void QwiGrid::OnCellSelectHandler(TObject*, int col, int row, bool& allow) {
  VStringGrid* g = grid();
  if (!g) return;
  if (const CellSpec* record = g->CellRecord(col, row); record && record->noSelect) {
    allow = false;
    return;
  }
  CheckUserEvent(gev::sel_change, grid_coords::number(row, g->FixedRows), grid_coords::number(col, g->FixedCols));
}

// Gives the editor the full number, not the formatted text: a cell showing 3.14 under a
// two-decimal format opens as 3.14159 if that is its number, so editing does not lose digits. Text
// cells and number cells without a valid number open with their text as it stands.
void QwiGrid::OnGetEditTextHandler(TObject*, int col, int row, AnsiString& text) {
  VStringGrid* g = grid();
  if (!g) return;
  const CellSpec* record = g->CellRecord(col, row);
  if (!record || record->kind != cell_kind::number || !record->valid) {
    text = g->Cells[col][row];
    return;
  }
  // 15 significant digits with sign, point and exponent take under 30 characters, so the buffer
  // leaves ample room.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", record->number);
  // The C library writes a point in its default locale, while the user sees and types
  // DecimalSeparator. A whole number has no point, and strchr then finds nothing to replace.
  if (DecimalSeparator != '.')
    if (char* point = std::strchr(buffer, '.')) *point = DecimalSeparator;
  text = AnsiString(buffer);
}

// Checks and stores an edit, then raises the change event whether or not the text was a number.
// The last argument of the event tells which: 0 for a number cell whose text failed, otherwise 1.
void QwiGrid::OnEditChangedHandler(TObject*, int col, int row, AnsiString text) {
  VStringGrid* g = grid();
  if (!g) return;
  int32_t flag = 1;
  if (CellSpec* record = g->CellRecord(col, row); record && record->kind == cell_kind::number) {
    try {
      // Parsing and formatting both come before the record is touched, because either may throw.
      // On failure only valid is cleared and the earlier number stays: "abc" gives flag 0, while
      // 3.5 under format 0.00 stores 3.5 and shows 3.50.
      const double parsed = text.ToDouble();
      const AnsiString shown = FormatFloat(AnsiString(record->format.c_str()), parsed);
      record->valid = 1;
      record->number = parsed;
      g->Cells[col][row] = shown;
    } catch (...) {
      record->valid = 0;
      flag = 0;
    }
  }
  CheckUserEvent(gev::change, grid_coords::number(row, g->FixedRows), grid_coords::number(col, g->FixedCols), flag);
}

// Both ends of the move are reported as data numbers, so the heading count is taken off each.
// Without a grid the count falls back to 0.
void QwiGrid::OnRowMovedHandler(TObject*, int from, int to) {
  const int32_t hr = grid() ? int32_t(grid()->FixedRows) : 0;
  CheckUserEvent(gev::row_moved, grid_coords::number(from, hr), grid_coords::number(to, hr));
}

void QwiGrid::OnColMovedHandler(TObject*, int from, int to) {
  const int32_t hc = grid() ? int32_t(grid()->FixedCols) : 0;
  CheckUserEvent(gev::col_moved, grid_coords::number(from, hc), grid_coords::number(to, hc));
}

// Reports only which line changed; the new size is not part of the event.
void QwiGrid::OnRowResizedHandler(TObject*, int index) {
  const int32_t hr = grid() ? int32_t(grid()->FixedRows) : 0;
  CheckUserEvent(gev::row_sized, grid_coords::number(index, hr));
}

void QwiGrid::OnColResizedHandler(TObject*, int index) {
  const int32_t hc = grid() ? int32_t(grid()->FixedCols) : 0;
  CheckUserEvent(gev::col_sized, grid_coords::number(index, hc));
}

// Must run before the first Grid is made: one table lets the system create the object, the other
// lets the constructor's make_widget find its control.
void install_grid_objects() {
  QwiSystem::makers[gid::grid_class] = make_grid;
  register_qt_component(gid::grid_class, make_grid_control);
}

}  // namespace kova
