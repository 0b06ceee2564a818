// The node-array tree, the disclosure triangle and the hierarchy table.
#include "platform/hierarchy_table.h"

#include <algorithm>
#include <limits>

#include "platform/control_drawing.h"
#include "platform/mouse_polling.h"
#include "platform/quickdraw.h"
#include "platform/window.h"

// ---------------------------------------------------------------------------------------
// The tree.

void LNodeArrayTree::Rebuild() const {
  // Runs at the head of the lookups that need the visible rows, so expanding several nodes in turn
  // costs one walk at the next lookup rather than one per change.
  if (!mDirty) return;
  mDirty = false;
  mExposed.clear();
  // Slot i holds how many of the first i nodes show; the extra slot 0 lets node 1 be compared with
  // its predecessor like any other. For levels 0,1,1,0 with the first node collapsed, mExposed
  // becomes {1,4} and mExposedUpTo {0,1,1,1,2}.
  mExposedUpTo.assign(mNodes.size() + 1, 0);
  // Below a node that is hidden or collapsed, every deeper node is hidden: `hiddenBelow`
  // is the level of the nearest such node, while the walk is inside its subtree.
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  // Level 0 is a real level, so "not hiding" needs a value of its own.
  uint32_t hiddenBelow = kNone;
  for (size_t i = 0; i < mNodes.size(); ++i) {
    const Node& node = mNodes[i];
    // A node no deeper than the hiding one lies outside its subtree. This has to come before the
    // test of whether the node itself shows.
    if (hiddenBelow != kNone && node.level <= hiddenBelow) hiddenBelow = kNone;
    bool shows = hiddenBelow == kNone;
    if (shows) mExposed.push_back(TableIndexT(i + 1));
    mExposedUpTo[i + 1] = uint32_t(mExposed.size());
    // Only a showing node may start hiding. If a collapsed node inside a hidden subtree replaced
    // the level with its own deeper one, its next sibling would end the hiding too early and show.
    if (shows && !node.expanded) hiddenBelow = node.level;
  }
}

uint32_t LNodeArrayTree::CountExposedNodes() const {
  Rebuild();
  return uint32_t(mExposed.size());
}

// A node shows when the running count steps up at it, and the count is then its visible row
// number. With counts {0,1,1,1,2}, node 4 gives 2, while node 3 sees 1 on both sides and gives 0,
// meaning hidden.
TableIndexT LNodeArrayTree::GetExposedIndex(TableIndexT wideOpen) const {
  if (!Holds(wideOpen)) return 0;
  Rebuild();
  uint32_t upTo = mExposedUpTo[wideOpen];
  return upTo != mExposedUpTo[wideOpen - 1] ? upTo : 0;
}

// The inverse of GetExposedIndex; a row outside the visible range gives 0, which is no node.
TableIndexT LNodeArrayTree::GetWideOpenIndex(TableIndexT exposed) const {
  Rebuild();
  return exposed >= 1 && exposed <= mExposed.size() ? mExposed[exposed - 1] : 0;
}

uint32_t LNodeArrayTree::GetNestingLevel(TableIndexT wideOpen) const {
  return Holds(wideOpen) ? mNodes[wideOpen - 1].level : 0;
}

bool LNodeArrayTree::IsCollapsable(TableIndexT wideOpen) const {
  return Holds(wideOpen) && mNodes[wideOpen - 1].collapsable;
}

void LNodeArrayTree::MakeCollapsable(TableIndexT wideOpen, bool collapsable) {
  if (Holds(wideOpen)) mNodes[wideOpen - 1].collapsable = collapsable;
}

bool LNodeArrayTree::IsExpanded(TableIndexT wideOpen) const {
  return Holds(wideOpen) && mNodes[wideOpen - 1].expanded;
}

// Nodes are stored parent first, so the parent is the nearest earlier node of a lower level. 0
// stands for a top-level node as well as for an index outside the tree.
TableIndexT LNodeArrayTree::GetParentIndex(TableIndexT wideOpen) const {
  if (!Holds(wideOpen)) return 0;
  uint32_t level = mNodes[wideOpen - 1].level;
  if (level == 0) return 0;
  for (TableIndexT i = wideOpen - 1; i >= 1; --i)
    if (mNodes[i - 1].level < level) return i;
  return 0;
}

uint32_t LNodeArrayTree::CountAllDescendents(TableIndexT wideOpen) const {
  if (!Holds(wideOpen)) return 0;
  uint32_t level = mNodes[wideOpen - 1].level;
  // As a zero-based position, wideOpen is already the node after this one. The subtree is the
  // unbroken run of deeper nodes from there.
  size_t end = wideOpen;
  while (end < mNodes.size() && mNodes[end].level > level) ++end;
  return uint32_t(end - wideOpen);
}

uint32_t LNodeArrayTree::CountExposedDescendents(TableIndexT wideOpen) const {
  if (!Holds(wideOpen)) return 0;
  Rebuild();
  // The subtree is contiguous, so the difference of the counts at its two ends is the number of
  // its nodes that show. It is 0 when the node is collapsed or itself hidden.
  TableIndexT last = wideOpen + CountAllDescendents(wideOpen);
  return mExposedUpTo[last] - mExposedUpTo[wideOpen];
}

// A new sibling goes behind the whole subtree of the node it follows: for levels 0,1,1,0,
// following node 1 gives position 4. 0 asks for the front, and an index past the end gives the
// place after the last node.
TableIndexT LNodeArrayTree::SiblingPosition(TableIndexT afterWideOpen) const {
  if (afterWideOpen == 0) return 1;
  if (!Holds(afterWideOpen)) return TableIndexT(mNodes.size() + 1);
  return afterWideOpen + CountAllDescendents(afterWideOpen) + 1;
}

// Here at is the number of nodes that stay in front, and the result is the one-based index of the
// first new node. The caller must settle shows before the call, from the state of the parent or
// sibling.
TableIndexT LNodeArrayTree::Insert(uint32_t count, size_t at, uint32_t level, bool collapsable, bool shows) {
  mNodes.insert(mNodes.begin() + ptrdiff_t(at), count, Node{level, collapsable, false});
  // Patching is only right for arrays that are up to date; when they are stale, the next Rebuild
  // takes in the new nodes anyway.
  if (!mDirty) {
    // The new nodes are collapsed and childless, and the node after them is no deeper:
    // no other node changes whether it shows. Rows after them move down by `count`.
    const uint32_t before = mExposedUpTo[at];
    const uint32_t added = shows ? count : 0;
    // The later counts are raised before the new slots open, while the old positions still hold.
    // Adding one showing node between two top-level ones turns {0,1,2} into {0,1,3}, then
    // {0,1,0,3}, and the fill below gives {0,1,2,3}.
    for (size_t i = at + 1; i < mExposedUpTo.size(); ++i) mExposedUpTo[i] += added;
    mExposedUpTo.insert(mExposedUpTo.begin() + ptrdiff_t(at + 1), count, 0);
    // Hidden new nodes repeat the count before them, which is what GetExposedIndex reads as
    // hidden.
    for (uint32_t k = 0; k < count; ++k) mExposedUpTo[at + 1 + k] = before + (shows ? k + 1 : 0);
    // The visible nodes behind the insertion get higher indices even when the new nodes are
    // hidden.
    for (size_t i = before; i < mExposed.size(); ++i) mExposed[i] += count;
    if (shows) {
      mExposed.insert(mExposed.begin() + ptrdiff_t(before), count, 0);
      for (uint32_t k = 0; k < count; ++k) mExposed[before + k] = TableIndexT(at + 1 + k);
    }
  }
  return TableIndexT(at + 1);
}

TableIndexT LNodeArrayTree::InsertSiblingNodes(uint32_t count, TableIndexT afterWideOpen, bool collapsable) {
  if (count == 0) return 0;
  if (!Holds(afterWideOpen)) return Insert(count, SiblingPosition(afterWideOpen) - 1, 0, collapsable, true);
  // A sibling shows exactly when the node it follows does: they share their ancestors.
  const bool shows = GetExposedIndex(afterWideOpen) != 0;
  return Insert(count, SiblingPosition(afterWideOpen) - 1, mNodes[afterWideOpen - 1].level, collapsable, shows);
}

// The new nodes become the first children, directly behind the parent. Without a valid parent they
// go to the front of the tree at level 0.
TableIndexT LNodeArrayTree::InsertChildNodes(uint32_t count, TableIndexT parentWideOpen, bool collapsable) {
  if (count == 0) return 0;
  if (!Holds(parentWideOpen)) return Insert(count, 0, 0, collapsable, true);
  // Children show only if the parent is open and shows itself; adding them does not open a closed
  // parent.
  const bool shows = mNodes[parentWideOpen - 1].expanded && GetExposedIndex(parentWideOpen) != 0;
  Node& parent = mNodes[parentWideOpen - 1];
  // ExpandNode refuses a node that is not collapsable, so a parent has to become so with its first
  // child.
  parent.collapsable = true;
  // The level is passed by value: inserting may move the storage of mNodes, after which the parent
  // reference must not be used.
  return Insert(count, parentWideOpen, parent.level + 1, collapsable, shows);
}

TableIndexT LNodeArrayTree::AddLastChildNode(TableIndexT parentWideOpen, bool collapsable) {
  if (!Holds(parentWideOpen)) return Insert(1, mNodes.size(), 0, collapsable, true);
  // Behind the parent's whole subtree, so deeper descendants of an earlier child stay with that
  // child.
  size_t at = parentWideOpen + CountAllDescendents(parentWideOpen);
  const bool shows = mNodes[parentWideOpen - 1].expanded && GetExposedIndex(parentWideOpen) != 0;
  Node& parent = mNodes[parentWideOpen - 1];
  parent.collapsable = true;
  return Insert(1, at, parent.level + 1, collapsable, shows);
}

void LNodeArrayTree::RemoveNode(TableIndexT wideOpen, uint32_t& totalRemoved, uint32_t& exposedRemoved) {
  totalRemoved = exposedRemoved = 0;
  if (!Holds(wideOpen)) return;
  // The parent and both counts are read while the subtree is still in place. The parent's index
  // stays valid after the erase because it lies in front.
  TableIndexT parent = GetParentIndex(wideOpen);
  totalRemoved = 1 + CountAllDescendents(wideOpen);
  exposedRemoved = GetExposedIndex(wideOpen) != 0 ? 1 + CountExposedDescendents(wideOpen) : 0;
  auto first = mNodes.begin() + ptrdiff_t(wideOpen - 1);
  mNodes.erase(first, first + ptrdiff_t(totalRemoved));
  if (!mDirty) {
    // A whole subtree goes: whether any other node shows stays as it was. Rows after it
    // move up by `totalRemoved`.
    const size_t at = wideOpen - 1;
    const uint32_t before = mExposedUpTo[at];
    mExposedUpTo.erase(mExposedUpTo.begin() + ptrdiff_t(at + 1), mExposedUpTo.begin() + ptrdiff_t(at + 1 + totalRemoved));
    // With levels 0,1,1,0 all showing, removing node 1 takes 3 nodes: counts {0,1,2,3,4} shrink to
    // {0,4} and then {0,1}, and the visible list {1,2,3,4} to {4} and then {1}.
    for (size_t i = at + 1; i < mExposedUpTo.size(); ++i) mExposedUpTo[i] -= exposedRemoved;
    mExposed.erase(mExposed.begin() + ptrdiff_t(before), mExposed.begin() + ptrdiff_t(before + exposedRemoved));
    for (size_t i = before; i < mExposed.size(); ++i) mExposed[i] -= totalRemoved;
  }
  // A parent left without children has nothing to disclose.
  if (parent != 0 && CountAllDescendents(parent) == 0) mNodes[parent - 1].collapsable = false;
}

void LNodeArrayTree::RemoveAllNodes() {
  mNodes.clear();
  // The visibility arrays keep their old contents until the next Rebuild, so they may not be read
  // directly before it.
  mDirty = true;
}

// Returns true only when the flag changed; ExpandRow relies on this so as not to insert the same
// visible rows twice.
bool LNodeArrayTree::ExpandNode(TableIndexT wideOpen) {
  if (!IsCollapsable(wideOpen) || IsExpanded(wideOpen)) return false;
  mNodes[wideOpen - 1].expanded = true;
  mDirty = true;
  return true;
}

bool LNodeArrayTree::CollapseNode(TableIndexT wideOpen) {
  if (!IsExpanded(wideOpen)) return false;
  mNodes[wideOpen - 1].expanded = false;
  mDirty = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// The triangle.

namespace LDropFlag {

void Draw(const Rect& box, bool open, bool hilited) {
  if (EmptyRect(box)) return;
  EraseRect(box);
  SStdControlLook look;
  look.value = open ? 1 : 0;
  look.pressed = hilited;
  DrawStandardControl(EStdControl::DisclosureTriangle, box, look);
}

bool TrackClick(LPane* pane, const Rect& box, const std::function<void(bool hilited)>& draw) {
  LWindow* window = pane->GetContainingWindow();
  // The point is taken by value, so the conversion to the pane's local coordinates, in which the
  // box is given, leaves the caller's global point alone.
  auto inBox = [&](Point global) {
    pane->GlobalToPortPoint(global);
    pane->PortToLocalPoint(global);
    return PtInRect(global, box);
  };
  // The caller has already found the press to be inside the box, so the triangle starts out
  // pressed.
  bool inside = true;
  draw(true);
  Point global;
  while (UMousePolling::Poll(global, window)) {
    bool now = inBox(global);
    // Redraws only when the mouse crosses the edge of the box, not at every poll.
    if (now == inside) continue;
    inside = now;
    draw(inside);
  }
  // Judged by the last point left by Poll rather than by inside, which is updated only while the
  // loop runs. A window that is no longer active cancels the click.
  bool released = (window == nullptr || window->IsActive()) && inBox(global);
  if (inside) draw(false);
  return released;
}

}  // namespace LDropFlag

// ---------------------------------------------------------------------------------------
// The table.

LHierarchyTable::LHierarchyTable(const SPaneInfo& pane, const SViewInfo& view) : LTableView(pane, view) {}

LHierarchyTable::LHierarchyTable(LStream* stream) : LTableView(stream) {}

LHierarchyTable::~LHierarchyTable() = default;

void LHierarchyTable::GetWideOpenTableSize(TableIndexT& rows, TableIndexT& cols) const {
  rows = mTree.CountNodes();
  cols = mCols;
}

void LHierarchyTable::MakeCollapsable(TableIndexT wideOpenRow, bool collapsable) {
  // Both sides are negated so that they compare as plain truth values; an unchanged flag causes no
  // repaint.
  if (!mTree.IsCollapsable(wideOpenRow) == !collapsable) return;
  mTree.MakeCollapsable(wideOpenRow, collapsable);
  if (TableIndexT e = GetExposedIndex(wideOpenRow)) RefreshCellRange(STableCell(e, 1), STableCell(e, mCols));
}

TableIndexT LHierarchyTable::InsertSiblingRows(uint32_t count, TableIndexT afterWideOpen, const void* data,
                                               uint32_t size, bool collapsable, bool refresh) {
  if (count == 0) return 0;
  // Worked out before the tree changes, because the storage and the tree must open the gap at the
  // same wide-open place.
  TableIndexT first = mTree.SiblingPosition(afterWideOpen);
  if (GetTableStorage()) GetTableStorage()->InsertRows(count, first - 1, data, size);
  mTree.InsertSiblingNodes(count, afterWideOpen, collapsable);
  // The table itself counts only visible rows, so it grows only if the new rows show. They go
  // behind visible row e - 1: if the first new row is the third visible one, the insertion follows
  // row 2.
  if (TableIndexT e = GetExposedIndex(first)) InsertTableRows(count, e - 1, refresh);
  return first;
}

TableIndexT LHierarchyTable::InsertChildRows(uint32_t count, TableIndexT parentWideOpen, const void* data,
                                             uint32_t size, bool collapsable, bool refresh) {
  if (count == 0) return 0;
  if (parentWideOpen < 1 || parentWideOpen > mTree.CountNodes())
    return InsertSiblingRows(count, 0, data, size, collapsable, refresh);
  // Read before the tree sets the flag: a parent that only now becomes collapsable has to be
  // repainted to gain its triangle.
  bool hadFlag = mTree.IsCollapsable(parentWideOpen);
  if (GetTableStorage()) GetTableStorage()->InsertRows(count, parentWideOpen, data, size);
  TableIndexT first = mTree.InsertChildNodes(count, parentWideOpen, collapsable);
  if (TableIndexT e = GetExposedIndex(first)) InsertTableRows(count, e - 1, refresh);
  TableIndexT parent = GetExposedIndex(parentWideOpen);
  if (refresh && !hadFlag && parent != 0) RefreshCellRange(STableCell(parent, 1), STableCell(parent, mCols));
  return first;
}

TableIndexT LHierarchyTable::AddLastChildRow(TableIndexT parentWideOpen, const void* data, uint32_t size,
                                             bool collapsable, bool refresh) {
  bool holds = parentWideOpen >= 1 && parentWideOpen <= mTree.CountNodes();
  // Must agree with the place AddLastChildNode picks, since the storage is filled from this index
  // before the tree is changed.
  TableIndexT first = holds ? parentWideOpen + mTree.CountAllDescendents(parentWideOpen) + 1 : mTree.CountNodes() + 1;
  bool hadFlag = mTree.IsCollapsable(parentWideOpen);
  if (GetTableStorage()) GetTableStorage()->InsertRows(1, first - 1, data, size);
  mTree.AddLastChildNode(parentWideOpen, collapsable);
  if (TableIndexT e = GetExposedIndex(first)) InsertTableRows(1, e - 1, refresh);
  TableIndexT parent = holds ? GetExposedIndex(parentWideOpen) : 0;
  if (refresh && !hadFlag && parent != 0) RefreshCellRange(STableCell(parent, 1), STableCell(parent, mCols));
  return first;
}

void LHierarchyTable::InsertRows(uint32_t count, TableIndexT afterWideOpen, const void* data, uint32_t size,
                                 bool refresh) {
  InsertSiblingRows(count, afterWideOpen, data, size, false, refresh);
}

void LHierarchyTable::RemoveRows(uint32_t count, TableIndexT fromWideOpen, bool refresh) {
  // Each pass removes one node with its whole subtree, and the next node then slides into the same
  // index. For levels 0,1,1,0, a count of 2 from row 1 therefore removes all four rows, not two.
  for (uint32_t k = 0; k < count && fromWideOpen >= 1 && fromWideOpen <= mTree.CountNodes(); ++k) {
    TableIndexT parent = mTree.GetParentIndex(fromWideOpen);
    TableIndexT exposed = GetExposedIndex(fromWideOpen);
    uint32_t total = 1 + mTree.CountAllDescendents(fromWideOpen);
    if (GetTableStorage()) GetTableStorage()->RemoveRows(total, fromWideOpen);
    uint32_t removed, exposedRemoved;
    mTree.RemoveNode(fromWideOpen, removed, exposedRemoved);
    if (exposedRemoved != 0) RemoveTableRows(exposedRemoved, exposed, refresh);
    // A parent that is no longer collapsable is repainted without its triangle. Its visible row is
    // looked up after the removal.
    if (TableIndexT e = parent != 0 && !mTree.IsCollapsable(parent) ? GetExposedIndex(parent) : 0; e && refresh)
      RefreshCellRange(STableCell(e, 1), STableCell(e, mCols));
  }
}

void LHierarchyTable::RemoveAllRows(bool refresh) {
  // The storage needs the count of all nodes, hidden ones included, so it is told before the tree
  // is emptied; mRows below counts the visible rows.
  if (GetTableStorage()) GetTableStorage()->RemoveRows(mTree.CountNodes(), 1);
  mTree.RemoveAllNodes();
  RemoveTableRows(mRows, 1, refresh);
}

void LHierarchyTable::ExposeDescendants(TableIndexT wideOpenRow, bool refresh) {
  TableIndexT e = GetExposedIndex(wideOpenRow);
  if (e == 0) return;
  // The node must already be marked expanded, or the count would be 0. Descendants that were left
  // open deeper down are counted too, so they reappear in one insertion.
  InsertTableRows(mTree.CountExposedDescendents(wideOpenRow), e, false);
  if (refresh) RefreshFromRow(e);
}

void LHierarchyTable::ExpandRow(TableIndexT wideOpenRow) {
  if (mTree.ExpandNode(wideOpenRow)) ExposeDescendants(wideOpenRow, true);
}

void LHierarchyTable::CollapseRow(TableIndexT wideOpenRow) {
  TableIndexT e = GetExposedIndex(wideOpenRow);
  // Counted before the collapse, since afterwards no descendant shows and the number of rows to
  // take out would be lost.
  uint32_t shown = e != 0 ? mTree.CountExposedDescendents(wideOpenRow) : 0;
  if (!mTree.CollapseNode(wideOpenRow) || e == 0) return;
  // Asked for while the table still has the rows that are about to go.
  RefreshFromRow(e);
  RemoveTableRows(shown, e + 1, false);
}

void LHierarchyTable::DeepExpandRow(TableIndexT wideOpenRow) {
  ExpandRow(wideOpenRow);
  // Expanding changes no descendant count, so the end of the subtree can be fixed before the loop.
  // Going downwards, each parent is opened before its children.
  TableIndexT last = wideOpenRow + mTree.CountAllDescendents(wideOpenRow);
  for (TableIndexT i = wideOpenRow + 1; i <= last; ++i)
    if (mTree.IsCollapsable(i)) ExpandRow(i);
}

void LHierarchyTable::DeepCollapseRow(TableIndexT wideOpenRow) {
  CollapseRow(wideOpenRow);
  // Everything below is hidden now: only the tree's flags change.
  TableIndexT last = wideOpenRow + mTree.CountAllDescendents(wideOpenRow);
  for (TableIndexT i = wideOpenRow + 1; i <= last; ++i) mTree.CollapseNode(i);
}

void LHierarchyTable::RevealRow(TableIndexT wideOpenRow) {
  std::vector<TableIndexT> ancestors;
  for (TableIndexT p = mTree.GetParentIndex(wideOpenRow); p != 0; p = mTree.GetParentIndex(p))
    ancestors.push_back(p);
  // The list was gathered from the nearest ancestor outwards, so it is walked backwards to open
  // the outermost first. The row's own expanded state is left alone.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) ExpandRow(*it);
}

void LHierarchyTable::CalcCellFlagRect(const STableCell& cell, Rect& box) {
  Rect r;
  box = Rect{};
  if (!GetLocalCellRect(cell, r)) return;
  // Each level indents by 16 pixels: a cell starting at 10 with a node at level 3 has its triangle
  // from 58 to 74. The cap of 1000 levels keeps the product at 16000 or less.
  int left = r.left + int(std::min<uint32_t>(GetNestingLevel(GetWideOpenIndex(cell.row)), 1000)) * 16;
  box = MakeRect(left, r.top, left + 16, r.top + 16);
}

void LHierarchyTable::DrawDropFlag(const STableCell& cell, TableIndexT wideOpenRow) {
  Rect box;
  CalcCellFlagRect(cell, box);
  LDropFlag::Draw(box, IsExpanded(wideOpenRow), mFlagHilited);
}

void LHierarchyTable::ClickSelf(const SMouseDownEvent& mouseDown) {
  SPoint32 image;
  LocalToImagePoint(mouseDown.whereLocal, image);
  STableCell cell;
  if (GetCellHitBy(image, cell)) {
    // The hit cell counts visible rows, while the tree's questions take wide-open indices.
    TableIndexT row = GetWideOpenIndex(cell.row);
    Rect box;
    if (IsCollapsable(row)) CalcCellFlagRect(cell, box);
    if (!EmptyRect(box) && PtInRect(mouseDown.whereLocal, box)) {
      bool open = IsExpanded(row);
      bool released = LDropFlag::TrackClick(this, box, [&](bool hilited) {
        if (!FocusExposed()) return;
        StColorState colours;
        ApplyForeAndBackColors();
        // Raised only around this one drawing, so that the cell's triangle is otherwise drawn
        // unpressed.
        mFlagHilited = hilited;
        DrawDropFlag(cell, row);
        mFlagHilited = false;
      });
      if (!released) {
        RefreshCell(cell);  // whatever the triangle's drawing covered
        return;
      }
      bool deep = (mouseDown.macEvent.modifiers & (optionKey | rightOptionKey)) != 0;
      // Uses the state from before tracking. With either Option key held, the whole subtree
      // follows the clicked row.
      if (open)
        deep ? DeepCollapseRow(row) : CollapseRow(row);
      else
        deep ? DeepExpandRow(row) : ExpandRow(row);
      return;
    }
  }
  // Reached by clicks beside a triangle, on a row without one or outside the cells; clicks on a
  // triangle have returned above.
  LTableView::ClickSelf(mouseDown);
}
