// The workspace explorer's tree over a real task: the categories by kind and flags, the
// upkeep at every prompt and fix that keeps what is still right, and a class's own
// members in their groups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "explorer_fixture.h"

namespace {

using Texts = std::vector<std::string>;

class ExplorerTest : public explorer_fixture {};

TEST_F(ExplorerTest, CategoriesFollowKindAndFlagsInSortedOrder) {
  struct Case {
    const char* what;
    Texts setup;
    Texts tree;
  } const cases[] = {
      {"a function and a variable", {"⎕FX 'F' 'X←1'", "V←1 2 3"}, {"Functions", "  F", "Variables", "  V"}},
      {"locked and external",
       {"∇L", "1", "⍫", "⎕NA 'lib|Beep'"},
       {"External Functions", "  Beep", "Functions (locked)", "  L"}},
      {"all nine",
       {"⎕FX 'F' 'X←1'", "V←1", "∇L", "1", "⍫", "⎕NA 'lib|Beep'", "⎕FX 'R←(G OP) Y' 'R←G Y'", "∇R←(G LOP H) Y",
        "R←G Y", "⍫", "800 ⎕SVO 'SV'", ")GROUP GR F", "⎕FX 'Shape {' 'Size←1' '}'"},
       {"Classes", "  Shape", "    Properties", "      Size", "External Functions", "  Beep", "Functions", "  F",
        "Functions (locked)", "  L", "Groups", "  GR", "Operators", "  OP", "Operators (locked)", "  LOP",
        "Shared Variables", "  SV", "Variables", "  V"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(")CLEAR");
    Lines(c.setup);
    TAPLExplorer* e = BringUp();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Tree(e), c.tree);
    EXPECT_STREQ(e->GetWindowTitle(), "WS Explorer CLEAR WS");
    e->Close();
    app.ProcessMessages();
    EXPECT_EQ(Explorer(), nullptr);
  }
}

TEST_F(ExplorerTest, TheTreeKeepsWhatIsStillRightAtEachPrompt) {
  Lines({"⎕FX 'F' 'X←1'", "⎕FX 'H' 'X←2'", "V←1", "AA←2"});
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  TTreeNode* functions = Node(e, {"Functions"});
  TTreeNode* f = Node(e, {"Functions", "F"});
  functions->Expand(false);
  // A new function: the branch stays open, the old node stays, the new one in its place.
  Run("⎕FX 'G' 'X←3'");
  EXPECT_EQ(Tree(e), (Texts{"Functions", "  F", "  G", "  H", "Variables", "  AA", "  V"}));
  EXPECT_EQ(Node(e, {"Functions"}), functions);
  EXPECT_TRUE(bool(functions->Expanded));
  EXPECT_EQ(Node(e, {"Functions", "F"}), f);
  // A slot taken over by another name in one line: the node goes, the new name comes.
  kova::apl_task* task = app.FirstTask();
  const auto slotOf = [&](const char* name) { return task->FindSymbol(reinterpret_cast<const uint8_t*>(
                                                  kova::utf8_to_internal(name).text.data()), std::strlen(name)); };
  const kova::symbol_ref aa = slotOf("AA");
  // (The line's names are made when it is read: AB is made by the execute, after the erase.)
  Define({"Z", "⎕EX 'AA'", "⍎'AB←1'"});
  EXPECT_EQ(Tree(e), (Texts{"Functions", "  F", "  G", "  H", "  Z", "Variables", "  AA", "  V"}));
  Run("Z");
  ASSERT_EQ(slotOf("AB"), aa) << "the new name takes the erased name's slot";
  EXPECT_EQ(Tree(e), (Texts{"Functions", "  F", "  G", "  H", "  Z", "Variables", "  AB", "  V"}));
  EXPECT_EQ(Node(e, {"Variables", "AB"})->Data, int32_t(aa));
  // The last variables erased: their category goes.
  Run(")ERASE AB V");
  EXPECT_EQ(Tree(e), (Texts{"Functions", "  F", "  G", "  H", "  Z"}));
}

TEST_F(ExplorerTest, ANewWorkspaceRebuildsTheTreeUnlessTheTextHoldsChanges) {
  const std::string folder = std::string(std::getenv("HOME")) + "/explorer_ws";
  std::filesystem::create_directories(folder);
  Lines({"⎕FX 'OLD1' 'X←1'", "OLD2←1", ")SAVE '" + folder + "/FIRST'", ")CLEAR", "⎕FX 'NEW' 'X←1'", "N1←1",
         "N2←2"});
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  Click(e, {"Functions", "NEW"});
  ASSERT_EQ(e->ShownName, "NEW");
  Run(")LOAD '" + folder + "/FIRST'");
  EXPECT_EQ(Tree(e), (Texts{"Functions", "  OLD1", "Variables", "  OLD2"}));
  EXPECT_STREQ(e->GetWindowTitle(), "WS Explorer FIRST");
  // Every name node stands for the symbol its text names now.
  kova::apl_task* task = app.FirstTask();
  for (int row = 1; row <= e->TreeViewObjects->Count(); ++row) {
    TTreeNode* n = e->TreeViewObjects->GetNodeFromIndex(row);
    if (n->Level != 1) continue;
    const std::string name = n->Text.c_str();
    EXPECT_EQ(uint32_t(n->Data), task->FindSymbol(reinterpret_cast<const uint8_t*>(
                                     kova::utf8_to_internal(name).text.data()), name.size()))
        << name;
  }
  // What was shown has gone: the first node is shown instead.
  EXPECT_EQ(e->LastNode, e->TreeViewObjects->GetFirstNode());
  EXPECT_FALSE(bool(e->Contents->Visible));
  EXPECT_EQ(e->ShownName, "");

  // With unsaved changes a new name only retitles; the tree waits for the next prompt.
  Click(e, {"Functions", "OLD1"});
  e->Contents->SelectAll();
  TypeInText(e, "X←2");
  ASSERT_TRUE(e->GetModifiedState());
  TTreeNode* shown = e->LastNode;
  const Texts before = Tree(e);
  Run(")WSID OTHER");
  e->AcceptMsg(int(ShellMessage::WorkspaceNameChanged), 0, nullptr);
  EXPECT_STREQ(e->GetWindowTitle(), "WS Explorer OTHER");
  EXPECT_EQ(Tree(e), before);
  EXPECT_EQ(e->LastNode, shown);
  EXPECT_EQ(Node(e, {"Functions", "OLD1"}), shown);
}

TEST_F(ExplorerTest, TheExplorersOwnFixKeepsOrMovesTheSelection) {
  Lines({"⎕FX 'F' 'X←1'", "⎕FX 'H' 'X←2'"});
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  Click(e, {"Functions", "F"});
  const Texts before = Tree(e);
  TTreeNode* f = Node(e, {"Functions", "F"});
  // The body changed, the name kept: the tree is left alone.
  e->Contents->SetSelectionRange(e->Contents->GetTextLen(), e->Contents->GetTextLen());
  LCommander::SwitchTarget(e->Contents);
  Return();
  Keys("Y←2");
  ASSERT_EQ(e->sup_fix(), 0);
  app.ProcessMessages();
  EXPECT_EQ(Tree(e), before);
  EXPECT_EQ(e->LastNode, f);
  EXPECT_EQ(e->TreeViewObjects->Selected, f);
  EXPECT_EQ(e->ShownName, "F");
  EXPECT_TRUE(e->FixName.empty());
  // The header names another function: its node is selected, the old one stays.
  e->Contents->SetSelectionRange(0, 1);
  TypeInText(e, "G");
  ASSERT_EQ(e->sup_fix(), 0);
  app.ProcessMessages();
  EXPECT_EQ(Tree(e), (Texts{"Functions", "  F", "  G", "  H"}));
  EXPECT_EQ(e->TreeViewObjects->Selected, Node(e, {"Functions", "G"}));
  EXPECT_EQ(e->LastNode, Node(e, {"Functions", "G"}));
  EXPECT_EQ(Node(e, {"Functions", "F"}), f);
  EXPECT_EQ(e->ShownName, "G");
  EXPECT_TRUE(e->FixName.empty());
}

TEST_F(ExplorerTest, AFixInAnotherWindowKeepsTheShownNode) {
  Lines({"⎕FX 'F' 'X←1'", "⎕FX 'G' 'X←2'"});
  TAPLEditWin* editor = Run(")EDIT G");
  ASSERT_NE(editor, nullptr);
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  Click(e, {"Functions", "F"});
  TTreeNode* f = e->LastNode;
  ASSERT_EQ(f, Node(e, {"Functions", "F"}));
  // The editor's fix under a new name: a node comes, the one shown stays shown.
  editor->Contents->SetSelectionRange(0, 1);
  LCommander::SwitchTarget(editor->Contents);
  Keys("H");
  ASSERT_EQ(editor->sup_fix(), 0);
  app.ProcessMessages();
  EXPECT_EQ(Tree(e), (Texts{"Functions", "  F", "  G", "  H"}));
  EXPECT_EQ(e->LastNode, f);
  EXPECT_EQ(e->TreeViewObjects->Selected, f);
  EXPECT_EQ(e->ShownName, "F");
}

TEST_F(ExplorerTest, AClassShowsItsOwnMembersInGroups) {
  Define({"Shape {", "Colour←0", "∇Shape", "X←1", "∇", "∇Draw", "X←2", "∇", "∇Move", "X←3", "∇", "}"});
  Define({"Circle : Shape {", "Radius←1", "}"});
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Tree(e), (Texts{"Classes", "  Circle", "    Properties", "      Radius", "  Shape", "    Constructor",
                            "      Shape", "    Methods", "      Draw", "      Move", "    Properties", "      Colour"}));
  // A member selected and then erased: it goes with its group, and nothing points at it.
  Click(e, {"Classes", "Shape", "Properties", "Colour"});
  ASSERT_EQ(e->LastNode, Node(e, {"Classes", "Shape", "Properties", "Colour"}));
  ASSERT_EQ(app.FirstTask()->EraseNamedMember("Shape", "Colour"), 0);
  e->AcceptMsg(int(ShellMessage::WorkspaceFixed), 0, nullptr);
  EXPECT_EQ(Tree(e), (Texts{"Classes", "  Circle", "    Properties", "      Radius", "  Shape", "    Constructor",
                            "      Shape", "    Methods", "      Draw", "      Move"}));
  EXPECT_NE(e->LastNode, nullptr);
  EXPECT_EQ(e->LastNode, e->TreeViewObjects->GetFirstNode());
}

TEST_F(ExplorerTest, APackagedApplicationShowsNoNames) {
  Lines({"⎕FX 'F' 'X←1'", "V←1"});
  struct packaged {
    packaged() { is_packaged_ws = true; }
    ~packaged() { is_packaged_ws = false; }
  };
  auto inPackage = std::make_unique<packaged>();
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->TreeViewObjects->Count(), 0);
  for (ShellMessage m : {ShellMessage::WorkspaceNameChanged, ShellMessage::AwaitingInput, ShellMessage::WorkspaceFixed}) {
    e->AcceptMsg(int(m), 0, nullptr);
    EXPECT_EQ(e->TreeViewObjects->Count(), 0) << int(m);
  }
  inPackage.reset();
  EXPECT_EQ(e->PopulateTree(), 0);
  EXPECT_EQ(Tree(e), (Texts{"Functions", "  F", "Variables", "  V"}));
  // Filled again over a filled tree: nothing is left of the old nodes.
  Click(e, {"Variables", "V"});
  EXPECT_EQ(e->PopulateTree(), 0);
  EXPECT_EQ(Tree(e), (Texts{"Functions", "  F", "Variables", "  V"}));
  EXPECT_EQ(e->LastNode, nullptr);
  EXPECT_EQ(e->FunctionsNode, Node(e, {"Functions"}));
}

}  // namespace
