// The array editor's grid in a shown form, over working copies taken from a real task's
// workspace: the layout and headers, the cells' drawing read back from the pixels, typing
// into cells through the in-place editor, undo and the plane tabs.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../widgets/grid_test_support.h"
#include "core/primitives.h"
#include "editor_task_support.h"
#include "ide/editors/array_grid.h"

namespace kova::ide {
namespace {

using editor_testing::display;

// Drives the array editor's host with values defined by APL statements and checks what it shows,
// stores and undoes. A test runs a statement, then `open` or `openText` copies the named value
// into the host and lays it out as a grid or as text. Clicks and keys go through the event queue,
// and the results are read from the host's fields, the working copy's block or the form's pixels.
// Edits stay in the working copy, so the workspace keeps the value it was given. Messages and the
// modified marker are recorded by the derived host, where the tests can read them.
class TestGridHost : public ArrayGridHost {
 public:
  using ArrayGridHost::ArrayGridHost;
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void OutOfMemory(const std::string& text) override { errors.push_back("Out of memory - " + text); }
  void WindowModifiedMarker(bool on) override { marker = on; }
  std::vector<std::string> errors;
  bool marker = false;
};

// A TColor keeps red in its low byte and a QRgb keeps blue there, so the outer bytes change
// places: 0x0000FF becomes 0xFF0000. Alpha comes out as 0, which does no harm because Count
// compares the three colour channels singly.
inline QRgb Rgb(TColor c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// A form with the outermost tab control, the grid host over it, and a task whose
// workspace gives the values.
class GridWindow : public FormPaneTest, protected editor_testing::workspace_task {
 protected:
  void SetUp() override {
    FormPaneTest::SetUp();
    mForm->ResizeWindowTo(520, 360);
    tabs = new TTabControl(mForm);
    tabs->Parent = mForm;
    tabs->Left = 0;
    tabs->Top = 0;
    tabs->Width = 520;
    tabs->Height = 360;
    // The host is built over the form and the tab control, so both must exist first; TearDown
    // deletes in the opposite order.
    host = new TestGridHost(mForm, tabs);
    host->mGridFont.Name = AnsiString("Courier");
    host->mGridFont.Size = 12;
    mApp->ProcessMessages();
  }
  void TearDown() override {
    delete host;
    delete tabs;
    FormPaneTest::TearDown();
  }
  // Takes the value of `name` as the editor does: a copy of its block, the task's ⎕IO.
  void take(const std::string& name) {
    array_ref ref = task.GetNameWSEntry(display(name).c_str());
    // A fatal assertion leaves just this function, so callers wrap `take` in
    // ASSERT_NO_FATAL_FAILURE to keep from laying out a stale copy.
    ASSERT_NE(ref, 0u) << name;
    ASSERT_TRUE(host->TakeCopy(space.w()->at(ref)));
    host->mName = name;
    // The origin is read from the task at this moment, so a test has to set ⎕IO before it takes
    // the value.
    host->mIndexOrigin = task.GetQuadIO();
  }
  // Opens it in the grid.
  void open(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(take(name));
    // Zero means the rank can be shown; a value meant to be refused has to be taken without this
    // function.
    ASSERT_EQ(host->CheckRank(name), 0);
    host->SetupGrid();
    Snapshot(name);
  }
  // The form's pixels; with KOVA_GRID_PNG set, also saved there under the name given.
  QImage Snapshot(const std::string& name) {
    QImage image = Pixels();
    // The result of the save is ignored, so a directory that can't be written doesn't fail a test.
    // Opening the same name again overwrites its picture.
    if (const char* dir = std::getenv("KOVA_GRID_PNG")) image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
    return image;
  }
  VArrayGrid* grid() { return host->ArrayGrid; }
  // A form point inside grid cell (col, row), 0-based.
  Point CellPoint(int col, int row, int dh = 5, int dv = 5) {
    SRect32 frame = grid()->GetImageFrameRect();
    int32_t l, t, r, b;
    // Table cells are given row first and count from 1, while this fixture gives column first and
    // counts from 0; hence the swap and the added ones.
    grid()->GetImageCellBounds(STableCell(TableIndexT(row + 1), TableIndexT(col + 1)), l, t, r, b);
    // Header cells stay put while the data scrolls, so their bounds are moved by the frame's
    // origin in the image. Without this, a header's point would be wrong once the grid had
    // scrolled.
    if (row < int(grid()->FixedRows)) t += frame.top;
    if (col < int(grid()->FixedCols)) l += frame.left;
    Point local;
    grid()->ImageToLocalPoint(SPoint32{l + dh, t + dv}, local);
    grid()->LocalToPortPoint(local);
    return local;
  }
  QRect CellRect(int col, int row) {
    Point a = CellPoint(col, row, 0, 0);
    // Zero offsets give the cell's top left corner in form coordinates, the same ones that
    // Snapshot's image is indexed by.
    return QRect(a.h, a.v, grid()->ColWidths[col], grid()->RowHeights[row]);
  }
  // Pixels of a cell's rectangle (less its grid lines) that have the colour, give or take
  // the one step the drawing layer's 16-bit colours may round to.
  static int Count(QImage const& image, QRect r, QRgb colour) {
    auto near = [](int a, int b) { return a - b <= 1 && b - a <= 1; };
    int n = 0;
    // QRect's bottom and right are the last pixels inside it, so the strict limits drop one line
    // at each edge. A cell of 20 by 10 pixels has 18 × 8 = 144 pixels examined.
    for (int y = r.top() + 1; y < r.bottom(); ++y)
      for (int x = r.left() + 1; x < r.right(); ++x) {
        QRgb p = image.pixel(x, y);
        if (near(qRed(p), qRed(colour)) && near(qGreen(p), qGreen(colour)) && near(qBlue(p), qBlue(colour))) ++n;
      }
    return n;
  }
  void ClickCell(int col, int row) {
    Point where = GlobalOf(mForm, CellPoint(col, row).h, CellPoint(col, row).v);
    UEventQueue::PostMouseDown(where, 0);
    UEventQueue::PostMouseUp(where, 0);
    mApp->ProcessMessages();
    // The test clock moves well on after the click, so that a following click isn't close enough
    // in time to count as a double click.
    gTestTicks += 600;
  }
  // The queue is emptied after the key, so its effect is complete before the caller looks or sends
  // another.
  void Key(uint8_t c, uint8_t keyCode = 0) {
    UEventQueue::PostKey(keyDown, c, keyCode, 0);
    mApp->ProcessMessages();
  }
  // Sends one key for each byte. Text with APL characters must therefore be passed through
  // `display` first, or a UTF-8 sequence would arrive as several keys.
  void Type(const std::string& text) {
    for (char c : text) Key(static_cast<uint8_t>(c));
  }
  // The click selects the cell, the first character opens the in-place editor and Return commits.
  // If the text is refused, the editor is still open when this returns.
  void TypeInto(int col, int row, const std::string& text) {
    ClickCell(col, row);
    Type(text);
    Key(char_Return, vkey_Return);
  }
  // Reads element `i`, counted from 0 in row order, straight from the block, so the stored type is
  // tested along with the value. Types other than boolean and integer are read as 8-byte floats,
  // so it must not be used on character or nested copies.
  double Element(long i) {
    const uint8_t* d = block_data(host->mWorkArray);
    switch (block_type(host->mWorkArray)) {
      case ty::boolean:
        return get_bit(d, static_cast<uint32_t>(i)) ? 1 : 0;
      case ty::integer: {
        int32_t v;
        std::memcpy(&v, d + 4 * i, 4);
        return v;
      }
      default: {
        double v;
        std::memcpy(&v, d + 8 * i, 8);
        return v;
      }
    }
  }

  TTabControl* tabs = nullptr;
  TestGridHost* host = nullptr;
};

using ArrayGridShown = GridWindow;
using CellDrawingShown = GridWindow;
using CellEditShown = GridWindow;
using ArrayUndoShown = GridWindow;

// The same window with a text view for character arrays.
class ArrayTextModeShown : public GridWindow {
 protected:
  void SetUp() override {
    GridWindow::SetUp();
    host->Contents = new TRichEdit(mForm);
  }
  void TearDown() override {
    // The view is deleted and the host's pointer cleared before the base class deletes the host,
    // so the host doesn't hold a dangling pointer while it is taken down.
    delete host->Contents;
    host->Contents = nullptr;
    GridWindow::TearDown();
  }
  void openText(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(take(name));
    host->SetupRichEdit();
    // The suffix keeps this picture apart from the grid picture of the same name.
    Snapshot(name + "-text");
  }
  std::string ViewText() { return S(host->Contents->GetProperty_Text()); }
  void SetViewText(const std::string& text) {
    host->Contents->SetProperty_Text(AnsiString(text.c_str()));
    // The text is set from code rather than typed, so the edited state is marked by hand.
    host->Contents->Modified = true;
  }
  // The working copy's characters in row order, turned from stored codes into display bytes. It
  // takes one byte per element, so the copy must be a character array.
  std::string Chars() {
    const uint8_t* d = block_data(host->mWorkArray);
    std::string out;
    for (uint32_t i = 0; i < block_count(host->mWorkArray); ++i) out += static_cast<char>(fontout(d[i]));
    return out;
  }
};

// The origin affects both headers and values: ⍳6 ends in 6 with ⎕IO 1 and in 5 with ⎕IO 0. Row and
// column counts include the headers, so a 2 by 3 matrix has 3 grid rows and 4 grid columns.
TEST_F(ArrayGridShown, AMatrixOpensWithItsHeadersAndTheCurrentOnesBlue) {
  struct Case {
    int io;
    std::vector<std::string> rowHeads, colHeads;
  } cases[] = {{1, {"1", "2"}, {"1", "2", "3"}}, {0, {"0", "1"}, {"0", "1", "2"}}};
  for (const Case& c : cases) {
    run("⎕IO←" + std::to_string(c.io));
    run("M←2 3⍴⍳6");
    open("M");
    EXPECT_EQ(host->TypeText(), "Numeric");
    EXPECT_EQ(host->RankText(), "2 (Matrix)");
    EXPECT_EQ(host->ShapeLabel(), "Shape:");
    EXPECT_EQ(host->ShapeText(), "2x3");
    ASSERT_NE(grid(), nullptr);
    EXPECT_EQ(int(grid()->RowCount), 3);
    EXPECT_EQ(int(grid()->ColCount), 4);
    for (int r = 0; r < 2; ++r) EXPECT_EQ(grid()->LookOfCell(0, r + 1).text, c.rowHeads[size_t(r)]) << c.io;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(grid()->LookOfCell(k + 1, 0).text, c.colHeads[size_t(k)]) << c.io;
    EXPECT_EQ(grid()->LookOfCell(3, 2).text, c.io == 1 ? "6" : "5");
    EXPECT_EQ(host->mElementText, "Numeric Scalar");
    EXPECT_EQ(host->mStatusText, c.io == 1 ? "[1;1]" : "[0;0]");
  }
  // The last element: its name, and its row and column headers drawn in blue, the others
  // in black, all on light grey.
  run("⎕IO←1");
  run("M←2 3⍴⍳6");
  open("M");
  ClickCell(3, 2);
  EXPECT_EQ(int(grid()->Row), 2);
  EXPECT_EQ(int(grid()->Col), 3);
  EXPECT_EQ(host->MakeUpNameForElement(2, 3, false, 100), "M[2;3]");
  QImage image = Pixels();
  const QRgb blue = Rgb(cell_colour::current_header), grey = Rgb(cell_colour::header);
  // With cell (3, 2) selected, the current headers are the one at the left of row 2 and the one
  // above column 3. The other three must show black and no blue.
  for (auto [col, row, current] : {std::tuple{0, 2, true}, {3, 0, true}, {0, 1, false}, {1, 0, false}, {2, 0, false}}) {
    QRect r = CellRect(col, row);
    EXPECT_GT(Count(image, r, grey), r.width() * r.height() / 2) << col << "," << row << " " << std::hex << (image.pixel(r.left() + 2, r.top() + 2) & 0xFFFFFF);
    EXPECT_EQ(Count(image, r, blue) > 0, current) << col << "," << row;
    EXPECT_EQ(Count(image, r, 0x000000) > 0, !current) << col << "," << row;
  }
  // Data cells are white with black digits, right-aligned.
  QRect data = CellRect(1, 1);
  EXPECT_GT(Count(image, data, 0xFFFFFF), data.width() * data.height() / 2);
  // The limits start at the opposite edges, so the first black pixel found moves both of them
  // inwards.
  int inkLeft = data.right(), inkRight = data.left();
  for (int y = data.top() + 1; y < data.bottom(); ++y)
    for (int x = data.left() + 1; x < data.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == 0) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
  // The leftmost ink lies in the right half of the cell, which left-aligned or centred text would
  // not satisfy.
  EXPECT_GT(inkLeft, data.left() + data.width() / 2) << "right-aligned";
  EXPECT_LE(inkRight, data.right() - 3);
}

TEST_F(ArrayGridShown, EmptyAxesShowTheNoDataTextAndDisableTheStructuralButtons) {
  run("Z←3 0⍴0");
  open("Z");
  EXPECT_FALSE(grid()->IsVisible());
  EXPECT_TRUE(host->LabelNoData->IsVisible());
  EXPECT_EQ(std::string(host->LabelNoData->Caption.c_str()),
            "There is no data to display because one or more dimensions have zero length");
  EXPECT_FALSE(host->mInsertDeleteEnabled);
  EXPECT_FALSE(host->mElementEditEnabled);
  // A name without a value.
  host->ResetGrid();
  // An empty vector stands in for the missing value, and mNoValue makes the label give that as the
  // reason instead of a zero length.
  ASSERT_TRUE(host->TakeEmptyVector());
  host->mNoValue = true;
  host->SetupGrid();
  EXPECT_EQ(host->TypeText(), "Numeric");
  EXPECT_EQ(std::string(host->LabelNoData->Caption.c_str()), "There is no data to display (no value assigned to name)");
  // A rank-6 value is refused before any layout.
  run("R←1 1 1 1 1 1⍴5");
  array_ref ref = task.GetNameWSEntry(display("R").c_str());
  // Taking the copy succeeds at rank 6; it is CheckRank that refuses it, with a non-zero code and
  // a message.
  ASSERT_TRUE(host->TakeCopy(space.w()->at(ref)));
  EXPECT_EQ(host->CheckRank("R"), 104);
  EXPECT_EQ(host->errors.back(), "Could not open R - rank is greater than 5");
}

// The last two axes fill the grid and the leading ones get a level of tabs each, so shape 2 3 4 5
// gives two levels with 2 and 3 tabs. The grid sits inside the innermost level.
TEST_F(ArrayGridShown, PlaneTabsChooseThePlaneAndCaptionTheirIndices) {
  for (int io : {1, 0}) {
    run("⎕IO←" + std::to_string(io));
    run("A←2 3 4 5⍴⍳120");
    open("A");
    ASSERT_NE(host->mPlaneTabs[1], nullptr);
    EXPECT_EQ(host->mPlaneTabs[2], nullptr);
    EXPECT_EQ(host->mPlaneTabs[0]->GetTabCount(), 2);
    EXPECT_EQ(host->mPlaneTabs[1]->GetTabCount(), 3);
    EXPECT_EQ(grid()->Parent, static_cast<LView*>(host->mPlaneTabs[1]));
    EXPECT_EQ(host->PlaneTabCaption(0, 1), io == 1 ? "[2;;;]" : "[1;;;]");
    host->mPlaneTabs[0]->TabIndex = 1;
    host->mPlaneTabs[1]->TabIndex = 2;
    // Tabs 1 and 2 choose the plane starting at 1 × 60 + 2 × 20 = 100. The first cell then shows
    // 101 with ⎕IO 1 and 100 with ⎕IO 0.
    host->TabControlChange(host->mPlaneTabs[1]);
    EXPECT_EQ(host->GetLinearIndex(1, 1), 100);
    // An inner tab's caption includes the index chosen in the outer level, here the second plane.
    EXPECT_EQ(host->PlaneTabCaption(1, 0), io == 1 ? "[2;1;;]" : "[1;0;;]");
    EXPECT_EQ(grid()->LookOfCell(1, 1).text, std::to_string(100 + io));
    EXPECT_EQ(host->mStatusText, io == 1 ? "[2;3;1;1]" : "[1;2;0;0]");
  }
  run("⎕IO←1");
  run("C←2 2 2⍴⍳8");
  open("C");
  EXPECT_EQ(host->PlaneTabCaption(0, 1), "[2;;]");
  // Changing the host's origin alone changes the caption, so captions follow the host's copy of
  // ⎕IO and not the task's.
  host->mIndexOrigin = 0;
  EXPECT_EQ(host->PlaneTabCaption(0, 0), "[0;;]");
}

TEST_F(CellDrawingShown, ANarrowFloatEndsInDotsAndEmptyTextIsLightYellow) {
  run("F←3.14159265 2");
  run("N←'' 'ab' 5");
  run("F");
  open("F");
  // A vector has a header row but no header column, so element 0 is in column 0. The width leaves
  // room for about "3.14", too little for the whole number.
  grid()->ColWidths[0] = grid()->Canvas->TextWidth("3.14") + 6;
  std::string shown = grid()->FittedNumber(grid()->LookOfCell(0, 1).text, grid()->ColWidths[0]);
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  EXPECT_LE(grid()->Canvas->TextWidth(shown.c_str()) + 4, int(grid()->ColWidths[0]));
  EXPECT_EQ(shown.rfind("3.", 0), 0u) << shown;
  // No ink of the number spills beyond its cell.
  grid()->Selection = TGridRect{-1, -1, -1, -1};
  QImage image = Snapshot("F-narrow");
  QRect cell = CellRect(0, 1);
  EXPECT_GT(Count(image, cell, 0x000000), 0);
  QRect beyond(cell.right() + 2, cell.top() + 2, 3, cell.height() - 4);
  // The rectangle is widened by one pixel on each side to cancel the edge that Count leaves out,
  // so exactly the three columns past the cell are examined.
  EXPECT_EQ(Count(image, beyond.adjusted(-1, -1, 1, 1), 0x000000), 0);

  open("N");
  // Selecting the number leaves both text cells in their normal colours, which the yellow counts
  // depend on.
  host->SelectCell(2);
  image = Snapshot("N-unselected");
  const QRgb yellow = Rgb(cell_colour::text);
  QRect empty = CellRect(0, 1), text = CellRect(1, 1), number = CellRect(2, 1);
  // Matches the pixels Count examines, so equality below means that the empty text's cell has no
  // other colour at all.
  int area = (empty.width() - 2) * (empty.height() - 2);
  EXPECT_EQ(Count(image, empty, yellow), area) << "nothing but light yellow";
  EXPECT_GT(Count(image, text, 0x000000), 0);
  EXPECT_GT(Count(image, text, yellow), area / 2);
  EXPECT_GT(Count(image, number, 0xFFFFFF), 0) << "the selected number's digit, inverted";
  EXPECT_EQ(grid()->LookOfCell(2, 1).text, "5");
}

TEST_F(CellDrawingShown, ReferencesAndNestedItemsHaveTheirOwnTextsAndBackground) {
  run("V←(1 2 3) (2 2⍴'abcd')");
  open("V");
  EXPECT_EQ(grid()->LookOfCell(0, 1).kind, VArrayGrid::CellKind::other);
  // The second item is selected so that the first is drawn with its ordinary background.
  host->SelectCell(1);
  QImage image = Snapshot("V-second");
  EXPECT_GT(Count(image, CellRect(0, 1), 0x000000), 0) << "the item's value text";
  EXPECT_GT(Count(image, CellRect(0, 1), Rgb(cell_colour::other)), 10);
  // An object-reference copy, built by hand: 0 and a live reference.
  std::vector<uint8_t> refs(24, 0);
  // The block is 24 bytes: 16 of header with one axis, then two 4-byte references. The first, at
  // offset 16, stays 0 and is the null one; the second, at 20, is set to 7.
  set_block_word(refs.data(), blk::length, 24);
  refs[blk::type] = ty::object_ref;
  refs[blk::rank4] = 4;
  set_block_word(refs.data(), blk::shape, 2);
  set_block_word(refs.data(), 20, 7);
  host->ResetGrid();
  ASSERT_TRUE(host->TakeCopy(refs.data()));
  host->SetupGrid();
  EXPECT_EQ(grid()->LookOfCell(0, 1).text, "[Null Object]");
  EXPECT_EQ(grid()->LookOfCell(1, 1).text, "[Object]");
  EXPECT_EQ(grid()->LookOfCell(1, 1).back, cell_colour::reference);
  EXPECT_TRUE(host->mCellNeedsElementEditor);
}

TEST_F(CellEditShown, TypedTextGoesThroughTheInplaceEditorIntoTheCopy) {
  run("B←40⍴1 0");
  struct Case {
    std::string typed;
    uint8_t type;
    double value;
  } cases[] = {{"1", ty::boolean, 1},           {"2", ty::integer, 2},
               {"2.5", ty::floating, 2.5},      {"3000000000", ty::floating, 3e9},
               {display("¯3.5"), ty::floating, -3.5}, {"1E3", ty::integer, 1000}};
  for (const Case& c : cases) {
    // Reopening takes a fresh boolean copy, so the type reached in one case doesn't carry over to
    // the next.
    open("B");
    TypeInto(1, 1, c.typed);
    EXPECT_EQ(block_type(host->mWorkArray), c.type) << c.typed;
    EXPECT_EQ(Element(1), c.value) << c.typed;
    // These elements lie past the first 32 bits of the boolean data, so they show that the
    // conversion reaches the whole array. Even positions hold 1 and odd ones 0.
    for (long i = 32; i < 40; ++i) EXPECT_EQ(Element(i), i % 2 == 0 ? 1 : 0) << c.typed << " element " << i;
    EXPECT_EQ(Element(0), 1) << c.typed;
    EXPECT_TRUE(host->marker);
  }
  // The cell shows the stored number at once.
  open("B");
  TypeInto(4, 1, display("¯3.5"));
  EXPECT_EQ(grid()->LookOfCell(4, 1).text, display("¯3.5"));
  TypeInto(2, 1, "2");
  // Text that is no number is refused with the message; the element keeps its value.
  TypeInto(2, 1, "abc");
  EXPECT_EQ(host->errors.back(),
            "Not a valid numeric scalar.\r\n(Use 'Restructure..' or 'Edit Element..' to change the array to nested/mixed)");
  EXPECT_FALSE(host->mInplaceEditAccepted);
  EXPECT_EQ(Element(2), 2);
  // The editor stays open with the refused text, and everything that commits first stops.
  ASSERT_TRUE(host->EditingInPlace());
  EXPECT_EQ(S(grid()->GetInplaceEditor()->GetProperty_Text()), "abc");
  // False tells the caller that the edit could not be committed and that it must not go on; the
  // refused text remains until Escape drops it.
  EXPECT_FALSE(host->CloseInplaceEdit());
  EXPECT_TRUE(host->EditingInPlace());
  Key(char_Escape, vkey_Escape);
  EXPECT_FALSE(host->EditingInPlace());
  EXPECT_EQ(Element(2), 2);
  // The editor opens on a cell with the element's text.
  ClickCell(4, 1);
  // Return on a selected cell with no editor open starts editing with the element's present text,
  // whereas typing a character starts a new one.
  Key(char_Return, vkey_Return);
  ASSERT_TRUE(grid()->EditorMode);
  EXPECT_EQ(S(grid()->GetInplaceEditor()->GetProperty_Text()), display("¯3.5"));
  Key(char_Escape, vkey_Escape);
}

TEST_F(CellEditShown, APendingEditIsCommittedBeforeAStructuralChange) {
  run("M←2 3⍴⍳6");
  open("M");
  ClickCell(1, 1);
  Type("9");
  ASSERT_TRUE(host->EditingInPlace());
  // The new row goes in front, so the edited element moves from grid row 1 to row 2. Finding 9
  // there shows that the value was stored before the rows moved.
  EXPECT_EQ(host->InsertRowsColsInGrid(0, 1, 0, 0), 0);
  EXPECT_EQ(host->ShapeText(), "3x3");
  EXPECT_EQ(grid()->LookOfCell(1, 1).text, "0") << "the new first row";
  EXPECT_EQ(grid()->LookOfCell(1, 2).text, "9") << "the typed value, committed first";
  // A refused edit stops the operation, and the editor keeps the text.
  ClickCell(1, 3);
  Type("x");
  // The pending "x" is no number and can't be committed, so the deletion returns -1 before it
  // touches the shape.
  EXPECT_EQ(host->DeleteRowsOrColsInGrid(0, 1, false), -1);
  EXPECT_EQ(host->ShapeText(), "3x3");
  EXPECT_EQ(S(grid()->GetInplaceEditor()->GetProperty_Text()), "x");
  Key(char_Escape, vkey_Escape);
}

TEST_F(ArrayUndoShown, ThreeCellChangesComeBackInReverseEachCellReselected) {
  run("M←2 3⍴⍳6");
  open("M");
  TypeInto(1, 1, "10");
  TypeInto(2, 2, "20");
  TypeInto(3, 1, "30");
  ASSERT_TRUE(host->marker);
  struct Step {
    // The steps run from the newest change to the oldest. The restored texts are the elements of
    // ⍳6 at those cells, such as 5 at column 2 of row 2.
    int col, row;
    std::string restored;
  } steps[] = {{3, 1, "3"}, {2, 2, "5"}, {1, 1, "1"}};
  for (const Step& s : steps) {
    EXPECT_TRUE(host->UndoEnabled());
    EXPECT_TRUE(host->ObeyGridCommand(grid_cmd::undo, nullptr));
    EXPECT_EQ(int(grid()->Col), s.col);
    EXPECT_EQ(int(grid()->Row), s.row);
    EXPECT_EQ(grid()->LookOfCell(s.col, s.row).text, s.restored);
  }
  // Undoing the last remaining change brings the copy back to its opened state, so the marker and
  // the modified flag go off as well.
  EXPECT_FALSE(host->marker);
  EXPECT_FALSE(host->mArrayModified);
  EXPECT_FALSE(host->UndoEnabled());
}

TEST_F(ArrayUndoShown, UndoWhileEditingUndoesTheTypingNotTheLastChange) {
  run("M←2 3⍴⍳6");
  open("M");
  TypeInto(1, 1, "10");
  ClickCell(2, 1);
  Type("77");
  ASSERT_TRUE(host->EditingInPlace());
  // While the in-place editor is open, the command goes to its text, so the earlier change to 10
  // must survive and still be undoable.
  EXPECT_TRUE(host->ObeyGridCommand(grid_cmd::undo, nullptr));
  EXPECT_NE(S(grid()->GetInplaceEditor()->GetProperty_Text()), "77");
  EXPECT_EQ(grid()->LookOfCell(1, 1).text, "10") << "the grid change stays";
  EXPECT_TRUE(host->CanUndo());
  Key(char_Escape, vkey_Escape);
  // After a fix nothing is left to undo.
  EXPECT_EQ(host->FixWorkingCopy(true, [](const uint8_t*) { return 0; }), 0);
  EXPECT_FALSE(host->UndoEnabled());
}

TEST_F(ArrayTextModeShown, VectorsAndMatricesOpenAsLinesAndFixBlankPadded) {
  run("T←'ab',(⎕UCS 13),'cd'");
  openText("T");
  EXPECT_EQ(host->ArrayGrid, nullptr);
  EXPECT_TRUE(host->Contents->IsVisible());
  // A carriage return inside a vector breaks the line in the view but still counts as an element,
  // so the length is 5.
  EXPECT_EQ(ViewText(), "ab\rcd");
  EXPECT_EQ(host->mShapeLabel, "Length:");
  EXPECT_EQ(host->mShapeText, "5");

  run("X←2 3⍴'abcdef'");
  openText("X");
  EXPECT_EQ(ViewText(), "abc\rdef");
  // The longest line sets 5 columns and the empty third line still counts as a row, while the last
  // return adds no fourth. The result is 15 characters, with short lines filled out by blanks.
  SetViewText("ab\rabcde\r\r");
  // Called directly because the text was set from code. The shape shown follows the view's text
  // before CommitEditText has stored anything.
  host->ContentsSelectionChange(host->Contents);
  EXPECT_EQ(host->mShapeText, "3x5") << "the live shape";
  host->CommitEditText();
  EXPECT_EQ(host->ShapeText(), "3x5");
  EXPECT_EQ(Chars(), "ab   abcde     ");
  EXPECT_EQ(host->mShapeText, "3x5");
  EXPECT_TRUE(host->mArrayModified);

  // An empty axis shows no text.
  run("E←0 4⍴'a'");
  openText("E");
  EXPECT_FALSE(host->Contents->IsVisible());
}

TEST_F(ArrayTextModeShown, ARank3ArrayIsEditedPlaneByPlaneInItsFixedShape) {
  for (int io : {1, 0}) {
    run("⎕IO←" + std::to_string(io));
    run("C←2 2 3⍴'abcdefghijkl'");
    openText("C");
    EXPECT_EQ(ViewText(), "abc\rdef");
    EXPECT_EQ(host->PlaneTabCaption(0, 1), io == 1 ? "[2;;]" : "[1;;]");
    EXPECT_EQ(host->PlaneTabCaption(0, 0), io == 1 ? "[1;;]" : "[0;;]");
    int lines = 0, columns = 0;
    host->Contents->GetEditableAreaIndicator(lines, columns);
    EXPECT_EQ(std::make_pair(lines, columns), std::make_pair(2, 3));
    // The plane shown is stored when another is chosen; extra text is dropped, missing
    // text becomes blanks.
    SetViewText("xyzw\r");
    host->mPlaneTabs[0]->TabIndex = 1;
    host->TabControlChange(host->mPlaneTabs[0]);
    EXPECT_EQ(ViewText(), "ghi\rjkl");
    // The second plane starts after 2 × 3 = 6 characters.
    EXPECT_EQ(host->mTextPlaneStart, 6u);
    EXPECT_EQ(host->mStatusText, io == 1 ? "[2;1;1]" : "[1;0;0]");
    EXPECT_EQ(Chars(), "xyz   ghijkl");
    EXPECT_EQ(host->ShapeText(), "2x2x3");
  }
  // A rank-4 text lies in the inner tabs; the next array's layout takes them down and
  // the text view lives on.
  run("D←2 2 2 2⍴'abcdefghijklmnop'");
  openText("D");
  EXPECT_EQ(host->Contents->Parent, static_cast<LView*>(host->mPlaneTabs[1]));
  run("M←2 3⍴⍳6");
  open("M");
  // The view was inside the tabs that this layout removes, so it has to be moved out of them first
  // or it would go with its parent.
  EXPECT_FALSE(host->Contents->IsVisible());
  EXPECT_EQ(host->mPlaneTabs[1], nullptr);
  openText("C");
  // The earlier edit of C was made in the working copy and not fixed, so the workspace still gives
  // the original text.
  EXPECT_EQ(ViewText(), "abc\rdef");
}

TEST_F(ArrayTextModeShown, AScalarTypedToTwoCharactersShowsAVectorAtOnce) {
  run("S←'A'");
  openText("S");
  EXPECT_EQ(host->mRankText, "0 (Scalar)");
  EXPECT_FALSE(host->mShapeShown);
  // Keys go to the current target, so the view must be made the target before one is sent.
  LCommander::SwitchTarget(host->Contents);
  // Puts the caret after the "A"; at position 0 the typed letter would come first and give "BA".
  host->Contents->SelStart = 1;
  Key('B');
  EXPECT_EQ(ViewText(), "AB");
  EXPECT_EQ(host->mRankText, "1 (Vector)");
  EXPECT_EQ(host->mShapeLabel, "Length:");
  EXPECT_EQ(host->mShapeText, "2");
  EXPECT_TRUE(host->mShapeShown);
  // Until here just the labels have changed to a vector; the commit gives the working copy itself
  // rank 1.
  host->CommitEditText();
  EXPECT_EQ(block_rank(host->mWorkArray), 1);
  EXPECT_EQ(Chars(), "AB");
  EXPECT_EQ(host->RankText(), "1 (Vector)");
}

}  // namespace
}  // namespace kova::ide
