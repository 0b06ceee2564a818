// What the workspace explorer shows of the node the user selects, over a real task: the
// read-only descriptions and values in their colours, a function to edit and fix, the
// question before unsaved changes are left, and the File menu that follows what is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer_fixture.h"
#include "ide/tools/explorer_content.h"
#include "widgets/controls/menus.h"

namespace {

// Selects nodes in the explorer by simulated clicks or by assignment, then compares what its
// window holds with what the task itself holds. Each test makes its names in the session first,
// brings the explorer up and selects a node, and the content view follows that selection. Typed
// changes live only in the view until a fix, so Definition reads the task directly to tell an edit
// that is merely shown from one that was stored. Questions are recorded in alerts and replied to
// from answer, so answer has to be set before the action that raises one.
class ExplorerContentTest : public explorer_fixture {
 protected:
  // The definition the task holds of a name, lines joined by CR (display encoding).
  std::string Definition(const char* name) {
    char* text = nullptr;
    int length = 0;
    // A failed lookup or a null text gives an empty string, so a comparison with an expected
    // definition fails instead of reading through null.
    if (app.FirstTask()->GetObject(name, 0, &text, &length, nullptr) < 0 || !text) return {};
    std::string out;
    // Each character is mapped as Display maps it, so the result can be compared directly with
    // Display("F\rX←1").
    for (int i = 0; i < length; ++i) out += char(kova::fontout(uint8_t(text[i])));
    return out;
  }
};

TEST_F(ExplorerContentTest, AVariableShowsItsNameSummaryValuesAndSizeInTheirColours) {
  Run("V←1 2 3");
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  Click(e, {"Variables", "V"});
  const std::string text = Text(e);
  const std::string summary = "Integer vector, length 3", values = "1 2 3";
  // (The view keeps a line end as one CR.)
  ASSERT_EQ(text.rfind("V: " + summary + "\r" + values, 0), 0u) << ::testing::PrintToString(text);
  const size_t size = text.find("elements");
  ASSERT_NE(size, std::string::npos) << text;
  // The four offsets sample one character from each coloured part. "V: " takes offsets 0 to 2, so
  // 3 is the first letter of the summary; the summary is 24 characters long, its CR is at 27, and
  // the values are found at 28.
  EXPECT_EQ(e->Contents->GetTextColour(0), explorer_colour::name);
  EXPECT_EQ(e->Contents->GetTextColour(3), explorer_colour::summary);
  EXPECT_EQ(e->Contents->GetTextColour(int(text.find(values, 4))), explorer_colour::body);
  EXPECT_EQ(e->Contents->GetTextColour(int(size)), explorer_colour::size);
  EXPECT_EQ(Status(e), "Variable");
  EXPECT_EQ(e->mWindowKind, int32_t(WindowKind::OtherObject));
  // Read-only: typing changes nothing.
  TypeInText(e, "9");
  EXPECT_EQ(Text(e), text);
  EXPECT_FALSE(e->GetModifiedState());
}

TEST_F(ExplorerContentTest, EachKindOfNodeShowsItsDescription) {
  // Closing with ⍫ instead of ∇ locks the definition, which is what puts LOP and LN under the
  // locked categories.
  Lines({"∇R←(F LOP G) Y", "R←F G Y", "⍫", "∇LN", "X←1", "⍫", "⎕NA 'lib|Beep'", "⎕FX 'F' 'X←1'"});
  // Cache is declared without a value and Size with one, so the same Properties group yields two
  // different descriptions below.
  Define({"Shape {", "Cache", "Size←1", "}"});
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  struct Case {
    std::vector<std::string> path;
    std::string start, status;
    int32_t kind;
    bool visible;
  } const cases[] = {
      {{"Operators (locked)", "LOP"}, "LOP: Locked dyadic operator\r", "Locked fn/op", 4, true},
      {{"Functions (locked)", "LN"}, "LN: Locked niladic function\r", "Locked fn/op", 4, true},
      {{"Classes", "Shape", "Properties", "Cache"}, "Cache: No default value in class definition\r", "Property", 4,
       true},
      {{"Classes", "Shape", "Properties", "Size"}, "Size: Binary scalar", "Variable", 4, true},
      {{"External Functions", "Beep"}, "Beep\rlib|Beep", "External fn", 4, true},
      {{"Classes", "Shape"}, "Class Shape", "Class", 256, true},
      {{"Functions"}, "", "", 0, false},
      {{"Functions", "F"}, "F\rX", "", 2, true},
  };
  // The rows run in order on one explorer, so each also checks the change from the node before it:
  // Functions hides the view that Shape had shown, and F must bring it back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.back());
    Click(e, c.path);
    // A fatal assertion inside Click returns only from Click, so this one ends the test if the
    // selection did not arrive at the node.
    ASSERT_EQ(e->LastNode, Node(e, c.path));
    EXPECT_EQ(bool(e->Contents->Visible), c.visible);
    // An empty start matches any text, so for the Functions row the visibility and status checks
    // are the ones that count.
    EXPECT_EQ(Text(e).rfind(c.start, 0), 0u) << Text(e);
    if (c.kind != 2) {
      EXPECT_EQ(Status(e), c.status);
    }
    // Showing nothing leaves the kind as it was.
    if (c.kind) {
      EXPECT_EQ(e->mWindowKind, c.kind);
    }
    if (c.visible) {
      EXPECT_EQ(bool(e->Contents->ReadOnly), c.kind != 2);
    }
  }
}

TEST_F(ExplorerContentTest, LeavingAnEditedFunctionAsksToSaveIt) {
  Lines({"⎕FX 'F' 'X←1'", "⎕FX 'G' 'Y←1'"});
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  Click(e, {"Functions", "F"});
  // An empty selection at the end of the text makes the typing append, so X←1 becomes X←1+1.
  e->Contents->SetSelectionRange(e->Contents->GetTextLen(), e->Contents->GetTextLen());
  TypeInText(e, "+1");
  ASSERT_TRUE(e->GetModifiedState());
  const std::string edited = Text(e);
  // Taken before the click on G, so that the check after Cancel compares with the very node that
  // was selected.
  TTreeNode* f = Node(e, {"Functions", "F"});
  // Cancel: the old node stays, with the changes.
  alerts.clear();
  answer = 2;
  Click(e, {"Functions", "G"});
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Save changes to F?");
  EXPECT_EQ(alerts[0].flags, 136);
  EXPECT_EQ(e->TreeViewObjects->Selected, f);
  EXPECT_EQ(Text(e), edited);
  EXPECT_TRUE(e->GetModifiedState());
  // No: the other node is shown and the changes are dropped.
  answer = 7;
  // The same click asks again because Cancel left F selected and still modified.
  Click(e, {"Functions", "G"});
  EXPECT_EQ(e->ShownName, "G");
  EXPECT_FALSE(e->GetModifiedState());
  EXPECT_EQ(Definition("F"), Display("F\rX←1"));
  // Yes: fixed first.
  e->Contents->SetSelectionRange(e->Contents->GetTextLen(), e->Contents->GetTextLen());
  TypeInText(e, "+2");
  answer = 6;
  Click(e, {"Functions", "F"});
  // Reading G back from the task shows that the edit was stored before the view moved on to F.
  EXPECT_EQ(Definition("G"), Display("G\rY←1+2"));
  EXPECT_EQ(e->ShownName, "F");
}

TEST_F(ExplorerContentTest, WhileTheTaskRunsChangesCanOnlyBeAbandoned) {
  Lines({"⎕FX 'F' 'X←1'", "⎕FX 'G' 'Y←1'"});
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  Click(e, {"Functions", "F"});
  e->Contents->SetSelectionRange(e->Contents->GetTextLen(), e->Contents->GetTextLen());
  TypeInText(e, "+1");
  // ⎕DL 1 keeps the task busy for about a second; the selection changes below have to happen
  // within that time.
  TypeLine(app, "⎕DL 1");
  app.ProcessMessages();
  ASSERT_FALSE(app.FirstTask()->IsAwaitingInput());
  TTreeNode* f = Node(e, {"Functions", "F"});
  alerts.clear();
  answer = 2;
  // No messages are processed between this assignment and the checks, so the question must be
  // asked, and the old node put back, within the assignment itself.
  e->TreeViewObjects->Selected = Node(e, {"Functions", "G"});
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "F not saved\r\n\r\nF cannot be saved while APL is executing\r\nAbandon changes?");
  EXPECT_EQ(alerts[0].flags, 130);
  EXPECT_EQ(e->TreeViewObjects->Selected, f);
  EXPECT_TRUE(e->GetModifiedState());
  answer = 1;
  e->TreeViewObjects->Selected = Node(e, {"Functions", "G"});
  EXPECT_EQ(e->ShownName, "G");
  // The delay has to end before the definition is read; F still has its old body because the edit
  // was abandoned.
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_EQ(Definition("F"), Display("F\rX←1"));
  // Busy, the tree and the text take no input; at the prompt they do again.
  EXPECT_TRUE(bool(e->TreeViewObjects->Enabled));
  // The two messages are handed straight to the explorer, so both states are checked without
  // another line having to run.
  e->AcceptMsg(int(ShellMessage::TaskBusy), 0, nullptr);
  EXPECT_FALSE(bool(e->TreeViewObjects->Enabled));
  EXPECT_FALSE(bool(e->Contents->Enabled));
  e->AcceptMsg(int(ShellMessage::AwaitingInput), 0, nullptr);
  EXPECT_TRUE(bool(e->TreeViewObjects->Enabled));
  EXPECT_TRUE(bool(e->Contents->Enabled));
}

TEST_F(ExplorerContentTest, FixingAFunctionOpenElsewhereWarnsAndFixes) {
  Run("⎕FX 'F' 'X←1'");
  // The editor is opened before the explorer and stays open, which is the condition the warning
  // depends on.
  ASSERT_NE(Run(")EDIT F"), nullptr);
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  Click(e, {"Functions", "F"});
  e->Contents->SetSelectionRange(e->Contents->GetTextLen(), e->Contents->GetTextLen());
  TypeInText(e, "+5");
  alerts.clear();
  EXPECT_TRUE(e->ObeyCommand(CommandT(EditCommand::Fix)));
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts[0].text,
            "This object is already open in an edit window.\r\nChanges made here will be lost if you later save the\r\n"
            "function from the edit window.");
  EXPECT_EQ(alerts[0].flags, 129);
  // The warning does not stop the fix: the task already holds X←1+5 although the edit window is
  // still open.
  EXPECT_EQ(Definition("F"), Display("F\rX←1+5"));
  EXPECT_FALSE(e->GetModifiedState());
}

TEST_F(ExplorerContentTest, TheFileMenuFollowsWhatIsShown) {
  Lines({"⎕FX 'F' 'X←1'", "V←1"});
  TAPLExplorer* e = BringUp();
  ASSERT_NE(e, nullptr);
  struct Case {
    std::vector<std::string> path;
    bool fix, insert, save, print;
  } const cases[] = {
      {{"Functions"}, false, false, false, false},
      {{"Functions", "F"}, true, true, true, true},
      {{"Variables", "V"}, false, false, true, true},
  };
  // V comes after F, so Fix and Insert have to be switched off again, while Save and Print stay
  // enabled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.back());
    Click(e, c.path);
    // The items are refreshed explicitly after each click, so the states read below belong to the
    // node just selected.
    e->UpdateMenuItems();
    EXPECT_EQ(bool(e->EditFixItem->Enabled), c.fix);
    EXPECT_EQ(bool(e->InserttextfileItem->Enabled), c.insert);
    EXPECT_EQ(bool(e->SaveTextFileItem->Enabled), c.save);
    EXPECT_EQ(bool(e->PrintWindowItem->Enabled), c.print);
  }
}

}  // namespace
