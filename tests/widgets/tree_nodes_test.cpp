// The tree's nodes: the collection and its indexing, where each adding operation puts a
// node, walking, expanding and collapsing, deleting and clearing, and the display
// rectangle.
#include <string>

#include "tree_test_support.h"

namespace {

using TTreeNodesTest = TreeTestBase;

TEST_F(TTreeNodesTest, TheCollectionCountsEveryNodeButIndexesOnlyTheTopLevel) {
  EXPECT_EQ(mTree->Items->GetFirstNode(), nullptr);
  EXPECT_EQ(mTree->Items->Item[0], nullptr);
  EXPECT_EQ(mTree->Items->Count, 0);

  Build({"A", ".a1", "..x", ".a2", "B"});
  EXPECT_EQ(mTree->Items->Count, 5);
  EXPECT_EQ(mTree->Items->Item[0], N("A"));
  EXPECT_EQ(mTree->Items->Item[1], N("B"));  // A's children do not count
  EXPECT_EQ(mTree->Items->Item[2], nullptr);
  EXPECT_EQ(mTree->Items->Item[-1], nullptr);
  EXPECT_THROW(mTree->Items->Item[0] = nullptr, int);

  // Depth first: each node, its subtree, then its next sibling; null after the last.
  EXPECT_EQ(WideOpen(), "A .a1 ..x .a2 B");
  EXPECT_EQ(N("B")->GetNext(), nullptr);
  EXPECT_EQ(N("A")->Level, 0);
  EXPECT_EQ(N("a1")->Level, 1);
  EXPECT_EQ(N("x")->Level, 2);
  EXPECT_EQ(N("A")->Count, 2);
  EXPECT_EQ(N("A")->Item[1], N("a2"));
  EXPECT_EQ(N("A")->getChild(2), nullptr);
  EXPECT_TRUE(N("a1")->HasChildren);
  EXPECT_FALSE(N("a2")->HasChildren);
  EXPECT_EQ(N("A")->getFirstChild(), N("a1"));
  EXPECT_EQ(N("a2")->getFirstChild(), nullptr);
  EXPECT_EQ(N("a1")->getNextSibling(), N("a2"));
  EXPECT_EQ(N("a2")->getNextSibling(), nullptr);
  EXPECT_EQ(N("a2")->getPrevSibling(), N("a1"));
  EXPECT_EQ(N("a1")->getPrevSibling(), nullptr);
  EXPECT_EQ(N("B")->getPrevSibling(), N("A"));
  EXPECT_EQ(mTree->GetPreviousNode(N("A")), nullptr);
  EXPECT_EQ(mTree->GetNodeFromIndex(6), nullptr);

  // New nodes are collapsed: only the top level shows.
  EXPECT_EQ(Shown(), "A B");
  EXPECT_FALSE(N("a1")->IsVisible);
  EXPECT_EQ(N("A")->GetNextVisible(), N("B"));
  EXPECT_EQ(N("x")->GetPrevVisible(), N("A"));
  // What the window-object layer keeps with the nodes starts empty.
  EXPECT_EQ(N("x")->ImageIndex + N("x")->SelectedIndex + N("x")->StateIndex + N("x")->OverlayIndex, 0);
  EXPECT_EQ(mTree->DropTarget, nullptr);
}

TEST_F(TTreeNodesTest, EachAddingOperationPutsTheNodeInItsPlace) {
  struct Case {
    const char* what;
    TTreeNode* (TTreeNodes::*add)(TTreeNode*, AnsiString);
    const char* anchor;  // null: no anchor node
    const char* expected;
  };
  const Case cases[] = {
      // After the last sibling of A: B's subtree comes first.
      {"Add", &TTreeNodes::Add, "A", "A .a1 .a2 B .b1 new"},
      {"Add", &TTreeNodes::Add, "a1", "A .a1 .a2 .new B .b1"},
      {"Add", &TTreeNodes::Add, nullptr, "A .a1 .a2 B .b1 new"},
      {"AddFirst", &TTreeNodes::AddFirst, "a2", "A .new .a1 .a2 B .b1"},
      {"AddFirst", &TTreeNodes::AddFirst, "B", "new A .a1 .a2 B .b1"},
      {"AddChild", &TTreeNodes::AddChild, "A", "A .a1 .a2 .new B .b1"},
      {"AddChild", &TTreeNodes::AddChild, "b1", "A .a1 .a2 B .b1 ..new"},
      {"AddChild", &TTreeNodes::AddChild, nullptr, "A .a1 .a2 B .b1 new"},
      {"AddChildFirst", &TTreeNodes::AddChildFirst, "B", "A .a1 .a2 B .new .b1"},
      {"AddChildFirst", &TTreeNodes::AddChildFirst, nullptr, "new A .a1 .a2 B .b1"},
      // Before the node: after an earlier sibling's subtree, or first under the parent.
      {"Insert", &TTreeNodes::Insert, "a1", "A .new .a1 .a2 B .b1"},
      {"Insert", &TTreeNodes::Insert, "a2", "A .a1 .new .a2 B .b1"},
      {"Insert", &TTreeNodes::Insert, "B", "A .a1 .a2 new B .b1"},
      {"Insert", &TTreeNodes::Insert, nullptr, "new A .a1 .a2 B .b1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + (c.anchor ? c.anchor : "null"));
    mTree->Items->Clear();
    Build({"A", ".a1", ".a2", "B", ".b1"});
    TTreeNode* anchor = c.anchor ? N(c.anchor) : nullptr;
    TTreeNodes* items = mTree->Items;
    TTreeNode* added = (items->*c.add)(anchor, "new");
    EXPECT_EQ(WideOpen(), c.expected);
    ASSERT_EQ(added, N("new"));
    // The parent link agrees with the place.
    TableIndexT row = TableIndexT(mTree->GetWideOpenIndex(added));
    TableIndexT parentRow = mTree->GetParentIndex(row);
    EXPECT_EQ(added->Parent, mTree->GetNodeFromIndex(int(parentRow)));
    EXPECT_EQ(added->TreeView, mTree);
  }

  // A node of another tree places nothing.
  TTreeView other(mForm);
  TTreeNode* foreign = other.Items->AddChild(nullptr, "f");
  EXPECT_EQ(mTree->Items->AddChild(foreign, "no"), nullptr);
  EXPECT_EQ(mTree->Items->Insert(foreign, "no"), nullptr);
  EXPECT_EQ(mTree->Items->Count, 6);  // the last case's tree
  mTree->DeleteNode(foreign);  // not this tree's: left alone
  EXPECT_EQ(other.Count(), 1);
}

TEST_F(TTreeNodesTest, ExpandingAndCollapsingFollowTheSubtree) {
  Build({"A", ".a1", "..x", "...y", ".a2", "..z", "B", ".b1"});
  N("b1")->Expand(false);  // no children: nothing
  EXPECT_FALSE(N("b1")->Expanded);
  N("B")->Expanded = true;
  EXPECT_EQ(Shown(), "A B b1");

  N("A")->Expand(true);
  EXPECT_EQ(Shown(), "A a1 x y a2 z B b1");
  // Deep collapse closes every level, so opening A again shows only its children.
  N("A")->Collapse(true);
  EXPECT_EQ(Shown(), "A B b1");
  N("A")->Expand(false);
  EXPECT_EQ(Shown(), "A a1 a2 B b1");
  EXPECT_FALSE(N("a1")->Expanded);

  // Deep expansion of the last child stays inside its subtree.
  N("B")->Collapse(false);
  N("a2")->Expand(true);
  EXPECT_EQ(Shown(), "A a1 a2 z B");
  EXPECT_FALSE(N("B")->Expanded);
  EXPECT_FALSE(N("a1")->Expanded);
  // A collapsed node keeps what is open inside it.
  N("a1")->Expand(true);
  N("A")->Expanded = false;
  N("A")->Expanded = true;
  EXPECT_EQ(Shown(), "A a1 x y a2 z B");

  // Making a node visible opens its ancestors.
  N("A")->Collapse(true);
  N("y")->MakeVisible();
  EXPECT_EQ(Shown(), "A a1 x y a2 B");
  EXPECT_TRUE(N("y")->IsVisible);
}

TEST_F(TTreeNodesTest, DeletingTakesTheSubtreeAndTheSelectionWithIt) {
  Build({"A", ".a1", "..x", ".a2", "B"});
  N("A")->Expand(true);
  mTree->Selected = N("x");
  ASSERT_EQ(mChanges, std::vector<TTreeNode*>{N("x")});
  mTree->DropTarget = N("x");

  N("a1")->Delete();  // with x, which was selected
  EXPECT_EQ(WideOpen(), "A .a2 B");
  EXPECT_EQ(Shown(), "A a2 B");
  EXPECT_EQ(mTree->Selected, nullptr);
  ASSERT_EQ(mChanges.size(), 2u);
  EXPECT_EQ(mChanges.back(), nullptr);
  EXPECT_EQ(mTree->DropTarget, nullptr);
  EXPECT_EQ(mTree->Items->Count, 3);

  // A node left without children has no button and does not report any.
  N("a2")->Delete();
  EXPECT_FALSE(N("A")->HasChildren);
  EXPECT_FALSE(mTree->IsCollapsable(TableIndexT(mTree->GetWideOpenIndex(N("A")))));

  mTree->Selected = N("B");
  mTree->Items->Clear();
  EXPECT_EQ(mTree->Items->Count, 0);
  EXPECT_EQ(mTree->GetFirstNode(), nullptr);
  EXPECT_EQ(mTree->Selected, nullptr);
  EXPECT_EQ(mChanges.back(), nullptr);
  SDimension32 image;
  mTree->GetImageSize(image);
  EXPECT_EQ(image.height, 0);
}

// A node's row is looked for where the view last saw it: rows added and removed before it,
// a sort and a clear move it, and each lookup must still give its row, or 0 for a node
// that is not in this tree.
TEST_F(TTreeNodesTest, ANodeIsFoundAtItsRowAfterTheRowsBeforeItMove) {
  Build({"M", ".m1", ".m2", "Z"});
  TTreeNode* m2 = N("m2");
  TTreeNode* z = N("Z");
  auto rowsAgree = [&] {
    for (int row = 1; row <= mTree->Count(); ++row)
      if (mTree->GetWideOpenIndex(mTree->GetNodeFromIndex(row)) != row) return false;
    return true;
  };
  for (int i = 0; i < 40; ++i) mTree->Items->AddFirst(N("M"), ("t" + std::to_string(i)).c_str());
  EXPECT_EQ(mTree->GetWideOpenIndex(m2), 43);
  EXPECT_EQ(z->getNextSibling(), nullptr);
  mTree->Items->Insert(z, "Y");
  EXPECT_EQ(mTree->GetWideOpenIndex(z), 45);
  EXPECT_TRUE(rowsAgree());
  for (int i = 0; i < 40; i += 3) N("t" + std::to_string(i))->Delete();
  EXPECT_EQ(mTree->GetWideOpenIndex(m2), 43 - 14);
  EXPECT_TRUE(rowsAgree());
  mTree->SortByText();
  EXPECT_EQ(S(mTree->GetNodeFromIndex(1)->Text), "M");
  EXPECT_TRUE(rowsAgree());
  EXPECT_EQ(mTree->GetWideOpenIndex(m2), 3);

  // A node of another tree is not in this one.
  TTreeView other(mForm);
  TTreeNode* stranger = other.Items->AddChild(nullptr, "M");
  EXPECT_EQ(mTree->GetWideOpenIndex(stranger), 0);
  EXPECT_EQ(mTree->Items->AddChild(stranger, "x"), nullptr);
  mTree->Items->Clear();
  EXPECT_EQ(other.GetWideOpenIndex(stranger), 1);
  Build({"A"});
  EXPECT_EQ(mTree->GetWideOpenIndex(N("A")), 1);
}

TEST_F(TTreeNodesTest, DisplayRectIsTheShownRowRelativeToTheFrame) {
  mTree->Height = 64;  // four rows show
  Build({"A", ".a1", "..x", "B", "C", "D", "E"});
  EXPECT_EQ(N("x")->DisplayRect(false), TRect{});  // inside collapsed parents
  EXPECT_EQ(N("a1")->DisplayRect(true), TRect{});

  N("A")->Expand(true);
  const int width = mTree->GetColWidth(1);
  EXPECT_EQ(N("a1")->DisplayRect(false), (TRect{16, 0, 32, width}));
  // The text starts at the right edge of the button: one indent per level, then 16.
  EXPECT_EQ(N("x")->DisplayRect(true), (TRect{32, 2 * 20 + 16, 48, width}));
  mTree->ShowRoot = true;
  EXPECT_EQ(N("x")->DisplayRect(false), (TRect{32, 20, 48, width}));
  EXPECT_EQ(N("x")->DisplayRect(true), (TRect{32, 3 * 20 + 16, 48, width}));
  mTree->Indent = 10;
  EXPECT_EQ(N("A")->DisplayRect(true), (TRect{0, 10 + 16, 16, width}));

  // Scrolled: rows above the frame have negative tops.
  mTree->TopItem = N("B");
  EXPECT_EQ(mTree->TopItem, N("B"));
  EXPECT_EQ(N("A")->DisplayRect(false).top, -48);
  EXPECT_EQ(N("E")->DisplayRect(false), (TRect{48, 10, 64, width}));
  EXPECT_EQ(mTree->CountNodesFullyVisible(), 4);
}

}  // namespace
