// The array editor's grid: VArrayGrid paints every cell straight from the working copy
// (index headers, numbers, texts, object references and a short picture of nested items),
// and ArrayGridHost lays the grid and its plane tabs out over a working copy, carries the
// grid's events into the working copy (typing into cells, selecting them, undo) and obeys
// the grid's commands. The array editor window derives from the host and gives it the tab
// control it shows the grid in; a test window can do the same.
#pragma once

#include <cstdint>
#include <string>

#include "ide/editors/array_working_copy.h"
#include "platform/commander.h"
#include "widgets/controls/labels.h"
#include "widgets/text/rich_edit.h"
#include "widgets/text/string_grid.h"
#include "widgets/controls/tab_control.h"

namespace kova {
class apl_task;
}

namespace kova::ide {

class ArrayGridHost;

// Background colours of the cell kinds.
namespace cell_colour {
constexpr TColor header = 0xc0c0c0;
constexpr TColor number = 0xffffff;
constexpr TColor reference = 0xfff0f0;
constexpr TColor text = 0xe0ffff;
constexpr TColor other = 0xfff0f0;
constexpr TColor current_header = 0xff0000;  // text of the current row's and column's header
}  // namespace cell_colour

// The grid commands the host obeys (the Edit, File and font menus' numbers).
namespace grid_cmd {
constexpr CommandT undo = 13301;
constexpr CommandT font_first = 13400;
constexpr CommandT font_last = 13409;
constexpr CommandT fix = 14300;
// The in-place editor's own undo.
constexpr CommandT editor_undo = cmd_Undo;
}  // namespace grid_cmd

class VArrayGrid : public TStringGrid {
 public:
  explicit VArrayGrid(TComponent* owner);
  ~VArrayGrid() override;

  void DrawCellContents(int col, int row, TRect const& rect, TGridDrawState state) override;

  // What a cell shows: its kind, text and colours (the text before any shortening).
  enum class CellKind { corner, header, number, reference, text, other };
  struct CellLook {
    CellKind kind = CellKind::corner;
    std::string text;
    TColor fore = 0;
    TColor back = 0;
  };
  CellLook LookOfCell(int col, int row);
  // A number's text as drawn in a cell `width` pixels wide, in the grid's font.
  std::string FittedNumber(const std::string& text, int width);
  // A text the editor refuses leaves the in-place editor open on its cell with that text.
  bool EndTextEdit() override;
  TInplaceEdit* GetInplaceEditor() const { return TDrawGrid::GetInplaceEditor(); }
  void DoInvalidateCell(int col, int row) { InvalidateCell(col, row); }

  ArrayGridHost* mOwner = nullptr;
};

class ArrayGridHost : public ArrayWorkingCopy {
 public:
  // `form` owns the grid and the plane tab controls made for it; `tabs` is the outermost
  // tab control (slot 0 of the plane tabs), in which the grid or the inner tabs lie.
  ArrayGridHost(TComponent* form, TTabControl* tabs);
  ~ArrayGridHost() override;

  // Lays the grid and the plane tabs out for the working copy (not of characters);
  // without data the no-data text shows in place of the grid.
  void SetupGrid();
  // Column width, row height and tab sizes from the font.
  void RethinkGridDimensions();
  // Takes the grid and the inner plane tabs down.
  void ResetGrid();
  // Shows element `index` (ravel order): its plane's tabs and its cell.
  void SelectCell(long index);

  // The grid's events.
  virtual void OnEditChangedHandler(TObject* sender, int col, int row, AnsiString text);
  virtual void OnEditChangedHandlerSub(TObject* sender, int col, int row, AnsiString text);
  virtual void OnCellSelectHandler(TObject* sender, int col, int row, bool& canSelect);
  virtual void OnGetEditTextHandler(TObject* sender, int col, int row, AnsiString& text);
  void TabControlChange(TObject* sender);
  void TabControlDrawTab(TTabControl* sender, int index, TRect const& rect, bool active);
  // The caption of tab `index` of plane level `level`, such as "[2;;]".
  std::string PlaneTabCaption(int level, int index) const;

  // Text mode, for a character working copy: the text view shows the array (a plane at a
  // time above rank 2) and its position and live shape follow the caret and the text.
  void SetupRichEdit();
  void ContentsSelectionChange(TObject* sender);
  // Stores the text of the view back into the working copy when it changed.
  void CommitEditText();
  // The rank and shape labels from the working copy.
  void UpdateArrayDetails();

  void AllowEdit(bool allow);
  bool EditingInPlace() const;
  // Commits a pending in-place edit; false when the text was refused.
  bool CloseInplaceEdit();

  // Undo: the in-place editor's typing while it has any, else the newest grid change,
  // whose cell is selected again.
  void EditUndoItemClick();
  bool UndoEnabled() const;
  // The grid's part of the window's commands; false when the command is not the grid's.
  bool ObeyGridCommand(CommandT command, void* param);

  // Structural changes through the grid: the pending edit is committed first, the old copy
  // goes on the undo stack, the layout is rebuilt. The operation's code (0 done).
  int InsertRowsColsInGrid(int atRow, int nRows, int atCol, int nCols);
  int DeleteRowsOrColsInGrid(int at, int count, bool columns);

  // --- Moves, the clipboard and the element editor's events (array_moves.cpp,
  // array_clipboard.cpp, element_editor.cpp).
  // The grid's row and column drags (grid numbers), carried out on the working copy.
  virtual void OnRowMovedHandler(TObject* sender, int from, int to);
  virtual void OnColMovedHandler(TObject* sender, int from, int to);
  // Places `array` (a whole array block, the caller's) at the top-left cell of the
  // selection as one undo step, a vector or matrix growing when it does not fit.
  void InsertArrayIntoGrid(const uint8_t* array);
  // The selected cells onto the clipboard as a matrix (and its tab-separated text, which
  // `task` converts); the clipboard's array placed. The in-place editor, while it shows,
  // copies and pastes its text instead.
  void CopyGridSelection(apl_task* task);
  void PasteIntoGrid();
  // Text of a comma-separated, tab-separated or SYLK file imported and placed.
  void ImportIntoGrid(const char* text, size_t length, int format);
  // Double click, and Return on a cell only the element editor changes, open it.
  virtual void OnGridDoubleClickHandler(TObject* sender);
  virtual void OnKeyPressHandler(TObject* sender, char& key);
  virtual void ButtonElementEditClick(TObject*) {}

  // What the window's labels and buttons show.
  std::string mElementText;  // LabelElement
  std::string mStatusText;   // StatusHdr
  std::string mRankText;     // LabelRankValue
  std::string mShapeLabel;   // LabelShape
  std::string mShapeText;    // LabelShapeValue
  bool mShapeShown = false;  // LabelShape and LabelShapeValue shown
  bool mInstanceEditEnabled = false;
  bool mElementEditEnabled = false;
  bool mInsertDeleteEnabled = false;

  bool mCellNeedsElementEditor = false;
  bool mInplaceEditAccepted = true;
  TGridRect LastSelection{};

  TTabControl* TabControl;
  TTabControl* mPlaneTabs[max_edit_rank] = {};
  VArrayGrid* ArrayGrid = nullptr;
  TLabel* LabelNoData = nullptr;
  // The text view of text mode (the window's); null when the window has none.
  TRichEdit* Contents = nullptr;
  // The font the grid and the plane tabs take (the text view's font in the window).
  TFont mGridFont;

 protected:
  // The window's hooks: the labels and status area redrawn, the font command, the fix.
  virtual void RedrawStatusArea() {}
  virtual void SpecialFontCommand(CommandT) {}
  virtual int FixCommand() { return 0; }
  virtual void ClosePendingQuery(bool& pending) { pending = false; }
  // The grid made the command target (the window's primary control).
  virtual void GiveGridFocus() {}
  // After a whole-array undo: the layout made again for the copy now current.
  virtual void RebuildLayout() { SetupGrid(); }

  TComponent* mForm;
  // Where the text view lay before text mode first took it.
  LView* mContentsHome = nullptr;

 private:
  int Rank() const;
  // The plane tab indices into the working copy's addressing.
  void ReadPlaneTabs();
  // Builds the plane tab controls for rank 3 and up (captions drawn by the host).
  void SetupPlaneTabs();
  // The display text of the plane starting at ravel index `start`: rows as lines.
  std::string PlaneText(uint32_t start) const;
  void ShowText(const std::string& text);
};

}  // namespace kova::ide
