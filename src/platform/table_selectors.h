// Table selectors: which cells of a table are selected, and how clicks change that.
//
// Every change is drawn at once through the table view's HiliteCell (the hilite is an
// inversion, so each cell that changes and shows is hilited exactly once) and reported
// once per operation through the table view's SelectionChanged. The selector hears of
// every row and column inserted and removed; a removal that takes selected cells with it
// reports a change.
//
// The multiple selector keeps an anchor cell. Its clicks: Command toggles the cell
// (forgetting the anchor when it unselects); Shift with an anchor selects exactly the
// block from the anchor to the cell, keeping the anchor; any other click selects an
// unselected cell alone and leaves a selected one as it is, and the cell becomes the
// anchor. With the table's drag selection on, the mouse is then followed while it is
// held: whenever it reaches another cell, exactly the block from the anchor to that cell
// is selected, and the table scrolls while the mouse is outside its frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/events.h"
#include "platform/table_geometry.h"

class LTableSelector {
 public:
  explicit LTableSelector(LTableView* table) : mTableView(table) {}
  LTableSelector(const LTableSelector&) = delete;
  LTableSelector& operator=(const LTableSelector&) = delete;
  virtual ~LTableSelector() = default;

  virtual bool CellIsSelected(const STableCell& cell) const = 0;
  // The first selected cell row by row, (0, 0) when none.
  virtual STableCell GetFirstSelectedCell() const = 0;
  // The next selected cell after ioCell row by row ((0, 0) starts at the first): true
  // and the cell, or false.
  virtual bool GetNextSelectedCell(STableCell& ioCell) const = 0;
  // The last selected cell row by row, (0, 0) when none. By default through
  // GetNextSelectedCell.
  virtual STableCell GetLastSelectedCell() const;
  virtual uint32_t CountSelectedCells() const = 0;

  virtual void SelectCell(const STableCell& cell) = 0;
  virtual void SelectAllCells() = 0;
  virtual void UnselectCell(const STableCell& cell) = 0;
  virtual void UnselectAllCells(bool reportChange = true) = 0;

  // A click on a cell; true when the table should go on to ClickCell.
  virtual bool ClickSelect(const STableCell& cell, const SMouseDownEvent& mouseDown) = 0;

  virtual void InsertRows(uint32_t count, TableIndexT afterRow) = 0;
  virtual void InsertCols(uint32_t count, TableIndexT afterCol) = 0;
  virtual void RemoveRows(uint32_t count, TableIndexT fromRow) = 0;
  virtual void RemoveCols(uint32_t count, TableIndexT fromCol) = 0;
  // A row (column) moved to `to` (see LTableGeometry::MoveRow): the selection and the
  // anchor travel with their cells.
  virtual void MoveRow(TableIndexT from, TableIndexT to) = 0;
  virtual void MoveCol(TableIndexT from, TableIndexT to) = 0;

 protected:
  // Changes made between BeginChanges and EndChanges are reported once, at the end.
  void BeginChanges() { ++mBatch; }
  void EndChanges();
  void ReportChange();
  bool IsValid(const STableCell& cell) const;

  LTableView* mTableView;

 private:
  int mBatch = 0;
  bool mChanged = false;
};

class LTableSingleSelector : public LTableSelector {
 public:
  explicit LTableSingleSelector(LTableView* table) : LTableSelector(table) {}

  bool CellIsSelected(const STableCell& cell) const override;
  STableCell GetFirstSelectedCell() const override { return mSelected; }
  bool GetNextSelectedCell(STableCell& ioCell) const override;
  uint32_t CountSelectedCells() const override { return mSelected.IsNullCell() ? 0 : 1; }
  // Selecting a cell replaces the one selected before.
  void SelectCell(const STableCell& cell) override;
  void SelectAllCells() override {}  // one cell at most
  void UnselectCell(const STableCell& cell) override;
  void UnselectAllCells(bool reportChange = true) override;
  bool ClickSelect(const STableCell& cell, const SMouseDownEvent& mouseDown) override;
  void InsertRows(uint32_t count, TableIndexT afterRow) override;
  void InsertCols(uint32_t count, TableIndexT afterCol) override;
  void RemoveRows(uint32_t count, TableIndexT fromRow) override;
  void RemoveCols(uint32_t count, TableIndexT fromCol) override;
  void MoveRow(TableIndexT from, TableIndexT to) override;
  void MoveCol(TableIndexT from, TableIndexT to) override;

 private:
  STableCell mSelected;
};

class LTableMultiSelector : public LTableSelector {
 public:
  explicit LTableMultiSelector(LTableView* table);

  bool CellIsSelected(const STableCell& cell) const override;
  STableCell GetFirstSelectedCell() const override;
  bool GetNextSelectedCell(STableCell& ioCell) const override;
  STableCell GetLastSelectedCell() const override;
  uint32_t CountSelectedCells() const override { return mCount; }
  void SelectCell(const STableCell& cell) override;
  void SelectAllCells() override;
  void UnselectCell(const STableCell& cell) override;
  void UnselectAllCells(bool reportChange = true) override;
  // Adds the block between two cells (in any order) to the selection.
  virtual void SelectCellBlock(const STableCell& cellA, const STableCell& cellB);
  bool ClickSelect(const STableCell& cell, const SMouseDownEvent& mouseDown) override;
  // Follows the held mouse (see above); true when it never reached another cell.
  virtual bool DragSelect(const STableCell& cell, const SMouseDownEvent& mouseDown);
  void InsertRows(uint32_t count, TableIndexT afterRow) override;
  void InsertCols(uint32_t count, TableIndexT afterCol) override;
  void RemoveRows(uint32_t count, TableIndexT fromRow) override;
  void RemoveCols(uint32_t count, TableIndexT fromCol) override;
  void MoveRow(TableIndexT from, TableIndexT to) override;
  void MoveCol(TableIndexT from, TableIndexT to) override;

 protected:
  STableCell mAnchorCell;  // (0, 0): none

 private:
  size_t Index(const STableCell& cell) const { return size_t(cell.row - 1) * mCols + (cell.col - 1); }
  // Sets one cell, hiliting it when it changes; true when it changed.
  bool SetCell(const STableCell& cell, bool on);
  void SetBlock(TableIndexT top, TableIndexT left, TableIndexT bottom, TableIndexT right, bool on);
  // Every cell to one state; only the cells that show are hilited.
  void SetAll(bool on);

  TableIndexT mRows = 0;
  TableIndexT mCols = 0;
  std::vector<bool> mSelected;  // row after row
  uint32_t mCount = 0;
};
