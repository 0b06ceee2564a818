// The table view: a view whose image is a table of rows and columns of cells, counted
// from 1. It owns three parts: a geometry (where the cells lie), a selector (which are
// selected) and, optionally, a storage (a data record per cell); replacing one deletes
// the old. A new table has no rows or columns, a mono geometry (its frame's width by 16
// pixels), a single selector and no storage.
//
// Drawing and hit testing work in the view's image coordinates (32-bit) and visit only
// the cells that meet the area asked for; cells reach DrawCell with their rectangle in
// local coordinates. The selection is hilited after the cells are drawn, each selected
// cell through HiliteCellActively while the table is active and HiliteCellInactively
// while not: by default an inversion of the cell and an inverted outline, so that
// hiliting a cell twice restores it.
#pragma once

#include <memory>

#include "platform/table_geometry.h"
#include "platform/table_selectors.h"
#include "platform/table_storage.h"
#include "platform/view.h"

class LTableView : public LView {
 public:
  static constexpr ClassIDT class_ID = FourCC("tabv");

  LTableView(const SPaneInfo& pane, const SViewInfo& view);
  explicit LTableView(LStream* stream);  // the view data
  ~LTableView() override;

  // The parts; the table owns each and deletes the one it replaces. A selector or storage
  // given to a table that already has cells must have been made for it (sized to it).
  void SetTableGeometry(LTableGeometry* geometry);
  LTableGeometry* GetTableGeometry() const { return mTableGeometry.get(); }
  void SetTableSelector(LTableSelector* selector);
  LTableSelector* GetTableSelector() const { return mTableSelector.get(); }
  void SetTableStorage(LTableStorage* storage);
  LTableStorage* GetTableStorage() const { return mTableStorage.get(); }
  // Kept for the tables that hilite every cell themselves; hiliting always goes through
  // HiliteCellActively and HiliteCellInactively.
  void SetCustomHilite(bool on) { mCustomHilite = on; }
  bool GetCustomHilite() const { return mCustomHilite; }
  // Whether a click in a multiple-selection table goes on to select by dragging.
  void SetUseDragSelect(bool on) { mUseDragSelect = on; }
  bool GetUseDragSelect() const { return mUseDragSelect; }

  // Rows and columns. Counts that reach past the table are cut to it; an insertion after
  // a row beyond the last appends.
  void GetTableSize(TableIndexT& rows, TableIndexT& cols) const {
    rows = mRows;
    cols = mCols;
  }
  // The rows the storage holds (in a hierarchy table also the rows not shown).
  virtual void GetWideOpenTableSize(TableIndexT& rows, TableIndexT& cols) const { GetTableSize(rows, cols); }
  bool IsValidRow(TableIndexT row) const { return row >= 1 && row <= mRows; }
  bool IsValidCol(TableIndexT col) const { return col >= 1 && col <= mCols; }
  bool IsValidCell(const STableCell& cell) const { return IsValidRow(cell.row) && IsValidCol(cell.col); }
  virtual void InsertRows(uint32_t count, TableIndexT afterRow, const void* data = nullptr,
                          uint32_t dataSize = 0, bool refresh = false);
  virtual void InsertCols(uint32_t count, TableIndexT afterCol, const void* data = nullptr,
                          uint32_t dataSize = 0, bool refresh = false);
  virtual void RemoveRows(uint32_t count, TableIndexT fromRow, bool refresh);
  virtual void RemoveCols(uint32_t count, TableIndexT fromCol, bool refresh);
  virtual void RemoveAllRows(bool refresh);
  virtual void RemoveAllCols(bool refresh);
  // Moves a row (column) to another place, those between closing up behind it: `to` is
  // where it ends up. Its data, size and selection travel with it; nothing happens unless
  // both are rows (columns) of the table. For tables whose storage rows are their rows
  // (not hierarchy tables).
  virtual void MoveRow(TableIndexT from, TableIndexT to, bool refresh);
  virtual void MoveCol(TableIndexT from, TableIndexT to, bool refresh);

  // Cell data, through the storage (0 and nothing without one; see table_storage.h).
  virtual uint32_t GetCellData(const STableCell& cell, void* out, uint32_t capacity) const;
  virtual uint32_t SetCellData(const STableCell& cell, const void* data, uint32_t size);
  virtual bool FindCellData(STableCell& out, const void* data, uint32_t size) const;

  // Geometry. Setting sizes adjusts the image and, with refresh, redraws what moved.
  uint16_t GetRowHeight(TableIndexT row) const { return mTableGeometry->GetRowHeight(row); }
  virtual void SetRowHeight(uint16_t height, TableIndexT fromRow, TableIndexT toRow, bool refresh = true);
  uint16_t GetColWidth(TableIndexT col) const { return mTableGeometry->GetColWidth(col); }
  virtual void SetColWidth(uint16_t width, TableIndexT fromCol, TableIndexT toCol, bool refresh = true);
  // Image bounds of a cell of the table; all 0 for another cell.
  void GetImageCellBounds(const STableCell& cell, int32_t& left, int32_t& top, int32_t& right,
                          int32_t& bottom) const;
  // The cell's rectangle in local coordinates when it is a cell of the table and meets
  // the frame (the rectangle is cut to the 16-bit range); else false and an empty one.
  bool GetLocalCellRect(const STableCell& cell, Rect& out) const;
  // The cell under an image point (see LTableGeometry::GetCellHitBy).
  bool GetCellHitBy(const SPoint32& imagePt, STableCell& cell) const;
  // The first and last cell that meet an image rectangle; false when none does.
  bool FetchIntersectingCells(const SRect32& imageRect, STableCell& topLeft, STableCell& botRight) const;
  // The same for the frame.
  bool GetVisibleCells(STableCell& topLeft, STableCell& botRight) const;
  SRect32 GetImageFrameRect() const;  // the frame in image coordinates
  // The image takes the table's size.
  virtual void AdjustImageSize(bool refresh);

  // Selection, through the selector.
  virtual bool CellIsSelected(const STableCell& cell) const;
  STableCell GetFirstSelectedCell() const;
  STableCell GetLastSelectedCell() const;  // row by row; (0, 0) when none
  bool GetNextSelectedCell(STableCell& ioCell) const;
  uint32_t CountSelectedCells() const;
  virtual void SelectCell(const STableCell& cell);
  virtual void SelectAllCells();
  virtual void UnselectCell(const STableCell& cell);
  virtual void UnselectAllCells();
  // Told by the selector after each change.
  virtual void SelectionChanged() {}
  // Draws a cell's hilite on or off now, in the form the table's active state asks.
  void HiliteCell(const STableCell& cell, bool hilite);
  // The hilite of every selected cell that shows, in the active or inactive form.
  virtual void HiliteSelection(bool active, bool hilite);
  virtual void HiliteCellActively(const STableCell& cell, bool hilite);
  virtual void HiliteCellInactively(const STableCell& cell, bool hilite);

  // Drawing.
  void DrawSelf() override;  // DrawBackground, the cells meeting the clip, the hilite
  virtual void DrawBackground();  // by default the frame erased
  virtual void DrawCell(const STableCell& /*cell*/, const Rect& /*localCellRect*/) {}
  void RefreshCell(const STableCell& cell);
  void RefreshCellRange(const STableCell& topLeft, const STableCell& botRight);

  // The mouse: a click on a cell goes to ClickSelect, and when that answers true to
  // ClickCell; a click beside every cell unselects all.
  void ClickSelf(const SMouseDownEvent& mouseDown) override;
  virtual bool ClickSelect(const STableCell& cell, const SMouseDownEvent& mouseDown);
  virtual void ClickCell(const STableCell& /*cell*/, const SMouseDownEvent& /*mouseDown*/) {}

  // Scrolls (pinned) the least that shows the whole cell, or its top-left part when it
  // is larger than the frame.
  virtual void ScrollCellIntoFrame(const STableCell& cell);

  void ActivateSelf() override;
  void DeactivateSelf() override;

 protected:
  // The rows and columns of the table as it shows, without the storage: geometry,
  // selector, counts, image; a hierarchy table moves its storage rows itself.
  void InsertTableRows(uint32_t count, TableIndexT afterRow, bool refresh);
  void RemoveTableRows(uint32_t count, TableIndexT fromRow, bool refresh);
  // Marks for redrawing the part of an image rectangle that shows.
  void RefreshImageRect(int64_t left, int64_t top, int64_t right, int64_t bottom);
  // Everything from a row's top (a column's left) to the frame's edge.
  void RefreshFromRow(TableIndexT row);
  void RefreshFromCol(TableIndexT col);

  TableIndexT mRows = 0;
  TableIndexT mCols = 0;

 private:
  void InitTableView();

  std::unique_ptr<LTableGeometry> mTableGeometry;
  std::unique_ptr<LTableSelector> mTableSelector;
  std::unique_ptr<LTableStorage> mTableStorage;
  bool mCustomHilite = false;
  bool mUseDragSelect = false;
};
