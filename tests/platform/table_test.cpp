// The layer's tables: geometry with its running totals, array storage, the table view's
// drawing, hit testing, refreshing and scrolling in image coordinates, the selectors with
// their clicks and drags, the hilite, and the hierarchy table over its node-array tree
// with the disclosure triangle.
#include <QImage>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/dispatcher.h"
#include "platform/hierarchy_table.h"
#include "platform/mouse_polling.h"
#include "platform/table_view.h"
#include "platform_test_support.h"

namespace {

QColor CellColour(const STableCell& cell) {
  return QColor(int(cell.row * 40 % 200 + 20), int(cell.col * 60 % 200 + 20), 90);
}

QRgb Inverted(QColor c) { return qRgb(255 - c.red(), 255 - c.green(), 255 - c.blue()); }

// A table that paints each cell in a colour of its own and counts what it is asked.
class TestTable : public LTableView {
 public:
  TestTable(LView* super, int left, int top, int width, int height)
      : LTableView(PaneInfo(1, left, top, width, height, super), SViewInfo{}) {}
  void DrawCell(const STableCell& cell, const Rect& r) override {
    ++drawn;
    LPort::GetCurrent()->FillRect(r, CellColour(cell));
  }
  void SelectionChanged() override { ++changes; }
  void ClickCell(const STableCell& cell, const SMouseDownEvent&) override { clicked.push_back(cell); }
  int drawn = 0;
  int changes = 0;
  std::vector<STableCell> clicked;
};

std::set<std::pair<int, int>> Selected(const LTableView* t) {
  std::set<std::pair<int, int>> out;
  STableCell c;
  while (t->GetNextSelectedCell(c)) out.insert({int(c.row), int(c.col)});
  return out;
}

class TableTestBase : public ::testing::Test {
 protected:
  void TearDown() override {
    UMousePolling::ClearScript();
    FlushEvents(everyEvent);
    while (LWindow* w = LWindow::FindNthWindow(1)) delete w;
  }
  // A table at (10, 10) of a window, `rows` by `cols` cells of 20 by 10 pixels.
  TestTable* MakeTable(int rows, int cols, int width = 100, int height = 60, bool multi = false) {
    mWindow = MakeShownWindow(0, 40, 300, 200);
    auto* t = new TestTable(mWindow, 10, 10, width, height);
    t->SetTableGeometry(new LTableMonoGeometry(t, 20, 10));
    t->InsertCols(uint32_t(cols), 0);
    t->InsertRows(uint32_t(rows), 0);
    if (multi) t->SetTableSelector(new LTableMultiSelector(t));
    mWindow->UpdatePort();
    return t;
  }
  QRgb Pixel(int h, int v) const { return mWindow->GetPort()->Image().pixel(h, v); }
  // The port point of a cell's local point (dh, dv) from its top-left corner.
  Point PortOf(const LTableView* t, const STableCell& cell, int dh = 2, int dv = 2) {
    Rect r;
    EXPECT_TRUE(t->GetLocalCellRect(cell, r));
    Point p{int16_t(r.top + dv), int16_t(r.left + dh)};
    t->LocalToPortPoint(p);
    return p;
  }
  // A click through the layer's queue at a port point; the mouse then visits `path`
  // (port points) while the button is held.
  void Click(Point port, uint16_t modifiers = 0, std::vector<Point> path = {}) {
    std::vector<Point> global;
    for (Point p : path) global.push_back(GlobalOf(mWindow, p.h, p.v));
    if (!global.empty()) UMousePolling::Script(global);
    Point where = GlobalOf(mWindow, port.h, port.v);
    UEventQueue::PostMouseDown(where, modifiers);
    UEventQueue::PostMouseUp(global.empty() ? where : global.back(), modifiers);
    LEventDispatcher dispatcher;
    while (UEventQueue::Count() > 0) dispatcher.ProcessNextEvent();
    UMousePolling::ClearScript();
  }
  LWindow* mWindow = nullptr;
};

// ---------------------------------------------------------------------------------------

using LTableGeometryTest = TableTestBase;

TEST_F(LTableGeometryTest, MultiGeometryAgreesWithRunningTotalsThroughEveryChange) {
  LTableView table(PaneInfo(1, 0, 0, 100, 100), SViewInfo{});
  table.SetTableGeometry(new LTableMultiGeometry(&table, 30, 12));
  std::vector<int> heights, widths;  // the model
  std::mt19937 rng(7);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  for (int step = 0; step < 400; ++step) {
    switch (pick(6)) {
      case 0: {
        int n = 1 + pick(5), after = pick(int(heights.size()) + 1);
        table.InsertRows(uint32_t(n), TableIndexT(after));
        heights.insert(heights.begin() + after, size_t(n), 12);
        break;
      }
      case 1: {
        int n = 1 + pick(3), after = pick(int(widths.size()) + 1);
        table.InsertCols(uint32_t(n), TableIndexT(after));
        widths.insert(widths.begin() + after, size_t(n), 30);
        break;
      }
      case 2:
        if (!heights.empty()) {
          int from = 1 + pick(int(heights.size())), n = 1 + pick(4);
          table.RemoveRows(uint32_t(n), TableIndexT(from), false);
          heights.erase(heights.begin() + (from - 1),
                        heights.begin() + std::min<int>(from - 1 + n, int(heights.size())));
        }
        break;
      case 3:
        if (!widths.empty() && pick(3) == 0) {
          int from = 1 + pick(int(widths.size()));
          table.RemoveCols(1, TableIndexT(from), false);
          widths.erase(widths.begin() + (from - 1));
        }
        break;
      case 4:
        if (!heights.empty()) {
          int from = 1 + pick(int(heights.size())), to = from + pick(3), h = pick(4) == 0 ? 0 : pick(60000);
          table.SetRowHeight(uint16_t(h), TableIndexT(from), TableIndexT(to), false);
          for (int r = from; r <= std::min<int>(to, int(heights.size())); ++r) heights[size_t(r - 1)] = h;
        }
        break;
      default:
        if (!widths.empty()) {
          int c = 1 + pick(int(widths.size())), w = pick(200);
          table.SetColWidth(uint16_t(w), TableIndexT(c), TableIndexT(c), false);
          widths[size_t(c - 1)] = w;
        }
    }
    if (heights.empty() || widths.empty()) continue;
    // Bounds of a few cells, and the cell under points in, between and beyond them.
    int64_t top = 0;
    for (size_t r = 0; r < heights.size(); ++r) {
      int64_t left = 0;
      for (size_t c = 0; c < widths.size(); ++c) {
        if ((r * 7 + c * 3 + size_t(step)) % 11 == 0) {
          int32_t l, t, rt, b;
          table.GetImageCellBounds(STableCell(TableIndexT(r + 1), TableIndexT(c + 1)), l, t, rt, b);
          ASSERT_EQ(t, top) << "step " << step;
          ASSERT_EQ(b, top + heights[r]);
          ASSERT_EQ(l, left);
          ASSERT_EQ(rt, left + widths[c]);
          // Its top-left corner hits it, unless it has no area (then a later cell).
          STableCell hit, cell(TableIndexT(r + 1), TableIndexT(c + 1));
          bool got = table.GetCellHitBy(SPoint32{int32_t(left), int32_t(top)}, hit);
          if (heights[r] > 0 && widths[c] > 0) {
            ASSERT_TRUE(got);
            ASSERT_EQ(hit, cell);
          } else {
            ASSERT_TRUE(hit.row > cell.row || hit.col > cell.col);
          }
        }
        left += widths[c];
      }
      top += heights[r];
    }
    SDimension32 image;
    table.GetImageSize(image);
    int64_t width = 0;
    for (int w : widths) width += w;
    ASSERT_EQ(image.height, top);
    ASSERT_EQ(image.width, width);
    STableCell beyond;
    EXPECT_FALSE(table.GetCellHitBy(SPoint32{0, int32_t(top)}, beyond));
    EXPECT_EQ(beyond.row, heights.size() + 1);
    EXPECT_FALSE(table.GetCellHitBy(SPoint32{-1, 0}, beyond));
    EXPECT_EQ(beyond.col, 0u);
  }
}

TEST_F(LTableGeometryTest, ATableBeyondTheSixteenBitRangeDrawsAndHitsItsFarCells) {
  TestTable* t = MakeTable(5000, 3);  // 50 000 pixels down
  t->ScrollImageTo(0, 40000, false);  // row 4001 at the top
  mWindow->Draw(nullptr);
  Rect r;
  ASSERT_TRUE(t->GetLocalCellRect(STableCell(4001, 2), r));
  Point p{r.top, r.left};
  t->LocalToPortPoint(p);
  EXPECT_EQ(p, (Point{10, 30}));  // the frame's top, the second column
  EXPECT_EQ(Pixel(35, 12), CellColour(STableCell(4001, 2)).rgb());
  EXPECT_EQ(Pixel(35, 62), CellColour(STableCell(4006, 2)).rgb());
  EXPECT_FALSE(t->GetLocalCellRect(STableCell(3999, 2), r));

  t->drawn = 0;
  mWindow->Draw(nullptr);
  EXPECT_EQ(t->drawn, 6 * 3);  // only the rows that show
  Click(Point{45, 35});
  EXPECT_EQ(t->GetFirstSelectedCell(), STableCell(4004, 2));
  EXPECT_EQ(Pixel(35, 45), Inverted(CellColour(STableCell(4004, 2))));
}

// ---------------------------------------------------------------------------------------

using LTableStorageTest = TableTestBase;

struct GridRecord {  // a grid cell: two pointers
  const void* text;
  const void* object;
  bool operator==(const GridRecord&) const = default;
};

TEST_F(LTableStorageTest, ArrayStorageKeepsEachRecordThroughInsertsAndRemovals) {
  LTableView table(PaneInfo(1, 0, 0, 100, 100), SViewInfo{});
  auto* storage = new LTableArrayStorage(&table, sizeof(GridRecord));
  table.SetTableStorage(storage);
  std::vector<std::vector<GridRecord>> model;  // [row][col]
  size_t cols = 0;
  std::mt19937 rng(3);
  auto pick = [&](size_t n) { return size_t(rng() % uint32_t(n)); };
  uintptr_t next = 1;
  auto fresh = [&] { return GridRecord{reinterpret_cast<void*>(next++), reinterpret_cast<void*>(next++)}; };
  for (int step = 0; step < 300; ++step) {
    size_t rows = model.size();
    switch (pick(7)) {
      case 0: {
        size_t n = 1 + pick(3), after = pick(rows + 1);
        GridRecord fill = fresh();
        table.InsertRows(uint32_t(n), TableIndexT(after), &fill, sizeof fill);
        model.insert(model.begin() + ptrdiff_t(after), n, std::vector<GridRecord>(cols, fill));
        break;
      }
      case 1: {
        size_t n = 1 + pick(3), after = pick(cols + 1);
        table.InsertCols(uint32_t(n), TableIndexT(after));
        for (auto& row : model) row.insert(row.begin() + ptrdiff_t(after), n, GridRecord{});
        cols += n;
        break;
      }
      case 2:
        if (rows > 0) {
          size_t from = 1 + pick(rows);
          table.RemoveRows(1, TableIndexT(from), false);
          model.erase(model.begin() + ptrdiff_t(from - 1));
        }
        break;
      case 3:
        if (cols > 0) {
          size_t from = 1 + pick(cols), n = 1 + pick(2);
          table.RemoveCols(uint32_t(n), TableIndexT(from), false);
          n = std::min(n, cols - from + 1);
          for (auto& row : model) row.erase(row.begin() + ptrdiff_t(from - 1), row.begin() + ptrdiff_t(from - 1 + n));
          cols -= n;
        }
        break;
      case 4:
        if (rows > 0) {
          size_t from = 1 + pick(rows), to = 1 + pick(rows);
          table.MoveRow(TableIndexT(from), TableIndexT(to), false);
          auto moved = model[from - 1];
          model.erase(model.begin() + ptrdiff_t(from - 1));
          model.insert(model.begin() + ptrdiff_t(to - 1), moved);
        }
        break;
      case 5:
        if (cols > 0) {
          size_t from = 1 + pick(cols), to = 1 + pick(cols);
          table.MoveCol(TableIndexT(from), TableIndexT(to), false);
          for (auto& row : model) {
            GridRecord moved = row[from - 1];
            row.erase(row.begin() + ptrdiff_t(from - 1));
            row.insert(row.begin() + ptrdiff_t(to - 1), moved);
          }
        }
        break;
      default:
        for (auto& row : model)
          for (auto& rec : row)
            if (pick(4) == 0) {
              rec = fresh();
              STableCell cell(TableIndexT(&row - model.data() + 1), TableIndexT(&rec - row.data() + 1));
              ASSERT_EQ(table.SetCellData(cell, &rec, sizeof rec), sizeof(GridRecord));
            }
    }
    TableIndexT sr, sc;
    storage->GetStorageSize(sr, sc);
    ASSERT_EQ(sr, model.size());
    ASSERT_EQ(sc, cols);
    for (size_t r = 0; r < model.size(); ++r)
      for (size_t c = 0; c < cols; ++c) {
        GridRecord got{};
        ASSERT_EQ(table.GetCellData(STableCell(TableIndexT(r + 1), TableIndexT(c + 1)), &got, sizeof got),
                  sizeof(GridRecord));
        ASSERT_EQ(got, model[r][c]) << "step " << step << " cell " << r + 1 << "," << c + 1;
      }
  }
  // Cells the storage does not hold: 0, and the record asked for stays as it was.
  GridRecord untouched{&next, &next};
  EXPECT_EQ(table.GetCellData(STableCell(TableIndexT(model.size() + 1), 1), &untouched, sizeof untouched), 0u);
  EXPECT_EQ(table.GetCellData(STableCell(1, 0), &untouched, sizeof untouched), 0u);
  EXPECT_EQ(untouched, (GridRecord{&next, &next}));
  EXPECT_EQ(table.SetCellData(STableCell(0, 1), &untouched, sizeof untouched), 0u);
  // Finding a record: the first cell holding it, row by row.
  ASSERT_GE(model.size(), 2u);
  ASSERT_GE(cols, 2u);
  GridRecord twice = fresh();
  table.SetCellData(STableCell(2, 1), &twice, sizeof twice);
  table.SetCellData(STableCell(1, 2), &twice, sizeof twice);
  STableCell found;
  EXPECT_TRUE(table.FindCellData(found, &twice, sizeof twice));
  EXPECT_EQ(found, STableCell(1, 2));
  GridRecord absent = fresh();
  EXPECT_FALSE(table.FindCellData(found, &absent, sizeof absent));
}

// ---------------------------------------------------------------------------------------

using LTableViewTest = TableTestBase;

TEST_F(LTableViewTest, AnUpdateDrawsOnlyTheCellsOfTheRefreshedArea) {
  TestTable* t = MakeTable(1000, 1000);
  EXPECT_EQ(t->drawn, 5 * 6);  // a frame of 100 by 60
  EXPECT_FALSE(mWindow->NeedsUpdate());
  t->RefreshCell(STableCell(3, 2));
  EXPECT_EQ(mWindow->GetUpdateRegion(), QRegion(QRect(30, 30, 20, 10)));
  t->RefreshCell(STableCell(900, 900));  // outside the frame
  t->RefreshCellRange(STableCell(2, 4), STableCell(2, 9));  // cut to the frame
  EXPECT_EQ(mWindow->GetUpdateRegion(), QRegion(QRect(30, 30, 20, 10)) + QRegion(QRect(70, 20, 40, 10)));
  t->drawn = 0;
  mWindow->UpdatePort();
  EXPECT_EQ(t->drawn, 1 + 2);
}

TEST_F(LTableViewTest, ScrollCellIntoFrameMovesTheLeastThatShowsTheCell) {
  struct Case {
    SPoint32 from;
    STableCell cell;
    SPoint32 to;
  };
  const Case cases[] = {
      {{0, 0}, {3, 2}, {0, 0}},       // already whole
      {{0, 0}, {9, 1}, {0, 30}},      // below: its bottom at the frame's bottom
      {{0, 100}, {4, 1}, {0, 30}},    // above: its top at the frame's top
      {{0, 0}, {1, 7}, {40, 0}},      // to the right
      {{0, 0}, {20, 9}, {80, 140}},   // the last cell: pinned at the image's corner
      {{10, 5}, {1, 1}, {0, 0}},
  };
  TestTable* t = MakeTable(20, 9);
  for (const Case& c : cases) {
    t->ScrollImageTo(c.from.h, c.from.v, false);
    t->ScrollCellIntoFrame(c.cell);
    SPoint32 pos;
    t->GetScrollPosition(pos);
    EXPECT_EQ(pos, c.to) << "cell " << c.cell.row << "," << c.cell.col;
  }
  // A cell larger than the frame shows its top-left part (the mono geometry sizes
  // every row at once).
  t->SetRowHeight(200, 5, 5);
  t->ScrollImageTo(0, 0, false);
  t->ScrollCellIntoFrame(STableCell(5, 1));
  SPoint32 pos;
  t->GetScrollPosition(pos);
  EXPECT_EQ(pos, (SPoint32{0, 800}));
}

TEST_F(LTableViewTest, TheHiliteInvertsWhileActiveOutlinesWhileNotAndSurvivesPartialUpdates) {
  TestTable* t = MakeTable(20, 3);
  t->SelectCell(STableCell(2, 1));
  const QColor colour = CellColour(STableCell(2, 1));
  EXPECT_EQ(Pixel(15, 25), Inverted(colour));  // drawn at once
  EXPECT_EQ(t->changes, 1);
  t->HiliteCellActively(STableCell(2, 1), false);  // a second inversion restores it
  EXPECT_EQ(Pixel(15, 25), colour.rgb());
  t->HiliteCellActively(STableCell(2, 1), true);

  // Scrolling by a row keeps the moved pixels and draws only the uncovered strip.
  t->ScrollImageBy(0, 10, true);
  mWindow->UpdatePort();
  EXPECT_EQ(Pixel(15, 15), Inverted(colour));
  EXPECT_EQ(Pixel(15, 25), CellColour(STableCell(3, 1)).rgb());
  const QImage scrolled = mWindow->GetPort()->Image().copy(10, 10, 100, 60);
  mWindow->Draw(nullptr);
  EXPECT_EQ(mWindow->GetPort()->Image().copy(10, 10, 100, 60), scrolled);

  // Inactive: an inverted outline, the inside as drawn.
  t->Deactivate();
  mWindow->UpdatePort();
  EXPECT_EQ(Pixel(10, 14), Inverted(colour));  // the outline's corner
  EXPECT_EQ(Pixel(15, 15), colour.rgb());
  t->UnselectAllCells();
  EXPECT_EQ(Pixel(10, 14), colour.rgb());
  EXPECT_EQ(t->changes, 2);
}

// ---------------------------------------------------------------------------------------

using LTableSelectorTest = TableTestBase;

TEST_F(LTableSelectorTest, TheSingleSelectorKeepsOneCellAndFollowsInsertsAndRemovals) {
  TestTable* t = MakeTable(6, 2);
  Click(PortOf(t, STableCell(2, 1)));
  Click(PortOf(t, STableCell(3, 2)), shiftKey);  // no blocks here
  EXPECT_EQ(Selected(t), (std::set<std::pair<int, int>>{{3, 2}}));
  EXPECT_EQ(t->changes, 2);
  EXPECT_EQ(t->clicked.size(), 2u);
  t->InsertRows(2, 1, nullptr, 0, true);
  EXPECT_EQ(t->GetFirstSelectedCell(), STableCell(5, 2));
  EXPECT_EQ(t->changes, 2);
  t->RemoveRows(3, 4, true);  // takes the selected row
  EXPECT_EQ(t->CountSelectedCells(), 0u);
  EXPECT_EQ(t->changes, 3);
  Click(Point{15, 55});  // beside the cells (right of column 2)
  EXPECT_EQ(t->changes, 3);
}

TEST_F(LTableSelectorTest, MultipleSelectionClicksFollowTheAnchor) {
  struct Step {
    STableCell cell;
    uint16_t modifiers;
    std::set<std::pair<int, int>> selected;
  };
  const Step steps[] = {
      {{2, 1}, 0, {{2, 1}}},
      {{4, 2}, shiftKey, {{2, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 1}, {4, 2}}},
      {{1, 1}, rightShiftKey, {{1, 1}, {2, 1}}},                    // the anchor stays at (2, 1)
      {{5, 2}, cmdKey, {{1, 1}, {2, 1}, {5, 2}}},                   // toggled on: the new anchor
      {{4, 2}, shiftKey, {{4, 2}, {5, 2}}},
      {{5, 2}, 0, {{4, 2}, {5, 2}}},                                // a selected cell: kept
      {{4, 2}, cmdKey, {{5, 2}}},                                   // toggled off: no anchor
      {{2, 1}, shiftKey, {{2, 1}}},                                 // without one a plain click
  };
  TestTable* t = MakeTable(6, 2, 100, 60, true);
  int changes = 0;
  for (const Step& s : steps) {
    Click(PortOf(t, s.cell), s.modifiers);
    EXPECT_EQ(Selected(t), s.selected) << "at " << s.cell.row << "," << s.cell.col;
    changes += s.modifiers == 0 && s.cell == STableCell(5, 2) ? 0 : 1;
    EXPECT_EQ(t->changes, changes);  // once per click that changed something
  }
  // The hilite follows: every selected cell shows inverted, every other one not.
  for (TableIndexT row = 1; row <= 6; ++row)
    for (TableIndexT col = 1; col <= 2; ++col) {
      Point p = PortOf(t, STableCell(row, col));
      QColor c = CellColour(STableCell(row, col));
      EXPECT_EQ(Pixel(p.h, p.v), t->CellIsSelected(STableCell(row, col)) ? Inverted(c) : c.rgb());
    }
}

TEST_F(LTableSelectorTest, DragSelectionSelectsTheBlockToTheMouseAndScrolls) {
  TestTable* t = MakeTable(20, 4, 80, 60, true);
  t->SetUseDragSelect(true);
  Point start = PortOf(t, STableCell(2, 2));
  Click(start, 0, {start, PortOf(t, STableCell(4, 3)), PortOf(t, STableCell(3, 1))});
  EXPECT_EQ(Selected(t), (std::set<std::pair<int, int>>{{2, 1}, {2, 2}, {3, 1}, {3, 2}}));
  EXPECT_TRUE(t->clicked.empty());  // the mouse reached other cells
  EXPECT_EQ(t->changes, 3);

  // Held below the frame, the table scrolls a unit per poll and the block follows.
  Point below{int16_t(10 + 60 + 5), start.h};
  Click(start, 0, {below, below, below});
  SPoint32 pos;
  t->GetScrollPosition(pos);
  EXPECT_EQ(pos.v, 3);
  EXPECT_TRUE(t->CellIsSelected(STableCell(7, 2)));
  EXPECT_FALSE(t->CellIsSelected(STableCell(8, 2)));

  // A press that stays on its cell is a click on it (a selected one: the block stays).
  t->ScrollImageTo(0, 0, false);
  Click(start, 0, {start, start});
  EXPECT_EQ(t->clicked, std::vector<STableCell>{STableCell(2, 2)});
  EXPECT_EQ(t->CountSelectedCells(), 6u);
}

TEST_F(LTableSelectorTest, MovedRowsAndColumnsTakeTheirSizesSelectionAndAnchorAlong) {
  TestTable* t = MakeTable(5, 4, 100, 60, true);
  t->SetTableGeometry(new LTableMultiGeometry(t, 20, 10));
  for (TableIndexT col = 1; col <= 4; ++col) t->SetColWidth(uint16_t(10 * col), col, col, false);
  auto* selector = static_cast<LTableMultiSelector*>(t->GetTableSelector());
  EXPECT_EQ(t->GetLastSelectedCell(), STableCell());
  selector->SelectCell(STableCell(2, 2));
  selector->SelectCell(STableCell(4, 1));
  EXPECT_EQ(t->GetFirstSelectedCell(), STableCell(2, 2));
  EXPECT_EQ(t->GetLastSelectedCell(), STableCell(4, 1));
  Click(PortOf(t, STableCell(4, 1)));  // the anchor
  int changes = t->changes;
  t->MoveCol(1, 4, true);
  EXPECT_EQ(Selected(t), (std::set<std::pair<int, int>>{{2, 1}, {4, 4}}));
  for (TableIndexT col = 1; col <= 4; ++col) EXPECT_EQ(t->GetColWidth(col), 10 * (col % 4 + 1)) << col;
  EXPECT_EQ(t->changes, changes + 1);
  t->MoveRow(4, 1, true);
  EXPECT_EQ(Selected(t), (std::set<std::pair<int, int>>{{1, 4}, {3, 1}}));
  // A Shift-click makes the block from the anchor, which came along.
  Click(PortOf(t, STableCell(2, 4)), shiftKey);
  EXPECT_EQ(Selected(t), (std::set<std::pair<int, int>>{{1, 4}, {2, 4}}));
  // Moves that name no row or column change nothing.
  t->MoveCol(0, 2, true);
  t->MoveRow(2, 6, true);
  EXPECT_EQ(Selected(t), (std::set<std::pair<int, int>>{{1, 4}, {2, 4}}));
  // The single selector follows its cell.
  t->SetTableSelector(new LTableSingleSelector(t));
  t->SelectCell(STableCell(3, 2));
  t->MoveRow(3, 5, false);
  t->MoveCol(1, 3, false);
  EXPECT_EQ(t->GetFirstSelectedCell(), STableCell(5, 1));
}

TEST_F(LTableSelectorTest, RemovingRowsAndColumnsMovesTheSelectionAndReportsWhatItDrops) {
  TestTable* t = MakeTable(6, 4, 100, 60, true);
  auto* selector = static_cast<LTableMultiSelector*>(t->GetTableSelector());
  selector->SelectCellBlock(STableCell(4, 3), STableCell(2, 2));
  EXPECT_EQ(t->CountSelectedCells(), 6u);
  EXPECT_EQ(t->changes, 1);
  t->InsertCols(1, 1, nullptr, 0, true);
  t->RemoveRows(1, 1, true);  // nothing selected there
  EXPECT_EQ(t->changes, 1);
  EXPECT_EQ(Selected(t), (std::set<std::pair<int, int>>{{1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 3}, {3, 4}}));
  t->RemoveCols(1, 4, true);
  EXPECT_EQ(t->changes, 2);
  EXPECT_EQ(Selected(t), (std::set<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  t->SelectAllCells();
  EXPECT_EQ(t->CountSelectedCells(), 5u * 4u);
  EXPECT_EQ(t->changes, 3);
}

// ---------------------------------------------------------------------------------------

// A tree whose rows carry a letter; it draws each row's triangle and counts the changes.
class TestTree : public LHierarchyTable {
 public:
  TestTree(LView* super) : LHierarchyTable(PaneInfo(1, 10, 10, 150, 120, super), SViewInfo{}) {
    SetTableGeometry(new LTableMonoGeometry(this, 150, 20));
    SetTableStorage(new LTableArrayStorage(this, sizeof(char)));
    InsertCols(1, 0);
  }
  void DrawCell(const STableCell& cell, const Rect&) override {
    TableIndexT row = GetWideOpenIndex(cell.row);
    if (IsCollapsable(row)) DrawDropFlag(cell, row);
  }
  void SelectionChanged() override { ++changes; }
  // The letters of the rows shown, and of all rows with their levels.
  std::string Shown() const {
    std::string s;
    for (TableIndexT r = 1; r <= mRows; ++r) s += Letter(GetWideOpenIndex(r));
    return s;
  }
  std::string WideOpen() const {
    std::string s;
    TableIndexT rows, cols;
    GetWideOpenTableSize(rows, cols);
    for (TableIndexT r = 1; r <= rows; ++r) s += std::string(GetNestingLevel(r), '.') + Letter(r);
    return s;
  }
  char Letter(TableIndexT wideOpen) const {
    char c = '?';
    GetCellData(STableCell(wideOpen, 1), &c, 1);
    return c;
  }
  TableIndexT Find(char c) const {
    STableCell cell;
    return FindCellData(cell, &c, 1) ? cell.row : 0;
  }
  int changes = 0;
};

class LHierarchyTableTest : public TableTestBase {
 protected:
  // A (A0, A1 (A1a), A2), B, C (C0): built through every kind of insertion.
  TestTree* MakeTree() {
    mWindow = MakeShownWindow(0, 40, 300, 200);
    auto* t = new TestTree(mWindow);
    auto add = [&](char c, auto how, TableIndexT where) { (t->*how)(1, where, &c, 1, false, true); };
    add('A', &LHierarchyTable::InsertSiblingRows, 0);
    add('C', &LHierarchyTable::InsertSiblingRows, t->Find('A'));
    add('1', &LHierarchyTable::InsertChildRows, t->Find('A'));
    char two = '2', zero = '0', b = 'B', a = 'a', c0 = 'c';
    t->AddLastChildRow(t->Find('A'), &two, 1, false, true);
    t->InsertChildRows(1, t->Find('A'), &zero, 1, false, true);
    t->InsertSiblingRows(1, t->Find('A'), &b, 1, false, true);  // after A's subtree
    t->AddLastChildRow(t->Find('1'), &a, 1, false, true);
    t->AddLastChildRow(t->Find('C'), &c0, 1, false, true);
    mWindow->UpdatePort();
    return t;
  }
};

TEST_F(LHierarchyTableTest, RowsGoWhereTheirKindOfInsertionSaysAndShowWhenTheirAncestorsAreOpen) {
  TestTree* t = MakeTree();
  EXPECT_EQ(t->WideOpen(), "A.0.1..a.2BC.c");
  EXPECT_EQ(t->Shown(), "ABC");  // new rows are collapsed
  EXPECT_TRUE(t->IsCollapsable(t->Find('A')));
  EXPECT_FALSE(t->IsCollapsable(t->Find('B')));
  EXPECT_EQ(t->GetParentIndex(t->Find('a')), t->Find('1'));
  EXPECT_EQ(t->GetParentIndex(t->Find('B')), 0u);
  SDimension32 image;
  t->GetImageSize(image);
  EXPECT_EQ(image.height, 3 * 20);

  t->ExpandRow(t->Find('A'));
  EXPECT_EQ(t->Shown(), "A012BC");
  t->ExpandRow(t->Find('1'));
  EXPECT_EQ(t->Shown(), "A01a2BC");
  EXPECT_EQ(t->GetExposedIndex(t->Find('2')), 5u);
  EXPECT_EQ(t->GetWideOpenIndex(5), t->Find('2'));
  // Collapsing hides the subtree but keeps what is open inside it.
  t->CollapseRow(t->Find('A'));
  EXPECT_EQ(t->Shown(), "ABC");
  EXPECT_TRUE(t->IsExpanded(t->Find('1')));
  t->ExpandRow(t->Find('A'));
  EXPECT_EQ(t->Shown(), "A01a2BC");
  t->DeepCollapseRow(t->Find('A'));
  t->ExpandRow(t->Find('A'));
  EXPECT_EQ(t->Shown(), "A012BC");
  t->DeepCollapseRow(t->Find('A'));
  t->DeepExpandRow(t->Find('A'));
  EXPECT_EQ(t->Shown(), "A01a2BC");
  // Revealing a row opens each ancestor.
  t->RevealRow(t->Find('c'));
  EXPECT_EQ(t->Shown(), "A01a2BCc");
  t->GetImageSize(image);
  EXPECT_EQ(image.height, 8 * 20);
}

TEST_F(LHierarchyTableTest, RemovalTakesTheSubtreeAndHidingDropsItsSelection) {
  TestTree* t = MakeTree();
  t->DeepExpandRow(t->Find('A'));
  t->SelectCell(STableCell(t->GetExposedIndex(t->Find('a')), 1));
  EXPECT_EQ(t->changes, 1);
  t->CollapseRow(t->Find('1'));  // hides the selected row
  EXPECT_EQ(t->CountSelectedCells(), 0u);
  EXPECT_EQ(t->changes, 2);

  t->SelectCell(STableCell(t->GetExposedIndex(t->Find('B')), 1));
  t->RemoveRows(1, t->Find('1'), true);  // with its child a
  EXPECT_EQ(t->WideOpen(), "A.0.2BC.c");
  EXPECT_EQ(t->Shown(), "A02BC");
  EXPECT_EQ(t->GetFirstSelectedCell(), STableCell(4, 1));  // B, moved up
  t->RemoveRows(2, t->Find('0'), true);                     // 0 and 2: A has no child left
  EXPECT_EQ(t->WideOpen(), "ABC.c");
  EXPECT_FALSE(t->IsCollapsable(t->Find('A')));
  t->RemoveRows(1, t->Find('B'), true);
  EXPECT_EQ(t->CountSelectedCells(), 0u);
  EXPECT_EQ(t->changes, 4);
  t->RemoveAllRows(true);
  EXPECT_EQ(t->WideOpen(), "");
  EXPECT_EQ(t->Shown(), "");
}

TEST_F(LHierarchyTableTest, AClickOnTheTriangleTracksItAndTogglesTheRowWhenReleasedInside) {
  TestTree* t = MakeTree();
  const Point flagA{15, 15};  // inside A's box (the table's frame at 10, 10)
  auto boxPixels = [&](int top) { return mWindow->GetPort()->Image().copy(10, top, 16, 16); };
  const QImage closed = boxPixels(10);

  Click(flagA, 0, {flagA, Point{60, 100}});  // released outside: nothing changes
  EXPECT_EQ(t->Shown(), "ABC");
  mWindow->UpdatePort();
  EXPECT_EQ(boxPixels(10), closed);

  Click(flagA, 0, {Point{60, 100}, flagA});  // out and back in
  EXPECT_EQ(t->Shown(), "A012BC");
  EXPECT_EQ(t->CountSelectedCells(), 0u);  // the triangle selects nothing
  mWindow->UpdatePort();
  EXPECT_NE(boxPixels(10), closed);  // open now
  EXPECT_EQ(boxPixels(10 + 5 * 20), closed);  // C's, still closed

  Click(flagA);  // closes it
  EXPECT_EQ(t->Shown(), "ABC");
  Click(flagA, optionKey);  // with Option: the whole subtree
  EXPECT_EQ(t->Shown(), "A01a2BC");
  Click(Point{15, 100});  // the row beside the triangle: selected
  EXPECT_EQ(t->GetFirstSelectedCell(), STableCell(1, 1));
}

}  // namespace

// The exposed numbering is kept through inserts and removals instead of being worked out
// afresh: after every change it must agree with the one read off the levels and the
// expanded flags (a row shows when each of its ancestors is expanded).
TEST(LNodeArrayTreeTest, TheExposedNumberingFollowsEveryInsertAndRemovalUnderOpenAndClosedRows) {
  LNodeArrayTree tree;
  std::vector<std::pair<uint32_t, bool>> model;  // level, expanded, per wide-open row
  auto check = [&](int step) {
    std::vector<TableIndexT> shown;
    std::vector<bool> open;
    for (size_t i = 0; i < model.size(); ++i) {
      const uint32_t level = model[i].first;
      open.resize(level);
      bool shows = std::all_of(open.begin(), open.end(), [](bool b) { return b; });
      if (shows) shown.push_back(TableIndexT(i + 1));
      open.push_back(model[i].second);
    }
    ASSERT_EQ(tree.CountNodes(), model.size()) << "step " << step;
    ASSERT_EQ(tree.CountExposedNodes(), shown.size()) << "step " << step;
    for (size_t e = 0; e < shown.size(); ++e) ASSERT_EQ(tree.GetWideOpenIndex(TableIndexT(e + 1)), shown[e]) << "step " << step;
    size_t e = 0;
    for (TableIndexT row = 1; row <= model.size(); ++row) {
      const bool shows = e < shown.size() && shown[e] == row;
      ASSERT_EQ(tree.GetExposedIndex(row), shows ? TableIndexT(e + 1) : 0u) << "step " << step << " row " << row;
      if (shows) ++e;
    }
  };
  auto sync = [&] {  // the model's rows from the tree, which the operations under test place
    model.clear();
    for (TableIndexT row = 1; row <= tree.CountNodes(); ++row) model.emplace_back(tree.GetNestingLevel(row), tree.IsExpanded(row));
  };
  std::mt19937 rng(11);
  for (int step = 0; step < 600; ++step) {
    const uint32_t n = tree.CountNodes();
    const TableIndexT row = n != 0 ? TableIndexT(rng() % n + 1) : 0;
    switch (n == 0 ? 0 : rng() % 6) {
      case 0: tree.InsertSiblingNodes(1 + rng() % 2, row, false); break;
      case 1: tree.InsertChildNodes(1 + rng() % 2, row, false); break;
      case 2: tree.AddLastChildNode(row, false); break;
      case 3: tree.ExpandNode(row); break;
      case 4: tree.CollapseNode(row); break;
      case 5:
        if (n > 30) {
          uint32_t total, exposed;
          tree.RemoveNode(row, total, exposed);
        }
        break;
    }
    // Asking between changes keeps the numbering current, so that the next change must
    // keep it so.
    sync();
    check(step);
  }
}
