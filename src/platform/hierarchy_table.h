// The hierarchy table: a table whose rows are the nodes of a tree, shown with disclosure
// triangles that expand and collapse them.
//
// Two numberings of rows: the wide-open rows are every node of the tree in depth-first
// order (parents before their children), whether shown or not; the exposed rows are the
// rows the table shows, the nodes all of whose ancestors are expanded. The tree (the
// node-array tree) keeps per wide-open row its nesting level (0 at the top), whether it
// is collapsable (it may have children: it has a triangle) and whether it is expanded,
// and converts between the numberings. The table's storage holds the wide-open rows; its
// geometry and selector the exposed rows, so cell data are read and written by wide-open
// row while drawing, hit testing and selection work by exposed row.
//
// A node that gets a child becomes collapsable and one whose last child goes stops being
// so; a new node is collapsed. Hiding rows (collapsing, removing) drops their selection.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/table_view.h"

class LNodeArrayTree {
 public:
  uint32_t CountNodes() const { return uint32_t(mNodes.size()); }
  uint32_t CountExposedNodes() const;
  // 0 for a hidden node or an index out of range.
  TableIndexT GetExposedIndex(TableIndexT wideOpen) const;
  // 0 for an index out of range.
  TableIndexT GetWideOpenIndex(TableIndexT exposed) const;
  uint32_t GetNestingLevel(TableIndexT wideOpen) const;  // 0 out of range
  bool IsCollapsable(TableIndexT wideOpen) const;
  void MakeCollapsable(TableIndexT wideOpen, bool collapsable);
  bool IsExpanded(TableIndexT wideOpen) const;
  TableIndexT GetParentIndex(TableIndexT wideOpen) const;  // 0 for a top-level node
  uint32_t CountAllDescendents(TableIndexT wideOpen) const;
  uint32_t CountExposedDescendents(TableIndexT wideOpen) const;

  // Where InsertSiblingNodes would put its first node.
  TableIndexT SiblingPosition(TableIndexT afterWideOpen) const;
  // Each returns the wide-open index of the first new node. Siblings go after the node
  // and all its descendants, at its level (after 0: at the very top); children go first
  // under the parent, a last child after all the parent's descendants (parent 0: the top
  // level, first or last).
  TableIndexT InsertSiblingNodes(uint32_t count, TableIndexT afterWideOpen, bool collapsable);
  TableIndexT InsertChildNodes(uint32_t count, TableIndexT parentWideOpen, bool collapsable);
  TableIndexT AddLastChildNode(TableIndexT parentWideOpen, bool collapsable);
  // Removes the node and its descendants; says how many went, and how many of them showed.
  void RemoveNode(TableIndexT wideOpen, uint32_t& totalRemoved, uint32_t& exposedRemoved);
  void RemoveAllNodes();
  // True when the state changed (only collapsable nodes expand).
  bool ExpandNode(TableIndexT wideOpen);
  bool CollapseNode(TableIndexT wideOpen);

 private:
  struct Node {
    uint32_t level = 0;
    bool collapsable = false;
    bool expanded = false;
  };
  bool Holds(TableIndexT wideOpen) const { return wideOpen >= 1 && wideOpen <= mNodes.size(); }
  // `shows`: whether the new nodes are exposed (those of a sibling or of an expanded,
  // exposed parent, or at the top level).
  TableIndexT Insert(uint32_t count, size_t at, uint32_t level, bool collapsable, bool shows);
  void Rebuild() const;

  std::vector<Node> mNodes;
  // Which nodes show: the wide-open index of each exposed row, and for each wide-open row
  // the count of exposed rows up to it. Inserting and removing nodes keep them up to date
  // (neither changes whether any other node shows); expanding and collapsing mark them
  // to be worked out again when next asked.
  mutable bool mDirty = true;
  mutable std::vector<TableIndexT> mExposed;
  mutable std::vector<uint32_t> mExposedUpTo;  // [i]: exposed among rows 1 .. i
};

// The disclosure triangle: pointing right when closed, down when open, drawn with the
// style's branch indicator in a box of the current port; hilited while the mouse holds it.
namespace LDropFlag {
void Draw(const Rect& box, bool open, bool hilited);
// Follows the held mouse after a click in a box (local coordinates of the pane): `draw`
// is called with true at once and whenever the mouse comes back in, with false whenever it
// goes out and at the end. True when the button was released inside; false also when the
// pane's window stopped being active.
bool TrackClick(LPane* pane, const Rect& box, const std::function<void(bool hilited)>& draw);
}  // namespace LDropFlag

class LHierarchyTable : public LTableView {
 public:
  LHierarchyTable(const SPaneInfo& pane, const SViewInfo& view);
  explicit LHierarchyTable(LStream* stream);
  ~LHierarchyTable() override;

  LNodeArrayTree* GetCollapsableTree() { return &mTree; }
  void GetWideOpenTableSize(TableIndexT& rows, TableIndexT& cols) const override;
  TableIndexT GetWideOpenIndex(TableIndexT exposedRow) const { return mTree.GetWideOpenIndex(exposedRow); }
  TableIndexT GetExposedIndex(TableIndexT wideOpenRow) const { return mTree.GetExposedIndex(wideOpenRow); }
  uint32_t GetNestingLevel(TableIndexT wideOpenRow) const { return mTree.GetNestingLevel(wideOpenRow); }
  bool IsCollapsable(TableIndexT wideOpenRow) const { return mTree.IsCollapsable(wideOpenRow); }
  bool IsExpanded(TableIndexT wideOpenRow) const { return mTree.IsExpanded(wideOpenRow); }
  TableIndexT GetParentIndex(TableIndexT wideOpenRow) const { return mTree.GetParentIndex(wideOpenRow); }
  void MakeCollapsable(TableIndexT wideOpenRow, bool collapsable);

  // Rows by wide-open index, each filled with `data`. Each returns the wide-open index of
  // the first new row.
  TableIndexT InsertSiblingRows(uint32_t count, TableIndexT afterWideOpen, const void* data, uint32_t size,
                                bool collapsable, bool refresh);
  TableIndexT InsertChildRows(uint32_t count, TableIndexT parentWideOpen, const void* data, uint32_t size,
                              bool collapsable, bool refresh);
  TableIndexT AddLastChildRow(TableIndexT parentWideOpen, const void* data, uint32_t size, bool collapsable,
                              bool refresh);
  // Siblings that cannot be collapsed.
  void InsertRows(uint32_t count, TableIndexT afterWideOpen, const void* data = nullptr, uint32_t size = 0,
                  bool refresh = false) override;
  // Removes `count` wide-open rows from `fromWideOpen`, each with its descendants.
  void RemoveRows(uint32_t count, TableIndexT fromWideOpen, bool refresh) override;
  void RemoveAllRows(bool refresh) override;

  void ExpandRow(TableIndexT wideOpenRow);
  void CollapseRow(TableIndexT wideOpenRow);
  // The row and every collapsable row below it, parents before their children.
  void DeepExpandRow(TableIndexT wideOpenRow);
  void DeepCollapseRow(TableIndexT wideOpenRow);
  // Expands every ancestor of the row, so that it shows.
  void RevealRow(TableIndexT wideOpenRow);

  // The triangle's box of a shown cell, in local coordinates: by default 16 by 16 at the
  // cell's top left, 16 pixels further right per nesting level. An empty box has no
  // triangle to click.
  virtual void CalcCellFlagRect(const STableCell& cell, Rect& box);
  // Draws the triangle of a shown cell (its wide-open row given too) in its box.
  virtual void DrawDropFlag(const STableCell& cell, TableIndexT wideOpenRow);
  // A click in the triangle of a collapsable row tracks it and, when released inside,
  // expands or collapses the row (with Option the whole subtree); any other click is the
  // table's.
  void ClickSelf(const SMouseDownEvent& mouseDown) override;

 protected:
  bool mFlagHilited = false;  // while a click holds the triangle being drawn

 private:
  // Shows the rows of a subtree that the tree now shows, after the node's exposed row.
  void ExposeDescendants(TableIndexT wideOpenRow, bool refresh);

  LNodeArrayTree mTree;
};
