// The tree's nodes: TTreeNode, the collection TTreeNodes, and the tree view's operations
// that place, find, walk, expand, delete and sort nodes in its table.
#include <algorithm>
#include <memory>
#include <vector>

#include "widgets/controls/tree_view.h"

// ---------------------------------------------------------------------------------------
// TTreeNode

TTreeNode::TTreeNode(TTreeNode* parent, AnsiString text, TTreeView* view)
    : Parent(parent), Text(std::move(text)), TreeView(view) {}

// Counts parent links without looking at the table; a top-level node is at level 0.
int32_t TTreeNode::GetProperty_Level() {
  int32_t level = 0;
  for (TTreeNode* p = Parent; p != nullptr; p = p->Parent) ++level;
  return level;
}

// In wide-open order, which counts rows hidden by collapsed parents too, a first child comes
// directly after its parent, so one look at the next row settles it.
bool TTreeNode::GetProperty_HasChildren() {
  int row = TreeView->GetWideOpenIndex(this);
  if (row == 0) return false;
  TTreeNode* next = TreeView->GetNodeFromIndex(row + 1);
  return next != nullptr && next->Parent == this;
}

// Visible here means exposed, with no collapsed ancestor hiding the row; the row may still be
// scrolled out of the frame.
bool TTreeNode::GetProperty_IsVisible() { return TreeView->IsExposedRow(TreeView->GetWideOpenIndex(this)); }

int32_t TTreeNode::GetProperty_Count() {
  int row = TreeView->GetWideOpenIndex(this);
  if (row == 0) return 0;
  // Only the node's descendants can have it as parent.
  int last = row + int(TreeView->GetCollapsableTree()->CountAllDescendents(TableIndexT(row)));
  int32_t count = 0;
  for (int i = row + 1; i <= last; ++i)
    if (TreeView->GetNodeFromIndex(i)->Parent == this) ++count;
  return count;
}

TTreeNode* TTreeNode::GetProperty_Item(int index) {
  int row = TreeView->GetWideOpenIndex(this);
  if (row == 0 || index < 0) return nullptr;
  int last = row + int(TreeView->GetCollapsableTree()->CountAllDescendents(TableIndexT(row)));
  for (int i = row + 1; i <= last; ++i) {
    TTreeNode* node = TreeView->GetNodeFromIndex(i);
    // The index counts down only at direct children, because the parent test comes first;
    // grandchildren in between use up nothing.
    if (node->Parent == this && index-- == 0) return node;
  }
  return nullptr;
}

TTreeNode* TTreeNode::getChild(int index) { return GetProperty_Item(index); }

bool TTreeNode::GetProperty_Expanded() {
  int row = TreeView->GetWideOpenIndex(this);
  return row != 0 && TreeView->IsExpanded(TableIndexT(row));
}

// Returns the value asked for, even when the node has no children and stays as it was.
bool TTreeNode::SetProperty_Expanded(bool expanded) {
  if (expanded)
    Expand(false);
  else
    Collapse(false);
  return expanded;
}

void TTreeNode::Expand(bool recurse) { ExpandOrCollapse(true, recurse); }

void TTreeNode::Collapse(bool recurse) { ExpandOrCollapse(false, recurse); }

void TTreeNode::ExpandOrCollapse(bool expand, bool recurse) {
  // A wide-open row number does not change when rows are expanded or collapsed, so it still names
  // this node afterwards. The exposed row is looked up only then, and is 0 when an ancestor hides
  // the node.
  TableIndexT row = TableIndexT(TreeView->GetWideOpenIndex(this));
  if (row == 0 || !GetProperty_HasChildren()) return;
  if (expand)
    recurse ? TreeView->DeepExpandRow(row) : TreeView->ExpandRow(row);
  else
    recurse ? TreeView->DeepCollapseRow(row) : TreeView->CollapseRow(row);
  // The button shows the new state.
  if (TableIndexT exposed = TreeView->GetExposedIndex(row)) TreeView->RefreshCell(STableCell(exposed, 1));
}

TRect TTreeNode::DisplayRect(bool textOnly) { return TreeView->NodeDisplayRect(this, textOnly); }

TTreeNode* TTreeNode::GetNext() { return TreeView->GetNextNode(this); }

TTreeNode* TTreeNode::getFirstChild() {
  int row = TreeView->GetWideOpenIndex(this);
  if (row == 0) return nullptr;
  TTreeNode* next = TreeView->GetNodeFromIndex(row + 1);
  return next != nullptr && next->Parent == this ? next : nullptr;
}

TTreeNode* TTreeNode::getNextSibling() {
  int row = TreeView->GetWideOpenIndex(this);
  if (row == 0) return nullptr;
  // In wide-open order what follows a node's subtree is its next sibling, if any.
  int after = row + int(TreeView->GetCollapsableTree()->CountAllDescendents(TableIndexT(row))) + 1;
  TTreeNode* next = TreeView->GetNodeFromIndex(after);
  // With A in row 1, its children B and C in rows 2 and 3, and D in row 4, B finds C. C finds D,
  // whose parent is not A, so C has no next sibling.
  return next != nullptr && next->Parent == Parent ? next : nullptr;
}

// Walks back over the subtrees of earlier siblings, whose nodes have other parents. A top-level
// node has a null Parent, which no row equals, so its walk can go on to row 1. A node not in the
// table starts below row 1 and gets null.
TTreeNode* TTreeNode::getPrevSibling() {
  int row = TreeView->GetWideOpenIndex(this);
  for (int i = row - 1; i >= 1; --i) {
    TTreeNode* node = TreeView->GetNodeFromIndex(i);
    if (node == Parent) break;  // no earlier sibling below the parent
    if (node->Parent == Parent) return node;
  }
  return nullptr;
}

// Goes on in wide-open order, past rows that collapsed parents hide, to the next exposed one, at
// whatever level it is.
TTreeNode* TTreeNode::GetNextVisible() {
  int row = TreeView->GetWideOpenIndex(this);
  if (row == 0) return nullptr;
  for (int i = row + 1, n = TreeView->Count(); i <= n; ++i)
    if (TreeView->IsExposedRow(i)) return TreeView->GetNodeFromIndex(i);
  return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() {
  int row = TreeView->GetWideOpenIndex(this);
  for (int i = row - 1; i >= 1; --i)
    if (TreeView->IsExposedRow(i)) return TreeView->GetNodeFromIndex(i);
  return nullptr;
}

void TTreeNode::MakeVisible() { TreeView->MakeNodeVisible(this); }

void TTreeNode::Delete() { TreeView->DeleteNode(this); }

// ---------------------------------------------------------------------------------------
// TTreeNodes

int32_t TTreeNodes::GetProperty_Count() { return mTreeView->Count(); }

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, AnsiString text) { return mTreeView->Add(sibling, std::move(text)); }

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, AnsiString text) {
  return mTreeView->AddFirst(sibling, std::move(text));
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, AnsiString text) {
  return mTreeView->AddChild(parent, std::move(text));
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, AnsiString text) {
  return mTreeView->AddChildFirst(parent, std::move(text));
}

TTreeNode* TTreeNodes::Insert(TTreeNode* node, AnsiString text) { return mTreeView->Insert(node, std::move(text)); }

void TTreeNodes::Clear() { mTreeView->ClearNodes(); }

TTreeNode* TTreeNodes::GetFirstNode() { return mTreeView->GetFirstNode(); }

// Counts top-level nodes only. With A, its child B, and then C at the top level, index 1 is C.
TTreeNode* TTreeNodes::GetNode(int index) {
  if (index < 0) return nullptr;
  for (TTreeNode* node = mTreeView->GetFirstNode(); node != nullptr; node = node->getNextSibling())
    if (index-- == 0) return node;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// The tree view's node operations.

TTreeNode* TTreeView::NodeAt(TableIndexT wideOpen) const {
  // While the table still uses the storage made in InitTreeView the pointer is read straight from
  // it; with another storage it goes through the table's cell data.
  if (mNodeStorage != nullptr && GetTableStorage() == mNodeStorage) return StoredNode(wideOpen);
  TTreeNode* node = nullptr;
  // Anything but a whole pointer counts as no node.
  if (GetCellData(STableCell(wideOpen, 1), &node, sizeof node) != sizeof node) return nullptr;
  return node;
}

TTreeNode* TTreeView::NodeOfRow(TableIndexT exposedRow) const {
  return exposedRow == 0 ? nullptr : NodeAt(GetWideOpenIndex(exposedRow));
}

// Counts every node, the hidden ones too, unlike mRows, which counts the exposed rows.
int32_t TTreeView::Count() {
  TableIndexT rows, cols;
  GetWideOpenTableSize(rows, cols);
  return int32_t(rows);
}

// Returns the node's row counted from 1 over all rows, or 0 for null or a node not in the table.
// The other operations take 0 as "not here".
int TTreeView::GetWideOpenIndex(TTreeNode* node) {
  if (node == nullptr) return 0;
  if (mNodeStorage == nullptr || GetTableStorage() != mNodeStorage) {
    STableCell cell;
    return FindCellData(cell, &node, sizeof node) ? int(cell.row) : 0;
  }
  // Outward from the row the node was last known at: each step looks one row further
  // before and one further after, until both ends of the storage are passed.
  TableIndexT rows, cols;
  mNodeStorage->GetStorageSize(rows, cols);
  if (rows == 0) return 0;
  // The known row is only a hint, since inserting or removing other rows shifts it. Each candidate
  // is compared with the storage, so a stale hint costs time but cannot give a wrong row.
  const auto known = mKnownRows.find(node);
  // The table may have shrunk since the row was noted, so the start is brought back into range; a
  // node without a hint starts at row 1.
  const int64_t start = known != mKnownRows.end() ? std::clamp<int64_t>(known->second, 1, rows) : 1;
  // A node noted at row 5 and now at row 7 is found after looking at rows 5, 4, 6, 3 and 7.
  for (int64_t d = 0; start - d >= 1 || start + d <= int64_t(rows); ++d) {
    TableIndexT found = 0;
    if (start - d >= 1 && StoredNode(TableIndexT(start - d)) == node)
      found = TableIndexT(start - d);
    else if (d != 0 && start + d <= int64_t(rows) && StoredNode(TableIndexT(start + d)) == node)
      found = TableIndexT(start + d);
    if (found != 0) {
      // At distance 0 the hint was right, or the node is in row 1, where a search without a hint
      // starts anyway.
      if (d != 0) NoteRow(node, found);
      return int(found);
    }
  }
  return 0;
}

// Tells "no node" from "unknown node": null succeeds with row 0, which the callers take as the top
// level, while a node that is not in the table fails.
bool TTreeView::RowOf(TTreeNode* node, TableIndexT& row) {
  row = TableIndexT(GetWideOpenIndex(node));
  return node == nullptr || row != 0;
}

// The range is checked here, so callers may ask for the row after the last one and get null.
TTreeNode* TTreeView::GetNodeFromIndex(int wideOpenIndex) {
  if (wideOpenIndex < 1 || wideOpenIndex > Count()) return nullptr;
  return NodeAt(TableIndexT(wideOpenIndex));
}

bool TTreeView::IsExposedRow(int wideOpenIndex) {
  return GetNodeFromIndex(wideOpenIndex) != nullptr && GetExposedIndex(TableIndexT(wideOpenIndex)) != 0;
}

TTreeNode* TTreeView::GetFirstNode() { return GetNodeFromIndex(1); }

TTreeNode* TTreeView::GetNextNode(TTreeNode* node) {
  if (node == nullptr) return nullptr;
  return GetNodeFromIndex(GetWideOpenIndex(node) + 1);
}

TTreeNode* TTreeView::GetPreviousNode(TTreeNode* node) {
  int row = GetWideOpenIndex(node);
  return row > 1 ? GetNodeFromIndex(row - 1) : nullptr;
}

// Gives 0 for an empty table; PlaceAfter with row 0 puts a node before all others.
TableIndexT TTreeView::LastTopLevelRow() const {
  TableIndexT rows, cols;
  GetWideOpenTableSize(rows, cols);
  for (TableIndexT row = rows; row >= 1; --row)
    if (GetNestingLevel(row) == 0) return row;
  return 0;
}

TTreeNode* TTreeView::PlaceAfter(TTreeNode* node, TableIndexT afterWideOpen) {
  // Until the row is in, this pointer owns the node, so an exception from the insertion frees it.
  // Afterwards the tree owns it, and DeleteNode, ClearNodes or the destructor deletes it.
  std::unique_ptr<TTreeNode> owned(node);
  // The cell holds the pointer and not the node, hence the address and size of the pointer
  // variable.
  NoteRow(node, InsertSiblingRows(1, afterWideOpen, &node, sizeof node, false, true));
  return owned.release();
}

TTreeNode* TTreeView::PlaceFirstChild(TTreeNode* node, TableIndexT parentWideOpen) {
  std::unique_ptr<TTreeNode> owned(node);
  NoteRow(node, InsertChildRows(1, parentWideOpen, &node, sizeof node, false, true));
  return owned.release();
}

TTreeNode* TTreeView::AddChild(TTreeNode* parent, AnsiString text) {
  TableIndexT row;
  // The parent is checked before the node is made, so a refusal leaves nothing to free.
  if (!RowOf(parent, row)) return nullptr;
  auto* node = new TTreeNode(parent, std::move(text), this);
  if (parent == nullptr) return PlaceAfter(node, LastTopLevelRow());
  TableIndexT last = row + GetCollapsableTree()->CountAllDescendents(row);
  // A parent without descendants has no child row to insert after, so the new row goes in as its
  // first child.
  if (last == row) return PlaceFirstChild(node, row);
  // With the parent in row 3, a child in row 4 and a grandchild in row 5, lastChild ends as 4: the
  // grandchild has another parent and is passed over.
  TableIndexT lastChild = row;
  for (TableIndexT i = row + 1; i <= last; ++i)
    if (NodeAt(i)->Parent == parent) lastChild = i;
  return PlaceAfter(node, lastChild);
}

// A null parent puts the node first at the top level.
TTreeNode* TTreeView::AddChildFirst(TTreeNode* parent, AnsiString text) {
  TableIndexT row;
  if (!RowOf(parent, row)) return nullptr;
  auto* node = new TTreeNode(parent, std::move(text), this);
  return parent == nullptr ? PlaceAfter(node, 0) : PlaceFirstChild(node, row);
}

TTreeNode* TTreeView::Add(TTreeNode* sibling, AnsiString text) {
  TableIndexT row;
  if (!RowOf(sibling, row)) return nullptr;
  if (sibling == nullptr) return AddChild(nullptr, std::move(text));
  TTreeNode* parent = sibling->Parent;
  // The last of the siblings: each subtree is followed by the next sibling, if any.
  for (;;) {
    // Jumps from sibling to sibling. If the node in row 1 has two descendants and the last sibling
    // is in row 4, row goes from 1 to 4; row 5 holds no node and ends the loop.
    TTreeNode* next = NodeAt(row + GetCollapsableTree()->CountAllDescendents(row) + 1);
    if (next == nullptr || next->Parent != parent) break;
    row += GetCollapsableTree()->CountAllDescendents(row) + 1;
  }
  return PlaceAfter(new TTreeNode(parent, std::move(text), this), row);
}

TTreeNode* TTreeView::AddFirst(TTreeNode* sibling, AnsiString text) {
  TableIndexT row;
  // The row serves only to prove that the sibling is in the tree; the place comes from its parent.
  if (!RowOf(sibling, row)) return nullptr;
  TTreeNode* parent = sibling != nullptr ? sibling->Parent : nullptr;
  auto* node = new TTreeNode(parent, std::move(text), this);
  if (parent == nullptr) return PlaceAfter(node, 0);
  return PlaceFirstChild(node, TableIndexT(GetWideOpenIndex(parent)));
}

TTreeNode* TTreeView::Insert(TTreeNode* before, AnsiString text) {
  TableIndexT row;
  if (!RowOf(before, row)) return nullptr;
  TTreeNode* parent = before != nullptr ? before->Parent : nullptr;
  auto* node = new TTreeNode(parent, std::move(text), this);
  // Looks back for the sibling just before, passing over that sibling's descendants. Reaching the
  // parent first means that `before` is the first child, and the new node goes in ahead of it.
  // With a null `before` the row is 0, the loop does not run and the node becomes the first at the
  // top level.
  for (TableIndexT i = row > 0 ? row - 1 : 0; i >= 1; --i) {
    TTreeNode* earlier = NodeAt(i);
    if (earlier == parent) break;
    if (earlier->Parent == parent) return PlaceAfter(node, i);
  }
  if (parent == nullptr) return PlaceAfter(node, 0);
  return PlaceFirstChild(node, TableIndexT(GetWideOpenIndex(parent)));
}

void TTreeView::DeleteNode(TTreeNode* node) {
  TableIndexT row = TableIndexT(GetWideOpenIndex(node));
  if (row == 0) return;
  TableIndexT last = row + GetCollapsableTree()->CountAllDescendents(row);
  std::vector<TTreeNode*> doomed;
  doomed.reserve(last - row + 1);
  // The rows are the list of what to free, so the pointers are copied out before the rows go.
  for (TableIndexT i = row; i <= last; ++i) doomed.push_back(NodeAt(i));
  // The drop target may be any node of the subtree, and must not go on pointing to a deleted one.
  if (std::find(doomed.begin(), doomed.end(), DropTarget) != doomed.end()) DropTarget = nullptr;
  // The rows go first: the change of selection this may report still finds live nodes.
  RemoveRows(1, row, true);
  if (mShowLines || mShowRoot) Refresh();  // the lines of other rows change
  for (TTreeNode* n : doomed) {
    // The hints are keyed by address, so a deleted node's entry is dropped along with it.
    ForgetRow(n);
    delete n;
  }
}

void TTreeView::ClearNodes() {
  std::vector<TTreeNode*> doomed;
  doomed.reserve(size_t(Count()));
  for (int i = Count(); i >= 1; --i) doomed.push_back(NodeAt(TableIndexT(i)));
  DropTarget = nullptr;
  // As in DeleteNode, the rows go while the nodes they point to are still alive.
  RemoveAllRows(true);
  ScrollImageTo(0, 0, true);
  AdjustScrollBars();
  mKnownRows.clear();
  for (TTreeNode* n : doomed) delete n;
}

void TTreeView::MakeNodeVisible(TTreeNode* node) {
  TableIndexT row = TableIndexT(GetWideOpenIndex(node));
  if (row == 0) return;
  // Revealing can change the exposed row numbers, so the exposed row is asked for only afterwards.
  RevealRow(row);
  ScrollCellIntoFrame(STableCell(GetExposedIndex(row), 1));
}

// A node that is hidden or not in the tree gives a default TRect. Otherwise the cell's image
// bounds are moved by the scroll position, in 64 bits, and clamped to 32.
TRect TTreeView::NodeDisplayRect(TTreeNode* node, bool textOnly) {
  TRect out;
  TableIndexT row = TableIndexT(GetWideOpenIndex(node));
  TableIndexT exposed = GetExposedIndex(row);
  if (exposed == 0) return out;
  int32_t l, t, r, b;
  GetImageCellBounds(STableCell(exposed, 1), l, t, r, b);
  SPoint32 pos;
  GetScrollPosition(pos);  // the image point at the frame's top-left corner
  auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  int64_t left = int64_t(l) - pos.h;
  // The text part starts past the button: at level 2 with an indent of 20 and the root shown, 60
  // plus kButtonSize from the row's left edge. The whole row only leaves out the root's indent.
  if (textOnly)
    left = int64_t(ButtonLeft(0, GetNestingLevel(row))) + kButtonSize + left;
  else if (mShowRoot)
    left += mIndent;
  out.top = clamp(int64_t(t) - pos.v);
  out.left = clamp(left);
  out.bottom = clamp(int64_t(b) - pos.v);
  out.right = clamp(int64_t(r) - pos.h);
  return out;
}

// ---------------------------------------------------------------------------------------
// Sorting.

namespace {

int Depth(const TTreeNode* node) {
  int depth = 0;
  for (const TTreeNode* p = node->Parent; p != nullptr; p = p->Parent) ++depth;
  return depth;
}

}  // namespace

// A strict order, as std::stable_sort requires. It also yields depth-first order, so a parent
// always comes before its children and subtrees stay together.
bool TTreeView::SortsBefore(const TTreeNode* a, const TTreeNode* b) {
  if (a == b) return false;
  // Ancestors come before their descendants; otherwise the siblings under the nearest
  // common ancestor decide, by text without case, then with, then by where they were.
  int da = Depth(a), db = Depth(b);
  const TTreeNode* x = a;
  const TTreeNode* y = b;
  // Brings the deeper node up to the level of the other. Meeting the other on the way means it is
  // an ancestor, which settles the order without looking at text.
  for (; da > db; --da) {
    x = x->Parent;
    if (x == b) return false;
  }
  for (; db > da; --db) {
    y = y->Parent;
    if (y == a) return true;
  }
  // Both climb in step until they are siblings; at the latest that is at the top level, where both
  // parents are null.
  while (x->Parent != y->Parent) {
    x = x->Parent;
    y = y->Parent;
  }
  if (int c = x->Text.AnsiCompareIC(y->Text)) return c < 0;
  if (int c = x->Text.AnsiCompare(y->Text)) return c < 0;
  // Positions differ between nodes, so siblings with equal texts still have an order. A tie here
  // would let their subtrees mix.
  return x->mSortPosition < y->mSortPosition;
}

void TTreeView::SortByText() {
  // The rows are about to be taken out and put back, and OnChange must not report that as changes
  // of selection.
  mSuppressChange = true;
  TTreeNode* selected = GetProperty_Selected();
  const TableIndexT count = TableIndexT(Count());
  std::vector<TTreeNode*> nodes;
  nodes.reserve(count);
  for (TableIndexT row = 1; row <= count; ++row) {
    TTreeNode* node = NodeAt(row);
    // Expansion belongs to the row and is lost with it, so the node carries it over.
    node->WasExpanded = IsExpanded(row);
    // First the old row, which SortsBefore uses to break ties; as the rows go back in, it is
    // overwritten with the new one.
    node->mSortPosition = row;
    nodes.push_back(node);
  }
  std::stable_sort(nodes.begin(), nodes.end(), &TTreeView::SortsBefore);

  // In depth-first order every node goes to the end: a top-level node after the last
  // top-level one, any other as the last child of its parent, whose new row is noted as
  // it goes in (and searched for should it have moved).
  RemoveAllRows(false);
  TableIndexT lastTop = 0;
  for (TTreeNode* node : nodes) {
    TTreeNode* data = node;
    if (node->Parent == nullptr) {
      lastTop = InsertSiblingRows(1, lastTop, &data, sizeof data, false, false);
      node->mSortPosition = lastTop;
      NoteRow(node, lastTop);
      continue;
    }
    // The parent went in earlier, so its mSortPosition already holds its new row.
    TableIndexT parentRow = node->Parent->mSortPosition;
    if (NodeAt(parentRow) != node->Parent) parentRow = TableIndexT(GetWideOpenIndex(node->Parent));
    node->mSortPosition = AddLastChildRow(parentRow, &data, sizeof data, false, false);
    NoteRow(node, node->mSortPosition);
  }
  // Each row's expansion from its node, parents before children.
  for (TableIndexT row = 1; row <= count; ++row)
    if (TTreeNode* node = NodeAt(row); node != nullptr && node->WasExpanded) ExpandRow(row);
  mSuppressChange = false;

  if (selected != nullptr) {
    // A selected node that its ancestors still expose is selected again at its new exposed row.
    // Suppression is over by now, so this selection can reach OnChange.
    if (TableIndexT exposed = GetExposedIndex(TableIndexT(GetWideOpenIndex(selected)))) SelectExposedRow(exposed);
  } else if (mRows > 0) {
    SelectExposedRow(1);
  }
  Refresh();
}
