// The tree view and its nodes.
//
// TTreeNode is one node: a text, a user word, the parent link and a few display flags.
// TTreeNodes is the collection callers add, find and clear nodes through. Neither keeps a
// child list: the shape of the tree lives in the tree view's hierarchy table, whose
// storage holds one node pointer per row in wide-open order (depth first, parents before
// their children, every node whether its ancestors are expanded or not). A node's place
// is found by searching the storage for its pointer, outward from the row the view last
// knew it at (rows move only by the rows added and removed before them, so the search is
// short); its expanded state is the table's.
//
// TTreeView is the control: disclosure buttons, connecting lines, single selection,
// arrows and type-ahead, sorting by text and the item-state record. Properties, public
// operations and events count from 0; the table's cells count from 1 inside.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "platform/commander.h"
#include "platform/hierarchy_table.h"
#include "platform/table_storage.h"
#include "widgets/controls/border_style.h"
#include "widgets/controls/scroll_bars.h"
#include "widgets/controls/table_controls.h"
#include "widgets/controls/win_control.h"

class TTreeNode;
class TTreeNodes;
class TTreeView;

// ---------------------------------------------------------------------------------------
// Property classes of the nodes.

class PropertyNodeCount : public TReadOnlyProperty<PropertyNodeCount, TTreeNode, int32_t> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyNodeCount)
};
class PropertyNodeLevel : public TReadOnlyProperty<PropertyNodeLevel, TTreeNode, int32_t> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyNodeLevel)
};
class PropertyNodeHasChildren : public TReadOnlyProperty<PropertyNodeHasChildren, TTreeNode, bool> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyNodeHasChildren)
};
class PropertyNodeIsVisible : public TReadOnlyProperty<PropertyNodeIsVisible, TTreeNode, bool> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyNodeIsVisible)
};
class PropertyNodeExpanded : public TProperty<PropertyNodeExpanded, TTreeNode, bool> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyNodeExpanded)
};
// The i-th direct child; read only (writing throws -1).
class PropertyNodeItem : public TIndexedProperty<PropertyNodeItem, TTreeNode, TTreeNode*> {
 public:
  KOVA_INDEXED_PROPERTY_MEMBERS(PropertyNodeItem)
};

class PropertyNodesCount : public TReadOnlyProperty<PropertyNodesCount, TTreeNodes, int32_t> {
 public:
  KOVA_READONLY_PROPERTY_MEMBERS(PropertyNodesCount)
};
// The i-th top-level node; read only (writing throws -1).
class PropertyNodesItem : public TIndexedProperty<PropertyNodesItem, TTreeNodes, TTreeNode*> {
 public:
  KOVA_INDEXED_PROPERTY_MEMBERS(PropertyNodesItem)
};

// ---------------------------------------------------------------------------------------

class TTreeNode : public TPersistent {
 public:
  TTreeNode(TTreeNode* parent, AnsiString text, TTreeView* view);
  ~TTreeNode() override = default;
  TTreeNode(TTreeNode const&) = delete;
  TTreeNode& operator=(TTreeNode const&) = delete;

  PropertyNodeCount Count{this};
  PropertyNodeExpanded Expanded{this};
  PropertyNodeLevel Level{this};
  PropertyNodeHasChildren HasChildren{this};
  PropertyNodeIsVisible IsVisible{this};
  PropertyNodeItem Item{this};

  TTreeNode* Parent;  // null for a top-level node; never changes
  int32_t Data = 0;   // the user's word
  AnsiString Text;
  TTreeView* TreeView;
  bool WasExpanded = false;  // carries the expanded state across a sort
  bool Bold = false;
  bool Cut = false;
  bool DropHighlighted = false;
  // Image numbers the window-object layer keeps with the node; the view draws no images.
  int32_t ImageIndex = 0;
  int32_t SelectedIndex = 0;
  int32_t StateIndex = 0;
  int32_t OverlayIndex = 0;

  // The node right after this one has it as parent.
  virtual bool GetProperty_HasChildren();
  // In the table, with every ancestor expanded.
  virtual bool GetProperty_IsVisible();
  virtual int32_t GetProperty_Count();  // direct children
  virtual int32_t GetProperty_Level();  // ancestors
  virtual bool GetProperty_Expanded();
  virtual bool SetProperty_Expanded(bool expanded);
  // Nothing for a node without children. With recurse, every node of the subtree that has
  // children too, parents first.
  virtual void Expand(bool recurse);
  virtual void Collapse(bool recurse);
  // The row relative to the view's frame (top, left, bottom, right); with textOnly from
  // the right edge of the disclosure box. All 0 while the node is not shown.
  virtual TRect DisplayRect(bool textOnly);

  TTreeNode* GetNext();        // depth first; null after the last
  TTreeNode* getFirstChild();
  TTreeNode* getNextSibling();
  TTreeNode* getPrevSibling();
  TTreeNode* getChild(int index);  // as Item
  TTreeNode* GetNextVisible();
  TTreeNode* GetPrevVisible();
  void MakeVisible();
  void Delete();

  TTreeNode* GetProperty_Item(int index);

 private:
  friend class TTreeView;
  void ExpandOrCollapse(bool expand, bool recurse);
  uint32_t mSortPosition = 0;  // the wide-open row before a sort, its tie-break
};

class TTreeNodes : public TPersistent {
 public:
  explicit TTreeNodes(TTreeView* view) : mTreeView(view) {}
  TTreeNodes(TTreeNodes const&) = delete;
  TTreeNodes& operator=(TTreeNodes const&) = delete;

  PropertyNodesCount Count{this};
  PropertyNodesItem Item{this};

  virtual int32_t GetProperty_Count();  // all nodes

  TTreeNode* Add(TTreeNode* sibling, AnsiString text);
  TTreeNode* AddFirst(TTreeNode* sibling, AnsiString text);
  TTreeNode* AddChild(TTreeNode* parent, AnsiString text);
  TTreeNode* AddChildFirst(TTreeNode* parent, AnsiString text);
  TTreeNode* Insert(TTreeNode* node, AnsiString text);
  void Clear();
  TTreeNode* GetFirstNode();
  TTreeNode* GetNode(int index);  // the index-th top-level node, or null
  TTreeNode* GetProperty_Item(int index) { return GetNode(index); }
  TTreeView* GetTreeView() const { return mTreeView; }

 private:
  TTreeView* mTreeView;
};

// ---------------------------------------------------------------------------------------
// The view.

// The item-state record of GetItem and SetItem.
struct TV_ITEM {
  TTreeNode* node = nullptr;
  uint32_t zero = 0;  // must be 0
  uint32_t state = 0;
  uint32_t mask = 0;
};
constexpr uint32_t kTreeStateBold = 0x01;
constexpr uint32_t kTreeStateCut = 0x02;
constexpr uint32_t kTreeStateDropHighlighted = 0x04;
constexpr uint32_t kTreeStateExpanded = 0x08;
constexpr uint32_t kTreeStateSelected = 0x20;

// The change closure: the view and the node now selected (null for none).
using TTVChangedEvent = TClosure<TObject*, TTreeNode*>;

#define KOVA_TREE_PROPERTY(Class, Type)                     \
  class Class : public TProperty<Class, TTreeView, Type> {  \
   public:                                                  \
    KOVA_PROPERTY_MEMBERS(Class)                            \
  };
KOVA_TREE_PROPERTY(PropertyTreeIndent, int32_t)
KOVA_TREE_PROPERTY(PropertyTreeSelected, TTreeNode*)
KOVA_TREE_PROPERTY(PropertyTreeTopItem, TTreeNode*)
KOVA_TREE_PROPERTY(PropertyTreeShowButtons, bool)
KOVA_TREE_PROPERTY(PropertyTreeShowLines, bool)
KOVA_TREE_PROPERTY(PropertyTreeShowRoot, bool)
#undef KOVA_TREE_PROPERTY

class TTreeView : public LHierarchyTable,
                  public LCommander,
                  public TWinControl,
                  public CScrollBars,
                  public BorderStyleOwner {
 public:
  static SPaneInfo const sDefaultPaneInfo;  // 100 x 100 until the owner form's 200 x 200
  static constexpr int16_t kButtonSize = 16;

  explicit TTreeView(TComponent* owner);
  explicit TTreeView(LStream* stream);  // 'TTRE'
  ~TTreeView() override;

  TTreeNodes* Items = nullptr;
  bool HideInactiveSelection = false;
  PropertyTreeIndent Indent{this};
  PropertyTreeSelected Selected{this};
  PropertyTreeTopItem TopItem{this};
  PropertyTreeShowButtons ShowButtons{this};
  PropertyTreeShowLines ShowLines{this};
  PropertyTreeShowRoot ShowRoot{this};
  PropertyControlBorderStyle BorderStyle{this};
  bool ExtraStyle = true;  // kept for the window-object layer
  TTVChangedEvent OnChange;
  // The node a drag is over, kept for the window-object layer; null until set, and
  // cleared when that node is deleted.
  TTreeNode* DropTarget = nullptr;

  // --- Nodes ---------------------------------------------------------------------------
  // Each adding operation returns the new node, or null (adding nothing) when the node it
  // is placed by is not in this tree.
  TTreeNode* Add(TTreeNode* sibling, AnsiString text);
  TTreeNode* AddFirst(TTreeNode* sibling, AnsiString text);
  TTreeNode* AddChild(TTreeNode* parent, AnsiString text);
  TTreeNode* AddChildFirst(TTreeNode* parent, AnsiString text);
  TTreeNode* Insert(TTreeNode* node, AnsiString text);
  // Removes the node's row with its descendants and frees them; nothing for a node not in
  // this tree.
  void DeleteNode(TTreeNode* node);
  void ClearNodes();
  virtual int32_t Count();  // all nodes
  TTreeNode* GetFirstNode();
  TTreeNode* GetNextNode(TTreeNode* node);
  TTreeNode* GetPreviousNode(TTreeNode* node);
  TTreeNode* GetNodeFromIndex(int wideOpenIndex);  // null outside 1 .. Count()
  // The same straight from the storage, for walks over many rows.
  TTreeNode* NodeAtRow(int wideOpenIndex) const;
  using LHierarchyTable::GetWideOpenIndex;
  int GetWideOpenIndex(TTreeNode* node);  // 0 for null or not found
  bool IsExposedRow(int wideOpenIndex);
  virtual void MakeNodeVisible(TTreeNode* node);
  virtual int32_t CountNodesFullyVisible();
  // The node's row relative to the frame: TTreeNode::DisplayRect.
  TRect NodeDisplayRect(TTreeNode* node, bool textOnly);
  virtual int SetItem(TV_ITEM* item);  // 1 done, 0 refused
  virtual int GetItem(TV_ITEM* item);
  // Orders the siblings of every level by text without regard to case, then with, then
  // by their order before; keeps what is expanded and selected.
  void SortByText();

  // --- Properties ----------------------------------------------------------------------
  int32_t GetProperty_BorderStyle() override { return mBorderStyle; }
  int32_t SetProperty_BorderStyle(int32_t style) override;
  virtual int32_t GetProperty_Indent() { return mIndent; }
  virtual int32_t SetProperty_Indent(int32_t indent);
  virtual TTreeNode* GetProperty_Selected();
  virtual TTreeNode* SetProperty_Selected(TTreeNode* node);
  virtual bool GetProperty_ShowButtons() { return mShowButtons; }
  virtual bool SetProperty_ShowButtons(bool show);
  virtual bool GetProperty_ShowLines() { return mShowLines; }
  virtual bool SetProperty_ShowLines(bool show);
  virtual bool GetProperty_ShowRoot() { return mShowRoot; }
  virtual bool SetProperty_ShowRoot(bool show);
  virtual TTreeNode* GetProperty_TopItem();
  virtual TTreeNode* SetProperty_TopItem(TTreeNode* node);

  // --- The control ---------------------------------------------------------------------
  void SetFocus() override;
  bool HandleKeyPress(EventRecord const& event) override;
  virtual void DoTypeSelection(EventRecord const& event);
  virtual void KeyboardSelectRow(int wideOpenIndex, EventRecord const& event);
  virtual void DrawBorder();
  void FontChanged() override;  // the font's colour, size and style come here too

  void ResizeFrameBy(int16_t dw, int16_t dh, bool refresh) override;
  void ClickSelf(SMouseDownEvent const& mouseDown) override;
  void ApplyForeAndBackColors() override;
  void Draw(QRegion const* region) override;
  void DrawSelf() override;
  void EnableSelf() override;
  void DisableSelf() override;
  void ScrollImageBy(int32_t dh, int32_t dv, bool refresh) override;
  void ScrollBits(int32_t dh, int32_t dv) override;
  void AdjustImageSize(bool refresh) override;
  void SelectionChanged() override;
  void HiliteCellActively(STableCell const& cell, bool hilite) override;
  void HiliteCellInactively(STableCell const& cell, bool hilite) override;
  void DrawCell(STableCell const& cell, Rect const& cellRect) override;
  void DrawBackground() override;
  void CalcCellFlagRect(STableCell const& cell, Rect& box) override;

 protected:
  // The local frame less the visible bars, inset for a border.
  Rect VisibleArea() const;
  // The node stored at a wide-open row, or null.
  TTreeNode* NodeAt(TableIndexT wideOpen) const;
  // The node of an exposed row, or null.
  TTreeNode* NodeOfRow(TableIndexT exposedRow) const;
  // Left edge of the disclosure box of a node of `level` in a cell whose left is `left`.
  int32_t ButtonLeft(int32_t left, uint32_t level) const;

 private:
  void InitTreeView();
  // The node stored at a row of the node storage, or null outside it.
  TTreeNode* StoredNode(TableIndexT wideOpen) const;
  // Notes where a node is, or that it has gone.
  void NoteRow(TTreeNode* node, TableIndexT wideOpen) { mKnownRows[node] = wideOpen; }
  void ForgetRow(TTreeNode* node) { mKnownRows.erase(node); }
  // Inserts one row for a new node: as a sibling after a wide-open row (0: at the top) or
  // as the first child of one.
  TTreeNode* PlaceAfter(TTreeNode* node, TableIndexT afterWideOpen);
  TTreeNode* PlaceFirstChild(TTreeNode* node, TableIndexT parentWideOpen);
  // The wide-open row of a node or of the top (null); false for a node not in the tree.
  bool RowOf(TTreeNode* node, TableIndexT& row);
  TableIndexT LastTopLevelRow() const;
  // Selects that row alone (the single selector replaces the old selection in one change).
  void SelectExposedRow(TableIndexT exposedRow);
  // The order of a sort: true when a comes before b.
  static bool SortsBefore(const TTreeNode* a, const TTreeNode* b);
  // Stores a flag the rows are drawn by; a change redraws them. Returns the value.
  bool SetDrawingFlag(bool& flag, bool value);
  // The background colour of the control, as the port takes it.
  RGBColor ControlColour();

  int32_t mBorderStyle = 0;
  int32_t mIndent = 20;
  bool mShowButtons = true;
  bool mShowLines = false;
  bool mShowRoot = false;
  bool mInClick = false;
  bool mSuppressChange = false;
  CTypeAhead mTypeAhead;
  // The storage the view made for its nodes (null once another takes its place).
  LTableArrayStorage* mNodeStorage = nullptr;
  // The row each node was last placed at or found at: where a search for it starts. Only
  // compared, never followed: a node that went is looked up by its pointer alone.
  std::unordered_map<const TTreeNode*, TableIndexT> mKnownRows;
};

inline TTreeNode* TTreeView::StoredNode(TableIndexT wideOpen) const {
  const uint8_t* record = mNodeStorage->RecordAt(STableCell(wideOpen, 1));
  if (record == nullptr) return nullptr;
  TTreeNode* node;
  std::memcpy(&node, record, sizeof node);
  return node;
}

inline TTreeNode* TTreeView::NodeAtRow(int wideOpenIndex) const {
  if (wideOpenIndex < 1) return nullptr;
  if (mNodeStorage != nullptr && GetTableStorage() == mNodeStorage) return StoredNode(TableIndexT(wideOpenIndex));
  return NodeAt(TableIndexT(wideOpenIndex));
}

// ---------------------------------------------------------------------------------------

KOVA_READONLY_PROPERTY_ACCESS(PropertyNodeCount, Count)
KOVA_READONLY_PROPERTY_ACCESS(PropertyNodeLevel, Level)
KOVA_READONLY_PROPERTY_ACCESS(PropertyNodeHasChildren, HasChildren)
KOVA_READONLY_PROPERTY_ACCESS(PropertyNodeIsVisible, IsVisible)
KOVA_PROPERTY_ACCESS(PropertyNodeExpanded, Expanded)
KOVA_READONLY_PROPERTY_ACCESS(PropertyNodesCount, Count)
KOVA_PROPERTY_ACCESS(PropertyTreeIndent, Indent)
KOVA_PROPERTY_ACCESS(PropertyTreeSelected, Selected)
KOVA_PROPERTY_ACCESS(PropertyTreeTopItem, TopItem)
KOVA_PROPERTY_ACCESS(PropertyTreeShowButtons, ShowButtons)
KOVA_PROPERTY_ACCESS(PropertyTreeShowLines, ShowLines)
KOVA_PROPERTY_ACCESS(PropertyTreeShowRoot, ShowRoot)

inline PropertyNodeItem::ResultType PropertyNodeItem::Get(TTreeNode* owner, int const& index) {
  return owner->GetProperty_Item(index);
}
inline PropertyNodeItem::ResultType PropertyNodeItem::Set(TTreeNode*, int const&, TTreeNode* const&) {
  throw -1;
}
inline PropertyNodesItem::ResultType PropertyNodesItem::Get(TTreeNodes* owner, int const& index) {
  return owner->GetProperty_Item(index);
}
inline PropertyNodesItem::ResultType PropertyNodesItem::Set(TTreeNodes*, int const&, TTreeNode* const&) {
  throw -1;
}
