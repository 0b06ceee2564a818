// The grid's in-place editor and its selector: opening the editor by typing, Return and
// clicks, closing it with and without its text, the keys it hands back to the grid, its
// place over its cell while the grid scrolls, and whole-row selection.
#include <QApplication>
#include <QPalette>

#include "grid_test_support.h"

namespace {

class TInplaceEditTest : public GridTest<TDrawGrid> {
 protected:
  void SetUp() override {
    GridTest<TDrawGrid>::SetUp();
    mGrid->Options = mGrid->Options | goEditing;
    for (int row = 1; row < 5; ++row)
      for (int col = 1; col < 5; ++col) SetText(col, row, "t" + std::to_string(col) + std::to_string(row));
    mGrid->OnSetEditText = [this](TObject*, int col, int row, AnsiString text) {
      stored.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + S(text));
    };
  }
  STableCell EditCell() {
    STableCell cell;
    mGrid->GetEditCell(cell);
    return cell;
  }
  TInplaceEdit* Editor() { return mGrid->GetInplaceEditor(); }
  std::vector<std::string> stored;
};

TEST_F(TInplaceEditTest, APrintingKeyOpensTheEditorWithThatCharacterAsItsWholeText) {
  Click(At(3, 2));
  EXPECT_FALSE(mGrid->EditorMode);  // a click alone does not open it
  Type("x");
  ASSERT_TRUE(mGrid->EditorMode);
  EXPECT_EQ(EditCell(), STableCell(3, 2));
  EXPECT_EQ(EditorText(), "x");
  EXPECT_TRUE(Editor()->IsTarget());
  Type("yz");
  Key(char_Return, vkey_Return);
  EXPECT_FALSE(mGrid->EditorMode);
  EXPECT_EQ(Text(1, 2), "xyz");
  EXPECT_EQ(stored, (std::vector<std::string>{"1,2=xyz"}));
  EXPECT_TRUE(mGrid->IsTarget());
  // Without goEditing typing does nothing to the cell.
  mGrid->Options = mGrid->Options & ~goEditing;
  Type("q");
  EXPECT_FALSE(mGrid->EditorMode);
  EXPECT_EQ(Text(1, 2), "xyz");
}

TEST_F(TInplaceEditTest, ReturnWithoutAChangeStoresAndRaisesNothing) {
  Click(At(2, 3));
  Key(char_Return, vkey_Return);
  ASSERT_TRUE(mGrid->EditorMode);
  EXPECT_EQ(EditorText(), "t21");
  Key(char_Return, vkey_Return);
  EXPECT_FALSE(mGrid->EditorMode);
  EXPECT_TRUE(stored.empty());
  // OnGetEditText gives the starting text; left as it was, it is not stored either.
  mGrid->OnGetEditText = [](TObject*, int, int, AnsiString& text) { text = "given"; };
  Key(char_Return, vkey_Return);
  EXPECT_EQ(EditorText(), "given");
  Key(char_Return, vkey_Return);
  EXPECT_TRUE(stored.empty());
  mGrid->OnGetEditText = nullptr;
  EXPECT_EQ(Text(2, 1), "t21");
}

TEST_F(TInplaceEditTest, EscapeAndCommandPeriodKeepTheOldTextEvenAfterTyping) {
  Click(At(2, 2));
  for (uint16_t modifiers : {uint16_t(0), uint16_t(cmdKey)}) {
    Type("new");
    ASSERT_TRUE(mGrid->EditorMode);
    if (modifiers == 0)
      Key(char_Escape, vkey_Escape);
    else
      EXPECT_TRUE(Editor()->HandleKeyPress(KeyEvent('.', 47, cmdKey)));
    EXPECT_FALSE(mGrid->EditorMode);
    EXPECT_EQ(Text(1, 1), "t11");
  }
  EXPECT_TRUE(stored.empty());
  // EditorMode opens the first selected cell even without goEditing, and := false drops
  // what was typed.
  mGrid->Options = mGrid->Options & ~goEditing;
  mGrid->EditorMode = true;
  EXPECT_EQ(EditCell(), STableCell(2, 2));
  Type("zz");
  mGrid->EditorMode = false;
  EXPECT_EQ(Text(1, 1), "t11");
  EXPECT_TRUE(stored.empty());
}

TEST_F(TInplaceEditTest, WithAlwaysShowEditorTheArrowsLeaveTheTextAtItsEnds) {
  mGrid->Options = mGrid->Options | goAlwaysShowEditor;
  Click(At(2, 2));
  ASSERT_TRUE(mGrid->EditorMode);  // a click opens it
  EXPECT_EQ(EditorText(), "t11");
  Type("a");  // the caret stays at the end
  Key(char_RightArrow, vkey_RightArrow);
  EXPECT_EQ(stored, (std::vector<std::string>{"1,1=t11a"}));
  EXPECT_EQ(EditCell(), STableCell(2, 3));
  EXPECT_EQ(EditorText(), "t21");
  Key(char_LeftArrow, vkey_LeftArrow);  // inside the text: an ordinary caret move
  EXPECT_EQ(EditCell(), STableCell(2, 3));
  Editor()->SelStart = 0;
  Key(char_LeftArrow, vkey_LeftArrow);
  EXPECT_EQ(EditCell(), STableCell(2, 2));
  // Without the option the caret only stays at the end.
  mGrid->Options = mGrid->Options & ~goAlwaysShowEditor;
  Key(char_RightArrow, vkey_RightArrow);
  Key(char_RightArrow, vkey_RightArrow);
  EXPECT_TRUE(mGrid->EditorMode);
  EXPECT_EQ(EditCell(), STableCell(2, 2));
}

TEST_F(TInplaceEditTest, DownStoresTheTextAndMovesBelowTabMovesOn) {
  mGrid->Options = mGrid->Options | goTabs;
  Click(At(2, 2));
  Type("abc");
  Key(char_DownArrow, vkey_DownArrow);
  EXPECT_FALSE(mGrid->EditorMode);
  EXPECT_EQ(Text(1, 1), "abc");
  EXPECT_EQ(Sel(), GR(1, 2, 2, 1));
  Type("d");
  Key(char_Tab, vkey_Tab);
  EXPECT_EQ(Text(1, 2), "d");
  EXPECT_EQ(Sel(), GR(2, 2, 2, 2));
  Type("e");
  Key(char_UpArrow, vkey_UpArrow);
  EXPECT_EQ(Text(2, 2), "e");
  EXPECT_EQ(Sel(), GR(2, 1, 1, 2));
  // A click on another cell ends the edit, keeping the text.
  Type("f");
  Click(At(4, 4));
  EXPECT_EQ(Text(2, 1), "f");
  EXPECT_EQ(Sel(), GR(3, 3, 3, 3));
  EXPECT_EQ(stored.size(), 4u);
}

TEST_F(TInplaceEditTest, WithRowSelectAClickSelectsTheRowButNotItsHeading) {
  mGrid->Options = 31 | goRowSelect;
  Click(At(3, 3));
  EXPECT_EQ(Sel(), GR(1, 2, 2, 4));
  EXPECT_EQ(mGrid->CountSelectedCells(), 4u);
  EXPECT_FALSE(mGrid->CellIsSelected(STableCell(3, 1)));
  // Shift extends by whole rows.
  Click(At(5, 2), shiftKey);
  EXPECT_EQ(Sel(), GR(1, 2, 4, 4));
  EXPECT_EQ(mGrid->CountSelectedCells(), 12u);
  // With goEditing as well a click selects the one cell.
  mGrid->Options = 31 | goRowSelect | goEditing;
  Click(At(2, 3));
  EXPECT_EQ(Sel(), GR(2, 1, 1, 2));
}

TEST_F(TInplaceEditTest, DraggingUpIntoTheHeadingRowSelectsFromTheFirstScrollingRow) {
  mGrid->Options = 31;
  Click(At(4, 3), 0, {At(3, 3), At(2, 3), At(1, 3)});
  EXPECT_EQ(Sel(), GR(2, 1, 3, 2));
  Click(At(2, 2), 0, {At(3, 3), At(3, 4)});
  EXPECT_EQ(Sel(), GR(1, 1, 2, 3));
}

TEST_F(TInplaceEditTest, WithoutHeadingsTheEditorKeepsThreePixelsFromTheCellsEdge) {
  struct Case {
    int fixedRows, fixedCols, dh, dv;
  } cases[] = {{1, 1, 0, 0}, {0, 1, 0, 3}, {1, 0, 3, 0}, {0, 0, 3, 3}};
  for (Case c : cases) {
    mGrid->FixedRows = c.fixedRows;
    mGrid->FixedCols = c.fixedCols;
    mGrid->Selection = GR(2, 2, 2, 2);
    mGrid->EditorMode = true;
    ASSERT_TRUE(mGrid->EditorMode);
    int32_t l, t, r, b;
    mGrid->GetImageCellBounds(STableCell(3, 3), l, t, r, b);
    SPoint32 frame, image = mGrid->GetImageLocation();
    Editor()->GetFrameLocation(frame);
    EXPECT_EQ(frame.h - image.h, l + c.dh) << c.fixedRows << c.fixedCols;
    EXPECT_EQ(frame.v - image.v, t + c.dv) << c.fixedRows << c.fixedCols;
    SDimension16 size;
    Editor()->GetFrameSize(size);
    EXPECT_EQ(size.width, r - l - 1 - c.dh);
    EXPECT_EQ(size.height, b - t - 1);
    mGrid->EditorMode = false;
  }
}

TEST_F(TInplaceEditTest, TheFocusRingShowsAroundTheEditorWhileItIsOpen) {
  QRgb ring = QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb() & 0xFFFFFF;
  Point beside = At(3, 3, -2, 10);  // just left of the cell: inside the ring
  Point inside = At(3, 3, 30, 3);
  EXPECT_NE(PixelAt(beside), ring);
  Click(At(3, 3));
  Key(char_Return, vkey_Return);
  ASSERT_TRUE(mGrid->EditorMode);
  EXPECT_EQ(PixelAt(beside), ring);
  EXPECT_EQ(PixelAt(inside), 0xFFFFFFu);  // the editor, not the cell's hilite
  Key(char_Return, vkey_Return);
  EXPECT_NE(PixelAt(beside), ring);
  EXPECT_EQ(PixelAt(inside), 0x000000u);  // selected again
}

TEST_F(TInplaceEditTest, TheEditorFollowsItsCellAndHidesWhileItsCornerIsUnderTheHeadings) {
  mGrid->RowCount = 30;
  Click(At(3, 2));
  Key(char_Return, vkey_Return);
  ASSERT_TRUE(mGrid->EditorMode);
  auto editorShowsAt = [&](Point p) {
    SPoint32 frame;
    Editor()->GetFrameLocation(frame);
    Rect r;
    Editor()->CalcPortFrameRect(r);
    return PtInRect(p, r) && PtInRect(p, mGrid->CalcRevealedRect());
  };
  EXPECT_TRUE(editorShowsAt(At(3, 2, 10, 10)));
  mGrid->TopRow = 5;  // the cell scrolls up under the heading row
  EXPECT_TRUE(mGrid->EditorMode);
  Rect r;
  Editor()->CalcPortFrameRect(r);
  Rect revealed = mGrid->CalcRevealedRect(), meet;
  EXPECT_FALSE(SectRect(r, revealed, meet));
  mGrid->TopRow = 1;
  EXPECT_TRUE(editorShowsAt(At(3, 2, 10, 10)));
  Type("k");
  Key(char_Return, vkey_Return);
  EXPECT_EQ(Text(1, 2), "t12k");
}

TEST_F(TInplaceEditTest, RowsRemovedWhileEditingTakeTheEditWithThemOrMoveIt) {
  Click(At(4, 2));
  Key(char_Return, vkey_Return);
  Type("x");
  mGrid->RemoveRows(1, 2, true);  // a row above: the edited row moves up
  EXPECT_EQ(EditCell(), STableCell(3, 2));
  Key(char_Return, vkey_Return);
  EXPECT_EQ(Text(1, 2), "t13x");
  EXPECT_EQ(stored, (std::vector<std::string>{"1,2=t13x"}));
  Click(At(4, 2));
  Key(char_Return, vkey_Return);
  Type("y");
  mGrid->RowCount = 3;  // the edited row goes
  EXPECT_FALSE(mGrid->EditorMode);
  EXPECT_EQ(stored.size(), 1u);
  EXPECT_EQ(Text(1, 2), "t13x");
}

}  // namespace
