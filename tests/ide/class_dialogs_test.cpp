// The class editor's dialogs. The create-class dialog over a real workspace: the given
// name shown in blue, "<None>" first and chosen, the classes after it (never the class
// itself), OK creating the class with the parent picked, Cancel answering 120; without a
// name OK waits for a typed one; in reparent mode a descendant is refused. The name
// dialog: its captions, and the checks of the answer that decide where a new member goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit_window_fixture.h"
#include "host/settings.h"
#include "ide/editors/class_dialogs.h"
#include "ide/editors/general_edit_window.h"
#include "ide/shell/shell.h"
#include "ide_test_support.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/list_box.h"

namespace {

// Goes through the windows by number, from 1 until there is none, and gives the first that is a D,
// or null. The tests also use the null to show that a dialog has gone.
template <class D>
D* FindDialog() {
  for (int n = 1; LWindow* w = LWindow::FindNthWindow(n); ++n)
    if (auto* d = dynamic_cast<D*>(w)) return d;
  return nullptr;
}

// Drives the first modal run of a dialog of class D: `inside` once it is up; a run it
// leaves going is cancelled.
template <class D>
struct DialogDriver {
  // The test makes a driver and then calls the function that runs the dialog. That call does not
  // return until the dialog is answered, so `inside` runs from the idler, within the modal loop.
  explicit DialogDriver(std::function<void(D*)> inside)
      : idler([this, inside](int pass) {
          if (pass < 2 || ran) return;
          D* d = FindDialog<D>();
          // The dialog may not exist yet, or exist without being modal; both cases are left to a
          // later pass.
          if (!d || !d->IsModal()) return;
          // Set before `inside` is called, because its clicks process messages and may bring the
          // idler round again; otherwise the script could start a second time within itself.
          ran = true;
          inside(d);
          // A ModalResult of 0 means nobody has answered. Without the 2, a click that missed its
          // button would leave the modal run, and the test, waiting forever.
          if (TForm::FormIsLive(d->GetGeneration()) && d->ModalResult == 0) d->ModalResult = 2;
        }) {}
  // Declared before the idler so that it is initialised before the callback can read it. The
  // callback holds `this`, so a driver has to stay where it was made.
  bool ran = false;
  TestIdler idler;
};

// A click at a point of a window, handled by the running application's event loop.
void ClickIn(LWindow* window, int h, int v) {
  // Moves the test clock on, so that this click is not joined to the one before as a double click.
  gTestTicks += 600;
  // Press and release are both queued before any message is processed, so a control that tracks
  // the press finds the release waiting.
  UEventQueue::PostMouseDown(GlobalOf(window, h, v));
  UEventQueue::PostMouseUp(GlobalOf(window, h, v));
  TApplication::Instance()->ProcessMessages();
}

// Aims at the middle of the pane: one that starts at 100 and is 80 wide is clicked at 140.
void ClickPane(LWindow* window, LPane* pane) {
  SPoint32 where;
  SDimension16 size;
  pane->GetFrameLocation(where);
  pane->GetFrameSize(size);
  ClickIn(window, where.h + size.width / 2, where.v + size.height / 2);
}

// A click on row `row` (from 0) of a list.
void ClickRow(LWindow* window, TListBox* list, int row) {
  // Finds the row from the top of the list, so it must not be scrolled. With rows 16 high, row 2
  // is clicked 2×16+5 = 37 below the top, just inside that row.
  SPoint32 where;
  list->GetFrameLocation(where);
  ClickIn(window, where.h + 20, where.v + row * list->ItemHeight + 5);
}

std::vector<std::string> Items(TListBox* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->Items->Count; ++i) out.push_back(list->Items->Strings[i].c_str());
  return out;
}

// Any state but Off counts, so a pane is judged by its own setting even while its dialog has not
// been shown.
bool Shown(LPane* pane) { return pane->GetVisibleState() != ETriState::Off; }

class CreateClassDialogTest : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  CreateClassDialogTest() : edit_window_fixture(RegisterGeneralEditor) {}
  void SetUp() override {
    edit_window_fixture::SetUp();
    // Must come before the first dialog is built, since the dialogs create their panes from a
    // layout resource.
    RegisterClassDialogs();
  }
  // The first line ⎕CR gives of a class: its header.
  std::string Header(const std::string& name) {
    // `[⎕IO;]` picks the first row whatever the index origin is.
    Run("(⎕CR '" + name + "')[⎕IO;]");
    const std::vector<std::string> lines = SessionLines(app);
    // The last session line is the new input line, so the answer is the one before it. A session
    // with fewer than two lines gives an empty string.
    return lines.size() >= 2 ? lines[lines.size() - 2] : std::string();
  }
  APLShell* Shell() { return app.FirstShell(); }
};

// The cases build on each other, so their order matters: Shape and Plain, made by the first two,
// appear in the lists of the later ones. The result is 0 for a class created, 12 for the refused
// name 1X, which starts with a digit, and 120 for Cancel.
TEST_F(CreateClassDialogTest, TheShellsQuestionListsNoneThenTheClassesAndOKCreatesTheClass) {
  Run("∇Base {}");
  Run("∇Other {}");
  struct Case {
    const char* name;
    int row;  // the row clicked: 0 "<None>"
    int result;
    const char* header;  // of the class then, null: none
    const char* alert;
    std::vector<std::string> listed;  // after "<None>": the classes made so far
  } const cases[] = {
      {"Shape", 1, 0, "Shape : Base {", nullptr, {"Base", "Other"}},
      {"Plain", 0, 0, "Plain {", nullptr, {"Base", "Other", "Shape"}},
      {"1X", 2, 12, nullptr, "Could not create class", {"Base", "Other", "Plain", "Shape"}},
      {"Gone", -1, 120, nullptr, nullptr, {"Base", "Other", "Plain", "Shape"}},  // Cancel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alerts.clear();
    DialogDriver<TAPLCreateClassDialog> driver([&](TAPLCreateClassDialog* d) {
      EXPECT_FALSE(Shown(d->EditClassName));
      EXPECT_TRUE(Shown(d->LabelClassName));
      EXPECT_STREQ(d->LabelClassName->Caption.c_str(), c.name);
      // The colour keeps blue in its high byte, so 0xFF0000 is blue and not red.
      EXPECT_EQ(uint32_t(d->LabelClassName->Font->Color), 0xFF0000u);
      std::vector<std::string> listed = {"<None>"};
      listed.insert(listed.end(), c.listed.begin(), c.listed.end());
      EXPECT_EQ(Items(d->ListParents), listed);
      EXPECT_EQ(int(d->ListParents->ItemIndex), 0);
      EXPECT_TRUE(bool(d->GetOKButton()->Enabled));
      // A negative row stands for Cancel; the return keeps the clicks on the list and on OK from
      // following it.
      if (c.row < 0) {
        ClickPane(d, d->GetCancelButtonPane());
        return;
      }
      ClickRow(d, d->ListParents, c.row);
      EXPECT_EQ(int(d->ListParents->ItemIndex), c.row);
      ClickPane(d, d->GetOKButton());
    });
    // Returns only after the driver has answered the dialog, so everything below sees the finished
    // result.
    EXPECT_EQ(Shell()->AskCreateClass(c.name), c.result);
    EXPECT_TRUE(driver.ran);
    EXPECT_EQ(FindDialog<TAPLCreateClassDialog>(), nullptr) << "the dialog is gone";
    if (c.header) {
      EXPECT_EQ(Header(c.name), c.header);
    } else if (c.result == 120) {
      Run("⎕NC '" + std::string(c.name) + "'");
      // ⎕NC gives 0 for a name that is not in use, so the cancelled dialog has created nothing.
      // The answer again stands just above the input line.
      EXPECT_EQ(SessionLines(app).rbegin()[1], "0");
    }
    if (c.alert) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0].text, c.alert);
      EXPECT_EQ(alerts[0].flags, 65);
    } else {
      // The message is evaluated only when the check fails, and then there is an alert to read; in
      // the passing case the empty vector is not indexed.
      EXPECT_TRUE(alerts.empty()) << alerts[0].text;
    }
  }
}

// Uses the dialog without a modal run and calls CreateClass directly. The OK button has to follow
// the text: off when empty, on after one letter, off again once that letter is deleted.
TEST_F(CreateClassDialogTest, WithoutANameOKWaitsForOneAndAnEmptyWorkspaceListsNoneOnly) {
  TAPLCreateClassDialog d(app.SessionWindow(), TAPLCreateClassDialog::kResourceID);
  // The dialog was given only the session window and has found the shell from it.
  EXPECT_EQ(d.mShell, Shell());
  EXPECT_EQ(d.Populate(nullptr, false), 0);
  EXPECT_EQ(Items(d.ListParents), (std::vector<std::string>{"<None>"}));
  EXPECT_EQ(int(d.ListParents->ItemIndex), 0);
  EXPECT_FALSE(Shown(d.LabelClassName));
  d.Show();
  d.Select();
  app.ProcessMessages();
  EXPECT_TRUE(d.EditClassName->IsVisible());
  // The cast makes both sides pointers to the same base class, so the comparison is of the
  // commander part of the edit field.
  EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(d.EditClassName));
  EXPECT_FALSE(bool(d.GetOKButton()->Enabled));
  Keys("N");
  EXPECT_TRUE(bool(d.GetOKButton()->Enabled));
  UEventQueue::PostKey(keyDown, char_Backspace, 51, 0);
  app.ProcessMessages();
  EXPECT_STREQ(d.EditClassName->Text.c_str(), "");
  EXPECT_FALSE(bool(d.GetOKButton()->Enabled));
  Keys("New");
  EXPECT_EQ(d.CreateClass(), 0);
  EXPECT_EQ(Header("New"), "New {");
}

// Base is the parent of Mid and Mid of Leaf. Making Leaf the parent of Mid would close a circle,
// so it is refused and the header stays as it was. The later cases start from the parent set by
// the one before.
TEST_F(CreateClassDialogTest, ReparentingOffersEveryClassButItselfAndRefusesADescendant) {
  for (const char* line : {"∇Base {}", "∇Mid : Base {}", "∇Leaf : Mid {}", "∇Other {}"}) Run(line);
  struct Case {
    const char* parent;  // clicked in the list
    int result;
    const char* header;  // Mid's afterwards
    const char* alert;
  } const cases[] = {
      {"Leaf", 12, "Mid : Base {", "Could not re-parent - new parent is descended from this class"},
      {"Other", 0, "Mid : Other {", nullptr},
      {"<None>", 0, "Mid {", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parent);
    alerts.clear();
    DialogDriver<TAPLCreateClassDialog> driver([&](TAPLCreateClassDialog* d) {
      EXPECT_STREQ(d->Caption.c_str(), "Reparent class");
      EXPECT_STREQ(d->Label5004->Caption.c_str(), "Reparent");
      EXPECT_STREQ(d->Label5006->Caption.c_str(), "Select new parent:");
      EXPECT_EQ(int(d->LabelClassName->Left), 65);
      const std::vector<std::string> items = Items(d->ListParents);
      EXPECT_EQ(items, (std::vector<std::string>{"<None>", "Base", "Leaf", "Other"}));
      // "<None>" is chosen at first even though Mid has a parent, so OK without a click would not
      // keep the present parent.
      EXPECT_EQ(int(d->ListParents->ItemIndex), 0);
      // Looks the row up by its text, so the table can name the parent instead of giving its
      // position.
      for (size_t row = 0; row < items.size(); ++row)
        if (items[row] == c.parent) ClickRow(d, d->ListParents, int(row));
      ClickPane(d, d->GetOKButton());
    });
    const std::optional<int> result = AskReparentClass(app.SessionWindow(), "Mid");
    EXPECT_TRUE(driver.ran);
    // An empty optional means Cancel, so it must hold a value before the code inside is compared.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.result);
    EXPECT_EQ(Header("Mid"), c.header);
    if (c.alert) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0].text, c.alert);
      EXPECT_EQ(alerts[0].flags, 65);
    } else {
      EXPECT_TRUE(alerts.empty());
    }
  }
  // Cancel changes nothing; a failure other than a descendant has its own message.
  DialogDriver<TAPLCreateClassDialog> cancel([](TAPLCreateClassDialog* d) { ClickPane(d, d->GetCancelButtonPane()); });
  EXPECT_FALSE(AskReparentClass(app.SessionWindow(), "Mid").has_value());
  EXPECT_TRUE(cancel.ran);
  alerts.clear();
  TAPLCreateClassDialog d(app.SessionWindow(), TAPLCreateClassDialog::kResourceID);
  // No class is called Gone, so the failure comes from the class to be moved and not from the
  // parent chosen.
  d.Populate("Gone", true);
  EXPECT_EQ(d.ReparentClass(), 28);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Could not set new parent for class");
}

// Both dialogs go through their common base class, so one loop checks the same commands on each.
// The command's name tells what it would do next, the opposite of the present setting.
TEST_F(CreateClassDialogTest, BothDialogsAnswerCloseWindowAndTheKeyboardSwitch) {
  TAPLCreateClassDialog create(app.SessionWindow(), TAPLCreateClassDialog::kResourceID);
  TAPLNewMemberDialog member(app.SessionWindow(), TAPLNewMemberDialog::kResourceID);
  for (TAPLStdDialog* d : std::vector<TAPLStdDialog*>{&create, &member}) {
    const bool before = kova::settings().apl_keyboard;
    bool enabled = false, usesMark = false;
    uint16_t mark = 0;
    std::string name;
    d->FindCommandStatus(13603, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(name, before ? "Switch to Non-APL Keyboard" : "Switch to APL Keyboard");
    EXPECT_TRUE(d->ObeyCommand(13603));
    EXPECT_NE(kova::settings().apl_keyboard, before);
    d->FindCommandStatus(13603, enabled, usesMark, mark, name);
    EXPECT_EQ(name, !before ? "Switch to Non-APL Keyboard" : "Switch to APL Keyboard");
    // The second switch puts the setting back, so the next dialog starts from the same state.
    EXPECT_TRUE(d->ObeyCommand(13603));
    EXPECT_EQ(kova::settings().apl_keyboard, before);
    // Closing the window gives the result 2, the same as Cancel.
    EXPECT_TRUE(d->ObeyCommand(13100));
    EXPECT_EQ(int(d->ModalResult), 2);
  }
}

// --- The name dialog ---------------------------------------------------------------------------

class NewMemberDialogTest : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  NewMemberDialogTest() : edit_window_fixture(RegisterGeneralEditor) {}
  void SetUp() override {
    edit_window_fixture::SetUp();
    // Keeps a pointer to the recorder's own list, so alerts raised later show up through it.
    recorded = &RecordAlerts();
  }
  std::vector<recorded_alert>* recorded = nullptr;
};

// "a b" is answered with 1 and no alert: the dialog hands back what was typed and leaves judging
// the name to its caller.
TEST_F(NewMemberDialogTest, TheDialogAsksWithItsCaptionAndPromptAndGivesTheTypedName) {
  struct Case {
    const char* caption;
    const char* prompt;
    const char* typed;  // null: Cancel
    int answer;
  } const cases[] = {
      {"Create new method", "Enter name for new method:", "Move", 1},
      {"Create new property", "Enter name for new property:", "Size", 1},
      {"Create new method", "Enter name for new method:", "a b", 1},
      {"Create new method", "Enter name for new method:", nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "(cancel)");
    recorded->clear();
    DialogDriver<TAPLNewMemberDialog> driver([&](TAPLNewMemberDialog* d) {
      EXPECT_STREQ(d->Caption.c_str(), c.caption);
      EXPECT_STREQ(d->LabelPrompt->Caption.c_str(), c.prompt);
      EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(d->EditName));
      if (!c.typed) {
        ClickPane(d, d->GetCancelButtonPane());
        return;
      }
      Keys(c.typed);
      ClickPane(d, d->GetOKButton());
    });
    // Starts with a value that must not survive: a cancelled dialog has to leave the name empty,
    // not untouched.
    std::string name = "stale";
    EXPECT_EQ(RunNewMemberDialog(nullptr, c.caption, c.prompt, name), c.answer);
    EXPECT_TRUE(driver.ran);
    EXPECT_EQ(name, c.typed ? c.typed : "");
    EXPECT_EQ(FindDialog<TAPLNewMemberDialog>(), nullptr) << "the dialog is gone";
    EXPECT_TRUE(recorded->empty());
  }
}

// Each dialog binds its panes by id: built from the other's layout it finds one missing.
TEST_F(NewMemberDialogTest, AMissingPaneThrowsNilP) {
  { TAPLNewMemberDialog made(nullptr, TAPLNewMemberDialog::kResourceID); }
  { TAPLCreateClassDialog made(nullptr, TAPLCreateClassDialog::kResourceID); }
  // Each round builds one dialog from the other's layout. Both were built from their own layouts
  // above, so an exception here comes from the mismatch and not from an unusable resource.
  for (int which = 0; which < 2; ++which) {
    try {
      if (which == 0) {
        TAPLCreateClassDialog d(nullptr, TAPLNewMemberDialog::kResourceID);
      } else {
        TAPLNewMemberDialog d(nullptr, TAPLCreateClassDialog::kResourceID);
      }
      // Reached only when the constructor has returned, that is, when the missing pane went
      // unnoticed.
      ADD_FAILURE() << which << ": no exception";
    } catch (LException const& e) {
      EXPECT_EQ(uint32_t(e.GetErrorCode()), uint32_t(FourCC("nilP"))) << which;
    }
  }
}

}  // namespace
