// The class and instance editor in the application as kova-ide runs it: opening on a
// class (and the refusals), the member tree by group, the editing area for the summary
// and for a member, instance mode, the upkeep at each prompt, and the class commands with
// the dialogs stood in for.
#include <gtest/gtest.h>

#include <QTimer>
#include <string>
#include <vector>

#include "session/front_end_access.h"
#include "ide/editors/class_commands.h"
#include "ide/editors/class_edit_window.h"
#include "ide/shell/shell.h"
#include "edit_window_fixture.h"
#include "ide_test_support.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/tree_view.h"

namespace {

using Win = TAPLClassOrGeneralEditWin;

// A class Shape with a parent Base: Base has a method and a property of its own, Shape a
// constructor, two methods and a property.
const char* const kShapeLines[] = {
    "⎕FX 'Base {' 'Sides←3' '∇R←Area' '⍝ the area' 'R←1' '∇' '}'",
    "⎕FX 'Shape : Base {' 'Colour←0' '∇Shape' 'Colour←1' '∇' '∇R←Draw' '⍝ draws' 'R←2' '∇' '∇R←Move' 'R←3' '∇' '}'",
};

class class_editor_fixture : public edit_window_fixture<Win> {
 protected:
  class_editor_fixture() : edit_window_fixture(RegisterClassEditor) {}
  void SetUp() override {
    edit_window_fixture::SetUp();
    class_dialog_hooks() = {};
  }
  void TearDown() override {
    class_dialog_hooks() = {};
    // The editors go before their task and shell do.
    answer = 7;
    for (Win* w : Editors()) w->Close();
    app.ProcessMessages();
    edit_window_fixture::TearDown();
  }
  void DefineShape() {
    for (const char* line : kShapeLines) Run(line);
    ASSERT_TRUE(alerts.empty());
  }
  APLShell* Shell() { return app.FirstShell(); }
  // The tree as "Group(child,child) Group(...)".
  static std::string Tree(Win* w) {
    std::string out;
    for (TTreeNode* g = w->TreeViewObjects->GetFirstNode(); g; g = g->getNextSibling()) {
      if (!out.empty()) out += " ";
      out += g->Text.c_str();
      out += "(";
      for (TTreeNode* c = g->getFirstChild(); c; c = c->getNextSibling()) {
        if (c != g->getFirstChild()) out += ",";
        out += c->Text.c_str();
      }
      out += ")";
    }
    return out;
  }
  static TTreeNode* Node(Win* w, const char* text) {
    for (TTreeNode* n = w->TreeViewObjects->GetFirstNode(); n; n = n->GetNext())
      if (n->Text == AnsiString(text)) return n;
    return nullptr;
  }
  static std::string Text(Win* w) { return TextOf(w->Contents); }
  static std::string Display(const std::string& utf8) {
    std::string out;
    for (uint8_t c : kova::utf8_to_internal(utf8).text) out += char(kova::fontout(c));
    return out;
  }
  Win* Open(const char* name) {
    EXPECT_EQ(OpenClassEditor(Shell(), name, 0), 0);
    std::vector<Win*> open = Editors();
    return open.empty() ? nullptr : open.back();
  }
  // The member's text or value as the task holds it now (null: none).
  bool Defined(const std::string& qualified) {
    kova::name_information info;
    return app.FirstTask()->GetNameInformation(qualified.c_str(), &info) == 0 && info.kind != 15;
  }
};

class ClassEditorTest : public class_editor_fixture {};
class ClassCommandsTest : public class_editor_fixture {};

TEST_F(ClassEditorTest, NamesThatAreNoClassesAreRefusedWithTheirCodes) {
  Run("V←1 2 3");
  int asked = 0;
  class_dialog_hooks().askCreateClass = [&](APLShell*, const char* name) {
    ++asked;
    EXPECT_STREQ(name, "Nothing");
    return 120;
  };
  struct refusal {
    const char* name;
    int code;
    const char* message;
  };
  for (const refusal& r : {refusal{"1X", 112, "Could not open 1X - invalid name"},
                           refusal{"V", 12, "Cannot edit - V is not a class definition"},
                           refusal{"Nothing", 120, nullptr}}) {
    SCOPED_TRACE(r.name);
    alerts.clear();
    EXPECT_EQ(OpenClassEditor(Shell(), r.name, 0), r.code);
    if (r.message) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0].text, r.message);
      EXPECT_EQ(alerts[0].flags, 65);
    } else {
      EXPECT_TRUE(alerts.empty());
    }
    EXPECT_TRUE(Editors().empty());
  }
  EXPECT_EQ(asked, 1);
  // OK in the dialog: the class it made opens.
  class_dialog_hooks().askCreateClass = [&](APLShell* shell, const char* name) {
    return shell->mTask->CreateEmptyClass(name, "");
  };
  ASSERT_EQ(OpenClassEditor(Shell(), "Fresh", 0), 0);
  ASSERT_EQ(Editors().size(), 1u);
  EXPECT_STREQ(Editors()[0]->GetWindowTitle(), "Edit CLEAR WS: Class Fresh");
}

TEST_F(ClassEditorTest, AClassOpensWithItsOwnMembersByGroupAndItsSummary) {
  DefineShape();
  // The task's request for a class name opens the class editor.
  Win* w = Run("2 ⎕EDIT 'Shape'");
  ASSERT_NE(w, nullptr);
  for (const alert_seen& a : alerts) ADD_FAILURE() << a.text;
  EXPECT_EQ(Tree(w), "Constructor(Shape) Methods(Draw,Move) Properties(Colour)") << "inherited members hidden";
  EXPECT_STREQ(w->GetWindowTitle(), "Edit CLEAR WS: Class Shape");
  EXPECT_EQ(w->mWindowKind, 256);
  EXPECT_TRUE(w->mSummaryShown);
  EXPECT_EQ(Text(w).rfind("Class Shape", 0), 0u) << Text(w);
  EXPECT_NE(Text(w).find("Methods inherited from Base:"), std::string::npos);
  EXPECT_EQ(std::string(w->StatusHdr->Caption.c_str()), "Class");
  // The editor is found again under the class's name: a second request brings it forward.
  Run(")EDIT Shape");
  EXPECT_EQ(Editors().size(), 1u);

  // A method opens in the function editor, a property in the array editor.
  w->TreeViewObjects->Selected = Node(w, "Draw");
  EXPECT_EQ(w->mWindowKind, 2);
  EXPECT_FALSE(w->mSummaryShown);
  EXPECT_EQ(w->mMemberName, "Shape.Draw");
  EXPECT_EQ(Text(w).rfind(Display("R←Draw\r⍝ draws"), 0), 0u);
  EXPECT_STREQ(w->GetWindowTitle(), "Edit CLEAR WS: Class Shape");
  w->TreeViewObjects->Selected = Node(w, "Colour");
  EXPECT_EQ(w->mWindowKind, 4);
  EXPECT_TRUE(w->IsArrayMode());
  // Back on a group: the summary again.
  w->TreeViewObjects->Selected = Node(w, "Methods");
  EXPECT_TRUE(w->mSummaryShown);
  EXPECT_EQ(w->mWindowKind, 256);
  EXPECT_EQ(Text(w).rfind("Class Shape", 0), 0u);
}

TEST_F(ClassEditorTest, AnEmptyClassOpensWithAnEmptyTreeAndItsSummary) {
  ASSERT_EQ(app.FirstTask()->CreateEmptyClass("Empty", ""), 0);
  Win* w = Open("Empty");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Tree(w), "");
  EXPECT_EQ(Text(w).rfind("Class Empty", 0), 0u) << Text(w);
  EXPECT_EQ(w->mWindowKind, 256);
}

TEST_F(ClassEditorTest, AnInstanceShowsItsWritablePropertiesWithClassWideOnesApart) {
  Run("⎕FX 'Circle {' 'Radius←1' 'Centre←0 0' 'Count←0' 'Fixed←7' '∇Grow' 'Radius←Radius+1' '∇' '}'");
  ASSERT_EQ(app.FirstTask()->SetMemberDetails("Circle.Count", 2), 0);
  ASSERT_EQ(app.FirstTask()->SetMemberDetails("Circle.Fixed", 4), 0);
  Run("P←⎕NEW 'Circle'");
  Run("P.Radius←5");
  kova::name_information info;
  ASSERT_EQ(app.FirstTask()->GetNameInformation("P", &info), 0);
  ASSERT_TRUE(TAPLGeneralEditWin::sOpenInstanceEditWindow);
  ASSERT_EQ(TAPLGeneralEditWin::sOpenInstanceEditWindow(nullptr, "P", "Circle", uint32_t(info.object), Shell()), 0);
  ASSERT_EQ(Editors().size(), 1u);
  Win* w = Editors().back();
  EXPECT_TRUE(w->mIsInstanceEditor);
  EXPECT_EQ(Tree(w), "Classwide Properties(Count) Instance Properties(Centre,Radius)")
      << "no methods, no read-only properties";
  EXPECT_EQ(uint32_t(w->TreeViewObjects->Color), 0xE0FFFFu);
  EXPECT_STREQ(w->GetWindowTitle(), "Edit P: (Instance of Circle)");
  bool enabled = false, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  w->FindCommandStatus(14300, enabled, usesMark, mark, name);
  EXPECT_EQ(name, "&Save in Instance");
  // A property shows the instance's value.
  w->TreeViewObjects->Selected = Node(w, "Radius");
  ASSERT_TRUE(w->IsArrayMode());
  EXPECT_NE(w->mWorkArray, nullptr);
  // Its title stays its own on a new workspace name; the class commands are off.
  w->AcceptMsg(201, 0, nullptr);
  EXPECT_STREQ(w->GetWindowTitle(), "Edit P: (Instance of Circle)");
  w->ClassPopupMenuPopup(nullptr);
  EXPECT_FALSE(bool(w->PopupMethodItem->Enabled));
}

TEST_F(ClassEditorTest, ThePromptRefillsTheTreeKeepsUnsavedEditsAndClosesOnAnErasedClass) {
  DefineShape();
  Win* w = Open("Shape");
  ASSERT_NE(w, nullptr);
  // A member defined in the session joins the tree at the next prompt.
  Run("⎕FX 'Shape : Base {' 'Colour←0' '∇Shape' '∇' '∇R←Draw' 'R←2' '∇' '∇R←Move' 'R←3' '∇' '∇R←Zoom' 'R←4' '∇' '}'");
  EXPECT_EQ(Tree(w), "Constructor(Shape) Methods(Draw,Move,Zoom) Properties(Colour)");
  // With unsaved edits the tree stays as it is.
  w->TreeViewObjects->Selected = Node(w, "Draw");
  w->SetModifiedState(true);
  Run("⎕FX 'Shape : Base {' 'Colour←0' '∇Shape' '∇' '∇R←Draw' 'R←2' '∇' '∇R←Move' 'R←3' '∇' '∇R←Zap' 'R←5' '∇' '}'");
  EXPECT_EQ(Tree(w), "Constructor(Shape) Methods(Draw,Move,Zoom) Properties(Colour)");
  w->SetModifiedState(false);
  // Erased from the workspace: the editor closes at the next prompt.
  Run(")ERASE Shape");
  app.ProcessMessages();
  EXPECT_TRUE(Editors().empty());
}

TEST_F(ClassEditorTest, AMemberFixedUnderANewNameIsSelectedAgain) {
  DefineShape();
  Win* w = Open("Shape");
  ASSERT_NE(w, nullptr);
  w->TreeViewObjects->Selected = Node(w, "Move");
  // The header renamed: the fix makes a new method, which the tree then selects.
  w->Contents->SetSelectionRange(2, 6);
  Keys("Shift");
  ASSERT_EQ(w->sup_fix(), 0);
  app.ProcessMessages();
  EXPECT_TRUE(Defined("Shape.Shift"));
  TTreeNode* selected = w->TreeViewObjects->Selected;
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(std::string(selected->Text.c_str()), "Shift");
  EXPECT_EQ(Tree(w), "Constructor(Shape) Methods(Draw,Move,Shift) Properties(Colour)");
}

TEST_F(ClassEditorTest, TheClassCommandsAreOffWhileTheTaskRuns) {
  DefineShape();
  Run("⎕FX 'R←Go' 'R←2 ⎕EDIT ''Shape'''");
  bool seen = false;
  RunWhileEditorIsUp("Go", [&](Win* w) {
    seen = true;
    w->FileMenuClick(nullptr);
    w->ClassPopupMenuPopup(nullptr);
    for (TMenuItem* item : {w->NewMethodItem, w->NewPropertyItem, w->NewConstructorItem, w->ReparentItem,
                            w->EraseItem, w->PopupMethodItem, w->PopupPropertyItem})
      EXPECT_FALSE(bool(item->Enabled)) << item->Caption.c_str();
    answer = 7;
    w->Close();
  });
  EXPECT_TRUE(seen);
}

TEST_F(ClassEditorTest, AnExternalMethodsScopeIsSentWhenTheUserLeavesAndSaves) {
  DefineShape();
  Win* w = Open("Shape");
  ASSERT_NE(w, nullptr);
  w->TreeViewObjects->Selected = Node(w, "Draw");
  w->ShowExternalMethod("Shape", "Draw");
  EXPECT_EQ(w->mWindowKind, 4);
  EXPECT_TRUE(bool(w->Contents->ReadOnly));
  EXPECT_EQ(std::string(w->StatusHdr->Caption.c_str()), "External fn");
  EXPECT_EQ(Text(w).rfind(Display("Shape.Draw\r draws"), 0), 0u);
  w->FileMenuClick(nullptr);
  EXPECT_FALSE(bool(w->EditFixItem->Enabled));
  w->AttributesMenuClick(nullptr);
  EXPECT_TRUE(bool(w->PublicItem->Checked));
  EXPECT_FALSE(bool(w->AccessItem->Enabled));
  w->ObeyCommand(16702);  // Private
  // Cancel keeps the method shown; Yes sends the scope as the window moves on.
  answer = 2;
  w->TreeViewObjects->Selected = Node(w, "Move");
  EXPECT_EQ(std::string(static_cast<TTreeNode*>(w->TreeViewObjects->Selected)->Text.c_str()), "Draw");
  EXPECT_EQ(app.FirstTask()->GetMemberDetails("Shape.Draw") & 1, 0);
  answer = 6;
  w->TreeViewObjects->Selected = Node(w, "Move");
  EXPECT_EQ(app.FirstTask()->GetMemberDetails("Shape.Draw") & 1, 1);
  EXPECT_EQ(w->mMemberName, "Shape.Move");
}

// --- The commands ----------------------------------------------------------------------------

TEST_F(ClassCommandsTest, NewMembersAreCheckedPlacedAndFixedAtOnce) {
  DefineShape();
  Run("⎕FX 'Plain {' 'Size←1' '}'");
  Win* w = Open("Plain");
  ASSERT_NE(w, nullptr);
  std::string typed;
  std::vector<std::string> captions;
  class_dialog_hooks().askMemberName = [&](TAPLShellWindow*, const char* caption, const char* prompt,
                                           std::string& name) {
    captions.push_back(std::string(caption) + "|" + prompt);
    name = typed;
    return 1;
  };
  struct attempt {
    bool property;
    const char* name;
    const char* refusal;
  };
  for (const attempt& a : {attempt{false, "1bad", "Name not valid"},
                           attempt{true, "Size", "Name already in use as a member of this class"},
                           attempt{true, "Plain", "A property cannot have the same name as the class"}}) {
    SCOPED_TRACE(a.name);
    alerts.clear();
    typed = a.name;
    a.property ? w->NewPropertyItemClick(nullptr) : w->NewMethodItemClick(nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, a.refusal);
  }
  EXPECT_EQ(Tree(w), "Properties(Size)");
  EXPECT_EQ(captions[0], "Create new method|Enter name for new method:");
  EXPECT_EQ(captions[1], "Create new property|Enter name for new property:");

  // A new method is in the class at once; one named like the class is the constructor.
  alerts.clear();
  typed = "Draw";
  w->NewMethodItemClick(nullptr);
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(Defined("Plain.Draw"));
  EXPECT_EQ(w->mMemberName, "Plain.Draw");
  EXPECT_EQ(w->mWindowKind, 2);
  typed = "Plain";
  w->NewMethodItemClick(nullptr);
  typed = "Width";
  w->NewPropertyItemClick(nullptr);
  EXPECT_EQ(Tree(w), "Constructor(Plain) Methods(Draw) Properties(Size,Width)");
  for (const char* member : {"Plain.Plain", "Plain.Width"}) EXPECT_TRUE(Defined(member)) << member;
  kova::name_information info;
  ASSERT_EQ(app.FirstTask()->GetNameInformation("Plain", &info), 0);
  EXPECT_EQ(info.kind, 16) << "the class keeps its name";
  // The constructor command now shows the constructor there is, and is offered no more.
  w->TreeViewObjects->Selected = Node(w, "Size");
  w->ObeyCommand(17101);
  EXPECT_EQ(w->mMemberName, "Plain.Plain");
  w->FileMenuClick(nullptr);
  EXPECT_FALSE(bool(w->NewConstructorItem->Enabled));
  EXPECT_TRUE(bool(w->NewMethodItem->Enabled));
}

TEST_F(ClassCommandsTest, ANewConstructorIsMadeUnderItsGroup) {
  Run("⎕FX 'Bare {' 'Size←1' '}'");
  Win* w = Open("Bare");
  ASSERT_NE(w, nullptr);
  w->ObeyCommand(17301);
  EXPECT_EQ(Tree(w), "Constructor(Bare) Properties(Size)");
  EXPECT_EQ(w->mMemberName, "Bare.Bare");
  EXPECT_TRUE(Defined("Bare.Bare"));
}

TEST_F(ClassCommandsTest, ErasingTheLastMemberOfAGroupRemovesTheGroup) {
  DefineShape();
  Win* w = Open("Shape");
  ASSERT_NE(w, nullptr);
  w->TreeViewObjects->Selected = Node(w, "Colour");
  answer = 7;  // No: nothing happens
  w->ObeyCommand(17003);
  EXPECT_TRUE(Defined("Shape.Colour"));
  answer = 6;
  alerts.clear();
  w->ObeyCommand(17003);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text,
            "Do you want to erase Colour from the class definition? (This operation cannot be undone)");
  EXPECT_EQ(alerts[0].flags, 132);
  EXPECT_FALSE(Defined("Shape.Colour"));
  EXPECT_EQ(Tree(w), "Constructor(Shape) Methods(Draw,Move)");
  EXPECT_TRUE(w->mSummaryShown);
  // One of two methods: its group stays.
  w->TreeViewObjects->Selected = Node(w, "Move");
  w->ObeyCommand(17003);
  EXPECT_EQ(Tree(w), "Constructor(Shape) Methods(Draw)");
}

TEST_F(ClassCommandsTest, AReparentedClassShowsItsNewSummary) {
  DefineShape();
  Run("⎕FX 'Other {' 'Depth←1' '}'");
  Win* w = Open("Shape");
  ASSERT_NE(w, nullptr);
  std::string asked;
  class_dialog_hooks().reparentClass = [&](TAPLShellWindow*, const char* name) {
    asked = name;
    EXPECT_EQ(app.FirstTask()->ReparentClass(name, "Other"), 0);
    return 1;
  };
  w->ObeyCommand(17002);
  EXPECT_EQ(asked, "Shape");
  EXPECT_NE(Text(w).find("Properties inherited from Other:"), std::string::npos) << Text(w);
  EXPECT_EQ(Text(w).find("inherited from Base"), std::string::npos);
  // No dialog: the out-of-memory report.
  class_dialog_hooks().reparentClass = nullptr;
  alerts.clear();
  w->ObeyCommand(17002);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Out of memory - Can't create dialog");
}

}  // namespace
