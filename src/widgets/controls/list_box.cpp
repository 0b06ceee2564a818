// The list box.
#include "widgets/controls/list_box.h"

#include <algorithm>
#include <vector>

#include "platform/fonts.h"
#include "platform/port.h"
#include "platform/quickdraw.h"
#include "platform/scroll_bar.h"
#include "platform/stream.h"
#include "widgets/controls/services.h"

namespace {

SPaneInfo DefaultPaneInfo() {
  SPaneInfo info;
  info.width = 100;
  info.height = 100;
  info.bindings = SBooleanRect{true, true, false, false};
  info.superView = LPane::sDefaultView;
  return info;
}

SViewInfo DefaultViewInfo() { return SViewInfo{SDimension32{100, 100}, SPoint32{}, SPoint32{1, 1}, false}; }

const RGBColor kBorderGrey{32768, 32768, 32768};
const RGBColor kBlack{0, 0, 0};

}  // namespace

// ---------------------------------------------------------------------------------------
// The items.

int TListBoxStrings::InsertItem(int index, AnsiString const& s, TObject* object) {
  // The string is stored before its row exists, so a redraw caused by the new row finds its text.
  // The position returned by the base is a count from 0, which is also the number of rows before
  // the new one: an item at 2 goes in after row 2 and becomes row 3.
  int at = TStrings::InsertItem(index, s, object);
  mOwner->InsertRows(1, TableIndexT(at), nullptr, 0, true);
  return at;
}

void TListBoxStrings::RemoveItemsAt(int count, int at) {
  if (count == 0) return;
  TStrings::RemoveItemsAt(count, at);
  if (count > 0 && at >= 1) mOwner->RemoveRows(uint32_t(count), TableIndexT(at), true);
}

void TListBoxStrings::ListChanged() { mOwner->Refresh(); }

// ---------------------------------------------------------------------------------------
// Construction.

TListBox::TListBox(TComponent* owner)
    : LTableView(DefaultPaneInfo(), DefaultViewInfo()),
      LCommander(),
      TWinControl(static_cast<LTableView*>(this), owner),
      CScrollBars(this) {
  mItems = new TListBoxStrings(this);
  InitListBox();
  MakeScrollBars(-1, -1, true, 0, -1, true, true);
}

TListBox::TListBox(LStream* stream)
    : LTableView(stream), LCommander(), TWinControl(stream, static_cast<LTableView*>(this)), CScrollBars(this) {
  // These fields follow the base classes' data in the stream and must be read in this order.
  // InitListBox needs mItemHeight for the geometry and mMultiSelect for the selector, so it runs
  // after them.
  mReserved = stream->ReadUInt16();
  mItemHeight = stream->ReadUInt16();
  mExtendedSelect = stream->ReadUInt8() != 0;
  mMultiSelect = stream->ReadUInt8() != 0;
  mItems = new TListBoxStrings(this);
  InitListBox();
}

TListBox::~TListBox() {
  // The rows go first, so that nothing asks the strings about them while both go.
  TStrings* items = mItems;
  // Cleared before the delete, so that during it the member reads null and does not point at an
  // object being destroyed.
  mItems = nullptr;
  delete items;
}

void TListBox::InitListBox() {
  SDimension16 frame;
  GetFrameSize(frame);
  // One width and one height serve the whole table. A negative frame width is raised to 0 first,
  // as the unsigned conversion would turn -1 into 65535.
  SetTableGeometry(new LTableMonoGeometry(this, uint16_t(std::max<int16_t>(0, frame.width)), mItemHeight));
  SetTableSelector(mMultiSelect ? static_cast<LTableSelector*>(new LTableMultiSelector(this))
                                : new LTableSingleSelector(this));
  // The single column is made here; rows come and go with the strings.
  InsertCols(1, 0, nullptr, 0, false);
  mTypeAhead = CTypeAhead();
  HidePartialRows = false;
  mBorderStyle = 0;
  OwnerDraw = 0;
}

// ---------------------------------------------------------------------------------------
// Cells and indexes.

void TListBox::GetCellFromIndex(int index, STableCell& cell) const {
  // Items run down a column before moving to the next: with 10 rows, index 3 is row 4, column 1.
  // Cells count from 1 and indexes from 0. mRows must not be 0, since it is the divisor.
  cell = STableCell(TableIndexT(index) % mRows + 1, TableIndexT(index) / mRows + 1);
}

void TListBox::GetIndexFromCell(const STableCell& cell, int& index) const {
  // The inverse of GetCellFromIndex: row 4, column 1 gives 0 * 10 + 4 - 1 = 3. Widening to signed
  // 64 bits keeps the subtraction from wrapping in unsigned arithmetic.
  index = int((int64_t(cell.col) - 1) * mRows + cell.row - 1);
}

bool TListBox::GetFirstCellSelected(STableCell& cell) const {
  cell = GetFirstSelectedCell();
  return !cell.IsNullCell();
}

bool TListBox::GetLastCellSelected(STableCell& cell) const {
  cell = STableCell();
  if (CountSelectedCells() == 0) return false;
  // Searches backwards from the last cell, so the first hit is the lowest selected row. The
  // unsigned counters stop at 0, which is never a valid row or column.
  for (TableIndexT row = mRows; row >= 1; --row)
    for (TableIndexT col = mCols; col >= 1; --col)
      if (CellIsSelected(STableCell(row, col))) {
        cell = STableCell(row, col);
        return true;
      }
  return false;
}

bool TListBox::CellAtCorner(bool bottomRight, STableCell& cell) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  // The point lies one pixel inside the frame, as right and bottom are themselves outside it. The
  // result is false when no cell is there, for instance below the last row of a short list.
  Point p = bottomRight ? Point{int16_t(frame.bottom - 1), int16_t(frame.right - 1)}
                        : Point{int16_t(frame.top + 1), int16_t(frame.left + 1)};
  SPoint32 image;
  LocalToImagePoint(p, image);
  return GetCellHitBy(image, cell);
}

int TListBox::GetVisibleRows() {
  STableCell top, bottom;
  if (!CellAtCorner(false, top)) return 0;
  // When the rows end above the bottom corner, the last row stands in for it. Rows cut off at an
  // edge count too: row 3 at the top and row 8 at the bottom make 6.
  TableIndexT last = CellAtCorner(true, bottom) ? bottom.row : mRows;
  return int(last) - int(top.row) + 1;
}

// ---------------------------------------------------------------------------------------
// Properties.

bool TListBox::SetProperty_ExtendedSelect(bool on) { return mExtendedSelect = on; }

bool TListBox::SetProperty_MultiSelect(bool on) {
  if (on == mMultiSelect) return on;
  mMultiSelect = on;
  // The selection goes with the old selector; the hilites it drew go at the next update.
  SetTableSelector(on ? static_cast<LTableSelector*>(new LTableMultiSelector(this)) : new LTableSingleSelector(this));
  Refresh();
  return on;
}

// Row 1 speaks for all rows, which share one height.
int32_t TListBox::GetProperty_ItemHeight() { return GetRowHeight(1); }

int32_t TListBox::SetProperty_ItemHeight(int32_t height) {
  SetRowHeight(uint16_t(height), 1, mRows);
  AdjustScrollBars();
  return uint16_t(height);
}

int32_t TListBox::GetProperty_ItemIndex() {
  STableCell cell;
  // With several items selected, this is the last of them; with none, -1.
  if (mRows == 0 || !GetLastCellSelected(cell)) return -1;
  int index;
  GetIndexFromCell(cell, index);
  return index;
}

bool TListBox::CellOfItem(int32_t index, STableCell& cell) const {
  // The setters and getters that take an index pass through this check, so an index out of range
  // never reaches GetCellFromIndex.
  if (index < 0 || index >= ItemCount()) return false;
  GetCellFromIndex(index, cell);
  return true;
}

int32_t TListBox::SetProperty_ItemIndex(int32_t index) {
  STableCell cell;
  // An index outside the list, -1 included, leaves the selection as it was.
  if (!CellOfItem(index, cell)) return index;
  UnselectAllCells();
  SelectCell(cell);
  return index;
}

int32_t TListBox::GetProperty_SelCount() { return mRows == 0 ? 0 : int32_t(CountSelectedCells()); }

int32_t TListBox::GetProperty_TopIndex() {
  SPoint32 corner;
  GetScrollPosition(corner);
  STableCell cell;
  if (!GetCellHitBy(corner, cell)) return 0;
  int index;
  GetIndexFromCell(cell, index);
  return index;
}

int32_t TListBox::SetProperty_TopIndex(int32_t index) {
  STableCell cell;
  if (!CellOfItem(index, cell)) return index;
  int32_t left, top, right, bottom;
  GetImageCellBounds(cell, left, top, right, bottom);
  SPoint32 pos;
  GetScrollPosition(pos);
  // Scrolls by the distance from the present position: an item whose top is at 160 in an image
  // scrolled to 100 moves it by 60. The subtraction is done in 64 bits because the difference of
  // two 32-bit values can overflow.
  ScrollPinnedImageBy(ClampImage(int64_t(left) - pos.h), ClampImage(int64_t(top) - pos.v), true);
  return index;
}

bool TListBox::GetProperty_Selected(int32_t index) {
  STableCell cell;
  return CellOfItem(index, cell) && CellIsSelected(cell);
}

bool TListBox::SetProperty_Selected(int32_t index, bool selected) {
  STableCell cell;
  if (!CellOfItem(index, cell)) return selected;
  // Unlike SetProperty_ItemIndex, this does not clear the other cells first, so what becomes of
  // them is left to the selector.
  if (selected)
    SelectCell(cell);
  else
    UnselectCell(cell);
  return selected;
}

int32_t TListBox::SetProperty_BorderStyle(int32_t style) {
  if (ChangeTableBorder(*this, mBorderStyle, style)) Refresh();
  return mBorderStyle;
}

void TListBox::Clear() {
  mItems->Clear();
  ScrollImageTo(0, 0, true);
  AdjustScrollBars();
}

// ---------------------------------------------------------------------------------------
// Keys.

bool TListBox::HandleKeyPress(const EventRecord& event) {
  // With no cells there is nothing to move to, and the divisions by mRows further on rely on this
  // test. Command, option and control combinations are left to the commander chain.
  if (mRows == 0 || mCols == 0 || (event.modifiers & (cmdKey | optionKey | controlKey)) != 0)
    return LCommander::HandleKeyPress(event);
  uint8_t ch = event.CharCode();
  if (UKeyFilters::IsPrintingChar(ch)) {
    DoTypeSelection(event);
    return true;
  }
  bool extend = (event.modifiers & (shiftKey | rightShiftKey)) != 0;
  // Printing characters are already dealt with, so this passes on the remaining codes above the
  // control range, such as 127.
  if (ch > 31) return LCommander::HandleKeyPress(event);
  STableCell cell;
  switch (ch) {
    case char_Home:
      cell = STableCell(1, 1);
      KeyboardSelectCell(cell, false, event);
      return true;
    case char_End:
      cell = STableCell(mRows, 1);
      KeyboardSelectCell(cell, false, event);
      return true;
    case char_PageUp:
      if (GetFirstCellSelected(cell)) {
        int rows = GetVisibleRows();
        // Compared as signed numbers before subtracting, since the unsigned row would wrap below
        // 0. With 6 rows visible, row 10 goes to 4 and row 5 goes to 1. With nothing selected the
        // key is consumed without effect.
        cell.row = int(cell.row) > rows ? cell.row - TableIndexT(rows) : 1;
        KeyboardSelectCell(cell, false, event);
      }
      return true;
    case char_PageDown:
      if (GetLastCellSelected(cell)) {
        // Paging starts from the last selected row and stops at the end: row 8 of 12 with 6
        // visible goes to 12.
        cell.row = std::min<TableIndexT>(cell.row + TableIndexT(std::max(0, GetVisibleRows())), mRows);
        KeyboardSelectCell(cell, false, event);
      }
      return true;
    case char_UpArrow:
      // Up starts from the first selected cell and Down from the last, so with Shift the selection
      // grows outwards at that end. At the edge the same cell is selected again and the click
      // event is still raised.
      if (GetFirstCellSelected(cell)) {
        if (cell.row > 1) --cell.row;
        KeyboardSelectCell(cell, extend, event);
      } else {
        cell = STableCell(1, 1);
        KeyboardSelectCell(cell, false, event);
      }
      return true;
    case char_DownArrow:
      if (GetLastCellSelected(cell)) {
        if (cell.row < mRows) ++cell.row;
        KeyboardSelectCell(cell, extend, event);
      } else {
        cell = STableCell(1, 1);
        KeyboardSelectCell(cell, false, event);
      }
      return true;
    default:
      return LCommander::HandleKeyPress(event);
  }
}

void TListBox::KeyboardSelectCell(STableCell& cell, bool extend, const EventRecord& event) {
  if (!IsValidCell(cell)) return;
  if (!extend) {
    // The cells are gathered before any is unselected, because GetNextSelectedCell walks the very
    // selection that would be changing. The target is left out, so if it is already selected it
    // stays so.
    std::vector<STableCell> others;
    for (STableCell c; GetNextSelectedCell(c);)
      if (!(c == cell)) others.push_back(c);
    for (const STableCell& c : others) UnselectCell(c);
  }
  SelectCell(cell);
  ScrollCellIntoFrame(cell);
  // A disabled list still moves its selection but raises no click.
  if (!IsEnabled()) return;
  EventRecord click = event;
  Rect r;
  // Taken after the scroll, which moves the cell's local position. The handler gets a copy of the
  // key event placed at the cell's top left corner, in port coordinates like those of a mouse
  // click.
  GetLocalCellRect(cell, r);
  Point where{r.top, r.left};
  LocalToPortPoint(where);
  click.where = where;
  EvtClick(click);
}

void TListBox::DoTypeSelection(const EventRecord& event) {
  // The character and its time go to the type-ahead buffer, and the item matching best is selected
  // as if by an arrow key. HandleKeyPress has already made sure there are rows, as
  // GetCellFromIndex requires.
  mTypeAhead.Add(event.CharCode(), event.when);
  int best = mTypeAhead.BestMatch(
      mItems->GetProperty_Count(), [this](int i) { return mItems->GetProperty_StringByIndex(i).c_str(); }, 0);
  STableCell cell;
  GetCellFromIndex(best, cell);
  KeyboardSelectCell(cell, false, event);
}

// ---------------------------------------------------------------------------------------
// Drawing.

Rect TListBox::VisibleArea(bool withBorder) const { return TableVisibleArea(*this, *this, withBorder && mBorderStyle); }

RGBColor TListBox::ControlColour() {
  RGBColor colour;
  ConvertToMacColour(GetProperty_Color(), colour);
  return colour;
}

void TListBox::ApplyForeAndBackColors() {
  RGBColor back = ControlColour();
  RGBForeColor(&kBlack);
  RGBBackColor(&back);
}

void TListBox::Draw(const QRegion* region) {
  LView::Draw(region);
  EvtPaint();
}

void TListBox::DrawBackground() {
  StColorState colours;
  RGBColor back = ControlColour();
  // PaintRect fills with the foreground colour, so the control's colour is set there; the saver
  // puts the old colours back.
  RGBForeColor(&back);
  PaintRect(VisibleArea(true));
}

void TListBox::DrawSelf() {
  DrawBackground();
  LTableView::DrawSelf();
  // The border goes on last, over background and cells. FrameRect draws inside its rectangle, so
  // the line takes the outermost pixel on each side.
  if (mBorderStyle == 0) return;
  Rect frame;
  CalcLocalFrameRect(frame);
  StColorState colours;
  StPenState pen;
  PenNormal();
  RGBForeColor(&kBorderGrey);
  FrameRect(frame);
}

void TListBox::DrawCell(const STableCell& cell, const Rect& cellRect) {
  Rect area = VisibleArea(false);
  // Judged against the area before the border inset, so a row that touches only the border pixel
  // still counts as whole.
  bool whole = cellRect.top >= area.top && cellRect.bottom <= area.bottom;
  if (mBorderStyle) InsetRect(area, 1, 1);
  if (OwnerDraw != 0 && OnDrawItem) {
    // Being disabled outranks being selected: a selected item in a disabled list gets 3, not 1.
    int state = !IsEnabled() ? 3 : CellIsSelected(cell) ? 1 : 0;
    OnDrawItem(this, int(cell.row) - 1, TRect{area.top, area.left, area.bottom, area.right}, state);
    return;
  }
  StClipRgnState clip(area);
  StColorState colours;
  // A row cut off at the top or bottom is painted over with the background, unless it is selected.
  if (HidePartialRows && !whole && !CellIsSelected(cell)) {
    RGBColor back = ControlColour();
    RGBForeColor(&back);
    PaintRect(cellRect);
    return;
  }
  StTextState text;
  // The font must be in the port before GetFontInfo, which reports on the port's current font.
  int16_t justification = SetPortFontStyle(mFont.FontStyleRecord());
  if (!IsEnabled()) DimTextColor();
  FontInfo info;
  GetFontInfo(&info);
  Rect box = cellRect;
  // Centres the line in the row: a row 20 high and a font 12 high put the text 4 down. A font
  // taller than the row gives a negative offset, so the text starts above the row.
  box.top = int16_t(box.top + (box.Height() - (info.ascent + info.descent + info.leading)) / 2);
  box.left = int16_t(box.left + 8);
  box.right = int16_t(box.right - 3);
  const AnsiString& item = mItems->GetProperty_StringByIndex(int(cell.row) - 1);
  DrawWithJustification(item.c_str(), item.Length(), box, justification);
}

void TListBox::HiliteCellInArea(const STableCell& cell) {
  Rect r;
  if (!GetLocalCellRect(cell, r) || !FocusExposed(false)) return;
  Rect shown;
  if (!SectRect(r, VisibleArea(true), shown)) return;
  StColorState colours;
  // In hilite mode InvertRect exchanges the background colour with the system highlight colour, so
  // the port's background must match the control's. Clearing the mode affects only the next such
  // call and therefore stands right before it.
  ApplyForeAndBackColors();
  LMSetHiliteMode(0);
  InvertRect(shown);
}

// Active and inactive hiliting look alike, and the flag is not needed: inverting a second time
// restores the cell.
void TListBox::HiliteCellActively(const STableCell& cell, bool) { HiliteCellInArea(cell); }

void TListBox::HiliteCellInactively(const STableCell& cell, bool) { HiliteCellInArea(cell); }

// ---------------------------------------------------------------------------------------
// The table's events.

void TListBox::SelectionChanged() {
  if (OnChange) OnChange(this);
}

void TListBox::ClickSelf(const SMouseDownEvent& mouseDown) {
  if (!IsEnabled()) return;
  // The list becomes the keyboard target before the click is tracked, so the keys that follow
  // reach HandleKeyPress.
  SwitchTarget(this);
  LTableView::ClickSelf(mouseDown);
}

void TListBox::EnableSelf() {
  LTableView::EnableSelf();
  // DrawCell dims its text by the enabled state, so a change of state needs a redraw.
  Refresh();
}

void TListBox::DisableSelf() {
  LTableView::DisableSelf();
  Refresh();
}

void TListBox::FontChanged() {
  FontInfo info{};
  {
    // Measured in a port of its own: the window's drawing state stays as it is.
    StGWorldSaver portSaver;
    GWorldPtr scratch = nullptr;
    // If no scratch port can be made, the row height stays as it was; the saver still restores the
    // port.
    if (NewGWorld(&scratch, 32, MakeRect(0, 0, 1, 1)) != noErr) return;
    SetGWorld(scratch, nullptr);
    SetPortFontStyle(mFont.FontStyleRecord());
    GetFontInfo(&info);
    // The scratch port must not be current when it is disposed of.
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(scratch);
  }
  // Rows get a quarter more than the font's line height, rounded down: 12 gives 15 and 13 gives
  // 16.
  SetRowHeight(uint16_t(int16_t((info.ascent + info.descent + info.leading) * 5 / 4)), 1, mRows);
  Refresh();
}

void TListBox::ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) {
  LTableView::ResizeFrameBy(dh, dv, refresh);
  // The column takes up the whole change in width, keeping its difference from the frame constant.
  SetColWidth(uint16_t(GetColWidth(1) + dh), 1, mCols);
  FitScrollBarsToWindow(uint8_t(mBorderStyle), GetSuperView());
  if (mBorderStyle) Refresh();
}

void TListBox::AdjustImageSize(bool refresh) {
  LTableView::AdjustImageSize(refresh);
  AdjustScrollBars();
}

void TListBox::ScrollImageBy(int32_t dh, int32_t dv, bool refresh) {
  LTableView::ScrollImageBy(dh, dv, refresh);
  AdjustScrollBars();
}

bool TListBox::ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) {
  STableCell cell;
  // A cut-off row on the side the scroll uncovers may have been blanked by DrawCell. It is drawn
  // in full first, with the flag off for that one call, because scrolling moves the pixels already
  // on screen and would carry the blank along.
  if (HidePartialRows && dv != 0 && CellAtCorner(dv > 0, cell)) {
    Rect r, frame;
    CalcLocalFrameRect(frame);
    if (GetLocalCellRect(cell, r) && (r.top < frame.top || r.bottom > frame.bottom) && FocusDraw()) {
      HidePartialRows = false;
      DrawCell(cell, r);
      HidePartialRows = true;
    }
  }
  return LTableView::ScrollPinnedImageBy(dh, dv, refresh);
}

void TListBox::ScrollBits(int32_t dh, int32_t dv) {
  if (!FocusExposed(false)) return;
  // The border and the bars keep their pixels; the cells move.
  Rect area;
  CalcLocalFrameRect(area);
  if (mBorderStyle) InsetRect(area, 1, 1);
  if (ShowsVertBar()) area.right = int16_t(area.right - GetBarWidth() - 1);
  if (ShowsHorizBar()) area.bottom = int16_t(area.bottom - GetBarWidth() - 1);
  // The revealed rectangle comes in port coordinates and is brought to local ones to be
  // intersected with the cell area; the result then goes back to port coordinates. With no
  // overlap, an empty rectangle moves nothing.
  Rect revealed = CalcRevealedRect();
  SPoint32 off = LocalToPortOffset();
  OffsetRect(revealed, -off.h, -off.v);
  Rect moved;
  if (!SectRect(area, revealed, moved)) moved = Rect{};
  QRect portMoved = ToQRect(moved).translated(off.h, off.v);
  // What shows of the cells beside the moved part is drawn again.
  Rect visible = VisibleArea(true);
  OffsetRect(visible, off.h, off.v);
  InvalPortRgn(QRegion(ToQRect(visible)).subtracted(QRegion(portMoved)));
  ScrollPortArea(portMoved, dh, dv);
}

void TListBox::SetFocus() { UTableControl::SetFocus(this, this); }
