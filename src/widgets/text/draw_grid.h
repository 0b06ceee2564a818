// TDrawGrid: the framework's grid. A table of rows and columns, each resizable, whose first
// rows and columns can be fixed headings that stay in place while the rest scrolls; a
// text and an object pointer per cell; drawing with a hook for subclasses
// (DrawCellContents); single cells, blocks or whole rows selected; rows and columns resized
// and moved by dragging their headings; the current cell moved by the keyboard; a cell's
// text edited in place (TInplaceEdit, inplace_edit.h).
//
// Two numberings: the table's cells {row, col} count from 1 (0 = none) inside the grid,
// in its storage and in its selector; the fixed rows are table rows 1 .. FixedRows. Every
// property, public operation and event counts rows and columns from 0 (grid row = table
// row - 1) and uses -1 for none.
//
// Coordinates: the table's image holds every cell (32-bit, so a grid may pass the 16-bit
// range). The headings are drawn at the top and left of the frame whatever the scroll
// position; scrolling cells show in the viewing rectangle beside and below them.
//
// The grid stands on the rich-edit control (its editor), so it is built into the text
// engine's library.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/commander.h"
#include "platform/table_view.h"
#include "widgets/controls/border_style.h"
#include "widgets/controls/graphics_types.h"
#include "widgets/controls/scroll_bars.h"
#include "widgets/controls/win_control.h"
#include "widgets/core/closure.h"
#include "widgets/core/property.h"

class TDrawGrid;
class TInplaceEdit;
class TDGMultiSelector;

// A block of cells, 0-based and inclusive; (-1, -1, -1, -1) is no selection.
struct TGridRect {
  int32_t Left = 0;    // first column
  int32_t Top = 0;     // first row
  int32_t Bottom = 0;  // last row
  int32_t Right = 0;   // last column
  bool operator==(const TGridRect&) const = default;
};

// What DrawCellContents is told of a cell: 1 selected, 0 not.
using TGridDrawState = int32_t;
constexpr TGridDrawState gdSelected = 1;

// The record of a cell: its text (owned by the grid) and the object its owner attached
// (not owned).
struct TDGCellData {
  AnsiString* text = nullptr;
  TObject* object = nullptr;
};

// Option bits.
enum : int32_t {
  goFixedVertLine = 0x0001,
  goFixedHorzLine = 0x0002,
  goVertLine = 0x0004,
  goHorzLine = 0x0008,
  goRangeSelect = 0x0010,
  goDrawFocusSelected = 0x0020,  // stored; changing it redraws
  goRowSizing = 0x0040,
  goColSizing = 0x0080,
  goRowMoving = 0x0100,
  goColMoving = 0x0200,
  goEditing = 0x0400,
  goTabs = 0x0800,
  goRowSelect = 0x1000,
  goAlwaysShowEditor = 0x2000,
};

// The events; the sender is the grid, indexes are 0-based.
using TSelectCellEvent = TClosure<TObject*, int, int, bool&>;      // column, row, allowed
using TGetEditEvent = TClosure<TObject*, int, int, AnsiString&>;   // column, row, text
using TSetEditEvent = TClosure<TObject*, int, int, AnsiString>;    // column, row, text
using TMovedEvent = TClosure<TObject*, int, int>;                  // from, to
using TResizedEvent = TClosure<TObject*, int>;                     // row or column
using TGridNotifyEvent = TClosure<TObject*>;

#define KOVA_DG_PROPERTY(Name, Type)                                   \
  class PropertyDG##Name : public TProperty<PropertyDG##Name, TDrawGrid, Type> { \
   public:                                                             \
    KOVA_PROPERTY_MEMBERS(PropertyDG##Name)                            \
  };
#define KOVA_DG_READONLY_PROPERTY(Name, Type)                                          \
  class PropertyDG##Name : public TReadOnlyProperty<PropertyDG##Name, TDrawGrid, Type> { \
   public:                                                                             \
    KOVA_READONLY_PROPERTY_MEMBERS(PropertyDG##Name)                                   \
  };
#define KOVA_DG_INDEXED_PROPERTY(Name)                                                  \
  class PropertyDG##Name : public TIndexedProperty<PropertyDG##Name, TDrawGrid, int32_t> { \
   public:                                                                              \
    KOVA_INDEXED_PROPERTY_MEMBERS(PropertyDG##Name)                                     \
  };
KOVA_DG_PROPERTY(Options, int32_t)
KOVA_DG_PROPERTY(DefaultColWidth, int32_t)
KOVA_DG_PROPERTY(DefaultRowHeight, int32_t)
KOVA_DG_PROPERTY(RowCount, int32_t)
KOVA_DG_PROPERTY(ColCount, int32_t)
KOVA_DG_PROPERTY(FixedRows, int32_t)
KOVA_DG_PROPERTY(FixedCols, int32_t)
KOVA_DG_PROPERTY(FixedColor, TColor)
KOVA_DG_PROPERTY(GridLineWidth, int32_t)
KOVA_DG_PROPERTY(Ctl3D, bool)
KOVA_DG_PROPERTY(EditorMode, bool)
KOVA_DG_PROPERTY(Selection, TGridRect)
KOVA_DG_PROPERTY(Row, int32_t)
KOVA_DG_PROPERTY(Col, int32_t)
KOVA_DG_PROPERTY(TopRow, int32_t)
KOVA_DG_PROPERTY(LeftCol, int32_t)
KOVA_DG_READONLY_PROPERTY(VisibleRowCount, int32_t)
KOVA_DG_READONLY_PROPERTY(VisibleColCount, int32_t)
KOVA_DG_READONLY_PROPERTY(GridHeight, int32_t)
KOVA_DG_READONLY_PROPERTY(GridWidth, int32_t)
KOVA_DG_INDEXED_PROPERTY(RowHeights)
KOVA_DG_INDEXED_PROPERTY(ColWidths)
#undef KOVA_DG_PROPERTY
#undef KOVA_DG_READONLY_PROPERTY
#undef KOVA_DG_INDEXED_PROPERTY

class TDrawGrid : public LTableView,
                  public LCommander,
                  public TWinControl,
                  public CScrollBars,
                  public BorderStyleOwner {
 public:
  static const SPaneInfo sDefaultPaneInfo;
  static const SViewInfo sDefaultViewInfo;

  // 5 x 5 cells, one heading row and column, nothing selected, a border.
  explicit TDrawGrid(TComponent* owner);
  ~TDrawGrid() override;  // frees every cell's text, then the editor

  PropertyDGOptions Options{this};
  PropertyDGDefaultColWidth DefaultColWidth{this};
  PropertyDGDefaultRowHeight DefaultRowHeight{this};
  PropertyDGRowCount RowCount{this};
  PropertyDGColCount ColCount{this};
  PropertyDGFixedRows FixedRows{this};
  PropertyDGFixedCols FixedCols{this};
  PropertyDGFixedColor FixedColor{this};
  PropertyDGGridLineWidth GridLineWidth{this};
  PropertyDGCtl3D Ctl3D{this};
  PropertyDGEditorMode EditorMode{this};
  PropertyDGSelection Selection{this};
  PropertyDGRow Row{this};
  PropertyDGCol Col{this};
  PropertyDGTopRow TopRow{this};
  PropertyDGLeftCol LeftCol{this};
  PropertyDGVisibleRowCount VisibleRowCount{this};
  PropertyDGVisibleColCount VisibleColCount{this};
  PropertyDGGridHeight GridHeight{this};
  PropertyDGGridWidth GridWidth{this};
  PropertyDGRowHeights RowHeights{this};
  PropertyDGColWidths ColWidths{this};
  PropertyControlBorderStyle BorderStyle{this};

  TSelectCellEvent OnSelectCell;
  TGetEditEvent OnGetEditText;
  TSetEditEvent OnSetEditText;
  TMovedEvent OnRowMoved;
  TMovedEvent OnColumnMoved;
  TResizedEvent OnRowResized;
  TResizedEvent OnColumnResized;
  TGridNotifyEvent OnTopLeftChanged;

  // --- Drawing (draw_grid_drawing.cpp) --------------------------------------------------
  virtual void DrawFocusRing();
  // The default draws the cell's text in the grid's font, left-aligned 8 pixels in and
  // centred vertically. The rectangle: the cell's top, left, bottom and right relative to
  // the grid's drawing area (the local frame, inside the border when there is one).
  virtual void DrawCellContents(int col, int row, TRect const& rect, TGridDrawState state);
  virtual void DrawCellBorders(STableCell const& cell, Rect const& localRect);
  // The local frame less the shown scroll bars, inside the border, within what shows.
  void GetLocalCanvasRect(Rect& rect) override;

  // --- Geometry (draw_grid.cpp) ---------------------------------------------------------
  // The frame in image coordinates.
  virtual void CalcFrameRect32(SRect32& out);
  // The part of the image in which scrolling cells are seen: the frame less the headings
  // and the shown scroll bars, in image coordinates.
  virtual void CalcViewingImageRect(SRect32& out);
  // An image rectangle in local coordinates, cut to the 16-bit range.
  virtual void ImageToLocalRect(SRect32 const& image, Rect& local);
  virtual int32_t WidthOfFixedCols();
  virtual int32_t HeightOfFixedRows();
  // Scroll the least that shows the whole row (column) of the table; true when they
  // scrolled. Heading rows (columns) never scroll.
  virtual bool EnsureColumnVisible(TableIndexT col);
  virtual bool EnsureRowVisible(TableIndexT row);
  void FontChanged() override;

  // --- The mouse (draw_grid_interaction.cpp) ----------------------------------------------
  virtual void ClickInColumnHeadings(SMouseDownEvent const& mouseDown);
  virtual void ClickInRowHeadings(SMouseDownEvent const& mouseDown);
  // The table column (row) whose boundary lies under a local point in the heading band,
  // -1 for none.
  virtual int32_t GetColumnToResizeHitBy(Point localPt);
  virtual int32_t GetRowToResizeHitBy(Point localPt);
  virtual void DragToResizeRowOrColumn(bool column, TableIndexT index, SMouseDownEvent const& mouseDown);
  virtual void DragToMoveRowOrColumn(bool column, TableIndexT index, SMouseDownEvent const& mouseDown);
  // Table numbering: `to` is the insertion position, counted before the moved one leaves.
  virtual void MoveColumn(TableIndexT from, TableIndexT to);
  virtual void MoveRow(TableIndexT from, TableIndexT to);

  // --- Focus and keys (draw_grid_interaction.cpp) -------------------------------------------
  void SetFocus() override;
  bool HandleKeyPress(EventRecord const& event) override;
  bool WantTabKeyPress(EventRecord const& event) override;

  // --- Editing (inplace_edit.cpp) ------------------------------------------------------------
  // Opens the editor on a scrolling cell (with force, even without goEditing).
  virtual void StartTextEdit(STableCell const& cell, bool force);
  // The editor is shown.
  virtual bool EditingCell();
  // Closes the editor keeping its text (stored and announced when it changed); true.
  virtual bool EndTextEdit();
  // Closes the editor dropping its text.
  virtual void CancelTextEdit();
  virtual void HideEditField();
  // The edit cell and true while editing; else (-1, -1) and false.
  virtual bool GetEditCell(STableCell& out);
  // Redraws the cells around the edit cell (where its focus ring lies).
  virtual void RefreshFocusRingCells();
  // Where the editor goes for a cell (image coordinates), and whether that meets the frame.
  virtual bool GetEditCellImageRect(STableCell const& cell, SRect32& out);
  TInplaceEdit* GetInplaceEditor() const { return mEditor; }

  // --- Selection (draw_grid_interaction.cpp) ----------------------------------------------
  // Moves the current cell there (a heading coordinate moves to the first scrolling one),
  // selecting it alone or extending the block from the anchor.
  virtual void KeyboardSelectCell(STableCell& cell, bool extend, EventRecord const& event);
  // A scrolling cell of the table that OnSelectCell allows.
  virtual bool CellIsSelectable(STableCell const& cell);
  // Option goRangeSelect, and no cell being edited.
  virtual bool RangeSelectionAllowed();
  // Deletes a cell's text, leaving its object.
  virtual void FreeDGCellData(STableCell const& cell);

  int32_t GetProperty_BorderStyle() override;
  int32_t SetProperty_BorderStyle(int32_t style) override;
  virtual int32_t GetProperty_Options();
  virtual int32_t SetProperty_Options(int32_t options);
  virtual int32_t GetProperty_DefaultColWidth();
  virtual int32_t SetProperty_DefaultColWidth(int32_t width);
  virtual int32_t GetProperty_DefaultRowHeight();
  virtual int32_t SetProperty_DefaultRowHeight(int32_t height);
  virtual int32_t GetProperty_RowCount();
  virtual int32_t SetProperty_RowCount(int32_t count);
  virtual int32_t GetProperty_ColCount();
  virtual int32_t SetProperty_ColCount(int32_t count);
  virtual int32_t GetProperty_FixedRows();
  virtual int32_t SetProperty_FixedRows(int32_t count);
  virtual int32_t GetProperty_FixedCols();
  virtual int32_t SetProperty_FixedCols(int32_t count);
  virtual TColor GetProperty_FixedColor();
  virtual TColor SetProperty_FixedColor(TColor colour);
  virtual int32_t GetProperty_GridLineWidth();
  virtual int32_t SetProperty_GridLineWidth(int32_t width);
  virtual bool GetProperty_Ctl3D();
  virtual bool SetProperty_Ctl3D(bool on);
  virtual bool GetProperty_EditorMode();
  virtual bool SetProperty_EditorMode(bool on);
  virtual TGridRect GetProperty_Selection();
  virtual TGridRect SetProperty_Selection(TGridRect const& rect);
  virtual int32_t GetProperty_Row();
  virtual int32_t SetProperty_Row(int32_t row);
  virtual int32_t GetProperty_Col();
  virtual int32_t SetProperty_Col(int32_t col);
  virtual int32_t GetProperty_TopRow();
  virtual int32_t SetProperty_TopRow(int32_t row);
  virtual int32_t GetProperty_LeftCol();
  virtual int32_t SetProperty_LeftCol(int32_t col);
  virtual int32_t GetProperty_VisibleRowCount();
  virtual int32_t GetProperty_VisibleColCount();
  virtual int32_t GetProperty_GridHeight();
  virtual int32_t GetProperty_GridWidth();
  virtual int32_t GetProperty_RowHeight(int32_t row);
  virtual int32_t SetProperty_RowHeight(int32_t row, int32_t height);
  virtual int32_t GetProperty_ColWidth(int32_t col);
  virtual int32_t SetProperty_ColWidth(int32_t col, int32_t width);

  // --- Public operations, 0-based ------------------------------------------------------------
  virtual void RowMoved(int from, int to);
  virtual void ColumnMoved(int from, int to);
  virtual void TopLeftChanged();
  // The editor's starting text: OnGetEditText's answer when set, else the cell's text;
  // empty outside the table.
  virtual AnsiString GetEditText(int col, int row);
  // Stores the text in the cell and raises OnSetEditText.
  virtual void SetEditText(int col, int row, AnsiString text);
  // The cell under an image point (-1 for none); the headings count where they show.
  virtual void MouseToCell(int x, int y, int& col, int& row);
  virtual void InvalidateCell(int col, int row);
  // Sets the flag and returns its previous value.
  virtual bool SetIgnoreClickOutsideCell(bool ignore);

  // --- The table view's and the view's operations ----------------------------------------------
  void ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) override;
  void ClickSelf(SMouseDownEvent const& mouseDown) override;
  void AdjustMouseSelf(Point portPt, EventRecord const& event, QRegion* mouseRgn) override;
  void ApplyForeAndBackColors() override;
  void Draw(QRegion const* region) override;
  void DrawSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
  void ScrollImageBy(int32_t dh, int32_t dv, bool refresh) override;
  bool ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) override;
  void ScrollBits(int32_t dh, int32_t dv) override;
  bool AutoScrollImage(Point localPt) override;
  void RemoveRows(uint32_t count, TableIndexT fromRow, bool refresh) override;
  void RemoveCols(uint32_t count, TableIndexT fromCol, bool refresh) override;
  void AdjustImageSize(bool refresh) override;
  void ScrollCellIntoFrame(STableCell const& cell) override;
  void SelectCell(STableCell const& cell) override;
  void SelectAllCells() override;
  bool ClickSelect(STableCell const& cell, SMouseDownEvent const& mouseDown) override;
  void SelectionChanged() override;
  void HiliteCellActively(STableCell const& cell, bool hilite) override;
  void HiliteCellInactively(STableCell const& cell, bool hilite) override;
  void ClickCell(STableCell const& cell, SMouseDownEvent const& mouseDown) override;
  void DrawCell(STableCell const& cell, Rect const& localRect) override;
  void DrawBackground() override;

  // Read access for subclasses and tests.
  TDGMultiSelector* GetGridSelector() const;
  STableCell GetStoredEditCell() const { return mEditCell; }
  bool IgnoresClicksOutsideCells() const { return mIgnoreClickOutsideCell; }

 protected:
  void InitDrawGrid();
  // The cell's text, or null when it has no record or no text.
  AnsiString* CellText(STableCell const& cell) const;
  // A record {new empty string, null object} in every cell of the rows (columns) given.
  void FillNewCells(TableIndexT firstRow, TableIndexT lastRow, TableIndexT firstCol, TableIndexT lastCol);
  // The local rectangle cells are drawn inside: the frame less shown scroll bars, inside
  // the border.
  Rect DrawingArea();
  // The editor placed over the edit cell (or parked), sized to it when asked.
  void PlaceEditor(bool resize);
  // After a drag or a move: the edit cell in view, the editor over it, with the focus.
  void RestoreEditorAfterChange();
  void GiveEditorTheFocus();
  // Sets or clears the suppress-select flag for a scope.
  class StSuppressSelect {
   public:
    explicit StSuppressSelect(TDrawGrid* grid) : mGrid(grid), mSaved(grid->mSuppressSelect) {
      grid->mSuppressSelect = true;
    }
    ~StSuppressSelect() { mGrid->mSuppressSelect = mSaved; }
    StSuppressSelect(StSuppressSelect const&) = delete;
    StSuppressSelect& operator=(StSuppressSelect const&) = delete;

   private:
    TDrawGrid* mGrid;
    bool mSaved;
  };
  // Clears goRowSelect for a scope.
  class StNoRowSelect {
   public:
    explicit StNoRowSelect(TDrawGrid* grid) : mGrid(grid), mSaved(grid->mOptions) {
      grid->mOptions &= ~goRowSelect;
    }
    ~StNoRowSelect() { mGrid->mOptions = (mGrid->mOptions & ~goRowSelect) | (mSaved & goRowSelect); }
    StNoRowSelect(StNoRowSelect const&) = delete;
    StNoRowSelect& operator=(StNoRowSelect const&) = delete;

   private:
    TDrawGrid* mGrid;
    int32_t mSaved;
  };
  bool Has(int32_t option) const { return (mOptions & option) != 0; }
  bool IsHeading(STableCell const& cell) const {
    return cell.row <= TableIndexT(mFixedRows) || cell.col <= TableIndexT(mFixedCols);
  }

  int32_t mOptions = 31;
  int32_t mBorderStyle = 0;
  int32_t mDefaultColWidth = 64;
  int32_t mDefaultRowHeight = 24;
  int32_t mFixedRows = 1;
  int32_t mFixedCols = 1;
  int32_t mGridLineWidth = 1;
  bool mCtl3D = true;
  TColor mFixedColor = 0xBBBBBB;
  STableCell mEditCell;
  TInplaceEdit* mEditor = nullptr;
  bool mSuppressSelect = false;
  AnsiString mSavedEditText;
  bool mIgnoreClickOutsideCell = false;

 private:
  // Rows and columns alike: `column` false for rows, true for columns; indexes of the
  // table unless named otherwise.
  TableIndexT LineCount(bool column) const { return column ? mCols : mRows; }
  int32_t FixedLines(bool column) const { return std::max(column ? mFixedCols : mFixedRows, 0); }
  int64_t LineStart(bool column, TableIndexT i) const;  // image coordinate
  void ViewSpan(bool column, int64_t& lo, int64_t& hi);  // the viewing rectangle along it
  void ScrollAlong(bool column, int64_t d);
  void SetLineSizes(bool column, uint16_t size, TableIndexT from, TableIndexT to, bool refresh);
  int32_t SetDefaultSize(bool column, int32_t size);
  int32_t SetLineCount(bool column, int32_t count);
  int32_t SetFixedLines(bool column, int32_t count);
  int32_t SetCurrentLine(bool column, int32_t index);    // 0-based
  int32_t FirstShownLine(bool column);                   // 0-based
  int32_t ScrollLineToStart(bool column, int32_t index);  // 0-based
  int32_t CountShownLines(bool column);
  int32_t SetLineSize(bool column, int32_t index, int32_t size);  // 0-based
  bool EnsureLineVisible(bool column, TableIndexT i);
  void RemoveLines(bool column, uint32_t count, TableIndexT from, bool refresh);
  int32_t LineToResizeHitBy(bool column, Point local);
  // Inverts a cell, or only its outline.
  void HiliteCell(STableCell const& cell, bool outline);
  bool TypeIntoFirstSelectedCell(EventRecord const& event);
  void ClickInHeadings(bool column, SMouseDownEvent const& mouseDown);
  void MoveLine(bool column, TableIndexT from, TableIndexT to);
};

KOVA_PROPERTY_ACCESS(PropertyDGOptions, Options)
KOVA_PROPERTY_ACCESS(PropertyDGDefaultColWidth, DefaultColWidth)
KOVA_PROPERTY_ACCESS(PropertyDGDefaultRowHeight, DefaultRowHeight)
KOVA_PROPERTY_ACCESS(PropertyDGRowCount, RowCount)
KOVA_PROPERTY_ACCESS(PropertyDGColCount, ColCount)
KOVA_PROPERTY_ACCESS(PropertyDGFixedRows, FixedRows)
KOVA_PROPERTY_ACCESS(PropertyDGFixedCols, FixedCols)
KOVA_PROPERTY_ACCESS(PropertyDGFixedColor, FixedColor)
KOVA_PROPERTY_ACCESS(PropertyDGGridLineWidth, GridLineWidth)
KOVA_PROPERTY_ACCESS(PropertyDGCtl3D, Ctl3D)
KOVA_PROPERTY_ACCESS(PropertyDGEditorMode, EditorMode)
KOVA_PROPERTY_ACCESS(PropertyDGSelection, Selection)
KOVA_PROPERTY_ACCESS(PropertyDGRow, Row)
KOVA_PROPERTY_ACCESS(PropertyDGCol, Col)
KOVA_PROPERTY_ACCESS(PropertyDGTopRow, TopRow)
KOVA_PROPERTY_ACCESS(PropertyDGLeftCol, LeftCol)
KOVA_READONLY_PROPERTY_ACCESS(PropertyDGVisibleRowCount, VisibleRowCount)
KOVA_READONLY_PROPERTY_ACCESS(PropertyDGVisibleColCount, VisibleColCount)
KOVA_READONLY_PROPERTY_ACCESS(PropertyDGGridHeight, GridHeight)
KOVA_READONLY_PROPERTY_ACCESS(PropertyDGGridWidth, GridWidth)
KOVA_INDEXED_PROPERTY_ACCESS(PropertyDGRowHeights, RowHeight)
KOVA_INDEXED_PROPERTY_ACCESS(PropertyDGColWidths, ColWidth)
