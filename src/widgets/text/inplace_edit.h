// The grid's two helpers: TInplaceEdit, the one-line editor the grid lays over a cell to
// edit its text (a rich-edit control that hands the navigation keys back to its grid),
// and TDGMultiSelector, the grid's cell selector, which leaves heading cells alone and
// widens a selection to whole rows under goRowSelect.
#pragma once

#include "platform/table_selectors.h"
#include "widgets/text/draw_grid.h"
#include "widgets/text/rich_edit.h"

class TInplaceEdit : public TRichEdit {
 public:
  // Owned by the grid as a component; Return, Enter and Tab reach it; no wrapping, no
  // scroll bars, no frame, margins 3 at the top and the left.
  explicit TInplaceEdit(TDrawGrid* grid);
  ~TInplaceEdit() override = default;

  // Return and Enter end the edit; Tab, Up and Down end it and move on in the grid;
  // Escape (and Command-period) cancel it; with goAlwaysShowEditor, Left at the start and
  // Right at the end of the text end it and move on. Any other key edits the text.
  bool HandleKeyPress(EventRecord const& event) override;
  TDrawGrid* GetGrid() const { return mGrid; }

 private:
  bool PassToGrid(EventRecord const& event);
  TDrawGrid* mGrid;
};

class TDGMultiSelector : public LTableMultiSelector {
 public:
  explicit TDGMultiSelector(LTableView* table) : LTableMultiSelector(table) {}

  // Heading cells are never selected; with goRowSelect and not goEditing a cell selects
  // the scrolling cells of its row and becomes the anchor.
  void SelectCell(STableCell const& cell) override;
  void UnselectAllCells(bool reportChange = true) override;
  // Corners in the headings move to the first scrolling row (column); goRowSelect without
  // goEditing widens the block to whole rows.
  void SelectCellBlock(STableCell const& cellA, STableCell const& cellB) override;
  STableCell GetAnchorCell() const { return mAnchorCell; }
  // Changes between these are reported to the grid once, at the end.
  void BeginBatch() { BeginChanges(); }
  void EndBatch() { EndChanges(); }
  void SetAnchorCell(STableCell const& cell) { mAnchorCell = cell; }
};
