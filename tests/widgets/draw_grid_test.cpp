// The draw grid: its model and properties, the headings' geometry at any scroll position,
// its drawing, clicks and drags in the headings, and the keys that move the current cell.
#include <tuple>

#include "grid_test_support.h"

namespace {

class TDrawGridTest : public GridTest<TDrawGrid> {
 protected:
  // A taller grid than the frame shows, to scroll.
  void Grow(int rows, int cols) {
    mGrid->RowCount = rows;
    mGrid->ColCount = cols;
  }
};

TEST_F(TDrawGridTest, ANewGridHasFiveByFiveCellsAndNothingSelected) {
  EXPECT_EQ(mGrid->RowCount, 5);
  EXPECT_EQ(mGrid->ColCount, 5);
  EXPECT_EQ(mGrid->Row, -1);
  EXPECT_EQ(mGrid->Col, -1);
  EXPECT_EQ(Sel(), GR(-1, -1, -1, -1));
  EXPECT_EQ(mGrid->Options, 31);
  EXPECT_EQ(mGrid->FixedRows, 1);
  EXPECT_EQ(mGrid->FixedCols, 1);
  EXPECT_EQ(mGrid->DefaultRowHeight, 24);
  EXPECT_EQ(mGrid->DefaultColWidth, 64);
  EXPECT_EQ(mGrid->GridHeight, 5 * 24);
  EXPECT_EQ(mGrid->GridWidth, 5 * 64);
  EXPECT_EQ(int32_t(mGrid->BorderStyle), 1);
  EXPECT_FALSE(mGrid->EditorMode);
  EXPECT_FALSE(mGrid->WantReturns);
  EXPECT_EQ(Text(2, 3), "");
  // Sizes outside the table read 0 and take nothing; negative counts are ignored.
  EXPECT_EQ(mGrid->RowHeights[5], 0);
  mGrid->RowHeights[5] = 40;
  mGrid->RowHeights[-1] = 40;
  EXPECT_EQ(mGrid->RowHeights[5], 0);
  EXPECT_EQ(mGrid->GridHeight, 5 * 24);
  mGrid->RowCount = -1;
  mGrid->FixedCols = -2;
  EXPECT_EQ(mGrid->RowCount, 5);
  EXPECT_EQ(mGrid->FixedCols, 1);
  mGrid->BorderStyle = 5;
  EXPECT_EQ(int32_t(mGrid->BorderStyle), 1);
}

TEST_F(TDrawGridTest, RowsRemovedAndAddedAgainComeBackEmptyAtTheDefaultHeight) {
  SetText(1, 1, "old");
  mGrid->RowHeights[1] = 50;
  mGrid->RowCount = 0;
  EXPECT_EQ(mGrid->RowCount, 0);
  EXPECT_EQ(mGrid->TopRow, 0);
  EXPECT_EQ(mGrid->GridHeight, 0);
  mGrid->RowCount = 3;
  EXPECT_EQ(mGrid->GridHeight, 3 * 24);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(mGrid->RowHeights[row], 24) << row;
    for (int col = 0; col < 5; ++col) EXPECT_EQ(Text(col, row), "") << col << "," << row;
  }
  // New columns likewise.
  mGrid->DefaultColWidth = 40;
  mGrid->ColCount = 7;
  EXPECT_EQ(mGrid->ColWidths[6], 40);
  SetText(6, 2, "far");
  EXPECT_EQ(Text(6, 2), "far");
}

TEST_F(TDrawGridTest, TheDefaultRowHeightResizesEveryRowAndSetsTheScrollUnit) {
  mGrid->DefaultRowHeight = -1;
  EXPECT_EQ(mGrid->DefaultRowHeight, 24);
  EXPECT_EQ(mGrid->RowHeights[0], 24);
  mGrid->RowHeights[2] = 50;
  mGrid->DefaultRowHeight = 30;
  for (int row = 0; row < 5; ++row) EXPECT_EQ(mGrid->RowHeights[row], 30) << row;
  SPoint32 unit;
  mGrid->GetScrollUnit(unit);
  EXPECT_EQ(unit.v, 30);
  EXPECT_EQ(unit.h, 64);
}

TEST_F(TDrawGridTest, FixedRowsBringsTheFirstScrollingRowToTheTop) {
  Grow(30, 5);
  mGrid->TopRow = 12;
  EXPECT_EQ(mGrid->TopRow, 12);
  mGrid->FixedRows = 2;
  EXPECT_EQ(mGrid->TopRow, 2);
  EXPECT_EQ(mGrid->VisibleRowCount, (120 - 2 - 2 * 24) / 24);
  mGrid->FixedCols = 0;
  EXPECT_EQ(mGrid->LeftCol, 0);
}

TEST_F(TDrawGridTest, MouseToCellFindsTheHeadingsWhereTheyShowAtAnyScroll) {
  Grow(40, 12);
  mGrid->FixedRows = 2;
  for (int top : {2, 10, 30}) {
    mGrid->TopRow = top;
    mGrid->LeftCol = top % 7 + 1;
    SPoint32 pos;
    mGrid->GetScrollPosition(pos);
    int col = -2, row = -2;
    mGrid->MouseToCell(pos.h + 70, pos.v + 24 + 3, col, row);  // the second heading row
    EXPECT_EQ(row, 1) << top;
    EXPECT_EQ(col, mGrid->LeftCol) << top;
    mGrid->MouseToCell(pos.h + 10, pos.v + 2, col, row);  // the corner
    EXPECT_EQ(std::make_pair(col, row), std::make_pair(0, 0)) << top;
    mGrid->MouseToCell(pos.h + 70, pos.v + 48 + 3, col, row);  // the first scrolling row
    EXPECT_EQ(row, mGrid->TopRow) << top;
  }
  int col, row;
  mGrid->MouseToCell(-5, 5000, col, row);
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(-1, -1));
}

TEST_F(TDrawGridTest, ScrollingCellsIntoViewStopsAtTheHeadingsAndTheScrollBars) {
  Grow(30, 12);
  int topLeftChanges = 0;
  mGrid->OnTopLeftChanged = [&](TObject*) { ++topLeftChanges; };
  // A row below the frame comes up to the bottom of the view, above the horizontal bar.
  mGrid->ScrollCellIntoFrame(STableCell(20, 3));
  SRect32 view;
  mGrid->CalcViewingImageRect(view);
  int32_t l, t, r, b;
  mGrid->GetImageCellBounds(STableCell(20, 3), l, t, r, b);
  EXPECT_EQ(b, view.bottom);
  EXPECT_GT(topLeftChanges, 0);
  // A row above the view goes to its top, just below the heading row.
  mGrid->ScrollCellIntoFrame(STableCell(5, 3));
  mGrid->CalcViewingImageRect(view);
  mGrid->GetImageCellBounds(STableCell(5, 3), l, t, r, b);
  EXPECT_EQ(t, view.top);
  EXPECT_EQ(mGrid->TopRow, 4);
  // Heading rows never scroll.
  EXPECT_FALSE(mGrid->EnsureRowVisible(1));
  EXPECT_FALSE(mGrid->EnsureColumnVisible(13));
}

TEST_F(TDrawGridTest, TheHeadingsStayPutAndTheSelectionInvertsWhenTheGridScrolls) {
  Grow(30, 12);
  mGrid->Row = 6;
  mGrid->TopRow = 5;
  QImage image = Pixels();
  auto pixel = [&](Point p) { return image.pixel(p.h, p.v) & 0xFFFFFF; };
  EXPECT_EQ(pixel(At(1, 1, 30, 12)), 0xBBBBBBu);   // the corner
  EXPECT_EQ(pixel(At(1, 3, 30, 12)), 0xBBBBBBu);   // a heading cell of the row, at the top
  EXPECT_EQ(pixel(At(8, 1, 30, 12)), 0xBBBBBBu);   // a heading cell of the column
  EXPECT_EQ(pixel(At(8, 3, 30, 12)), 0xFFFFFFu);   // a scrolling cell
  EXPECT_EQ(pixel(At(7, 2, 30, 12)), 0x000000u);   // the selected cell, inverted
  EXPECT_EQ(pixel(At(6, 2, 30, 12)), 0xFFFFFFu);   // the row above it
  // The border and the grid line below a scrolling cell.
  Point corner{10, 10};
  EXPECT_EQ(pixel(corner), 0x808080u);
  EXPECT_EQ(pixel(At(8, 3, 30, 23)), 0x808080u);
  // The text of a heading cell shows in the headings too.
  SetText(2, 0, "HHHH");
  QImage withText = Pixels();
  Point text = At(1, 3, 8, 2);
  int ink = 0;
  for (int y = text.v; y < text.v + 18; ++y)
    for (int x = text.h; x < text.h + 24; ++x) ink += (withText.pixel(x, y) & 0xFFFFFF) != 0xBBBBBBu;
  EXPECT_GT(ink, 0);
}

TEST_F(TDrawGridTest, OnlyOptionsThatChangeTheLooksRedraw) {
  struct Case {
    int32_t flip;
    bool redraws;
  } cases[] = {{goRangeSelect, false}, {goDrawFocusSelected, true}, {goVertLine, true}, {goRowSizing, false}};
  for (Case c : cases) {
    Pixels();
    mGrid->Options = mGrid->Options ^ c.flip;
    EXPECT_EQ(!mForm->GetUpdateRegion().isEmpty(), c.redraws) << c.flip;
  }
  mGrid->Options = mGrid->Options | goEditing | goRangeSelect;
  EXPECT_TRUE(mGrid->WantReturns);
  EXPECT_TRUE(mGrid->GetUseDragSelect());
  mGrid->Options = 0;
  EXPECT_FALSE(mGrid->GetUseDragSelect());
}

TEST_F(TDrawGridTest, ClicksSelectACellAndBelowTheLastRowUnselectAll) {
  mGrid->RowCount = 3;
  int selects = 0;
  mGrid->OnSelectCell = [&](TObject*, int col, int row, bool& allowed) {
    ++selects;
    allowed = !(col == 3 && row == 2);
  };
  Click(At(2, 3));
  EXPECT_EQ(Sel(), GR(2, 1, 1, 2));
  EXPECT_EQ(selects, 1);
  Click(At(3, 4));  // refused
  EXPECT_EQ(Sel(), GR(2, 1, 1, 2));
  Click(At(3, 4), cmdKey);  // not for the grid
  EXPECT_EQ(Sel(), GR(2, 1, 1, 2));
  EXPECT_TRUE(mGrid->IsTarget());
  mGrid->SetIgnoreClickOutsideCell(true);
  Point below{int16_t(At(3, 3).v + 40), At(3, 3).h};
  Click(below);
  EXPECT_EQ(Sel(), GR(2, 1, 1, 2));
  EXPECT_TRUE(mGrid->SetIgnoreClickOutsideCell(false));
  Click(below);
  EXPECT_EQ(Sel(), GR(-1, -1, -1, -1));
  // A click in a heading selects nothing.
  Click(At(1, 3));
  EXPECT_EQ(Sel(), GR(-1, -1, -1, -1));
}

TEST_F(TDrawGridTest, RowColAndSelectionSelectOnlyScrollingCells) {
  mGrid->Row = 3;
  EXPECT_EQ(Sel(), GR(1, 3, 3, 1));
  mGrid->Col = 2;
  EXPECT_EQ(Sel(), GR(2, 3, 3, 2));
  mGrid->Row = 9;  // beyond the table
  EXPECT_EQ(Sel(), GR(-1, -1, -1, -1));
  mGrid->Selection = GR(-1, -1, 2, 3);
  EXPECT_EQ(Sel(), GR(1, 1, 2, 3));
  EXPECT_EQ(mGrid->CountSelectedCells(), 6u);
  mGrid->Selection = GR(3, 2, 9, 9);
  EXPECT_EQ(Sel(), GR(3, 2, 4, 4));
  mGrid->SelectAllCells();
  EXPECT_EQ(Sel(), GR(1, 1, 4, 4));
  EXPECT_EQ(mGrid->CountSelectedCells(), 16u);
}

TEST_F(TDrawGridTest, DraggingColumnTwoOntoColumnFourMovesItWithItsCellsAndWidth) {
  mGrid->Options = mGrid->Options | goColMoving;
  for (int col = 0; col < 5; ++col) SetText(col, 0, "c" + std::to_string(col));
  mGrid->ColWidths[1] = 50;
  std::vector<std::pair<int, int>> moved;
  mGrid->OnColumnMoved = [&](TObject*, int from, int to) { moved.push_back({from, to}); };
  Point start = At(1, 2, 20, 10);
  Click(start, 0, {Point{start.v, int16_t(start.h + 6)}, At(1, 3, 20, 10), At(1, 4, 20, 10)});
  ASSERT_EQ(moved, (std::vector<std::pair<int, int>>{{1, 3}}));
  std::string order;
  for (int col = 0; col < 5; ++col) order += Text(col, 0) + " ";
  EXPECT_EQ(order, "c0 c2 c3 c1 c4 ");
  EXPECT_EQ(mGrid->ColWidths[3], 50);
  EXPECT_EQ(mGrid->ColWidths[1], 64);
  // Released over itself it stays; a press that does not move does nothing.
  Point back = At(1, 4, 20, 10);
  Click(back, 0, {Point{back.v, int16_t(back.h + 6)}, back});
  Click(back);
  EXPECT_EQ(moved.size(), 1u);
  EXPECT_EQ(Text(3, 0), "c1");
}

TEST_F(TDrawGridTest, RowsMoveBelowAndAboveWithTheirSelection) {
  mGrid->Options = mGrid->Options | goRowMoving;
  for (int row = 0; row < 5; ++row) SetText(0, row, "r" + std::to_string(row));
  std::vector<std::pair<int, int>> moved;
  mGrid->OnRowMoved = [&](TObject*, int from, int to) { moved.push_back({from, to}); };
  mGrid->Selection = GR(1, 1, 1, 3);  // wholly in row 1: it goes with the row
  mGrid->MoveRow(2, 5);
  EXPECT_EQ(moved.back(), std::make_pair(1, 3));
  EXPECT_EQ(Sel(), GR(1, 3, 3, 3));
  Point start = At(5, 1, 10, 10);
  Click(start, 0, {Point{int16_t(start.v - 6), start.h}, At(3, 1, 10, 10), At(2, 1, 10, 3)});
  EXPECT_EQ(moved.back(), std::make_pair(4, 1));
  std::string order;
  for (int row = 0; row < 5; ++row) order += Text(0, row) + " ";
  EXPECT_EQ(order, "r0 r4 r2 r3 r1 ");
  // Outside the table or into the headings, nothing moves.
  mGrid->MoveRow(3, 0);
  mGrid->MoveRow(3, 7);
  mGrid->MoveRow(9, 2);
  EXPECT_EQ(moved.size(), 2u);
}

TEST_F(TDrawGridTest, MovingAColumnCarriesItsSelectionUnlessBlocksAreSelectedByRange) {
  struct Case {
    int32_t options;
    TGridRect before, after;
  } cases[] = {
      // A block over several columns: with range selection the moved column leaves it.
      {31, GR(1, 1, 2, 3), GR(1, 1, 2, 2)},
      {31 & ~goRangeSelect, GR(1, 1, 2, 3), GR(1, 1, 2, 4)},
      // Wholly in the moved column: it follows the column.
      {31, GR(2, 1, 3, 2), GR(4, 1, 3, 4)},
  };
  for (Case c : cases) {
    mGrid->Options = c.options;
    mGrid->Selection = GR(-1, -1, -1, -1);
    mGrid->Selection = c.before;
    mGrid->MoveColumn(3, 6);  // table column 3 to the end
    EXPECT_EQ(Sel(), c.after) << c.options << " " << c.before;
    mGrid->MoveColumn(5, 3);  // and back
  }
}

// A moved row or column is drawn by the window's next update, not by the move. What the
// update shows is what the whole form drawn afresh shows, and, without an editor, what an
// immediate redraw (done here from the move's own event, where the grid once drew) showed.
// With an editor and no scrolling the immediate redraw left the editor's image at the old
// cell: the editor moves only after the grid is drawn.
TEST_F(TDrawGridTest, AMoveIsDrawnByTheNextUpdateWithTheSamePixelsAsAnImmediateRedraw) {
  struct Case {
    const char* name;
    bool column;
    bool edit;
    TableIndexT from, to;  // table numbering
    bool scrolls;
  } cases[] = {
      {"column in view", true, false, 3, 5, false},
      {"column to the end, scrolling", true, false, 3, 13, true},
      {"row to the end, scrolling", false, false, 3, 21, true},
      {"the edited column", true, true, 4, 2, false},
      {"the edited row, scrolling", false, true, 3, 21, true},
  };
  struct Shot {
    QImage before, afterMove, afterUpdate, afresh;
  };
  auto run = [&](Case const& c, bool atOnce) {
    delete mGrid;
    mGrid = Make<TDrawGrid>(10, 10);
    mGrid->SetFocus();
    Grow(20, 12);
    mGrid->Options = mGrid->Options | goEditing | goColMoving | goRowMoving;
    for (int col = 0; col < 12; ++col) mGrid->ColWidths[col] = 40 + 3 * col;
    for (int row = 0; row < 20; ++row) mGrid->RowHeights[row] = 18 + row % 4;
    for (int row = 0; row < 20; ++row)
      for (int col = 0; col < 12; ++col) SetText(col, row, std::to_string(row) + ":" + std::to_string(col));
    mGrid->Selection = GR(int(c.from) - 1, 2, 3, int(c.from) - 1);
    if (!c.column) mGrid->Selection = GR(2, int(c.from) - 1, int(c.from) - 1, 3);
    if (c.edit) mGrid->EditorMode = true;
    auto drawAtOnce = [&](TObject*, int, int) {
      mGrid->Draw(nullptr);
      mGrid->DontRefresh();
    };
    if (atOnce) {
      mGrid->OnColumnMoved = drawAtOnce;
      mGrid->OnRowMoved = drawAtOnce;
    }
    Shot shot;
    shot.before = Pixels();
    if (c.column)
      mGrid->MoveColumn(c.from, c.to);
    else
      mGrid->MoveRow(c.from, c.to);
    shot.afterMove = mForm->GetPort()->Image().copy();
    shot.afterUpdate = Pixels();
    mForm->Refresh();
    shot.afresh = Pixels();
    return shot;
  };
  for (Case const& c : cases) {
    Shot now = run(c, true), later = run(c, false);
    EXPECT_TRUE(later.afterUpdate == later.afresh) << c.name;
    // Only where nothing scrolled and so nothing was drawn again after the editor moved.
    EXPECT_EQ(later.afterUpdate == now.afterUpdate, !(c.edit && !c.scrolls)) << c.name;
    EXPECT_FALSE(later.afterUpdate == later.before) << c.name;
    // Without scrolling the move itself leaves the port as it was.
    if (!c.scrolls && !c.edit) {
      EXPECT_TRUE(later.afterMove == later.before) << c.name;
    }
  }
}

TEST_F(TDrawGridTest, AResizeDragSetsTheWidthKeepsItAboveFivePixelsAndAlwaysReports) {
  mGrid->Options = mGrid->Options | goColSizing | goRowSizing;
  std::vector<int> resized;
  mGrid->OnColumnResized = [&](TObject*, int col) { resized.push_back(col); };
  // The narrowest: the mouse 5 pixels right of the column's left edge.
  for (auto [dh, width] : {std::pair{0, 64}, {-100, 6}, {20, 26}}) {
    int32_t right = mGrid->GetTableGeometry()->GetColLeft(3) - 1;  // the last pixel of column 2
    Point edge{int16_t(At(1, 1).v), int16_t(10 + right)};
    Click(edge, 0, {Point{edge.v, int16_t(edge.h + dh / 2)}, Point{edge.v, int16_t(edge.h + dh)}});
    EXPECT_EQ(mGrid->ColWidths[1], width) << dh;
  }
  EXPECT_EQ(resized, (std::vector<int>{1, 1, 1}));
  // The cursor over the boundary, and beside it.
  Point local{5, int16_t(mGrid->GetTableGeometry()->GetColLeft(3))};
  EXPECT_EQ(mGrid->GetColumnToResizeHitBy(local), 2);
  local.h += 5;
  EXPECT_EQ(mGrid->GetColumnToResizeHitBy(local), -1);
  // Rows: in the heading column, at a row's lower edge.
  Point rowEdge{int16_t(mGrid->GetTableGeometry()->GetRowTop(4) - 1), 20};
  EXPECT_EQ(mGrid->GetRowToResizeHitBy(rowEdge), 3);
}

TEST_F(TDrawGridTest, ADragEndsWhenItsWindowStopsBeingActive) {
  mGrid->Options = mGrid->Options | goColSizing;
  int resized = 0;
  mGrid->OnColumnResized = [&](TObject*, int) { ++resized; };
  Point far = GlobalOf(mForm, 200, 15);
  UMousePolling::Script({far, far, far});
  mForm->Deactivate();
  SMouseDownEvent down;
  down.whereLocal = Point{5, int16_t(mGrid->GetTableGeometry()->GetColLeft(3) - 1)};
  mGrid->DragToResizeRowOrColumn(true, 2, down);
  EXPECT_TRUE(UMousePolling::IsScripted());  // the mouse was never followed
  EXPECT_EQ(mGrid->ColWidths[1], 64);
  EXPECT_EQ(resized, 1);
  mForm->Activate();
}

TEST_F(TDrawGridTest, ArrowKeysAtTheEdgesAreConsumedAndChangeNothing) {
  Key(char_End, vkey_End);
  EXPECT_EQ(Sel(), GR(4, 4, 4, 4));
  for (uint8_t c : {char_RightArrow, char_DownArrow}) {
    EXPECT_TRUE(mGrid->HandleKeyPress(KeyEvent(c)));
    EXPECT_EQ(Sel(), GR(4, 4, 4, 4)) << int(c);
  }
  Key(char_Home, vkey_Home);
  EXPECT_EQ(Sel(), GR(1, 1, 1, 1));
  for (uint8_t c : {char_LeftArrow, char_UpArrow}) {
    EXPECT_TRUE(mGrid->HandleKeyPress(KeyEvent(c)));
    EXPECT_EQ(Sel(), GR(1, 1, 1, 1)) << int(c);
  }
  // Keys the grid does not use go up, and so do Command keys.
  EXPECT_FALSE(mGrid->HandleKeyPress(KeyEvent('a')));
  EXPECT_FALSE(mGrid->HandleKeyPress(KeyEvent(char_DownArrow, 0, cmdKey)));
  EXPECT_EQ(Sel(), GR(1, 1, 1, 1));
}

TEST_F(TDrawGridTest, ArrowsMoveTheCurrentCellAndShiftExtendsTheBlock) {
  int clicks = 0;
  mGrid->OnClick = [&](TObject*) { ++clicks; };
  Key(char_DownArrow, vkey_DownArrow);  // nothing selected: the first scrolling cell
  EXPECT_EQ(Sel(), GR(1, 1, 1, 1));
  Key(char_RightArrow, vkey_RightArrow);
  Key(char_DownArrow, vkey_DownArrow);
  EXPECT_EQ(Sel(), GR(2, 2, 2, 2));
  Key(char_RightArrow, vkey_RightArrow, shiftKey);
  Key(char_DownArrow, vkey_DownArrow, shiftKey);
  EXPECT_EQ(Sel(), GR(2, 2, 3, 3));
  Key(char_UpArrow, vkey_UpArrow, shiftKey);
  EXPECT_EQ(Sel(), GR(2, 2, 2, 3));
  Key(char_UpArrow, vkey_UpArrow, shiftKey);
  EXPECT_EQ(Sel(), GR(2, 1, 2, 3));
  EXPECT_EQ(clicks, 7);
  // Without range selection Shift only moves.
  mGrid->Options = mGrid->Options & ~goRangeSelect;
  Key(char_DownArrow, vkey_DownArrow, shiftKey);
  EXPECT_EQ(Sel(), GR(3, 2, 2, 3));
}

TEST_F(TDrawGridTest, PageKeysMoveByTheRowsThatShow) {
  Grow(40, 5);
  Key(char_Home, vkey_Home);
  int visible = mGrid->VisibleRowCount;
  ASSERT_GT(visible, 1);
  Key(char_PageDown, vkey_PageDown);
  EXPECT_EQ(mGrid->Row, 1 + visible);
  Key(char_End, vkey_End);
  Key(char_PageDown, vkey_PageDown);
  EXPECT_EQ(mGrid->Row, 39);
  Key(char_PageUp, vkey_PageUp);
  EXPECT_EQ(mGrid->Row, 39 - mGrid->VisibleRowCount);
  Key(char_Home, vkey_Home);
  Key(char_PageUp, vkey_PageUp);
  EXPECT_EQ(mGrid->Row, 1);
  EXPECT_EQ(mGrid->TopRow, 1);
}

TEST_F(TDrawGridTest, TabWrapsFromTheLastCellToTheFirstScrollingCellAndBack) {
  Key(char_End, vkey_End);
  Key(char_Tab, vkey_Tab);  // without goTabs the grid lets Tab go
  EXPECT_EQ(Sel(), GR(4, 4, 4, 4));
  mGrid->Options = mGrid->Options | goTabs;
  Key(char_Tab, vkey_Tab);
  EXPECT_EQ(Sel(), GR(1, 1, 1, 1));
  Key(char_Tab, vkey_Tab, shiftKey);
  EXPECT_EQ(Sel(), GR(4, 4, 4, 4));
  Key(char_Tab, vkey_Tab, shiftKey);
  EXPECT_EQ(Sel(), GR(3, 4, 4, 3));
  Key(char_UpArrow, vkey_UpArrow);
  Key(char_RightArrow, vkey_RightArrow);
  Key(char_Tab, vkey_Tab);  // the end of a row goes on to the next row
  EXPECT_EQ(Sel(), GR(1, 4, 4, 1));
}

}  // namespace
