// The Grid object with its string grid, in a shown form: cells painted over a recording
// canvas of fixed metrics, the records a grid frees, a new grid's settings and the
// grid-wide properties, the per-cell properties set and queried in data coordinates,
// editing and the events through the layer's event queue, and rows and columns inserted,
// deleted and sized.
// Its own main, below: the grid test is a binary of its own.
#define KOVA_TEST_OWN_MAIN
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../widgets/form_test_support.h"
#include "core/byte_order.h"
#include "core/frame.h"
#include "core/primitives.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "platform/events.h"
#include "platform/mouse_polling.h"
#include "widgets/text/inplace_edit.h"
#include "wi/grid/qwi_grid.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {
namespace {

using V = std::vector<uint8_t>;
namespace qerr = qwi::qerr;
// The code that set() returns when a call names a row or column the grid does not have, such as
// row 0, heading row -2 in a grid with one heading row, or deleting row 5 of a one-row grid.
constexpr int index_error = 32;

// Literals are written in the display character set and changed to the internal one here, so the
// tests can spell names and texts readably. text_of makes the opposite change when a result is
// read.
V text(const char* s) { return qwi::text_image(qwi::display_to_internal(s)); }
// The empty shape makes this a scalar; nums({v}) is a vector of length one instead, a different
// image.
V num(int32_t v) { return qwi::ints_image({v}, {}); }
// The count is taken before the call because the order in which arguments are evaluated is open:
// v.size() beside std::move(v) might read a vector already emptied. An empty list gives a vector
// of length 0, which the test of deleting no columns relies on.
V nums(std::vector<int32_t> v) {
  const auto n = uint32_t(v.size());
  return qwi::ints_image(std::move(v), {n});
}
V flt(double v) { return qwi::floats_image({v}, {}); }
// One vector has one element type, so flts({1, 2, 3.0}) makes the row and column numbers floating
// too, not just the value.
V flts(std::vector<double> v) {
  const auto n = uint32_t(v.size());
  return qwi::floats_image(std::move(v), {n});
}
// Each item is a complete image of its own. The cell properties take three items to set (rows,
// columns, values) and two to query (rows, columns).
V nest(std::vector<V> items) {
  const auto n = uint32_t(items.size());
  return qwi::nested_image(items, {n});
}
// A character matrix.
V chars(uint32_t rows, uint32_t cols, const char* s) {
  // 12 bytes of header, 8 for the two dimensions, then the characters padded to a multiple of 4.
  // For 2 by 2 that is 12 + 8 + 4 = 24 bytes, and a 1 by 2 matrix is padded from 2 characters to 4
  // and is 24 bytes as well.
  V v(12 + 8 + ((rows * cols + 3) & ~3u), 0);
  wr32(v.data() + 4, uint32_t(v.size()));
  v[8] = ty::character;
  // The size of the shape in bytes, two dimensions of 4, not the number of dimensions. The matrix
  // answer checked further down reads the same 8 through sub_rank4.
  wr16(v.data() + 10, 8);
  wr32(v.data() + 12, rows);
  wr32(v.data() + 16, cols);
  // The characters go in row by row: "wxyz" as 2 by 2 has w x in its first row and y z in its
  // second. The string must hold at least rows * cols characters.
  for (uint32_t k = 0; k < rows * cols; ++k) v[20 + k] = fontin(uint8_t(s[k]));
  return v;
}
std::string S(AnsiString const& a) { return std::string(a.c_str(), size_t(a.Length())); }

// An item of a result as a number, or as its text (display font).
double number_of(const uint8_t* item) {
  // The failure flag is dropped, so callers must know that the item is numeric; query_numbers
  // looks at the type first.
  uint8_t failed = 0;
  return get_nth_float(0, item, &failed);
}
std::string text_of(const uint8_t* item) {
  std::string s;
  for (uint64_t k = 0; k < sub_count(item); ++k) s.push_back(char(fontout(sub_data(item)[k])));
  return s;
}

// --- Painting over a recording canvas ---------------------------------------------------------

// Every character 6 pixels wide and every line 10 high; the texts drawn, where, and the
// font colour and style and brush style at that moment; the fills.
struct recording_canvas : TCanvas {
  struct drawn {
    int x, y;
    std::string text;
    TColor colour;
    int style;
    TBrushStyle brush;
  };
  std::vector<drawn> texts;
  std::vector<TColor> fills;
  // The extent ignores the font, so the expected positions can be worked out by hand: "ab" is 12
  // by 10 whatever style is set.
  TPoint TextExtent(AnsiString s) override { return TPoint{6 * s.Length(), 10}; }
  TPoint TextExtent(char const* s) override { return TPoint{6 * int(std::strlen(s)), 10}; }
  // Font and brush are copied at the moment of drawing because PaintCell puts them back before it
  // returns; looking at the canvas afterwards would show only the restored values.
  void TextRect(TRect const&, int x, int y, AnsiString s) override {
    texts.push_back({x, y, S(s), Font->Color, Font->Style, Brush->Style});
  }
  void FillRect(TRect) override { fills.push_back(Brush->Color); }
};

// A Form F with a Grid G, shown, in pixels.
struct grid_session : ::testing::Test {
  // The widget classes are installed before any object is made, and the form before the grid that
  // is its child. A fatal failure here keeps the test body from running, so tests use grid and g
  // without checking them again.
  void SetUp() override {
    app = TheApp();
    install_window_controls();
    install_qt_window_widgets();
    install_grid_objects();
    ASSERT_EQ(sys.QwiNew(qwi::display_to_internal("F").c_str(), "", text("Form").data()), 0);
    form = dynamic_cast<QwiObj*>(sys.child(qwi::display_to_internal("F").c_str()));
    // Sizes are given height first, as imagesize answers them, so the grid of 200 by 380 set below
    // lies inside this form of 300 by 400.
    ASSERT_EQ(form->SetProperty(qwi::find_property_id("scale"), num(3).data()), 0);
    ASSERT_EQ(form->SetProperty(qwi::find_property_id("size"), nums({300, 400}).data()), 0);
    ASSERT_EQ(sys.QwiNew(qwi::display_to_internal("F").c_str(), qwi::display_to_internal("G").c_str(),
                         text("Grid").data()),
              0);
    grid = dynamic_cast<QwiGrid*>(form->child(qwi::display_to_internal("G").c_str()));
    ASSERT_NE(grid, nullptr);
    g = grid->grid();
    ASSERT_NE(g, nullptr);
    // The grid has a scale of its own, and its position is read in those units, so the scale must
    // be set before "where".
    ASSERT_EQ(set("scale", num(3)), 0);
    ASSERT_EQ(set("where", nums({0, 0, 200, 380})), 0);
  }
  // form, grid and g only point into the tree of objects under sys and are not deleted by the
  // fixture.
  void TearDown() override { sys.DeleteYourself(); }

  // Besides setting, this is the way to query cells: when the value only says which cells are
  // meant, the call returns 0 and the result is then read with answer(). The value may be a
  // temporary, as it lives until the call has returned.
  int set(const char* property, const V& v) { return grid->SetProperty(qwi::find_property_id(property), v.data()); }
  // The property is written into a buffer of 65536 bytes, which is then cut to the length the
  // image itself states. When the call fails the buffer is left uncut, so only the return code
  // means anything.
  int get(const char* property, V* out) {
    out->assign(1 << 16, 0);
    const int rc = grid->GetProperty(qwi::find_property_id(property), out->data(), uint32_t(out->size()));
    if (rc == 0) out->resize(sub_length(out->data()));
    return rc;
  }
  std::vector<double> numbers(const char* property) {
    V v;
    EXPECT_EQ(get(property, &v), 0) << property;
    std::vector<double> out;
    uint8_t failed = 0;
    for (uint32_t i = 0; i < sub_count(v.data()); ++i) out.push_back(get_nth_float(i, v.data(), &failed));
    return out;
  }
  // An empty result becomes NAN, which equals nothing, itself included, so a comparison with any
  // expected number fails.
  double one(const char* property) {
    const std::vector<double> v = numbers(property);
    return v.empty() ? NAN : v[0];
  }
  // A set request that answers: its value.
  V answer() { return sys.kept_aside ? *sys.kept_aside : V{}; }
  // The query's items in ravel order, as numbers (texts as NAN) and texts.
  std::vector<double> query_numbers(const char* property, const V& where) {
    EXPECT_EQ(set(property, where), 0) << property;
    const V v = answer();
    std::vector<double> out;
    if (v.empty()) return out;
    for (uint64_t k = 0; k < sub_count(v.data()); ++k) {
      const uint8_t* item = sub_item(v.data(), k);
      // A text item keeps its place as NAN, so the numbers after it stay at their own positions in
      // the result.
      out.push_back(sub_type(item) == ty::character ? NAN : number_of(item));
    }
    return out;
  }
  // Takes the row first, in data coordinates: 1 is the first data row and -1 the heading row. The
  // size check makes an answer of several items, or none, come out as NAN.
  double query1(const char* property, int32_t row, int32_t col) {
    const std::vector<double> v = query_numbers(property, nest({num(row), num(col)}));
    return v.size() == 1 ? v[0] : NAN;
  }
  std::string query_text(const char* property, int32_t row, int32_t col) {
    EXPECT_EQ(set(property, nest({num(row), num(col)})), 0) << property;
    const V v = answer();
    return v.empty() ? std::string("?") : text_of(sub_item(v.data(), 0));
  }
  // Takes the column first and counts grid positions from 0 with the headings included, the
  // reverse order of the query helpers. With one heading row and column, data row 2, column 3 is
  // cell(3, 2) here and query1(property, 2, 3) there.
  std::string cell(int col, int row) { return S(g->Cells[col][row]); }

  TestApplication* app = nullptr;
  QwiSystem sys{nullptr};
  QwiObj* form = nullptr;
  QwiGrid* grid = nullptr;
  VStringGrid* g = nullptr;
};

struct VStringGridTest : grid_session {
  const TRect box{0, 0, 24, 64};  // 64 wide, 24 high
  recording_canvas canvas;
  // Both records are emptied first, so the texts returned and the fills left in the canvas belong
  // to this one cell.
  std::vector<recording_canvas::drawn> paint(int col, int row, TGridDrawState state = 0) {
    canvas.texts.clear();
    canvas.fills.clear();
    g->PaintCell(&canvas, col, row, box, state);
    return canvas.texts;
  }
};

// The expected positions follow from the fixed metrics and margins of 3 at the left and top and 4
// at the right and bottom. A right-aligned "7.5" is 18 wide and starts at 64 - 18 - 4 = 42; two
// lines at the bottom start at 24 - 20 - 4 = 0.
TEST_F(VStringGridTest, TextsArePlacedByTheirAlignment) {
  struct row {
    const char* what;
    int col, row;
    const char* text;
    int32_t kind, align;
    std::vector<std::pair<int, int>> at;  // x, y of each line
  };
  // The block's 40 and the last row's 8 + 32 are the same alignment: a single line lands at the
  // top margin of 3, while two lines start at (24 - 20) / 2 = 2. A kind of -1 means that the cell
  // gets no record and is painted by its defaults.
  const row rows[] = {
      {"untouched data cell", 1, 1, "12", -1, 0, {{3, 3}}},
      {"number cell", 1, 1, "7.5", 1, 0, {{64 - 18 - 4, 3}}},
      {"heading", 1, 0, "ab", -1, 0, {{(64 - 12) / 2, (24 - 10) / 2}}},
      {"two lines centred down as a block", 1, 1, "a\rb", 0, 40, {{3, 2}, {3, 12}}},
      {"two lines centred both ways", 1, 1, "a\rbb", 0, 36, {{29, 2}, {26, 12}}},
      {"each line right-aligned by its width", 1, 1, "a\rbb", 0, 10, {{64 - 6 - 4, 3}, {64 - 12 - 4, 13}}},
      {"a trailing CR counts a line", 1, 1, "a\r", 0, 17, {{3, 0}, {3, 10}}},
      {"a lone bottom part", 1, 1, "x", 0, 16 + 1, {{3, 24 - 10 - 4}}},
      {"top and middle together place it at the top", 1, 1, "x", 0, 8 + 32, {{3, 3}}},
  };
  for (const row& r : rows) {
    g->Cells[r.col][r.row] = AnsiString(r.text);
    if (r.kind >= 0) {
      // AllocateCellSpec takes the row before the column, while Cells and CellRecord take the
      // column first.
      CellSpec* record = grid->AllocateCellSpec(r.row, r.col);
      record->kind = r.kind;
      record->align = r.align;
    }
    const auto drawn = paint(r.col, r.row);
    // This has to be fatal: the loop below indexes the expected positions by the number of lines
    // drawn.
    ASSERT_EQ(drawn.size(), r.at.size()) << r.what;
    for (size_t k = 0; k < drawn.size(); ++k) {
      EXPECT_EQ(drawn[k].x, r.at[k].first) << r.what << " line " << k;
      EXPECT_EQ(drawn[k].y, r.at[k].second) << r.what << " line " << k;
      EXPECT_EQ(drawn[k].brush, 1) << r.what;
    }
    // Most of the table uses the same cell, so the record must go, or its kind and alignment would
    // carry over into the next row.
    if (g->CellRecord(r.col, r.row)) g->FreeCellRecord(r.col, r.row);
  }
}

TEST_F(VStringGridTest, ASelectedCellKeepsTheHighlightButItsOwnTextColourAndStyle) {
  g->Cells[2][2] = AnsiString("x");
  CellSpec* record = grid->AllocateCellSpec(2, 2);
  record->backColour = 0x00FF00;
  record->textColour = 0x0000FF;
  record->fontStyle = 0;
  // The canvas starts with values that differ from the record's, so that a colour taken from the
  // wrong side, or one not put back afterwards, shows.
  canvas.Font->Color = 0x111111;
  canvas.Font->Style = 1 | 2 | 16;
  canvas.Brush->Color = 0xABCDEF;

  // In the selected state the cell's own background must not be painted, hence no fills at all,
  // while its text colour still replaces the canvas's.
  auto drawn = paint(2, 2, gdSelected);
  EXPECT_TRUE(canvas.fills.empty());
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].colour, 0x0000FF);
  // Style 0 clears the four bits of the cell alone; the others stay.
  EXPECT_EQ(drawn[0].style, 16);
  drawn = paint(2, 2);
  // Without the selected state the same record gives exactly one fill, in its background colour.
  EXPECT_EQ(canvas.fills, std::vector<TColor>{0x00FF00});
  // Everything comes back for the next cell.
  EXPECT_EQ(TColor(canvas.Font->Color), 0x111111);
  EXPECT_EQ(int(canvas.Font->Style), 1 | 2 | 16);
  EXPECT_EQ(TColor(canvas.Brush->Color), 0xABCDEF);
  EXPECT_EQ(int(canvas.Brush->Style), 0);
  // This cell has no record, so its text must come out in the canvas's own colour and style,
  // untouched by the cell painted before it.
  g->Cells[3][2] = AnsiString("y");
  drawn = paint(3, 2);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].style, 1 | 2 | 16);
  EXPECT_EQ(drawn[0].colour, 0x111111);
}

// The same painting on the grid's own canvas, read back from the window's pixels: a cell's
// background fills it, and its text is drawn over it.
TEST_F(VStringGridTest, TheGridPaintsItsCellsOnItsOwnCanvas) {
  auto* window = dynamic_cast<TForm*>(qt_widget_control(static_cast<QwiVisbase*>(form)->widget()));
  ASSERT_NE(window, nullptr);
  window->Show();
  app->ProcessMessages();
  // The low byte of a colour is its red part: 0x0000FF is what the pixel count below looks for as
  // red.
  ASSERT_EQ(set("colorback", nest({num(1), num(2), num(0x0000FF)})), 0);
  ASSERT_EQ(set("text", nest({num(1), num(2), text("WWW")})), 0);
  // The port is brought up to date before its pixels are read, and the image is copied so that
  // later painting cannot change what is examined.
  window->UpdatePort();
  const QImage image = window->GetPort()->Image().copy();
  // The cell at column 2, row 1 of the string grid: 64 by 24 pixels after the headings.
  const int left = 2 * 64, top = 24;
  int red = 0, dark = 0;
  for (int y = top + 2; y < top + 22; ++y)
    for (int x = left + 2; x < left + 62; ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) ++red;
      if (qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100) ++dark;
    }
  // The two-pixel inset leaves 20 by 60 = 1200 pixels, so over half must show the background. The
  // count of dark pixels asks only for a little text, which keeps the test independent of the font
  // used.
  EXPECT_GT(red, 600);
  EXPECT_GT(dark, 10);
  // Its neighbour has no colour of its own.
  EXPECT_EQ(image.pixel(left + 64 + 30, top + 20) & 0xFFFFFF, 0xFFFFFFu);
}

// Records that count their going.
int records_freed = 0;
// The destructor is virtual in the base, so a record deleted through a CellSpec pointer is counted
// as well.
struct counted_record : CellSpec {
  ~counted_record() override { ++records_freed; }
};

TEST_F(VStringGridTest, DestroyingAGridFreesExactlyItsRecords) {
  auto* own = new VStringGrid(nullptr);
  own->RowCount = 10;
  own->ColCount = 10;
  // The counter is global to the file and is cleared after the grid is set up, so only what goes
  // from here on counts.
  records_freed = 0;
  // The records sit at columns 0, 4 and 9 and rows 9, 5 and 0, so both ends of the rows and
  // columns are covered as well as the middle.
  for (int k : {0, 4, 9}) own->Objects[k][9 - k] = new counted_record;
  // A text of 100 characters needs memory of its own, which is released only if the record's full
  // destructor runs. The unchecked cast holds because the loop above put a CellSpec there.
  static_cast<CellSpec*>(static_cast<TObject*>(own->Objects[4][5]))->format = std::string(100, '0');
  delete own;
  EXPECT_EQ(records_freed, 3);
}

// --- The object and its grid-wide properties -----------------------------------------------------

struct QwiGridTest : grid_session {};

TEST_F(QwiGridTest, ANewGridsSettings) {
  const std::pair<const char*, double> rows[] = {
      {"rows", 4},      {"cols", 4},          {"headrows", 1},       {"headcols", 1},
      {"style", 340},   {"borderstyle", 31},  {"autoeditstart", 3},  {"colorhead", 12303291},
      {"gridlines", 1}, {"border", 1},
  };
  for (const auto& [name, value] : rows) EXPECT_EQ(one(name), value) << name;
  const double e = one("conversionerrorvalue");
  // Compared bit by bit, so not even the last digit may differ. Later tests write the same value
  // as -1.7e308, which is what a number cell without a valid number reads.
  uint64_t bits = 0;
  std::memcpy(&bits, &e, 8);
  EXPECT_EQ(bits, 0xFFEE42D130773B76u);
  // These two defaults are the 24 by 64 pixel cell on which the painting tests base their
  // positions.
  EXPECT_EQ(int32_t(g->DefaultRowHeight), 24);
  EXPECT_EQ(int32_t(g->DefaultColWidth), 64);
}

TEST_F(QwiGridTest, SettingsReadBackOrAreRefused) {
  struct row {
    const char* name;
    V value;
    int code;
    const char* reads;  // the property read afterwards
    std::vector<double> expect;
  };
  // The rows share one grid and run in order, so each starts from what the ones before it left:
  // after row 3 is set, the active cell reads {3, 1}, and the refused length that follows must
  // leave it so. "rows" counts data rows only, which is why setting headrows to 0 still reads 4.
  const row rows[] = {
      {"headrows", num(0), 0, "rows", {4}},
      {"headrows", num(1), 0, "rows", {4}},
      {"rows", num(0), 0, "headrows", {1}},
      {"rows", num(4), 0, "rows", {4}},
      {"rows", num(-1), qerr::domain, "rows", {4}},
      {"row", num(2), 0, "row", {2}},
      {"row", num(5), qerr::domain, "row", {2}},
      {"row", num(3), 0, "activecell", {3, 1}},
      {"activecell", nums({1, 2, 3}), qerr::length, "activecell", {3, 1}},
      {"activecell", nums({2, 4}), 0, "activecell", {2, 4}},
      {"activecell", nums({2, 5}), qerr::domain, "activecell", {2, 4}},
      {"selection", nums({2, 1, 2, 3}), 0, "selection", {2, 1, 2, 3}},
      {"selection", nums({2, 1, 2}), qerr::length, "selection", {2, 1, 2, 3}},
      {"selection", nums({0, 1, 1, 1}), qerr::domain, "selection", {2, 1, 2, 3}},
      {"style", num(2048), 0, "style", {2048}},
      {"style", num(4 + 16 + 64 + 4096), 0, "style", {4 + 16 + 64 + 4096}},
      {"autoeditstart", num(1), 0, "autoeditstart", {3}},
      {"autoeditstart", num(2), 0, "autoeditstart", {2}},
      {"autoeditstart", num(0), 0, "autoeditstart", {0}},
      {"borderstyle", num(1 + 8), 0, "borderstyle", {1 + 8}},
      {"conversionerrorvalue", nums({1, 2}), qerr::length, "conversionerrorvalue", {-1.7e308}},
      {"conversionerrorvalue", flt(-1), 0, "conversionerrorvalue", {-1}},
      {"gridlines", num(0), 0, "gridlines", {0}},
  };
  for (const row& r : rows) {
    // Both the code and the state are checked: a refused value must leave the former setting in
    // place, and an accepted one may read back changed, as autoeditstart 1 does as 3.
    EXPECT_EQ(set(r.name, r.value), r.code) << r.name;
    EXPECT_EQ(numbers(r.reads), r.expect) << r.name << " then " << r.reads;
  }
}

TEST_F(QwiGridTest, StyleOneIsRangeSelectionWithoutTabsColumnSizingOrBars) {
  ASSERT_EQ(set("style", num(1)), 0);
  const int32_t o = g->Options;
  EXPECT_TRUE(o & goRangeSelect);
  EXPECT_FALSE(o & goTabs);
  EXPECT_FALSE(o & goColSizing);
  EXPECT_EQ(int32_t(g->ScrollBars), ssNone);
  EXPECT_EQ(one("style"), 1);
}

TEST_F(QwiGridTest, HeadingColourFollowsTheBackgroundOnlyWhenSet) {
  ASSERT_EQ(set("color", nums({0, 255})), 0);
  // -1 takes the background as it is at this moment, here 255, the second number of "color". The
  // heading keeps that colour when the background changes to 65280 afterwards; -2 brings back the
  // default instead.
  ASSERT_EQ(set("colorhead", num(-1)), 0);
  EXPECT_EQ(one("colorhead"), 255);
  ASSERT_EQ(set("color", nums({0, 65280})), 0);
  EXPECT_EQ(one("colorhead"), 255);
  ASSERT_EQ(set("colorhead", num(-2)), 0);
  EXPECT_EQ(one("colorhead"), 0xC0C0C0);
  ASSERT_EQ(set("color", nums({-2, -2})), 0);
  EXPECT_EQ(TColor(g->Color), 0xFFFFFF);
  EXPECT_EQ(TColor(static_cast<TFont*>(g->Font)->Color), 0);
}

TEST_F(QwiGridTest, ReadOnlyThroughQueriesAndUnsupportedNames) {
  V v;
  // These are refused in a plain read because they need to be told which cells, rows or columns
  // are meant; they are read through set() with positions.
  for (const char* name : {"colsize", "rowsize", "format", "valid", "textalign"}) EXPECT_EQ(get(name, &v), qerr::domain) << name;
  EXPECT_EQ(get("number", &v), qerr::nonce);
  EXPECT_EQ(set("scrollmode", num(1)), qerr::nonce);
  // imagesize in the object's units: 2 units a pixel down.
  ASSERT_EQ(set("scale", num(2)), 0);
  EXPECT_EQ(numbers("imagesize"), (std::vector<double>{int32_t(g->GridHeight) / 2.0, int32_t(g->GridWidth) / 2.0}));
}

// --- Cell data ------------------------------------------------------------------------------------

struct GridCellDataTest : grid_session {};

TEST_F(GridCellDataTest, NumbersGoInAsNumberCellsInDataCoordinates) {
  // The simple form is one flat vector of row, column and value, here row 2, column 3, which the
  // string grid holds at [3][2].
  ASSERT_EQ(set("value", flts({2, 3, 7.5})), 0);
  EXPECT_EQ(cell(3, 2), "7.5");
  ASSERT_NE(g->CellRecord(3, 2), nullptr);
  EXPECT_EQ(g->CellRecord(3, 2)->kind, cell_kind::number);
  EXPECT_EQ(query1("value", 2, 3), 7.5);
  EXPECT_EQ(query1("textalign", 2, 3), 10);

  // With 3 columns the data area is 4 by 3, so the matrix of 12 numbers below, laid out row by
  // row, fills it exactly.
  ASSERT_EQ(set("cols", num(3)), 0);
  std::vector<int32_t> m(12);
  for (int k = 0; k < 12; ++k) m[size_t(k)] = k + 1;
  ASSERT_EQ(set("value", nest({nums({1, 2, 3, 4}), nums({1, 2, 3}), qwi::ints_image(m, {4, 3})})), 0);
  ASSERT_EQ(set("value", nest({nums({1, 2, 3, 4}), nums({1, 2, 3})})), 0);
  const V v = answer();
  ASSERT_EQ(sub_rank4(v.data()), 8u);
  EXPECT_EQ(rd32(v.data() + 12), 4u);
  EXPECT_EQ(rd32(v.data() + 16), 3u);
  for (uint64_t k = 0; k < 12; ++k) {
    // The numbers went in as integers and come back as floating, since a number cell keeps its
    // value as a floating number.
    EXPECT_EQ(sub_type(sub_item(v.data(), k)), ty::floating);
    EXPECT_EQ(number_of(sub_item(v.data(), k)), double(k + 1));
  }
}

TEST_F(GridCellDataTest, ValuesItemsFillRowsColumnsOrAreRefused) {
  struct row {
    const char* what;
    const char* property;
    V value;
    int code;
    std::vector<std::pair<std::pair<int, int>, const char*>> cells;  // col, row → text
  };
  // Values must match the cells named by rows and columns in shape, not just in count: two
  // characters as a 1 by 2 matrix are refused for 2 rows and 1 column. A text for a single cell is
  // taken whole, whereas along a row it is dealt out a character a cell.
  const row rows[] = {
      {"a row", "value", nest({num(1), nums({1, 2, 3}), nums({10, 20, 30})}), 0,
       {{{1, 1}, "10"}, {{2, 1}, "20"}, {{3, 1}, "30"}}},
      {"a column", "value", nest({nums({1, 2, 3}), num(1), nums({10, 20, 30})}), 0,
       {{{1, 1}, "10"}, {{1, 2}, "20"}, {{1, 3}, "30"}}},
      {"a vector that fits neither", "value", nest({nums({1, 2}), nums({1, 2}), nums({10, 20, 30})}), qerr::length, {}},
      {"the headings", "text", nest({num(-1), nums({1, 2}), nest({text("Name"), text("Age")})}), 0,
       {{{1, 0}, "Name"}, {{2, 0}, "Age"}}},
      {"a text for one cell, any length", "text", nest({num(1), num(1), text("any length")}), 0,
       {{{1, 1}, "any length"}}},
      {"a text along a row, character by character", "text", nest({num(1), nums({1, 2}), text("ab")}), 0,
       {{{1, 1}, "a"}, {{2, 1}, "b"}}},
      {"a text too short for the row", "text", nest({num(1), nums({1, 2, 3}), text("ab")}), qerr::length, {}},
      {"a character matrix, a character a cell", "text", nest({nums({1, 2}), nums({1, 2}), chars(2, 2, "wxyz")}), 0,
       {{{1, 1}, "w"}, {{2, 1}, "x"}, {{1, 2}, "y"}, {{2, 2}, "z"}}},
      {"a character matrix of the wrong shape", "text", nest({nums({1, 2}), num(1), chars(1, 2, "wx")}), qerr::length, {}},
      {"row 0", "text", nest({num(0), num(1), text("q")}), index_error, {}},
      {"row 0 in the simple form", "value", nums({0, 1, 5}), index_error, {}},
      {"a heading row that is not there", "text", nest({num(-2), num(1), text("q")}), index_error, {}},
      {"a number as a text", "text", nest({num(1), num(1), num(5)}), qerr::domain, {}},
      {"setting valid", "valid", nest({num(1), num(1), num(1)}), qerr::domain, {}},
      {"four items", "value", nest({num(1), num(1), num(1), num(1)}), qerr::length, {}},
  };
  // All rows write to the same grid, so a cell is compared right after its own row has run; a
  // later one may overwrite it.
  for (const row& r : rows) {
    EXPECT_EQ(set(r.property, r.value), r.code) << r.what;
    for (const auto& [at, expected] : r.cells) EXPECT_EQ(cell(at.first, at.second), expected) << r.what;
  }
}

TEST_F(GridCellDataTest, AttributesTakeWholeNumbersOnly) {
  EXPECT_EQ(set("fontstyle", nest({num(1), num(1), flt(1.5)})), qerr::domain);
  EXPECT_EQ(set("fontstyle", nest({num(1), num(1), flt(1.0000001)})), 0);
  EXPECT_EQ(query1("fontstyle", 1, 1), 1);
  // A number very close to a whole one is rounded to it and not cut off: 2.9999995 is stored as 3,
  // where cutting would give 2. The same number set as a value below must stay exactly as it is.
  EXPECT_EQ(set("fontstyle", nest({num(1), num(1), flt(2.9999995)})), 0);
  EXPECT_EQ(query1("fontstyle", 1, 1), 3);
  EXPECT_EQ(set("value", nest({num(1), num(1), flt(2.9999995)})), 0);
  EXPECT_EQ(query1("value", 1, 1), 2.9999995);
  // The simple form: floats are never whole, integers are.
  EXPECT_EQ(set("fontstyle", flts({1, 2, 3.0})), qerr::domain);
  EXPECT_EQ(set("fontstyle", nums({1, 2, 3})), 0);
  EXPECT_EQ(query1("fontstyle", 1, 2), 3);
  EXPECT_EQ(set("colortext", nest({num(1), num(1), text("r")})), qerr::domain);
}

TEST_F(GridCellDataTest, UntouchedCellsReadTheirDefaults) {
  struct row {
    const char* property;
    int32_t r, c;
    double reads;
  };
  // Either heading is reached with -1. Headings read an alignment of 36 where a data cell reads 9,
  // and a colour or font style that was not set reads -1.
  const row rows[] = {{"textalign", 1, 1, 9},   {"textalign", -1, 1, 36},    {"textalign", 1, -1, 36},
                      {"allowselection", 1, 1, 1}, {"protect", 2, 2, 1},       {"valid", 3, 3, 1},
                      {"colortext", 1, 1, -1},  {"colorback", 1, 1, -1},     {"fontstyle", 1, 1, -1}};
  for (const row& r : rows) EXPECT_EQ(query1(r.property, r.r, r.c), r.reads) << r.property;
  EXPECT_EQ(query_text("format", 1, 1), "");
  // No record was made by reading.
  for (int row = 0; row < int(g->RowCount); ++row)
    for (int col = 0; col < int(g->ColCount); ++col) EXPECT_EQ(g->CellRecord(col, row), nullptr);
}

TEST_F(GridCellDataTest, FormatsAndTextsOfNumberCells) {
  // A format on a text cell: a number cell with no valid number, right-aligned.
  ASSERT_EQ(set("text", nest({num(1), num(1), text("abc")})), 0);
  ASSERT_EQ(set("format", nest({num(1), num(1), text("0.00")})), 0);
  // The cell is a number cell now, but "abc" gives no number, so its value reads as the conversion
  // error value of a new grid.
  EXPECT_EQ(query1("value", 1, 1), -1.7e308);
  EXPECT_EQ(query1("valid", 1, 1), 0);
  EXPECT_EQ(query1("textalign", 1, 1), 10);
  EXPECT_EQ(cell(1, 1), "abc");
  ASSERT_EQ(set("value", nest({num(1), num(1), flt(2.5)})), 0);
  EXPECT_EQ(cell(1, 1), "2.50");
  // A text on a number cell changes only what shows.
  ASSERT_EQ(set("text", nest({num(1), num(1), text("shown")})), 0);
  EXPECT_EQ(query1("value", 1, 1), 2.5);
  EXPECT_EQ(query_text("format", 1, 1), "0.00");
  // A text value makes a text cell again.
  ASSERT_EQ(set("value", nest({num(1), num(1), text("t")})), 0);
  EXPECT_EQ(query_text("value", 1, 1), "t");
}

TEST_F(GridCellDataTest, LongTextsAreCutAndFailuresLeaveEarlierCellsSet) {
  const std::string long_text(3000, 'x');
  ASSERT_EQ(set("text", nest({num(1), num(1), text(long_text.c_str())})), 0);
  EXPECT_EQ(cell(1, 1).size(), 2046u);
  // The second item is a number where a text is needed: the first cell keeps its text.
  EXPECT_EQ(set("text", nest({num(2), nums({1, 2, 3}), nest({text("p"), num(7), text("r")})})), qerr::domain);
  EXPECT_EQ(cell(1, 2), "p");
  // The item that fails ends the whole request: its own cell stays empty, and so does the third,
  // though its text would have been acceptable.
  EXPECT_EQ(cell(2, 2), "");
  EXPECT_EQ(cell(3, 2), "");
}

// In the simple form a cell beyond the last row or column is passed over with code 0, unlike row
// 0, which is an index error in this form too. The check over all cells makes sure that nothing
// was stored in some other cell instead.
TEST_F(GridCellDataTest, ASimpleFormCellOutsideTheGridTakesNothing) {
  EXPECT_EQ(set("fontstyle", nums({40, 40, 1})), 0);
  EXPECT_EQ(set("value", nums({9, 1, 3})), 0);
  for (int row = 0; row < int(g->RowCount); ++row)
    for (int col = 0; col < int(g->ColCount); ++col) EXPECT_EQ(g->CellRecord(col, row), nullptr);
  // Reading one reads an empty cell.
  ASSERT_EQ(set("textalign", nums({40, 40})), 0);
  EXPECT_EQ(number_of(sub_item(answer().data(), 0)), 9);
}

// --- Editing and events through the event queue ------------------------------------------------------

struct GridEditTest : grid_session {
  void SetUp() override {
    grid_session::SetUp();
    window = dynamic_cast<TForm*>(qt_widget_control(static_cast<QwiVisbase*>(form)->widget()));
    ASSERT_NE(window, nullptr);
    window->Show();
    app->ProcessMessages();
    // The test clock moves on by 600 ticks here and after each click, so that successive clicks
    // lie well apart in time.
    gTestTicks += 600;
  }
  // Attaches a callback and hooks it, after which the grid's own handler for the event is in
  // place; before that it is empty. The tests look at the events queued. The assertion ends only
  // this helper, not the test that calls it.
  void handle(const char* event) {
    const int32_t id = grid->FindCallBackID(event);
    ASSERT_EQ(grid->AddCallback(id, text("N←1").data()), 0);
    grid->HookCallback(id);
  }
  // The window point (dh, dv) from the top left of a cell (string-grid positions).
  Point at(int col, int row, int dh = 5, int dv = 5) {
    SRect32 frame = g->GetImageFrameRect();
    int32_t l, t, r, b;
    // The table counts cells from 1 with the row first, so string-grid column 0, row 2 becomes row
    // 3, column 1.
    g->GetImageCellBounds(STableCell(TableIndexT(row + 1), TableIndexT(col + 1)), l, t, r, b);
    // The bounds of heading cells do not follow the scrolled part of the grid, so the frame's
    // origin is added to give an image point that ImageToLocalPoint can turn back.
    if (row < int32_t(g->FixedRows)) t += frame.top;
    if (col < int32_t(g->FixedCols)) l += frame.left;
    SPoint32 image{l + dh, t + dv};
    Point local;
    g->ImageToLocalPoint(image, local);
    g->LocalToPortPoint(local);
    return local;
  }
  // Without a path this is a plain click. With one it is a drag: the scripted points are what the
  // mouse is seen to do while the button is down, and the release comes at the last of them.
  void click(Point p, std::vector<Point> path = {}) {
    std::vector<Point> global;
    for (Point q : path) global.push_back(GlobalOf(window, q.h, q.v));
    if (!global.empty()) UMousePolling::Script(global);
    const Point where = GlobalOf(window, p.h, p.v);
    // Press and release are both queued before any message is handled, so the script has to be in
    // place by now.
    UEventQueue::PostMouseDown(where, 0);
    UEventQueue::PostMouseUp(global.empty() ? where : global.back(), 0);
    app->ProcessMessages();
    // The script is cleared so that the next click does not follow this path.
    UMousePolling::ClearScript();
    gTestTicks += 600;
  }
  void key(uint8_t c, uint8_t code = 0) {
    UEventQueue::PostKey(keyDown, c, code, 0);
    app->ProcessMessages();
  }
  void type(const std::string& s) {
    for (char c : s) key(uint8_t(c));
  }
  void commit() { key(13, 0x24); }
  // Searches from the newest event back and returns its four arguments. If no such event is queued
  // the result is empty, which cannot equal an expected four numbers, so the comparison fails.
  std::vector<int32_t> last_event(int32_t id) {
    for (int32_t k = sys.queued() - 1; k >= 0; --k)
      if (sys.queued_event(k).event == id) {
        const qwi_event& e = sys.queued_event(k);
        return {e.arg[0], e.arg[1], e.arg[2], e.arg[3]};
      }
    return {};
  }
  TForm* window = nullptr;
};

TEST_F(GridEditTest, TypingIntoNumberCellsParsesAndFormats) {
  handle("onChange");
  ASSERT_EQ(set("format", nest({num(2), num(3), text("0.00")})), 0);
  ASSERT_EQ(set("value", nest({num(2), num(3), flt(1)})), 0);
  struct row {
    const char* typed;
    const char* shows;
    double value;
    int32_t flag;
  };
  // A comma does not parse: the text stays as typed, the value becomes the error value and the
  // flag 0. Blanks count as zero, which the format then shows as 0.00.
  const row rows[] = {{"12.5", "12.50", 12.5, 1}, {"12,5", "12,5", -1.7e308, 0}, {"  ", "0.00", 0, 1}};
  for (const row& r : rows) {
    click(at(3, 2));
    g->EditorMode = true;
    // The editor opens with the cell's present number, so it is emptied first; otherwise the typed
    // text would be mixed with it.
    g->GetInplaceEditor()->SetProperty_Text(AnsiString(""));
    type(r.typed);
    commit();
    EXPECT_EQ(cell(3, 2), r.shows) << r.typed;
    EXPECT_EQ(query1("value", 2, 3), r.value) << r.typed;
    EXPECT_EQ(query1("valid", 2, 3), r.flag) << r.typed;
    EXPECT_EQ(last_event(23), (std::vector<int32_t>{2, 3, r.flag, 0})) << r.typed;
  }
  // A text cell takes what is typed.
  click(at(1, 1));
  g->EditorMode = true;
  type("x,y");
  commit();
  // The flag is 1 although the text holds a comma, because a text cell does not have to parse as a
  // number.
  EXPECT_EQ(last_event(23), (std::vector<int32_t>{1, 1, 1, 0}));
}

TEST_F(GridEditTest, TheEditorShowsTheWholeNumber) {
  ASSERT_EQ(set("format", nest({num(1), num(1), text("0.00")})), 0);
  ASSERT_EQ(set("value", nest({num(1), num(1), flt(1.0 / 3)})), 0);
  EXPECT_EQ(cell(1, 1), "0.33");
  ASSERT_EQ(set("activecell", nums({1, 1})), 0);
  V v;
  // Reading this property is what opens the editor, on the active cell, so the active cell must be
  // set first. The editor holds 15 digits rather than the 0.33 on show, so opening an edit does
  // not reduce the number to its format.
  ASSERT_EQ(get("editstart", &v), 0);
  ASSERT_TRUE(bool(g->EditorMode));
  EXPECT_EQ(S(g->GetInplaceEditor()->GetProperty_Text()), "0.333333333333333");
}

TEST_F(GridEditTest, ACellThatMayNotBeSelectedTakesNoClick) {
  handle("onSelChange");
  ASSERT_EQ(set("allowselection", nest({num(2), num(2), num(0)})), 0);
  // A permitted cell is clicked first, which proves that the event arrives and gives a known
  // active cell. The refused click must then neither queue an event nor move that cell.
  click(at(3, 3));
  ASSERT_EQ(last_event(40), (std::vector<int32_t>{3, 3, 0, 0}));
  const int32_t queued = sys.queued();
  click(at(2, 2));
  EXPECT_EQ(sys.queued(), queued);
  EXPECT_EQ(numbers("activecell"), (std::vector<double>{3, 3}));
}

TEST_F(GridEditTest, RowBordersDraggedRaiseTheirRowsInDataCoordinates) {
  EXPECT_TRUE(g->OnRowMoved.IsEmpty());
  EXPECT_TRUE(g->OnRowResized.IsEmpty());
  // 340 is the style of a new grid, and it does not contain the bit 128, so the sum adds just that
  // one: 256 + 64 + 16 + 4 + 128.
  ASSERT_EQ(set("style", num(340 + 128)), 0);
  handle("onRowSized");
  EXPECT_FALSE(g->OnRowResized.IsEmpty());
  EXPECT_TRUE(g->OnRowMoved.IsEmpty());
  // The border below data row 2, dragged down in the row headings.
  const int32_t h = g->GetProperty_RowHeight(2);
  // The last pixel line of the heading cell beside data row 2, close enough to the border to take
  // hold of it.
  const Point border = at(0, 2, 5, h - 1);
  // A Point lists v before h. The drag goes down by 4 and then to 8 pixels in all, so the row must
  // end 8 pixels higher than it was.
  click(border, {Point{int16_t(border.v + 4), border.h}, Point{int16_t(border.v + 8), border.h}});
  EXPECT_EQ(g->GetProperty_RowHeight(2), h + 8);
  EXPECT_EQ(last_event(48), (std::vector<int32_t>{2, 0, 0, 0}));
  // The heading row's border lies in the column headings, where the grid drags columns: its
  // report comes straight from the hook.
  g->OnRowResized(g, 0);
  EXPECT_EQ(last_event(48), (std::vector<int32_t>{-1, 0, 0, 0}));
}

TEST_F(GridEditTest, MovesAndScrollsReportDataCoordinates) {
  handle("onColMoved");
  handle("onScroll");
  ASSERT_FALSE(g->OnColumnMoved.IsEmpty());
  g->OnColumnMoved(g, 1, 3);
  EXPECT_EQ(last_event(45), (std::vector<int32_t>{1, 3, 0, 0}));
  // With only 4 rows there would be no row 20 to scroll to. With 60, a view starting at row 61 is
  // one too far and is refused.
  ASSERT_EQ(set("rows", num(60)), 0);
  ASSERT_EQ(set("view", nums({20, 1})), 0);
  EXPECT_EQ(numbers("firstvisible"), (std::vector<double>{20, 1}));
  EXPECT_EQ(last_event(14), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(set("view", nums({61, 1})), qerr::domain);
}

// --- Rows and columns ---------------------------------------------------------------------------------

struct GridRowsColsTest : grid_session {
  // Data rows W X Y Z in column 1, each a number cell with its own format and colour in
  // column 2.
  void SetUp() override {
    grid_session::SetUp();
    ASSERT_EQ(set("text", nest({nums({1, 2, 3, 4}), num(1), nest({text("W"), text("X"), text("Y"), text("Z")})})), 0);
    // The format is set before the value, so each number is shown by it at once: 4 in the last row
    // appears as 4.000. Formats, values and colours differ from row to row, so a record that ends
    // up in the wrong row is noticed.
    ASSERT_EQ(set("format", nest({nums({1, 2, 3, 4}), num(2), nest({text("0"), text("0.0"), text("0.00"), text("0.000")})})), 0);
    ASSERT_EQ(set("value", nest({nums({1, 2, 3, 4}), num(2), nums({1, 2, 3, 4})})), 0);
    ASSERT_EQ(set("colorback", nest({nums({1, 2, 3, 4}), num(2), nums({11, 12, 13, 14})})), 0);
  }
  // Gives data column 1 from top to bottom as one string, a dot for each empty cell. The heading
  // row is left out, so the first character is data row 1.
  std::string column1() {
    std::string s;
    for (int row = 1; row < int(g->RowCount); ++row) s += cell(1, row).empty() ? "." : cell(1, row);
    return s;
  }
};

TEST_F(GridRowsColsTest, InsertedRowsMoveTheCellsWithTheirRecords) {
  struct row {
    V where;
    int code;
    const char* after;
  };
  // New rows go before the row named, and one past the last appends: with 4 rows 5 is accepted,
  // and with the 5 that result 7 is refused. {3, 3} puts two rows before the same X, as both
  // numbers refer to the grid before the insertion. 1.2 acts as row 1.
  const row rows[] = {
      {num(5), 0, "WXYZ."},          {num(7), index_error, "WXYZ."}, {num(1), 0, ".WXYZ."},
      {num(0), index_error, ".WXYZ."}, {nums({3, 3}), 0, ".W..XYZ."},   {flt(1.2), 0, "..W..XYZ."},
  };
  for (const row& r : rows) {
    EXPECT_EQ(set("insertrows", r.where), r.code) << column1();
    EXPECT_EQ(column1(), r.after);
  }
  // W's number, format and colour came along: W is data row 3 now.
  EXPECT_EQ(query1("value", 3, 2), 1);
  EXPECT_EQ(query_text("format", 6, 2), "0.0");
  EXPECT_EQ(query1("colorback", 8, 2), 14);
  // An inserted row starts without a colour instead of copying its neighbour's.
  EXPECT_EQ(query1("colorback", 1, 2), -1);
  EXPECT_EQ(set("insertrows", text("a")), qerr::domain);
}

TEST_F(GridRowsColsTest, DeletedRowsCloseUpWithTheirRecords) {
  // The numbers refer to the rows before any is deleted: 1 and 3 take W and Y and leave XZ. Taken
  // one after the other, the 3 would hit Z, which has moved up by then.
  EXPECT_EQ(set("deleterows", nums({1, 3})), 0);
  EXPECT_EQ(column1(), "XZ");
  EXPECT_EQ(one("rows"), 2);
  EXPECT_EQ(query_text("format", 1, 2), "0.0");
  EXPECT_EQ(query_text("format", 2, 2), "0.000");
  EXPECT_EQ(query1("colorback", 2, 2), 14);
  EXPECT_EQ(query1("value", 2, 2), 4);
  EXPECT_EQ(cell(2, 2), "4.000");
  // A row named twice is deleted once, so one of the two rows is left.
  EXPECT_EQ(set("deleterows", nums({2, 2})), 0);
  EXPECT_EQ(column1(), "X");
  EXPECT_EQ(set("deleterows", num(5)), index_error);
  EXPECT_EQ(column1(), "X");
  // The heading row goes: the first data row becomes the heading.
  EXPECT_EQ(set("deleterows", num(-1)), 0);
  EXPECT_EQ(one("rows"), 0);
  EXPECT_EQ(cell(1, 0), "X");
}

TEST_F(GridRowsColsTest, DeletingNoColumnsOnlyEndsAnEdit) {
  ASSERT_EQ(set("activecell", nums({1, 1})), 0);
  g->EditorMode = true;
  ASSERT_TRUE(bool(g->EditorMode));
  EXPECT_EQ(set("deletecols", nums({})), 0);
  EXPECT_FALSE(bool(g->EditorMode));
  EXPECT_EQ(one("cols"), 4);
  EXPECT_EQ(column1(), "WXYZ");
}

TEST_F(GridRowsColsTest, RowHeightsSetAndRead) {
  // Row 0 stands for all rows here, the heading included; -1 stands for the heading alone.
  EXPECT_EQ(set("rowsize", nest({num(0), num(30)})), 0);
  for (int row = 0; row < int(g->RowCount); ++row) EXPECT_EQ(g->GetProperty_RowHeight(row), 30);
  EXPECT_EQ(set("rowsize", nest({nums({1, 2}), num(20)})), 0);
  EXPECT_EQ(set("rowsize", nest({num(-1), num(26)})), 0);
  EXPECT_EQ(set("rowsize", nest({nums({1, 2}), nums({20, 30, 40})})), qerr::length);
  EXPECT_EQ(set("rowsize", nest({num(9), num(20)})), index_error);
  // A flat vector asks for heights, whereas a nested pair sets them. Row 0 reads 30, the height
  // given to all rows at the start, although some rows have had their own since.
  ASSERT_EQ(set("rowsize", nums({-1, 0, 1, 3})), 0);
  const V v = answer();
  uint8_t failed = 0;
  std::vector<double> got;
  for (uint32_t k = 0; k < sub_count(v.data()); ++k) got.push_back(get_nth_float(k, v.data(), &failed));
  EXPECT_EQ(got, (std::vector<double>{26, 30, 20, 30}));
  EXPECT_EQ(set("colsize", text("x")), qerr::domain);
}

TEST_F(GridRowsColsTest, PointToCellAnswersDataCoordinates) {
  // Pixels: the heading row over data column 2, a data cell, and below the last row.
  const int32_t w0 = g->GetProperty_ColWidth(0), w1 = g->GetProperty_ColWidth(1);
  const int32_t h0 = g->GetProperty_RowHeight(0), h1 = g->GetProperty_RowHeight(1);
  struct row {
    int32_t y, x;
    std::vector<double> cell;
  };
  // Points are given with y first. Half the heading's height down and 5 pixels past the first two
  // grid columns is heading row -1, data column 2. Below the last row the row reads 0, while the
  // column is still found.
  const row rows[] = {{h0 / 2, w0 + w1 + 5, {-1, 2}}, {h0 + h1 + 3, w0 + 3, {2, 1}}, {int32_t(g->GridHeight) + 5, w0 + 3, {0, 1}}};
  for (const row& r : rows) {
    ASSERT_EQ(set("pointtocell", nums({r.y, r.x})), 0);
    const V v = answer();
    uint8_t failed = 0;
    EXPECT_EQ((std::vector<double>{get_nth_float(0, v.data(), &failed), get_nth_float(1, v.data(), &failed)}), r.cell)
        << r.y << " " << r.x;
  }
  EXPECT_EQ(set("pointtocell", nums({1})), qerr::length);
}

}  // namespace
}  // namespace kova

int main(int argc, char** argv) {
  // Qt chooses its platform when the application object is made, so this must come first. A
  // platform already set in the environment is kept, so the test can also be run on a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application object exists before the first fixture asks for TheApp() and lasts until all
  // tests have run.
  LApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
