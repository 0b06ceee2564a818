/*
 * Shows the array being edited either as a grid of cells or, for character arrays, as text in a
 * rich edit, with nested tab controls picking the plane when the rank is above 2. SetupGrid and
 * SetupRichEdit build the view from mWorkArray, and both start with ResetGrid, which tears the
 * last one down. A typed cell travels from the in-place editor through EndTextEdit and the edit
 * handlers to StoreCellText, and mInplaceEditAccepted carries the verdict back. mPlaneIndex holds
 * the plane in view, so pending edits are closed before ReadPlaneTabs moves it. Changes of shape
 * and undo of a whole array rebuild the grid.
 */
#include "ide/editors/array_grid.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/primitives.h"
#include "host/charset.h"
#include "marshal/variable_details.h"
#include "widgets/text/inplace_edit.h"

namespace kova::ide {

namespace {

// The option bits the grid gets on top of its own: range selection, sizing and moving of
// rows and columns, editing in place, Tab between cells.
constexpr int32_t grid_options_added = 0x4FF0 | 0x8000;
constexpr int max_shorten_margin = 4;

// Splits at CR or CR LF; a lone LF stays inside its line. There is at least one line, and a
// closing CR adds an empty one: "a\rb\r" gives "a", "b" and "".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\r') {
      if (k + 1 < text.size() && text[k + 1] == '\n') ++k;
      lines.emplace_back();
    } else {
      lines.back().push_back(text[k]);
    }
  }
  return lines;
}

// A font height may be negative, so the sign is dropped before it is used for sizes: -12 gives 12.
int absolute_height(TFont& font) {
  int h = font.Height;
  return h < 0 ? -h : h;
}

}  // namespace

// --- The grid ----------------------------------------------------------------------------

VArrayGrid::VArrayGrid(TComponent* owner) : TStringGrid(owner) { SetIgnoreClickOutsideCell(true); }

VArrayGrid::~VArrayGrid() {
  // The in-place editor is hidden before the grid itself, while both still exist.
  if (GetInplaceEditor() != nullptr) GetInplaceEditor()->Hide();
  Hide();
}

// Paints one cell from its LookOfCell. The canvas is shared by all the cells, so font size, font
// colour, brush colour and brush style are saved here and put back at the end; a new early return
// after the first change would leak them into the next cell.
void VArrayGrid::DrawCellContents(int col, int row, TRect const& rect, TGridDrawState state) {
  ArrayGridHost* host = mOwner;
  bool selected = (state & gdSelected) != 0;
  if (selected) {
    // The cell being typed into is left to its editor. GetEditCell counts rows and columns from 1
    // and the grid from 0, hence the two subtractions.
    STableCell edit;
    if (GetEditCell(edit) && int(edit.row) - 1 == row && int(edit.col) - 1 == col) return;
  }
  // ResetGrid clears mOwner before it deletes the grid, so a late paint ends here.
  if (host == nullptr || host->mWorkArray == nullptr || host->ArrayGrid == nullptr) return;

  CellLook look = LookOfCell(col, row);
  using Kind = CellKind;
  // The corner is painted as a header whose text is empty: it gets the background and no caption.
  Kind kind = look.kind == Kind::corner ? Kind::header : look.kind;
  std::string text = look.text;
  TColor fore = look.fore, back = look.back;

  TCanvas* canvas = Canvas;
  TFont* font = canvas->Font;
  int savedSize = font->Size;
  TColor savedColour = font->Color;
  font->Color = fore;
  TColor savedBrush = canvas->Brush->Color;
  bool brushChanged = false;
  // A selected cell is not filled, so the background already under it stays, and the brush colour
  // needs no restoring.
  if (!selected) {
    canvas->Brush->Color = back;
    brushChanged = true;
    canvas->FillRect(rect);
  }
  TBrushStyle savedStyle = canvas->Brush->Style;
  canvas->Brush->Style = 1;

  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  bool asLines = kind == Kind::text;
  // An item with no short text of its own is described by its details, drawn as lines; if none can
  // be had, "<Array>" stands in for them.
  if (kind == Kind::other) {
    char *title = nullptr, *elements = nullptr, *size = nullptr;
    const uint8_t* item = host->ItemAt(static_cast<uint32_t>(host->GetLinearIndex(row, col)));
    if (GetVariableDetailsText(item, &title, &elements, &size, true, nullptr) && elements != nullptr) {
      int gridSize = mFont.Size;
      // The details use a fixed step of sizes: a grid font of 12 gives 10, 18 gives 12 and 24
      // gives 14. The size must be set before TextHeight is asked below.
      font->Size = gridSize < 16 ? 10 : gridSize < 20 ? 12 : 14;
      text = elements;
      asLines = true;
    } else {
      text = "<Array>";
    }
    // The three buffers belong to this method whatever the call returned; they start as null, so
    // deleting one that was not filled does nothing.
    delete[] title;
    delete[] elements;
    delete[] size;
  }

  if (kind == Kind::header) {
    if (!text.empty()) {
      // Centred both ways: a caption 10 wide in a column of 40 starts 15 from the left edge.
      TPoint extent = canvas->TextExtent(text.c_str());
      canvas->TextRect(rect, rect.left + (width - extent.x) / 2, rect.top + (height - extent.y) / 2,
                       AnsiString(text.c_str()));
    }
  } else if (kind == Kind::number) {
    // Numbers are shortened first and then set against the right edge: with a width of 80 and a
    // text of 50 the text starts at 80 - 50 - 4 = 26.
    text = FittedNumber(text, width);
    int textWidth = canvas->TextWidth(text.c_str());
    canvas->TextRect(rect, rect.left + width - textWidth - max_shorten_margin, rect.top + 2, AnsiString(text.c_str()));
  } else if (!asLines) {
    canvas->TextRect(rect, rect.left + 2, rect.top + 2, AnsiString(text.c_str()));
  } else {
    int lineHeight = canvas->TextHeight("X") + 4;
    // Lines start 5 below the top and stop at the first that would begin at or under the bottom
    // edge. With a text height of 12 they fall at 5, 21 and 37, so a cell 36 high shows two. An
    // empty line still takes up its height.
    int y = 5;
    for (const std::string& line : lines_of(text)) {
      if (y >= height) break;
      if (!line.empty()) canvas->TextRect(rect, rect.left + 5, rect.top + y, AnsiString(line.c_str()));
      y += lineHeight;
    }
    canvas->Brush->Style = savedStyle;
    canvas->FillRect(TRect{rect.bottom - 1, rect.left, rect.bottom, rect.right});
  }

  canvas->Brush->Style = savedStyle;
  font->Color = savedColour;
  font->Size = savedSize;
  if (brushChanged) canvas->Brush->Color = savedBrush;
}

// Closes the in-place edit, but opens it again when the host refuses the text. The answer is true
// in both cases; callers learn of a refusal from mInplaceEditAccepted.
bool VArrayGrid::EndTextEdit() {
  TInplaceEdit* editor = GetInplaceEditor();
  if (mOwner == nullptr || editor == nullptr || !EditingCell()) return TDrawGrid::EndTextEdit();
  // The cell and the typed text are copied before the base call ends the edit, because the
  // reopening below needs both.
  STableCell cell = mEditCell;
  AnsiString typed = editor->GetProperty_Text();
  mOwner->mInplaceEditAccepted = true;
  TDrawGrid::EndTextEdit();
  if (!mOwner->mInplaceEditAccepted) {
    // Modified is set again because CloseInplaceEdit takes an unmodified editor as having nothing
    // to store, and the refused text would then be passed over.
    StartTextEdit(cell, true);
    editor->SetProperty_Text(typed);
    editor->SetProperty_Modified(true);
  }
  return true;
}

// Decides what a cell shows and in which colours, without drawing. Fixed cells are settled here;
// the data cells ask the host's CellDrawKind, which also fills in the text.
VArrayGrid::CellLook VArrayGrid::LookOfCell(int col, int row) {
  CellLook look;
  ArrayGridHost* host = mOwner;
  look.back = cell_colour::header;
  if (host == nullptr || host->mWorkArray == nullptr) return look;
  int fixedRows = mFixedRows, fixedCols = mFixedCols;
  if (row < fixedRows || col < fixedCols) {
    if (row < fixedRows && col < fixedCols) return look;
    look.kind = CellKind::header;
    if (col < fixedCols) {
      // Headers count from the index origin: with one fixed row, grid row 1 shows "1" under origin
      // 1 and "0" under origin 0.
      look.text = std::to_string(row - fixedRows + host->mIndexOrigin);
      // The header of the current row stands out in its own colour, which is why a change of
      // selection has to repaint the headers as well.
      if (col == 0 && row == GetProperty_Row()) look.fore = cell_colour::current_header;
    } else {
      look.text = std::to_string(col - fixedCols + host->mIndexOrigin);
      if (row == 0 && col == GetProperty_Col()) look.fore = cell_colour::current_header;
    }
    return look;
  }
  long index = host->GetLinearIndex(row, col);
  auto shown_as = [&look](CellKind kind, TColor back) {
    look.kind = kind;
    look.back = back;
  };
  switch (host->CellDrawKind(index, look.text)) {
    case ArrayWorkingCopy::CellKind::number: shown_as(CellKind::number, cell_colour::number); break;
    case ArrayWorkingCopy::CellKind::reference: shown_as(CellKind::reference, cell_colour::reference); break;
    case ArrayWorkingCopy::CellKind::text: shown_as(CellKind::text, cell_colour::text); break;
    case ArrayWorkingCopy::CellKind::other: shown_as(CellKind::other, cell_colour::other); break;
  }
  return look;
}

// The shortening itself knows nothing of fonts; it measures each attempt through this callback, so
// the canvas font must already be the one used for drawing.
std::string VArrayGrid::FittedNumber(const std::string& text, int width) {
  TCanvas* canvas = Canvas;
  return ArrayWorkingCopy::ShortenToFit(text, width,
                                        [canvas](const std::string& s) { return canvas->TextWidth(s.c_str()); });
}

// --- The host ----------------------------------------------------------------------------

ArrayGridHost::ArrayGridHost(TComponent* form, TTabControl* tabs) : TabControl(tabs), mForm(form) {
  // Level 0 is the tab control handed in. It is not deleted here; the inner levels are made and
  // deleted by the host.
  mPlaneTabs[0] = tabs;
  LabelNoData = new TLabel(form);
  LabelNoData->Visible = false;
}

ArrayGridHost::~ArrayGridHost() {
  // ResetGrid comes first because it moves the label out of any inner tab control before that
  // control is deleted; the label is then deleted once, here.
  ResetGrid();
  delete LabelNoData;
}

int ArrayGridHost::Rank() const { return mWorkArray == nullptr ? 0 : block_rank(mWorkArray); }

// Copies the chosen tabs into mPlaneIndex, one for each axis before the last two: rank 4 reads two
// levels, rank 2 none. A control with no tab chosen (a negative index) counts as 0.
void ArrayGridHost::ReadPlaneTabs() {
  int r = Rank();
  for (int k = 0; k + 2 < r && k < max_edit_rank; ++k)
    mPlaneIndex[k] = mPlaneTabs[k] != nullptr ? std::max<int>(int(mPlaneTabs[k]->TabIndex), 0) : 0;
}

void ArrayGridHost::ResetGrid() {
  if (ArrayGrid != nullptr) {
    // Detached first, so that whatever the grid calls while it is being deleted finds no host and
    // falls back to the plain grid behaviour.
    ArrayGrid->mOwner = nullptr;
    delete ArrayGrid;
    ArrayGrid = nullptr;
  }
  // The label and the text view go back to their homes before the inner tab controls
  // they may lie in are deleted with their subpanes.
  if (LabelNoData != nullptr) {
    LabelNoData->Visible = false;
    LabelNoData->Parent = TabControl;
  }
  if (Contents != nullptr && mContentsHome != nullptr) Contents->Parent = mContentsHome;
  // From the innermost level outwards, as each inner control lies in the one before it; the other
  // order would take the inner ones down with their parent and then delete them again. Level 0
  // stays.
  for (int k = max_edit_rank - 1; k >= 1; --k) {
    delete mPlaneTabs[k];
    mPlaneTabs[k] = nullptr;
  }
}

// Builds the grid for the rank. A scalar is 1 by 1; a vector of 5 is 2 rows by 5 columns with one
// header row; a 3 by 4 matrix is 4 by 5 with a header row and a header column. With higher ranks
// the last two axes make the grid and the others make tabs. An axis of length zero leaves a hidden
// grid and the "no data" label.
void ArrayGridHost::SetupGrid() {
  if (mWorkArray == nullptr) return;
  ResetGrid();
  UpdateArrayDetails();
  if (Contents != nullptr) Contents->Visible = false;
  int r = Rank();
  TabControl->Tabs->Clear();
  bool hasData = !HasZeroAxis();
  int rows = 0, cols = 0, fixedRows = 0, fixedCols = 0;
  LView* parent = TabControl;
  if (r < 3) {
    TabControl->Tabs->Add(AnsiString(""));
    TabControl->TabIndex = 0;
    TabControl->Visible = true;
    TabControl->Font = mGridFont;
    TabControl->SetDisplayTabs(false);
    if (r == 0) {
      rows = cols = 1;
    } else if (r == 1) {
      uint32_t n = block_axis(mWorkArray, 0);
      if (n > 0) {
        rows = 2;
        cols = static_cast<int>(n);
        fixedRows = 1;
      }
    }
  } else {
    SetupPlaneTabs();
    // The innermost tab control holds the grid: level 0 for rank 3, level 2 for rank 5.
    parent = mPlaneTabs[r - 3];
  }
  if (r >= 2) {
    uint32_t a = block_axis(mWorkArray, r - 2), b = block_axis(mWorkArray, r - 1);
    if (a > 0 && b > 0) {
      rows = static_cast<int>(a) + 1;
      cols = static_cast<int>(b) + 1;
      fixedRows = fixedCols = 1;
    }
  }
  mFixedRows = fixedRows;
  mFixedCols = fixedCols;

  ArrayGrid = new VArrayGrid(mForm);
  ArrayGrid->Parent = parent;
  ArrayGrid->Align = alClient;
  ArrayGrid->Font = mGridFont;
  ArrayGrid->Canvas->Font = mGridFont;
  ArrayGrid->mOwner = this;
  // The total counts are set before the fixed ones, since a string grid expects fewer fixed rows
  // and columns than it has in all.
  ArrayGrid->RowCount = rows;
  ArrayGrid->ColCount = cols;
  ArrayGrid->FixedRows = fixedRows;
  ArrayGrid->FixedCols = fixedCols;
  ArrayGrid->Options = ArrayGrid->Options | grid_options_added;
  // The first data cell is selected before OnSelectCell is attached; the handler is called by hand
  // at the end, when the grid is complete.
  if (hasData) ArrayGrid->Selection = TGridRect{fixedCols, fixedRows, fixedRows, fixedCols};
  ArrayGrid->OnSelectCell = [this](TObject* s, int c, int rw, bool& ok) { OnCellSelectHandler(s, c, rw, ok); };
  ArrayGrid->OnGetEditText = [this](TObject* s, int c, int rw, AnsiString& t) { OnGetEditTextHandler(s, c, rw, t); };
  ArrayGrid->OnSetEditText = [this](TObject* s, int c, int rw, AnsiString t) { OnEditChangedHandler(s, c, rw, t); };
  // Drags of rows and columns, double clicks and Return (array_moves.cpp, element_editor.cpp).
  ArrayGrid->OnRowMoved = [this](TObject* s, int from, int to) { OnRowMovedHandler(s, from, to); };
  ArrayGrid->OnColumnMoved = [this](TObject* s, int from, int to) { OnColMovedHandler(s, from, to); };
  ArrayGrid->OnDblClick = [this](TObject* s) { OnGridDoubleClickHandler(s); };
  ArrayGrid->OnKeyPress = [this](TObject* s, char& key) { OnKeyPressHandler(s, key); };

  if (hasData) {
    ArrayGrid->Visible = true;
    ArrayGrid->Invalidate();
  } else {
    ArrayGrid->Visible = false;
    // The label goes into the same parent as the grid. ResetGrid takes it back to TabControl
    // before that parent is deleted.
    LabelNoData->Parent = parent;
    LabelNoData->Caption = AnsiString(NoDataText().c_str());
    LabelNoData->Font = mGridFont;
    LabelNoData->Top = 50;
    LabelNoData->Left = 20;
    LabelNoData->Visible = true;
  }
  mInsertDeleteEnabled = InsertDeleteEnabled();
  mElementEditEnabled = ElementEditEnabled();
  bool canSelect = true;
  // Fills the element and status texts for the first data cell. When the grid is hidden for lack
  // of data, the same call clears them.
  OnCellSelectHandler(nullptr, fixedCols, fixedRows, canSelect);
  RethinkGridDimensions();
}

// Nests one tab control in another, a level for each axis but the last two: shape 2 3 4 5 6 gives
// levels of 2, 3 and 4 tabs. ResetGrid must have run before, or the inner controls of the last
// layout would be overwritten without being deleted.
void ArrayGridHost::SetupPlaneTabs() {
  int r = Rank();
  TabControl->TabHeight = 0;
  TabControl->TabWidth = 0;
  TabControl->SetDisplayTabs(true);
  for (int k = 0; k + 2 < r; ++k) {
    TTabControl* tabs = mPlaneTabs[k];
    tabs->Font = mGridFont;
    tabs->Font->Color = 0;
    tabs->OnChange = [this](TObject* sender) { TabControlChange(sender); };
    tabs->OnDrawTab = [this](TTabControl* sender, int index, TRect const& rect, bool active) {
      TabControlDrawTab(sender, index, rect, active);
    };
    tabs->OwnerDraw = true;
    tabs->Tabs->Clear();
    // The tabs are added without text; TabControlDrawTab works out each caption as it draws,
    // because it depends on the outer levels.
    for (uint32_t t = 0; t < block_axis(mWorkArray, k); ++t) tabs->Tabs->Add(AnsiString(""));
    tabs->TabIndex = 0;
    tabs->Visible = true;
    // A level makes the control for the next one, so the last level makes none: with rank 5,
    // levels 0 and 1 do and level 2 does not.
    if (k + 3 < r) {
      auto* inner = new TTabControl(mForm);
      inner->Parent = tabs;
      inner->Align = alClient;
      mPlaneTabs[k + 1] = inner;
    }
    mPlaneIndex[k] = 0;
  }
}

// Sets cell and tab sizes from the grid font, so it has to run again after a change of font and
// after a new layout.
void ArrayGridHost::RethinkGridDimensions() {
  int h = absolute_height(mGridFont);
  if (ArrayGrid != nullptr && mWorkArray != nullptr) {
    ArrayGrid->Font = mGridFont;
    ArrayGrid->Canvas->Font = mGridFont;
    bool wide = block_type(mWorkArray) == ty::floating || Rank() == 0;
    ArrayGrid->DefaultColWidth = ArrayGrid->Canvas->TextWidth(wide ? "-0.123456789012E-999" : "1234567890");
    // A font height of 12 gives rows of 16, and 24 for a nested array.
    int rowHeight = h + h / 3;
    if (block_type(mWorkArray) == ty::nested) rowHeight = rowHeight * 3 / 2;
    ArrayGrid->DefaultRowHeight = rowHeight;
  }
  int r = Rank();
  for (int k = 0; k + 2 < r; ++k) {
    if (mPlaneTabs[k] == nullptr) continue;
    // Measures a caption at least as long as any the level will draw, using axis length plus
    // origin for each index. Shape 2 3 4 5 with origin 1 gives "[3;4;;]" and two spaces for level
    // 1.
    std::string widest = "[";
    for (int j = 0; j < k; ++j) widest += std::to_string(block_axis(mWorkArray, j) + mIndexOrigin) + ";";
    widest += std::to_string(block_axis(mWorkArray, k) + mIndexOrigin);
    widest += std::string(static_cast<size_t>(r - 1 - k), ';') + "]  ";
    mPlaneTabs[k]->Canvas->Font = mGridFont;
    mPlaneTabs[k]->TabWidth = mPlaneTabs[k]->Canvas->TextWidth(widest.c_str());
    mPlaneTabs[k]->TabHeight = h + 5 + h / 2;
  }
}

// Shows and selects the element with this linear index. Here the tabs follow mPlaneIndex, the
// reverse of ReadPlaneTabs.
void ArrayGridHost::SelectCell(long index) {
  long row = 0, col = 0;
  if (!CellOfIndex(index, row, col)) return;
  int r = Rank();
  for (int k = 0; k + 2 < r; ++k)
    if (mPlaneTabs[k] != nullptr) mPlaneTabs[k]->TabIndex = mPlaneIndex[k];
  if (ArrayGrid != nullptr) {
    ArrayGrid->Selection = TGridRect{int32_t(col), int32_t(row), int32_t(row), int32_t(col)};
    ArrayGrid->Invalidate();
  }
}

// The indices of the outer planes, this tab's own index, then a semicolon for each axis left open.
// In rank 4 with origin 1, level 1, index 2 under outer plane 0 gives "[1;3;;]". The lower bound
// of 0 keeps a negative count from turning into a huge size_t.
std::string ArrayGridHost::PlaneTabCaption(int level, int index) const {
  int r = Rank();
  std::string caption = "[";
  for (int j = 0; j < level; ++j) caption += std::to_string(mPlaneIndex[j] + mIndexOrigin) + ";";
  caption += std::to_string(index + mIndexOrigin);
  caption += std::string(static_cast<size_t>(std::max(r - 1 - level, 0)), ';') + "]";
  return caption;
}

void ArrayGridHost::TabControlDrawTab(TTabControl* sender, int index, TRect const& rect, bool active) {
  int r = Rank();
  if (r < 3) return;
  int level = -1;
  for (int k = 0; k + 2 < r; ++k)
    if (mPlaneTabs[k] == sender) level = k;
  if (level < 0) return;
  // The outer indices are read afresh, so the caption matches the tabs as they stand now.
  ReadPlaneTabs();
  std::string caption = PlaneTabCaption(level, index);
  TCanvas* canvas = sender->Canvas;
  canvas->Font = mGridFont;
  canvas->Font->Color = active ? cell_colour::current_header : 0;
  TBrushStyle style = canvas->Brush->Style;
  canvas->Brush->Style = 1;
  TPoint extent = canvas->TextExtent(caption.c_str());
  canvas->TextRect(rect, rect.left + (rect.right - rect.left - extent.x) / 2,
                   rect.top + (rect.bottom - rect.top - extent.y) / 2, AnsiString(caption.c_str()));
  canvas->Brush->Style = style;
}

// Moves the grid or the text view to the plane of the newly chosen tab.
void ArrayGridHost::TabControlChange(TObject* sender) {
  if (ArrayGrid != nullptr) {
    // The open edit belongs to the old plane, so it is stored while mPlaneIndex still names that
    // plane. If the text is refused, the indices are not moved.
    if (!CloseInplaceEdit()) return;
    ReadPlaneTabs();
    bool canSelect = true;
    OnCellSelectHandler(nullptr, ArrayGrid->Col, ArrayGrid->Row, canSelect);
    ArrayGrid->Invalidate();
  } else if (Contents != nullptr && mWorkArray != nullptr && block_type(mWorkArray) == ty::character) {
    // The text is committed before the plane indices and mTextPlaneStart change, for until then
    // they describe the plane it was typed in.
    CommitEditText();
    ReadPlaneTabs();
    uint32_t start = PlaneStart();
    ShowText(PlaneText(start));
    SetArrayModified(mArrayModified);
    mTextPlaneStart = start;
    ContentsSelectionChange(Contents);
  } else {
    ReadPlaneTabs();
  }
  // The captions of the inner levels show the outer indices.
  int level = max_edit_rank;
  // A sender that is not one of the levels leaves `level` at max_edit_rank, and the loop below
  // then touches nothing.
  for (int k = 0; k < max_edit_rank; ++k)
    if (mPlaneTabs[k] == sender) level = k;
  for (int k = level + 1; k < max_edit_rank; ++k) {
    if (mPlaneTabs[k] == nullptr) continue;
    mPlaneTabs[k]->OwnerDraw = false;
    mPlaneTabs[k]->OwnerDraw = true;
  }
}

// --- Text mode ---------------------------------------------------------------------------

std::string ArrayGridHost::PlaneText(uint32_t start) const {
  // Translates one plane into display characters. Rows are joined by CR with none after the last:
  // a 2 by 3 plane "abcdef" becomes "abc\rdef". Scalars and vectors ignore `start` and keep a CR
  // among their elements as a line break.
  std::string text;
  int r = Rank();
  const uint8_t* d = block_data(mWorkArray);
  if (r <= 1) {
    uint32_t n = block_count(mWorkArray);
    for (uint32_t i = 0; i < n; ++i) text += d[i] == '\r' ? '\r' : static_cast<char>(fontout(d[i]));
    return text;
  }
  uint32_t rows = block_axis(mWorkArray, r - 2), cols = block_axis(mWorkArray, r - 1);
  for (uint32_t row = 0; row < rows; ++row) {
    if (row > 0) text += '\r';
    for (uint32_t col = 0; col < cols; ++col)
      text += static_cast<char>(fontout(d[start + static_cast<size_t>(row) * cols + col]));
  }
  return text;
}

void ArrayGridHost::ShowText(const std::string& text) {
  // The handler is off while the text and selection are replaced, so it doesn't run on a
  // half-changed view. The callers run it themselves once their own state is set.
  Contents->OnSelectionChange = nullptr;
  Contents->SetProperty_Text(AnsiString(text.c_str()));
  Contents->SelStart = 0;
  Contents->SelLength = 0;
  // The text now equals the array, so CommitEditText must find nothing to store.
  Contents->Modified = false;
  Contents->OnSelectionChange = [this](TObject* sender) { ContentsSelectionChange(sender); };
}

void ArrayGridHost::SetupRichEdit() {
  if (mWorkArray == nullptr || Contents == nullptr) return;
  ResetGrid();
  UpdateArrayDetails();
  TabControl->Tabs->Clear();
  int r = Rank();
  if (r > 2) {
    SetupPlaneTabs();
  } else {
    TabControl->Tabs->Add(AnsiString(""));
    TabControl->TabIndex = 0;
    TabControl->Visible = true;
    TabControl->Font = mGridFont;
    TabControl->SetDisplayTabs(false);
  }
  mFixedRows = mFixedCols = 0;
  // The home is noted the first time alone; later calls keep it, and ResetGrid returns the view
  // there before the inner tabs are deleted.
  if (mContentsHome == nullptr) mContentsHome = Contents->Parent;
  // Rank 4 puts the text in level 1; rank 3 and below use level 0, which is TabControl.
  Contents->Parent = mPlaneTabs[std::max(r - 3, 0)];
  Contents->Align = alClient;
  if (HasZeroAxis()) {
    Contents->Visible = false;
    return;
  }
  mTextPlaneStart = 0;
  ShowText(PlaneText(0));
  if (r > 2) Contents->SetEditableAreaIndicator(static_cast<int>(block_axis(mWorkArray, r - 2)),
                                                static_cast<int>(block_axis(mWorkArray, r - 1)));
  Contents->Visible = true;
  ContentsSelectionChange(Contents);
  RethinkGridDimensions();
}

void ArrayGridHost::UpdateArrayDetails() {
  if (mWorkArray == nullptr) return;
  mRankText = RankText();
  mShapeLabel = ShapeLabel();
  mShapeText = ShapeText();
  mShapeShown = Rank() > 0;
  mElementEditEnabled = ElementEditEnabled();
}

// Works out the status index and the shape from the text as typed, which may differ from the array
// until CommitEditText runs. It overwrites the texts set by UpdateArrayDetails.
void ArrayGridHost::ContentsSelectionChange(TObject*) {
  if (mWorkArray == nullptr || Contents == nullptr) return;
  AnsiString const& whole = Contents->GetProperty_Text();
  std::string text(whole.c_str(), size_t(whole.Length()));
  int caret = std::clamp<int>(Contents->SelStart, 0, static_cast<int>(text.size()));
  int r = Rank();
  if (r > 1) {
    int line = 0, column = 0;
    for (int k = 0; k < caret; ++k) {
      if (text[size_t(k)] == '\r') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    std::string status = "[";
    for (int k = 0; k + 2 < r; ++k) status += std::to_string(mPlaneIndex[k] + mIndexOrigin) + ";";
    mStatusText = status + std::to_string(line + mIndexOrigin) + ";" + std::to_string(column + mIndexOrigin) + "]";
  } else {
    mStatusText = "[" + std::to_string(caret + mIndexOrigin) + "]";
  }
  // The shape as the text now stands.
  mShapeShown = true;
  mShapeLabel = "Shape:";
  if (r == 1) {
    mShapeLabel = "Length:";
    mShapeText = std::to_string(text.size());
  } else if (r == 0) {
    // One character is still a scalar; with any other length the text would be a vector, and the
    // rank shown says so.
    if (text.size() == 1) {
      mRankText = "0 (Scalar)";
      mShapeShown = false;
    } else {
      mRankText = "1 (Vector)";
      mShapeLabel = "Length:";
      mShapeText = std::to_string(text.size());
    }
  } else if (r == 2) {
    std::vector<std::string> lines = lines_of(text);
    // A closing CR ends the last row and does not begin another: "abc\rde\r" is 2x3, the width
    // being that of the longest row. Empty text is 0x0.
    if (!text.empty() && text.back() == '\r') lines.pop_back();
    if (text.empty()) lines.clear();
    size_t width = 0;
    for (const std::string& l : lines) width = std::max(width, l.size());
    mShapeText = std::to_string(lines.size()) + "x" + std::to_string(width);
  }
  RedrawStatusArea();
}

void ArrayGridHost::CommitEditText() {
  if (Contents == nullptr || !Contents->Modified || mWorkArray == nullptr) return;
  AnsiString const& whole = Contents->GetProperty_Text();
  std::string text(whole.c_str(), size_t(whole.Length()));
  int r = Rank();
  // When CommitText refuses, Modified stays set, so the next commit tries the text again.
  if (CommitText(text)) {
    Contents->Modified = false;
    if (r <= 2) UpdateArrayDetails();
  }
}

// Turns typing in cells on or off for the whole grid; OnCellSelectHandler calls it for each newly
// selected cell. Where typing is off, the cell is marked as needing the element editor.
void ArrayGridHost::AllowEdit(bool allow) {
  if (ArrayGrid == nullptr) return;
  int32_t options = ArrayGrid->Options;
  ArrayGrid->Options = allow ? options | goEditing : options & ~goEditing;
  mCellNeedsElementEditor = !allow;
}

bool ArrayGridHost::EditingInPlace() const {
  return ArrayGrid != nullptr && ArrayGrid->GetInplaceEditor() != nullptr && ArrayGrid->GetInplaceEditor()->IsVisible();
}

// True when nothing is pending or the text was stored; false when it was refused, and the caller
// must then give up its move.
bool ArrayGridHost::CloseInplaceEdit() {
  if (ArrayGrid == nullptr) return true;
  TInplaceEdit* editor = ArrayGrid->GetInplaceEditor();
  if (editor == nullptr || !ArrayGrid->EditingCell() || !editor->Modified) return true;
  // Cleared before the edit ends, because OnEditChangedHandler leads through OnCellSelectHandler
  // back to this method, which must then find nothing pending instead of ending the edit again.
  editor->Modified = false;
  mInplaceEditAccepted = true;
  ArrayGrid->EndTextEdit();
  return mInplaceEditAccepted;
}

void ArrayGridHost::OnEditChangedHandler(TObject* sender, int col, int row, AnsiString text) {
  OnEditChangedHandlerSub(sender, col, row, text);
  // The new value may be of another kind, so the cell is selected afresh to update its label, its
  // status and whether it can be typed into.
  bool canSelect = true;
  OnCellSelectHandler(nullptr, col, row, canSelect);
}

void ArrayGridHost::OnEditChangedHandlerSub(TObject*, int col, int row, AnsiString text) {
  mInplaceEditAccepted = true;
  // The grid's handlers take the column first, GetLinearIndex the row.
  long index = GetLinearIndex(row, col);
  std::string typed(text.c_str(), size_t(text.Length()));
  // EndTextEdit and CloseInplaceEdit read this answer after the store.
  mInplaceEditAccepted = StoreCellText(index, typed);
  if (ArrayGrid != nullptr) ArrayGrid->DoInvalidateCell(col, row);
}

void ArrayGridHost::OnGetEditTextHandler(TObject*, int col, int row, AnsiString& text) {
  if (mWorkArray == nullptr) return;
  long index = GetLinearIndex(row, col);
  uint8_t t = block_type(mWorkArray);
  std::string opening = CellEditText(index);
  // A nested item that cannot be typed into leaves the text as the grid gave it.
  if (t == ty::nested && opening.empty() && !DescribeElement(index).inPlace) return;
  text = AnsiString(opening.c_str());
}

// Runs for the grid's own selection and, with a null sender, after anything that changes what the
// current cell shows. With no visible grid, no array or a negative cell it clears the texts and
// refuses the selection.
void ArrayGridHost::OnCellSelectHandler(TObject*, int col, int row, bool& canSelect) {
  if (ArrayGrid == nullptr || !ArrayGrid->IsVisible() || row < 0 || col < 0 || mWorkArray == nullptr) {
    mElementText.clear();
    mStatusText.clear();
    canSelect = false;
    mInstanceEditEnabled = false;
    RedrawStatusArea();
    return;
  }
  LastSelection = ArrayGrid->Selection;
  // A refused edit keeps the selection where it is, before anything about the new cell is taken
  // over.
  if (!CloseInplaceEdit()) {
    canSelect = false;
    return;
  }
  ElementKind kind = DescribeElement(GetLinearIndex(row, col));
  AllowEdit(kind.inPlace);
  mInstanceEditEnabled = kind.instanceEdit;
  mElementText = kind.label;
  mStatusText = StatusIndexText(row, col);
  RedrawStatusArea();
  ArrayGrid->Invalidate();
}

void ArrayGridHost::EditUndoItemClick() {
  // Typing not yet stored is undone in the cell's editor first; the grid's own undo list is left
  // for the next call.
  if (EditingInPlace() && ArrayGrid->GetInplaceEditor()->Modified) {
    ArrayGrid->GetInplaceEditor()->ObeyCommand(grid_cmd::editor_undo, nullptr);
    return;
  }
  if (!CanUndo()) return;
  // Read before the undo, which may use up the record.
  bool wholeArray = mGridUndoList->kind == GridUndoRecord::whole_array;
  long index = UndoGridChange();
  if (index < 0) return;
  // A whole-array record can bring back another rank or shape, so the layout is made again before
  // the cell is selected.
  if (wholeArray) {
    ResetGrid();
    RebuildLayout();
  }
  if (mWorkArray != nullptr && block_type(mWorkArray) != ty::character && ArrayGrid != nullptr &&
      ArrayGrid->IsVisible()) {
    SelectCell(index);
    bool canSelect = true;
    OnCellSelectHandler(nullptr, ArrayGrid->Col, ArrayGrid->Row, canSelect);
  }
  if (ArrayGrid != nullptr) ArrayGrid->Invalidate();
  RedrawStatusArea();
}

bool ArrayGridHost::UndoEnabled() const {
  if (EditingInPlace() && ArrayGrid->GetInplaceEditor()->Modified) return true;
  return CanUndo();
}

bool ArrayGridHost::ObeyGridCommand(CommandT command, void* param) {
  bool closing = false;
  // A pending query is settled before any command; if that closes the editor, the command counts
  // as handled and nothing here is touched again.
  ClosePendingQuery(closing);
  if (closing) return true;
  TInplaceEdit* editor = ArrayGrid != nullptr ? ArrayGrid->GetInplaceEditor() : nullptr;
  bool editorShown = EditingInPlace();
  switch (command) {
    // Cut and Clear count as handled even when no cell is being edited; they then do nothing.
    case cmd_Cut:
      if (editorShown) editor->ObeyCommand(cmd_Cut, param);
      return true;
    case cmd_Clear:
      if (editorShown) editor->ClearSelection();
      return true;
    case grid_cmd::undo: {
      // A hand-over to the editor never starts a second one inside the first.
      static bool handing = false;
      if (ArrayGrid != nullptr && ArrayGrid->EditingCell() && editor != nullptr) {
        // The editor may pass the command back here while it obeys it; the flag ends that round
        // trip at once.
        if (handing) return true;
        handing = true;
        bool answer = editor->ObeyCommand(grid_cmd::editor_undo, param);
        handing = false;
        return answer;
      }
      EditUndoItemClick();
      return true;
    }
    case grid_cmd::fix:
      FixCommand();
      return true;
    default:
      if (command >= grid_cmd::font_first && command <= grid_cmd::font_last) {
        SpecialFontCommand(command);
        // The font command may alter the width and height of the text, so columns, rows and tabs
        // are measured again.
        RethinkGridDimensions();
        return true;
      }
      return false;
  }
}

namespace {

// A change of the whole array's shape from the grid: the in-place edit closed, an undo
// record of the whole array (the current cell's index kept with it when `at_current`),
// dropped again when the change fails or leaves the array where it was; else the array
// is marked changed and the grid made again.
template <class Change>
int ReshapeInGrid(ArrayGridHost& host, bool at_current, Change change) {
  // The open edit is closed first so that its text is part of the array the undo record keeps. A
  // refusal gives -1, a failed record wcode::no_memory, and otherwise the answer is that of
  // `change`.
  if (!host.CloseInplaceEdit()) return -1;
  // The index is taken before the change, while the grid and the array still agree.
  long selected = at_current && host.ArrayGrid != nullptr
                      ? host.GetLinearIndex(host.ArrayGrid->Row, host.ArrayGrid->Col)
                      : 0;
  if (host.CreateGridUndo(GridUndoRecord::whole_array, selected) == nullptr) return wcode::no_memory;
  uint8_t* old = host.mWorkArray;
  int rc = change();
  if (rc != wcode::ok || host.mWorkArray == old) {
    host.DropGridUndo();
    return rc;
  }
  host.SetArrayModified(true);
  host.ResetGrid();
  host.SetupGrid();
  return rc;
}

}  // namespace

int ArrayGridHost::InsertRowsColsInGrid(int atRow, int nRows, int atCol, int nCols) {
  return ReshapeInGrid(*this, true, [&] { return InsertRowsCols(atRow, nRows, atCol, nCols); });
}

int ArrayGridHost::DeleteRowsOrColsInGrid(int at, int count, bool columns) {
  // A delete records index 0 instead of the current cell, unlike an insert.
  return ReshapeInGrid(*this, false, [&] { return DeleteRowsOrCols(at, count, columns); });
}

}  // namespace kova::ide
