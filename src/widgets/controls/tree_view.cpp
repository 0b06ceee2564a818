// The tree view as a control: construction, properties, drawing of rows with their
// buttons and lines, the hilite, the mouse, the keyboard and type-ahead, the item-state
// record. The node operations are in tree_nodes.cpp.
#include <algorithm>
#include <climits>

#include "platform/fonts.h"
#include "platform/port.h"
#include "platform/quickdraw.h"
#include "widgets/controls/graphics_types.h"
#include "widgets/controls/tree_view.h"

namespace {

constexpr RGBColor kLineGrey{32768, 32768, 32768};

// Port coordinates have 16 bits. A line end at 40000 is drawn to 32767 instead of wrapping to a
// negative position.
int16_t To16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

void Line(int64_t h1, int64_t v1, int64_t h2, int64_t v2) {
  MoveTo(To16(h1), To16(v1));
  LineTo(To16(h2), To16(v2));
}

// Clears a flag when the scope ends, however it ends.
class StClearOnExit {
 public:
  // Sets the flag for the scope. The end clears it rather than restoring an earlier value, so two
  // of these on one flag must not be nested.
  explicit StClearOnExit(bool& flag) : mFlag(flag) { mFlag = true; }
  ~StClearOnExit() { mFlag = false; }
  StClearOnExit(const StClearOnExit&) = delete;
  StClearOnExit& operator=(const StClearOnExit&) = delete;

 private:
  bool& mFlag;
};

}  // namespace

namespace {

SViewInfo DefaultViewInfo() {
  SViewInfo info;
  info.imageSize = SDimension32{100, 100};
  return info;
}

}  // namespace

SPaneInfo const TTreeView::sDefaultPaneInfo = [] {
  SPaneInfo info;
  info.width = 100;
  info.height = 100;
  info.bindings.left = true;
  info.bindings.top = true;
  return info;
}();

TTreeView::TTreeView(TComponent* owner)
    : LHierarchyTable(sDefaultPaneInfo, DefaultViewInfo()),
      LCommander(),
      TWinControl(static_cast<LHierarchyTable*>(this), owner),
      CScrollBars(this) {
  // The column has to exist before the frame is resized, because ResizeFrameBy widens it from its
  // present width: it starts at 100, the default pane's width, and follows the frame to 200.
  InitTreeView();
  ResizeImageTo(200, 200, false);
  ResizeFrameTo(200, 200, false);
  SetFrameBinding(SBooleanRect{true, true, false, false});
  MakeScrollBars(-1, -1, true, 0, -1, true, true);
}

TTreeView::TTreeView(LStream* stream)
    : LHierarchyTable(stream),
      LCommander(),
      TWinControl(stream, static_cast<LHierarchyTable*>(this)),
      CScrollBars(this) {
  InitTreeView();
}

TTreeView::~TTreeView() {
  // The rows go with the table and its window; only the nodes are freed here, with no
  // drawing and no news of the selection while the window may be half gone.
  for (int row = Count(); row >= 1; --row) delete NodeAt(TableIndexT(row));
  delete Items;
}

void TTreeView::InitTreeView() {
  Items = new TTreeNodes(this);
  SDimension16 frame;
  GetFrameSize(frame);
  // A negative frame width would become a huge unsigned one, so it counts as 0.
  SetTableGeometry(new LTableMonoGeometry(this, uint16_t(std::max<int16_t>(0, frame.width)), 16));
  SetTableSelector(new LTableSingleSelector(this));
  // The pointer is kept so that NodeAt and GetWideOpenIndex can tell whether the table still uses
  // this storage and then read it directly.
  mNodeStorage = new LTableArrayStorage(this, sizeof(TTreeNode*));
  SetTableStorage(mNodeStorage);
  mTypeAhead.Clear();
  // The tree has this one column, which is why the cells are addressed with column 1. It goes in
  // once geometry, selector and storage are in place.
  InsertCols(1, 0, nullptr, 0, false);
}

// ---------------------------------------------------------------------------------------
// Properties.

int32_t TTreeView::SetProperty_BorderStyle(int32_t style) {
  // What comes back is the stored 0 or 1 and not the style passed in: 3 returns 1.
  if (ChangeTableBorder(*this, mBorderStyle, style)) Refresh();
  return mBorderStyle;
}

int32_t TTreeView::SetProperty_Indent(int32_t indent) {
  if (indent != mIndent) {
    mIndent = indent;
    Refresh();
  }
  return mIndent;
}

bool TTreeView::SetDrawingFlag(bool& flag, bool value) {
  if (value != flag) {
    flag = value;
    Refresh();
  }
  return value;
}

bool TTreeView::SetProperty_ShowButtons(bool show) { return SetDrawingFlag(mShowButtons, show); }

bool TTreeView::SetProperty_ShowLines(bool show) { return SetDrawingFlag(mShowLines, show); }

bool TTreeView::SetProperty_ShowRoot(bool show) { return SetDrawingFlag(mShowRoot, show); }

// Without a selection the cell's row is 0, and NodeOfRow turns that into null.
TTreeNode* TTreeView::GetProperty_Selected() { return NodeOfRow(GetFirstSelectedCell().row); }

TTreeNode* TTreeView::SetProperty_Selected(TTreeNode* node) {
  TableIndexT row = TableIndexT(GetWideOpenIndex(node));
  // Null or a node not in this tree leaves the selection as it is.
  if (row == 0) return node;
  // A node under collapsed parents has no exposed row to select until it is revealed.
  RevealRow(row);
  if (TableIndexT exposed = GetExposedIndex(row)) {
    SelectExposedRow(exposed);
    ScrollCellIntoFrame(STableCell(exposed, 1));
  }
  return node;
}

TTreeNode* TTreeView::GetProperty_TopItem() {
  SPoint32 corner;
  GetScrollPosition(corner);
  STableCell cell;
  // The scroll position is the image point at the frame's top-left corner, so the cell hit there
  // is the top one; an empty tree gives null.
  return GetCellHitBy(corner, cell) ? NodeOfRow(cell.row) : nullptr;
}

TTreeNode* TTreeView::SetProperty_TopItem(TTreeNode* node) {
  TableIndexT row = TableIndexT(GetWideOpenIndex(node));
  if (row == 0) return node;
  RevealRow(row);
  if (TableIndexT exposed = GetExposedIndex(row)) {
    int32_t l, t, r, b;
    GetImageCellBounds(STableCell(exposed, 1), l, t, r, b);
    // The scroll is pinned to the image, so a node near the end may come to rest below the top of
    // the frame.
    ScrollPinnedImageTo(l, t, true);
  }
  return node;
}

void TTreeView::SelectExposedRow(TableIndexT exposedRow) { SelectCell(STableCell(exposedRow, 1)); }

int32_t TTreeView::CountNodesFullyVisible() {
  SRect32 frame = GetImageFrameRect();
  STableCell cell;
  if (!GetCellHitBy(SPoint32{frame.left, frame.top}, cell)) return 0;
  TableIndexT row = cell.row;
  int32_t l, t, r, b;
  GetImageCellBounds(STableCell(row, 1), l, t, r, b);
  // A first row that is partly scrolled off does not count. With rows 20 high and a frame from 10
  // to 75, counting starts at row 2, takes rows 2 and 3, and stops at row 4, whose bottom is 80.
  if (t < frame.top) ++row;
  int32_t count = 0;
  for (; row <= mRows; ++row, ++count) {
    GetImageCellBounds(STableCell(row, 1), l, t, r, b);
    if (b > frame.bottom) break;
  }
  return count;
}

// ---------------------------------------------------------------------------------------
// The item-state record.

int TTreeView::GetItem(TV_ITEM* item) {
  if (item == nullptr || item->zero != 0 || item->node == nullptr) return 0;
  TableIndexT row = TableIndexT(GetWideOpenIndex(item->node));
  TableIndexT exposed = GetExposedIndex(row);
  // A node hidden by a collapsed ancestor gives 0, and the record's state is left untouched.
  if (exposed == 0) return 0;
  TTreeNode* node = item->node;
  uint32_t state = 0;
  if (node->Bold) state |= kTreeStateBold;
  if (node->Cut) state |= kTreeStateCut;
  if (node->DropHighlighted) state |= kTreeStateDropHighlighted;
  if (CellIsSelected(STableCell(exposed, 1))) state |= kTreeStateSelected;
  // Only a row that can collapse is reported as expanded.
  if (IsCollapsable(row) && IsExpanded(row)) state |= kTreeStateExpanded;
  item->state = state;
  return 1;
}

int TTreeView::SetItem(TV_ITEM* item) {
  if (item == nullptr || item->zero != 0 || item->node == nullptr) return 0;
  TTreeNode* node = item->node;
  TableIndexT exposed = GetExposedIndex(TableIndexT(GetWideOpenIndex(node)));
  if (exposed == 0) return 0;
  const uint32_t mask = item->mask, state = item->state;
  const STableCell cell(exposed, 1);
  bool looks = false;  // a flag the row is drawn by changed
  // Changes a field only when the mask names its bit and the value differs. With the bold and
  // selected bits in the mask and only bold in the state, the node turns bold and is unselected,
  // and Cut stays as it was.
  auto flag = [&](uint32_t bit, bool& field) {
    if ((mask & bit) == 0 || field == ((state & bit) != 0)) return;
    field = (state & bit) != 0;
    looks = true;
  };
  flag(kTreeStateBold, node->Bold);
  flag(kTreeStateCut, node->Cut);
  flag(kTreeStateDropHighlighted, node->DropHighlighted);
  // One redraw covers all three flags, and none happens when they already had the wanted values.
  if (looks) RefreshCell(cell);
  if (mask & kTreeStateSelected) {
    if (state & kTreeStateSelected)
      SelectCell(cell);
    else
      UnselectCell(cell);
  }
  if (mask & kTreeStateExpanded) {
    if (state & kTreeStateExpanded)
      node->Expand(false);
    else
      node->Collapse(false);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// Geometry and colours.

Rect TTreeView::VisibleArea() const { return TableVisibleArea(*this, *this, mBorderStyle != 0); }

int32_t TTreeView::ButtonLeft(int32_t left, uint32_t level) const {
  // The sum is made in 64 bits with the level limited to 1000, then held to half the 32-bit range,
  // so callers can add the button's size without overflow.
  int64_t x = int64_t(left) + int64_t(std::min<uint32_t>(level, 1000)) * mIndent + (mShowRoot ? mIndent : 0);
  return int32_t(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2));
}

void TTreeView::CalcCellFlagRect(STableCell const& cell, Rect& box) {
  // Emptied first, so both early returns leave no rectangle to hit.
  box = Rect{};
  // The flag is set only while ClickSelf runs the table's own click handling; at other times the
  // rectangle is worked out even with the buttons off.
  if (mInClick && !mShowButtons) return;  // no button to click
  Rect r;
  if (!GetLocalCellRect(cell, r)) return;
  int32_t left = ButtonLeft(r.left, GetNestingLevel(GetWideOpenIndex(cell.row)));
  box = Rect{r.top, To16(left), To16(int64_t(r.top) + kButtonSize), To16(int64_t(left) + kButtonSize)};
}

RGBColor TTreeView::ControlColour() { return ConvertToMacColour(GetProperty_Color()); }

void TTreeView::ApplyForeAndBackColors() {
  RGBColor back = ControlColour();
  RGBColor black{0, 0, 0};
  RGBBackColor(&back);
  RGBForeColor(&black);
}

void TTreeView::FontChanged() {
  TextTraitsRecord traits;
  mFont.MakeTextTraitsRecord(traits);
  FontInfo info = UTableControl::FontMetrics(traits);
  // An ascent of 12, a descent of 3 and a leading of 1 give rows 18 high.
  int height = info.ascent + info.descent + info.leading + 2;
  // The range reaches at least row 1, so an empty tree is also given the height for rows to come.
  SetRowHeight(uint16_t(height), 1, TableIndexT(std::max(1, Count())), false);
  Refresh();
}

void TTreeView::ResizeFrameBy(int16_t dw, int16_t dh, bool refresh) {
  LHierarchyTable::ResizeFrameBy(dw, dh, refresh);
  // The column takes the change and not the new width, so any difference between column and frame
  // is kept.
  UTableControl::ResizeColumnsBy(*this, dw);
  FitScrollBarsToWindow(mBorderStyle != 0 ? 1 : 0, GetSuperView());
  // The border runs along the frame's edge, so after a resize the old one has to be drawn over.
  if (mBorderStyle != 0) Refresh();
}

void TTreeView::AdjustImageSize(bool refresh) {
  LHierarchyTable::AdjustImageSize(refresh);
  AdjustScrollBars();
}

void TTreeView::ScrollImageBy(int32_t dh, int32_t dv, bool refresh) {
  LHierarchyTable::ScrollImageBy(dh, dv, refresh);
  AdjustScrollBars();
}

void TTreeView::ScrollBits(int32_t dh, int32_t dv) {
  StColorState colours;
  RGBColor back = ControlColour();
  RGBBackColor(&back);
  UTableControl::ScrollBits(*this, *this, mBorderStyle != 0, dh, dv);
}

void TTreeView::EnableSelf() {
  LHierarchyTable::EnableSelf();
  Refresh();
}

void TTreeView::DisableSelf() {
  LHierarchyTable::DisableSelf();
  Refresh();
}

// ---------------------------------------------------------------------------------------
// Drawing.

void TTreeView::Draw(QRegion const* region) {
  LHierarchyTable::Draw(region);
  EvtPaint();
}

void TTreeView::DrawSelf() {
  LHierarchyTable::DrawSelf();  // the background, the rows, the hilite
  // Drawn last, so that neither the background nor the rows cover it.
  DrawBorder();
}

void TTreeView::DrawBackground() {
  StColorState colours;
  RGBColor back = ControlColour();
  // PaintRect fills with the fore colour, so the control's background colour is set as that.
  RGBForeColor(&back);
  PaintRect(VisibleArea());
}

void TTreeView::DrawBorder() {
  if (mBorderStyle == 0) return;
  StColorState colours;
  StPenState pen;
  PenNormal();
  RGBForeColor(&kLineGrey);
  Rect frame;
  CalcLocalFrameRect(frame);
  FrameRect(frame);
}

void TTreeView::DrawCell(STableCell const& cell, Rect const& cellRect) {
  // Keeps text and lines off the scroll bars and the border.
  StClipRgnState clip(VisibleArea());
  const TableIndexT row = GetWideOpenIndex(cell.row);
  TTreeNode* node = NodeAt(row);
  if (node == nullptr) return;
  StColorState colours;
  StPenState pen;
  StTextState textState;

  TextTraitsRecord traits;
  mFont.MakeTextTraitsRecord(traits);
  if (node->Bold) traits.style = int16_t(traits.style | bold);
  UTextTraits::SetPortTextTraits(traits);
  const bool enabled = IsEnabled();
  if (!enabled) {
    RGBColor dim = UTableControl::Dimmed(traits.color);
    RGBForeColor(&dim);
  }

  const int64_t T = cellRect.top, B = cellRect.bottom, I = mIndent;
  const int64_t FL = ButtonLeft(cellRect.left, GetNestingLevel(row)), FR = FL + kButtonSize;
  const int64_t M = T + (B - T) / 2;

  // The text starts 5 pixels past the button's place, whether or not a button is drawn, with its
  // baseline 4 above the row's bottom.
  MoveTo(To16(FR + 5), To16(B - 4));
  DrawText(node->Text.c_str(), 0, int16_t(std::min(node->Text.Length(), 32767)));

  // X is where the connector from the parent's column ends: at FR without a button, or 3 pixels
  // short of the button when there is one.
  int64_t X = FR;
  if (mShowButtons && IsCollapsable(row)) {
    RGBColor back = ControlColour();
    RGBBackColor(&back);
    DrawDropFlag(cell, row);
    X = FL - 3;
  }
  if (!mShowLines) return;

  PenNormal();
  RGBColor grey = enabled ? kLineGrey : UTableControl::Dimmed(kLineGrey);
  RGBForeColor(&grey);
  // C is the column in which the lines of this node's children run: the button's centre, or half
  // an indent past FR when buttons are off.
  const int64_t C = mShowButtons ? FL + (FR - FL) / 2 : FR + I / 2;
  // The connector into the parent's column.
  if (node->Parent != nullptr) {
    // Both forms lead to the parent's own C. Without buttons X is still FR: with FR = 70 and I =
    // 20, C is 80 and P is 60.
    int64_t P = mShowButtons ? C - I : X - I / 2;
    Line(X, M, P, M);
    // The pen is still at the row's middle in column P, so this carries the connector up to the
    // row above.
    LineTo(To16(P), To16(T));
  }
  // The columns of the node and its ancestors that go on below this row.
  int64_t x = C;
  for (TTreeNode* n = node; n->Parent != nullptr; n = n->Parent) {
    x -= I;
    if (n->getNextSibling() != nullptr) Line(x, B, x, T);
  }
  if (!mShowRoot) return;
  // The column of the top level.
  x -= I;
  const bool laterSibling = node->Parent == nullptr && node->getNextSibling() != nullptr;
  // The first row has nothing above it, so its line starts at the middle. The last top-level
  // node's line ends at its middle, and others run the full height.
  if (row == 1) {
    if (laterSibling) Line(x, M, x, B);
  } else if (node->Parent == nullptr) {
    if (laterSibling)
      Line(x, T, x, B);
    else
      Line(x, M, x, T);
  } else {
    // A descendant's row carries the top-level line only if its top-level ancestor has a later
    // sibling to connect to.
    TTreeNode* top = node;
    while (top->Parent != nullptr) top = top->Parent;
    if (top->getNextSibling() != nullptr) Line(x, T, x, B);
  }
  // The short line from the top-level column to the node. A single top-level node in row 1 has
  // nothing to be joined to and gets none.
  if (node->Parent == nullptr && (row != 1 || laterSibling)) Line(x, M, x + I - 3, M);
}

// The hilite argument is not used: inverting the same area a second time undoes the first, so one
// routine both shows and removes the hilite.
void TTreeView::HiliteCellActively(STableCell const& cell, bool) {
  Rect r, area;
  if (!GetLocalCellRect(cell, r) || !FocusExposed()) return;
  if (!SectRect(r, VisibleArea(), area)) return;
  // The text part only.
  int32_t textLeft = ButtonLeft(r.left, GetNestingLevel(GetWideOpenIndex(cell.row))) + kButtonSize + 3;
  // The hilite starts 3 pixels past the button's place and the text 5, which leaves a margin of 2;
  // the button is not inverted.
  area.left = std::max(area.left, To16(textLeft));
  if (EmptyRect(area)) return;
  StColorState colours;
  ApplyForeAndBackColors();
  // With the hilite bit cleared, the next InvertRect swaps the back colour with the hilite colour
  // instead of inverting fully. It works for one operation, so it stands directly before it, and
  // needs the control's back colour set above.
  LMSetHiliteMode(0);
  InvertRect(area);
}

void TTreeView::HiliteCellInactively(STableCell const& cell, bool hilite) {
  if (!HideInactiveSelection) HiliteCellActively(cell, hilite);
}

// ---------------------------------------------------------------------------------------
// Selection, mouse and keys.

void TTreeView::SelectionChanged() {
  // SortByText sets mSuppressChange while it rebuilds the rows.
  if (mSuppressChange || OnChange.IsEmpty()) return;
  OnChange(static_cast<TComponent*>(this), NodeOfRow(GetFirstSelectedCell().row));
}

void TTreeView::ClickSelf(SMouseDownEvent const& mouseDown) {
  if (!IsEnabled()) return;
  bool focused = LCommander::SwitchTarget(this);
  {
    // CalcCellFlagRect reads this flag, so with the buttons off a click cannot land on one. It
    // covers only the table's handling and is cleared even if that throws.
    StClearOnExit inClick(mInClick);
    LHierarchyTable::ClickSelf(mouseDown);
  }
  if (focused && FocusDraw()) DrawBorder();
}

void TTreeView::SetFocus() { UTableControl::SetFocus(this, this); }

bool TTreeView::HandleKeyPress(EventRecord const& event) {
  const uint8_t c = event.CharCode();
  // An empty tree and keys with command, option or control are left to the commander chain.
  if (mRows == 0 || mCols == 0 || (event.modifiers & (cmdKey | optionKey | controlKey)) != 0)
    return LCommander::HandleKeyPress(event);
  if (UKeyFilters::IsPrintingChar(c)) {
    // A printing key is used up here even when no text matches.
    DoTypeSelection(event);
    return true;
  }
  if (c == char_UpArrow || c == char_DownArrow) {
    const STableCell selected = GetFirstSelectedCell();
    const TableIndexT count = TableIndexT(Count());
    if (selected.IsNullCell()) {
      // With nothing selected, Down takes the first row and Up does nothing.
      if (c == char_DownArrow) KeyboardSelectRow(1, event);
      return true;
    }
    // The nearest shown node before or after, in wide-open order.
    TableIndexT row = GetWideOpenIndex(selected.row);
    // With row 1 selected, its children in rows 2 and 3 collapsed and a sibling in row 4, Down
    // passes 2 and 3 and stops at 4. Running off either end leaves row at 0 or past count, and the
    // selection stays.
    do {
      row = c == char_UpArrow ? row - 1 : row + 1;
    } while (row >= 1 && row <= count && GetExposedIndex(row) == 0);
    if (row >= 1 && row <= count) KeyboardSelectRow(int(row), event);
    return true;
  }
  return LCommander::HandleKeyPress(event);
}

// Selects the row, scrolls to it and then raises a click, so that handlers see a choice made by
// key like one made by mouse. A hidden row is ignored.
void TTreeView::KeyboardSelectRow(int wideOpenIndex, EventRecord const& event) {
  if (wideOpenIndex < 1) return;
  TableIndexT exposed = GetExposedIndex(TableIndexT(wideOpenIndex));
  if (exposed == 0) return;
  const STableCell cell(exposed, 1);
  SelectExposedRow(exposed);
  ScrollCellIntoFrame(cell);
  // A disabled control moves its selection but raises no click.
  if (!IsEnabled()) return;
  // The click happens at the row's top-left corner.
  EventRecord click = event;
  Rect r;
  // Asked for after the scroll, so the point is where the row now stands. Only `where` changes;
  // the time and modifiers remain those of the key.
  if (GetLocalCellRect(cell, r)) {
    Point p{r.top, r.left};
    LocalToPortPoint(p);
    PortToGlobalPoint(p);
    click.where = p;
  }
  EvtClick(click);
}

void TTreeView::DoTypeSelection(EventRecord const& event) {
  mTypeAhead.Add(event.CharCode(), event.when);
  // Only exposed rows are candidates, so a node under a collapsed parent cannot be found by
  // typing. Candidates count from 0 and rows from 1: candidate 2 is exposed row 3.
  int best = mTypeAhead.BestMatch(
      int(mRows),
      [this](int i) -> const char* {
        TTreeNode* node = NodeOfRow(TableIndexT(i) + 1);
        return node != nullptr ? node->Text.c_str() : nullptr;
      },
      -1);
  // The -1 passed as the initial answer means that nothing matched, and the selection then stays.
  // Otherwise the exposed row is turned into the wide-open one that KeyboardSelectRow expects.
  if (best >= 0) KeyboardSelectRow(int(GetWideOpenIndex(TableIndexT(best) + 1)), event);
}
