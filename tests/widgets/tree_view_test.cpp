// The tree view as a control: arrows and type-ahead through the layer's queue, the
// Selected and TopItem properties, sorting, the item-state record and its drawing, clicks
// on buttons and rows, connecting lines, the border, and the view built from a layout.
#include <QImage>

#include "platform/mouse_polling.h"
#include "platform/registrar.h"

#include "layout_test_support.h"
#include "tree_test_support.h"

namespace {

class TTreeViewTest : public TreeTestBase {
 protected:
  TTreeNode* Sel() { return mTree->Selected; }
  // Sibling texts in wide-open order under a parent (null: the top level).
  std::string Children(TTreeNode* parent) {
    std::string out;
    TTreeNode* n = parent != nullptr ? parent->getFirstChild() : mTree->GetFirstNode();
    for (; n != nullptr; n = n->getNextSibling()) out += (out.empty() ? "" : " ") + S(n->Text);
    return out;
  }
  // The count of pixels of a colour in a rectangle of the tree's pixels.
  static int Count(QImage const& image, QRect r, QRgb colour) {
    int n = 0;
    for (int v = r.top(); v <= r.bottom(); ++v)
      for (int h = r.left(); h <= r.right(); ++h)
        if (image.pixel(h, v) == colour) ++n;
    return n;
  }
  static int Dark(QImage const& image, QRect r) {
    int n = 0;
    for (int v = r.top(); v <= r.bottom(); ++v)
      for (int h = r.left(); h <= r.right(); ++h)
        if (qGray(image.pixel(h, v)) < 100) ++n;
    return n;
  }
  static constexpr QRgb kGrey = 0xFF808080;
};

TEST_F(TTreeViewTest, ArrowsWalkTheShownNodesAndPassEverythingElseOn) {
  int clicks = 0;
  mTree->OnClick = [&](TObject*) { ++clicks; };
  Build({"A", ".a1", "B", ".b1", "C"});
  mTree->SetFocus();
  ASSERT_TRUE(mTree->IsTarget());

  Key(char_UpArrow);  // nothing selected: nothing happens
  EXPECT_EQ(Sel(), nullptr);
  Key(char_DownArrow);  // nothing selected: the first node
  EXPECT_EQ(Sel(), N("A"));
  EXPECT_EQ(clicks, 1);
  Key(char_DownArrow);  // a1 is inside collapsed A
  EXPECT_EQ(Sel(), N("B"));
  N("B")->Expand(false);
  Key(char_DownArrow);
  EXPECT_EQ(Sel(), N("b1"));
  Key(char_DownArrow);
  Key(char_DownArrow);  // at the last: stays
  EXPECT_EQ(Sel(), N("C"));
  Key(char_UpArrow);
  Key(char_UpArrow);
  Key(char_UpArrow);
  EXPECT_EQ(Sel(), N("A"));
  Key(char_UpArrow);
  EXPECT_EQ(Sel(), N("A"));
  EXPECT_EQ(clicks, 7);
  EXPECT_EQ(mChanges, (std::vector<TTreeNode*>{N("A"), N("B"), N("b1"), N("C"), N("b1"), N("B"), N("A")}));

  // Other keys and arrows with Command reach the form's handling, not the selection.
  for (uint8_t c : {uint8_t(char_Home), uint8_t(char_End), uint8_t(char_RightArrow)}) Key(c);
  Key(char_DownArrow, cmdKey);
  EXPECT_EQ(Sel(), N("A"));
  EXPECT_EQ(clicks, 7);
}

TEST_F(TTreeViewTest, TypeAheadPicksAmongTheShownNodes) {
  Build({"apple", "banana", ".bx", "cherry"});
  mTree->SetFocus();
  Key('b');
  EXPECT_EQ(Sel(), N("banana"));
  gTestTicks += 30;
  Key('x');  // "bx": bx is inside collapsed banana, so no candidate
  EXPECT_NE(Sel(), N("bx"));
  N("banana")->Expand(false);
  gTestTicks += 61;  // a pause: the search starts again
  Key('B');
  EXPECT_EQ(Sel(), N("banana"));
  gTestTicks += 60;  // not more than 60: the same search
  Key('X');
  EXPECT_EQ(Sel(), N("bx"));
  gTestTicks += 61;
  Key('c');
  EXPECT_EQ(Sel(), N("cherry"));
}

TEST_F(TTreeViewTest, SettingSelectedRevealsTheNodeAndScrollsToIt) {
  mTree->Height = 64;
  Build({"A", "B", "C", "D", "E", "F", ".f1", "..f2"});
  mTree->Selected = nullptr;
  EXPECT_TRUE(mChanges.empty());
  mTree->Selected = N("f2");
  EXPECT_EQ(Sel(), N("f2"));
  EXPECT_EQ(Shown(), "A B C D E F f1 f2");
  EXPECT_EQ(mChanges, std::vector<TTreeNode*>{N("f2")});  // one change, with the node
  TRect r = N("f2")->DisplayRect(false);
  EXPECT_EQ(r.bottom, 64);  // the last row shows at the bottom
  EXPECT_EQ(mTree->TopItem, N("E"));
  mTree->Selected = nullptr;  // changes nothing
  EXPECT_EQ(Sel(), N("f2"));
  mTree->TopItem = N("A");
  EXPECT_EQ(N("A")->DisplayRect(false).top, 0);
}

TEST_F(TTreeViewTest, SortingOrdersEachLevelByTextAndKeepsExpansionAndSelection) {
  struct Case {
    std::initializer_list<const char*> texts;
    const char* sorted;
  };
  for (const Case& c : {Case{{"b", "A", "c"}, "A b c"}, Case{{"a", "A"}, "A a"}, Case{{"B", "a", "b", "A"}, "A a B b"}}) {
    mTree->Items->Clear();
    for (const char* t : c.texts) mTree->Items->AddChild(nullptr, t);
    mTree->SortByText();
    EXPECT_EQ(Children(nullptr), c.sorted);
  }

  // Subtrees travel with their roots; every level is sorted.
  mTree->Items->Clear();
  mChanges.clear();
  Build({"z", ".z2", "..zz", ".z1", "m", ".m2", ".m1", "a"});
  N("z")->Expand(false);
  N("z2")->Expand(false);
  mTree->SortByText();
  EXPECT_EQ(WideOpen(), "a m .m1 .m2 z .z1 .z2 ..zz");
  EXPECT_EQ(Shown(), "a m z z1 z2 zz");
  // Nothing was selected: the first row is, and the change is told once, after the sort.
  EXPECT_EQ(Sel(), N("a"));
  EXPECT_EQ(mChanges, std::vector<TTreeNode*>{N("a")});
  mTree->Selected = N("zz");
  mChanges.clear();
  mTree->SortByText();
  EXPECT_EQ(Sel(), N("zz"));
  EXPECT_EQ(mChanges, std::vector<TTreeNode*>{N("zz")});
}

TEST_F(TTreeViewTest, SortingKeepsSiblingsOfEqualTextInTheirOrderWithTheirState) {
  // Many siblings of one text, each with a child: every third expanded, one selected.
  for (int i = 0; i < 40; ++i) {
    TTreeNode* n = mTree->Items->AddChild(nullptr, i % 2 ? "same" : "Same");
    n->Data = i;
    mTree->Items->AddChild(n, "child")->Data = 100 + i;
  }
  for (TTreeNode* n = mTree->GetFirstNode(); n != nullptr; n = n->getNextSibling())
    if (n->Data % 3 == 0) n->Expand(false);
  TTreeNode* selected = mTree->Items->Item[17];
  mTree->Selected = selected;
  mTree->SortByText();

  // "Same" before "same", and within each text the old order.
  std::vector<int> order;
  for (TTreeNode* n = mTree->GetFirstNode(); n != nullptr; n = n->getNextSibling()) {
    order.push_back(n->Data);
    EXPECT_EQ(n->getFirstChild()->Data, 100 + n->Data);
    EXPECT_EQ(bool(n->Expanded), n->Data % 3 == 0) << n->Data;
  }
  std::vector<int> expected;
  for (int i = 0; i < 40; i += 2) expected.push_back(i);
  for (int i = 1; i < 40; i += 2) expected.push_back(i);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(Sel(), selected);
}

TEST_F(TTreeViewTest, ItemStatesSetTheFlagsAndABoldNodeDrawsBold) {
  Build({"Wide text", "Wide text", "P", ".hidden"});
  TTreeNode* first = mTree->Items->Item[0];
  TTreeNode* second = mTree->Items->Item[1];
  TV_ITEM item{second, 0, kTreeStateBold, kTreeStateBold};
  EXPECT_EQ(mTree->SetItem(&item), 1);
  EXPECT_TRUE(second->Bold);
  QImage pixels = Pixels();
  const int textLeft = 16 + 5;
  const int plain = Dark(pixels, QRect(textLeft, 0, 120, 16));
  const int heavy = Dark(pixels, QRect(textLeft, 16, 120, 16));
  EXPECT_GT(plain, 20);
  EXPECT_GT(heavy, plain + plain / 5);

  // Reading: a hidden node, or a record whose second word is not 0, is refused untouched.
  TV_ITEM hidden{N("hidden"), 0, 0x55, 0};
  EXPECT_EQ(mTree->GetItem(&hidden), 0);
  EXPECT_EQ(hidden.state, 0x55u);
  TV_ITEM bad{first, 1, 0x55, 0};
  EXPECT_EQ(mTree->GetItem(&bad), 0);
  EXPECT_EQ(mTree->SetItem(&bad), 0);

  // Writing in the order bold, cut, drop, selected, expanded; bits outside the mask stay.
  TV_ITEM p{N("P"), 0, kTreeStateCut | kTreeStateSelected | kTreeStateExpanded | kTreeStateBold,
            kTreeStateCut | kTreeStateDropHighlighted | kTreeStateSelected | kTreeStateExpanded | 0x10};
  EXPECT_EQ(mTree->SetItem(&p), 1);
  EXPECT_FALSE(N("P")->Bold);
  EXPECT_TRUE(N("P")->Cut);
  EXPECT_EQ(Sel(), N("P"));
  EXPECT_EQ(Shown(), "Wide text Wide text P hidden");
  TV_ITEM read{N("P"), 0, 0, 0};
  EXPECT_EQ(mTree->GetItem(&read), 1);
  EXPECT_EQ(read.state, kTreeStateCut | kTreeStateSelected | kTreeStateExpanded);
  TV_ITEM leaf{N("hidden"), 0, 0, 0};
  mTree->GetItem(&leaf);
  EXPECT_EQ(leaf.state, 0u);  // no children: never reported expanded
  TV_ITEM off{N("P"), 0, 0, kTreeStateSelected | kTreeStateExpanded};
  mTree->SetItem(&off);
  EXPECT_EQ(Sel(), nullptr);
  EXPECT_EQ(Shown(), "Wide text Wide text P");
}

TEST_F(TTreeViewTest, AClickOnAButtonTogglesTheNodeAndBesideItSelectsTheRow) {
  Build({"A", ".a1", "B"});
  const Point button = At(N("A"), 8, 8);
  Click(button);  // pressed and released in the button: the real button is up at once
  EXPECT_EQ(Shown(), "A a1 B");
  EXPECT_EQ(Sel(), nullptr);
  Click(button, 0, {Point{int16_t(button.v + 40), button.h}});  // released outside
  EXPECT_EQ(Shown(), "A a1 B");
  Click(button);
  EXPECT_EQ(Shown(), "A B");

  // The text part is selected and only it is hilited.
  QImage before = Pixels();
  Click(At(N("B"), 60, 8));
  EXPECT_EQ(Sel(), N("B"));
  QImage after = Pixels();
  EXPECT_EQ(after.copy(0, 16, 16 + 3, 16), before.copy(0, 16, 16 + 3, 16));
  EXPECT_NE(after.copy(16 + 3, 16, 100, 16), before.copy(16 + 3, 16, 100, 16));
  EXPECT_TRUE(mTree->IsTarget());

  // With the buttons hidden the button's place selects the row instead.
  mTree->ShowButtons = false;
  Click(button);
  EXPECT_EQ(Shown(), "A B");
  EXPECT_EQ(Sel(), N("A"));
  // A click below the last row selects nothing.
  Click(Point{150, 50});
  EXPECT_EQ(Sel(), nullptr);
}

// A tree whose window stops being active as soon as its button is pressed.
class DeactivatingTree : public TTreeView {
 public:
  using TTreeView::TTreeView;
  void DrawDropFlag(STableCell const& cell, TableIndexT row) override {
    if (mFlagHilited) GetContainingWindow()->Deactivate();
    TTreeView::DrawDropFlag(cell, row);
  }
};

TEST_F(TTreeViewTest, ButtonTrackingEndsWhenTheWindowStopsBeingActive) {
  delete mTree;
  mTree = new DeactivatingTree(mForm);
  mTree->Parent = static_cast<LView*>(mForm);
  Build({"A", ".a1"});
  const Point button = At(N("A"), 8, 8);
  // The scripted mouse would stay in the button far longer than the tracking lasts.
  Click(button, 0, std::vector<Point>(50, button));
  EXPECT_EQ(Shown(), "A");
}

TEST_F(TTreeViewTest, LinesJoinEachNodeToItsParentsColumn) {
  Build({"A", ".a1", ".a2", "B"});
  N("A")->Expand(false);
  mTree->ShowLines = true;
  QImage pixels = Pixels();
  // Without the root column a top-level row draws no lines of its own.
  EXPECT_EQ(Count(pixels, QRect(0, 48, 21, 16), kGrey), 0);
  // a1: its connector runs from its button to A's column (8), then up; A's column goes on
  // down through a1 to a2 and stops at a2's middle.
  const int column = 8, middle = 16 + 8;
  EXPECT_EQ(pixels.pixel(column, 16), kGrey);
  EXPECT_EQ(pixels.pixel(column + 5, middle), kGrey);
  EXPECT_EQ(pixels.pixel(column, 31), kGrey);   // a1 has a later sibling
  EXPECT_EQ(pixels.pixel(column, 32 + 4), kGrey);
  EXPECT_NE(pixels.pixel(column, 32 + 12), kGrey);  // a2 is the last child

  // With the root column every top-level row joins it.
  mTree->ShowRoot = true;
  pixels = Pixels();
  const int root = column;  // the top level's column now
  EXPECT_EQ(pixels.pixel(root, 15), kGrey);               // A goes on down to B
  EXPECT_EQ(pixels.pixel(root + 10, 8), kGrey);           // A's stub into its button
  EXPECT_EQ(pixels.pixel(root, 48 + 4), kGrey);           // B, the last: from its top
  EXPECT_NE(pixels.pixel(root, 48 + 12), kGrey);          // to its middle only
  EXPECT_EQ(pixels.pixel(root, 16 + 2), kGrey);           // through A's children
}

TEST_F(TTreeViewTest, TheBorderTakesOnePixelAndAnyNonZeroStyleIsOne) {
  Build({"A"});
  mTree->BorderStyle = 5;
  EXPECT_EQ(mTree->BorderStyle, 1);
  QImage pixels = Pixels();
  EXPECT_EQ(pixels.pixel(0, 0), kGrey);
  EXPECT_EQ(pixels.pixel(199, 100), kGrey);
  mTree->BorderStyle = 0;
  EXPECT_EQ(mTree->BorderStyle, 0);
  EXPECT_NE(Pixels().pixel(0, 100), kGrey);
  mTree->Indent = 20;
  EXPECT_EQ(mTree->Indent, 20);
}

TEST_F(TTreeViewTest, AFontChangeSetsTheRowHeightFromTheFontsLines) {
  Build({"A", "B"});
  EXPECT_EQ(mTree->GetRowHeight(1), 16);
  mTree->Font->Size = 24;
  FontInfo info;
  {
    GWorldPtr port = nullptr;
    ASSERT_EQ(NewGWorld(&port, 32, MakeRect(0, 0, 1, 1)), noErr);
    StGWorldSaver saver;
    SetGWorld(port, nullptr);
    TextSize(24);
    GetFontInfo(&info);
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(port);
  }
  EXPECT_EQ(mTree->GetRowHeight(2), info.ascent + info.descent + info.leading + 2);
  EXPECT_EQ(N("B")->DisplayRect(false).top, mTree->GetRowHeight(1));
}

TEST_F(TTreeViewTest, ALayoutMakesATreeViewWithOneColumnAndNoBars) {
  RegisterBorlandClasses();
  AddLayout(3300, [](LLayoutWriter& w, LStream& s) {
    w.BeginObject(FourCC("TTRE"));
    WritePaneInfo(s, PaneInfo(7, 10, 10, 150, 90));
    WriteViewInfo(s, SViewInfo{});
    s.WritePString("Tree7");
    w.EndObject();
  });
  TForm form(nullptr, 3300);
  auto* tree = dynamic_cast<TTreeView*>(form.FindPaneByID(7));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(std::string(tree->Name.c_str()), "Tree7");
  EXPECT_EQ(tree->GetVertBar(), nullptr);
  EXPECT_EQ(tree->GetColWidth(1), 150);
  TTreeNode* a = tree->Items->AddChild(nullptr, "a");
  tree->Items->AddChild(a, "b");
  EXPECT_EQ(tree->Count(), 2);
  EXPECT_EQ(tree->Indent, 20);
  EXPECT_TRUE(tree->ShowButtons);
}

}  // namespace
