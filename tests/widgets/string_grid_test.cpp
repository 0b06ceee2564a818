// The string grid: cell texts and objects by column and row, outside the table too, the
// redraw of a written cell, the editor of an edited one, and cells that come and go with
// their rows and columns.
#include "widgets/text/string_grid.h"

#include "grid_test_support.h"

namespace {

// Cells and Objects take the column first and count from zero. The table underneath counts from
// one and names the row first, so grid cell (1, 2) is table row 3, column 2.
class TStringGridTest : public GridTest<TStringGrid> {
 protected:
  std::string Cell(int col, int row) { return S(mGrid->Cells[col][row]); }
};

// An object that tells when it is deleted.
struct Tracked : TObject {
  // The flag may be null, for objects on the stack whose end is of no interest.
  explicit Tracked(bool* gone) : mGone(gone) {}
  ~Tracked() override {
    if (mGone != nullptr) *mGone = true;
  }
  bool* mGone;
};

TEST_F(TStringGridTest, EveryCellOfANewGridAndEveryCellOutsideReadsEmpty) {
  for (int col = 0; col < 5; ++col)
    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(Cell(col, row), "") << col << "," << row;
      EXPECT_EQ(static_cast<TObject*>(mGrid->Objects[col][row]), nullptr);
    }
  Tracked object(nullptr);
  // One index at a time is out of range, past the end or negative; the write is dropped without an
  // error and the read gives the empty value.
  for (auto [col, row] : {std::pair{7, 0}, {0, 5}, {-1, 2}, {2, -1}}) {
    mGrid->Cells[col][row] = "x";
    mGrid->Objects[col][row] = &object;
    EXPECT_EQ(Cell(col, row), "") << col << "," << row;
    EXPECT_EQ(static_cast<TObject*>(mGrid->Objects[col][row]), nullptr);
  }
  // A subscript alone does nothing.
  (void)mGrid->Cells[3];
  EXPECT_EQ(mGrid->GetProperty_Cells(2, 1).Length(), 0);
}

TEST_F(TStringGridTest, WritingACellRedrawsOnlyWhereThatCellShows) {
  int events = 0;
  mGrid->OnSetEditText = [&](TObject*, int, int, AnsiString) { ++events; };
  struct Case {
    int col, row;
    TableIndexT tableRow, tableCol;
  } cases[] = {{1, 2, 3, 2}, {0, 0, 1, 1}, {3, 0, 1, 4}, {0, 4, 5, 1}};
  // Thirty rows leave room to scroll, so that TopRow can be 3.
  mGrid->RowCount = 30;
  mGrid->TopRow = 3;
  for (Case c : cases) {
    // Grid row 2 is scrolled out while TopRow is 3, so the one case outside the fixed row and
    // column scrolls back to show its cell.
    if (c.tableRow > 1 && c.tableCol > 1) mGrid->TopRow = 1;
    // Draws what is still waiting, so that the update region read below comes from the write
    // alone.
    Pixels();
    mGrid->Cells[c.col][c.row] = "x";
    EXPECT_EQ(Cell(c.col, c.row), "x");
    EXPECT_EQ(S(mGrid->GetEditText(c.col, c.row)), "x");
    Point tl = At(c.tableRow, c.tableCol, 0, 0);
    QRect cell(tl.h, tl.v, mGrid->ColWidths[c.col], mGrid->RowHeights[c.row]);
    QRect waiting = mForm->GetUpdateRegion().boundingRect();
    EXPECT_FALSE(waiting.isEmpty()) << c.col << "," << c.row;
    EXPECT_TRUE(cell.contains(waiting)) << c.col << "," << c.row;
    mGrid->TopRow = 3;
  }
  // Writing through Cells is not an edit by the user and does not raise OnSetEditText.
  EXPECT_EQ(events, 0);
}

TEST_F(TStringGridTest, WritingTheCellBeingEditedChangesTheEditorsText) {
  mGrid->Options = mGrid->Options | goEditing;
  mGrid->Cells[1][2] = "old";
  mGrid->Selection = GR(1, 2, 2, 1);
  mGrid->EditorMode = true;
  ASSERT_EQ(EditorText(), "old");
  mGrid->Cells[1][2] = "new";
  EXPECT_EQ(EditorText(), "new");
  mGrid->Cells[2][2] = "other";  // another cell: the editor keeps its text
  EXPECT_EQ(EditorText(), "new");
  Key(char_Return, vkey_Return);
  EXPECT_EQ(Cell(1, 2), "new");
}

TEST_F(TStringGridTest, CellsComeBackEmptyAfterTheirColumnsGoAndObjectsAreNeverFreed) {
  bool gone = false;
  // On the heap, so that a delete by the grid would set the flag.
  auto* object = new Tracked(&gone);
  mGrid->Objects[0][0] = object;
  EXPECT_EQ(static_cast<TObject*>(mGrid->Objects[0][0]), object);
  for (int col = 0; col < 5; ++col) {
    mGrid->Cells[col][1] = AnsiString(std::to_string(col).c_str());
    mGrid->Objects[col][1] = object;
  }
  mGrid->ColCount = 3;
  // Columns 3 and 4 are new ones now; their old texts and objects must not reappear, while column
  // 2 was never removed.
  mGrid->ColCount = 5;
  for (int col : {3, 4}) {
    EXPECT_EQ(Cell(col, 1), "") << col;
    EXPECT_EQ(static_cast<TObject*>(mGrid->Objects[col][1]), nullptr) << col;
  }
  EXPECT_EQ(Cell(2, 1), "2");
  mGrid->RowCount = 0;
  EXPECT_FALSE(gone);
  delete object;
}

TEST_F(TStringGridTest, TwoCellsInOneExpressionStayApart) {
  mGrid->Cells[3][4] = "source";
  // Both subscripts live in one expression, so each must keep its own column; one shared place for
  // it would make both sides name the same cell.
  mGrid->Cells[1][2] = mGrid->Cells[3][4];
  EXPECT_EQ(Cell(1, 2), "source");
  EXPECT_EQ(Cell(3, 4), "source");
  mGrid->Cells[3][4] = "changed";
  EXPECT_EQ(Cell(1, 2), "source");
  Tracked object(nullptr);
  mGrid->Objects[2][2] = &object;
  mGrid->Objects[4][4] = mGrid->Objects[2][2];
  EXPECT_EQ(static_cast<TObject*>(mGrid->Objects[4][4]), &object);
}

TEST_F(TStringGridTest, MovedColumnsAndRowsCarryTheirTextsAndObjects) {
  Tracked a(nullptr), b(nullptr);
  mGrid->Cells[1][2] = "a";
  mGrid->Objects[1][2] = &a;
  mGrid->Cells[2][3] = "b";
  mGrid->Objects[2][3] = &b;
  // The second number is a place to insert before, counted from one: 6 is past the fifth column,
  // so grid column 1 becomes column 4 and columns 2 to 4 move one to the left.
  mGrid->MoveColumn(2, 6);  // grid column 1 to the end
  EXPECT_EQ(Cell(4, 2), "a");
  EXPECT_EQ(static_cast<TObject*>(mGrid->Objects[4][2]), &a);
  EXPECT_EQ(Cell(1, 3), "b");
  EXPECT_EQ(Cell(1, 2), "");
  // Grid rows 1 and 2 move down by one to make room, which takes "a" from row 2 to row 3.
  mGrid->MoveRow(4, 2);  // grid row 3 to row 1
  EXPECT_EQ(Cell(1, 1), "b");
  EXPECT_EQ(static_cast<TObject*>(mGrid->Objects[1][1]), &b);
  EXPECT_EQ(Cell(4, 3), "a");
}

}  // namespace
