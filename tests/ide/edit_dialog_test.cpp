// The edit dialog in the application as kova-ide runs it: the workspace's names listed by
// kind, entries picked with the mouse filling the name field, typing clearing the picks,
// OK opening an editor for each name (16 pixels apart, the default position kept), or
// bringing forward the one already open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_window_fixture.h"
#include "ide/editors/edit_dialog.h"
#include "ide/editors/general_edit_window.h"
#include "ide/shell/shell.h"
#include "ide_test_support.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/list_box.h"

namespace {

// Each test runs the edit dialog through posted mouse and key events, so its list, name field and
// OK button react as they would to a user. SetUp gives the workspace three functions and one
// variable to list. WithDialog issues the Edit command and calls the test's lambda from inside the
// modal loop, where the click helpers turn pane and row positions into events. Once the command
// returns, the tests look at Editors() to see which windows were opened or left alone.
class EditDialog : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  EditDialog() : edit_window_fixture(RegisterGeneralEditor) {}
  void SetUp() override {
    edit_window_fixture::SetUp();
    RegisterEditDialog();
    // Fixing a one-by-one character matrix defines a function that is only its header, so A, B and
    // C are functions and V is the one variable.
    for (const char* line : {"⎕FX 1 1⍴'A'", "⎕FX 1 1⍴'B'", "⎕FX 1 1⍴'C'", "V←1 2 3"}) Run(line);
  }

  // The dialog the session's Edit command runs; `inside` drives it from its modal loop.
  void WithDialog(const std::function<void(TAPLEditDialog*)>& inside) {
    bool ran = false;
    // The command blocks in the modal loop, so the test body has to run from idle passes, starting
    // no earlier than pass 2.
    TestIdler idler([&](int pass) {
      if (pass < 2 || ran) return;
      TAPLEditDialog* d = nullptr;
      for (int n = 1; LWindow* w = LWindow::FindNthWindow(n); ++n)
        if ((d = dynamic_cast<TAPLEditDialog*>(w))) break;
      if (!d) return;
      // Set before the call because `inside` pumps messages itself, and an idle pass nested in it
      // must not start the body again.
      ran = true;
      inside(d);
      if (TForm::FormIsLive(d->GetGeneration()) && d->IsVisible() && d->ModalResult == 0) d->ModalResult = 2;
    });
    app.UpdateMenus();
    app.SessionWindow()->ObeyCommand(CommandT(ShellTextCommand::OpenEdit));
    // Without this check a dialog that never appeared would skip every expectation in the lambda
    // and the test would still pass.
    EXPECT_TRUE(ran);
  }
  void ClickLocal(TForm* form, int h, int v, int times = 1, uint16_t modifiers = 0) {
    // Moving the clock on by 600 ticks keeps this click from pairing with the previous one. The
    // clicks in the loop share one tick, so `times` = 2 makes a double click.
    gTestTicks += 600;
    const Point at = GlobalOf(form, h, v);
    for (int i = 0; i < times; ++i) {
      UEventQueue::PostMouseDown(at, modifiers);
      UEventQueue::PostMouseUp(at, modifiers);
    }
    app.ProcessMessages();
  }
  void ClickPane(TForm* form, LPane* pane) {
    SPoint32 where;
    SDimension16 size;
    pane->GetFrameLocation(where);
    pane->GetFrameSize(size);
    // Near the left edge at half height: a pane 20 pixels high is clicked 8 across and 10 down.
    ClickLocal(form, where.h + 8, where.v + size.height / 2);
  }
  // A click on a row of the list (Command held: added to the picks).
  void ClickRow(TAPLEditDialog* d, int row, int times = 1, uint16_t modifiers = 0) {
    SPoint32 where;
    d->lb_names->GetFrameLocation(where);
    // Rows count from 0 and the list is taken as unscrolled. With an ItemHeight of 16, row 2 is
    // clicked 2 × 16 + 5 = 37 pixels below the list's top.
    ClickLocal(d, where.h + 20, where.v + row * d->lb_names->ItemHeight + 5, times, modifiers);
  }
  static std::vector<std::string> Names(TAPLEditDialog* d) {
    std::vector<std::string> out;
    for (int i = 0; i < d->lb_names->Items->Count; ++i) out.push_back(d->lb_names->Items->Strings[i].c_str());
    return out;
  }
  static std::string Field(TAPLEditDialog* d) { return d->ed_name->Text.c_str(); }
};

TEST_F(EditDialog, ThreePickedNamesFillTheFieldAndOKOpensThreeEditorsSixteenApart) {
  kova::kova_settings& s = kova::settings();
  // Known values, so that the end of the test can tell whether opening the editors changed the
  // stored default.
  s.edit_win_default_x = 40;
  s.edit_win_default_y = 50;
  WithDialog([&](TAPLEditDialog* d) {
    EXPECT_EQ(d->mOwnerShell, app.FirstShell());
    EXPECT_EQ(Names(d), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(d->GetOKButton()->Enabled);
    // Row 0 gets a plain click, which starts the picks; rows 1 and 2 are clicked with Command
    // held, which adds to them.
    for (int row = 0; row < 3; ++row) ClickRow(d, row, 1, row ? cmdKey : 0);
    EXPECT_EQ(Field(d), "A B C");
    EXPECT_TRUE(d->GetOKButton()->Enabled);
    ClickPane(d, d->GetOKButton());
  });
  std::vector<TAPLGeneralEditWin*> editors = Editors();
  ASSERT_EQ(editors.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(editors[i]->mName, std::string(1, char('A' + i)).c_str());
    EXPECT_TRUE(editors[i]->IsVisible());
    // The first editor has no predecessor to measure from.
    if (i == 0) continue;
    EXPECT_EQ(int(editors[i]->Left) - int(editors[i - 1]->Left), 16);
    EXPECT_EQ(int(editors[i]->Top) - int(editors[i - 1]->Top), 16);
  }
  // The 16-pixel steps apply to the windows alone; the settings still hold the starting position.
  EXPECT_EQ(s.edit_win_default_x, 40);
  EXPECT_EQ(s.edit_win_default_y, 50);
}

TEST_F(EditDialog, AnOpenNameIsBroughtForwardAndOnlyTheOthersOpen) {
  Run(")EDIT A");
  ASSERT_EQ(Editors().size(), 1u);
  for (int i = 0; i < 5; ++i) app.ProcessMessages();  // the editor's activation has arrived
  TAPLGeneralEditWin* a = Editors()[0];
  WithDialog([&](TAPLEditDialog* d) {
    ClickRow(d, 0);
    ClickRow(d, 1, 1, cmdKey);
    EXPECT_EQ(Field(d), "A B");
    ClickPane(d, d->GetOKButton());
  });
  std::vector<TAPLGeneralEditWin*> editors = Editors();
  ASSERT_EQ(editors.size(), 2u);
  // The same pointer as before shows that A kept its window; the second entry is the only new one.
  EXPECT_EQ(editors[0], a);
  EXPECT_STREQ(editors[1]->mName, "B");
}

TEST_F(EditDialog, TypingClearsThePicksAndAnEmptyFieldLeavesOKDisabled) {
  WithDialog([&](TAPLEditDialog* d) {
    ClickRow(d, 1);
    EXPECT_EQ(Field(d), "B");
    EXPECT_TRUE(d->lb_names->Selected[1]);
    // Moves the keyboard to the name field, which still holds the picked B. The typed C joins it
    // to give "BC", a text that no longer comes from the list.
    ClickPane(d, d->ed_name);
    Keys("C");
    EXPECT_FALSE(d->lb_names->Selected[1]);
    EXPECT_EQ(d->lb_names->SelCount, 0);
    EXPECT_TRUE(d->GetOKButton()->Enabled);
    EXPECT_EQ(Field(d), "BC");
    // One Backspace for each of the two characters in "BC".
    for (int i = 0; i < 2; ++i) UEventQueue::PostKey(keyDown, char_Backspace, 51, 0);
    app.ProcessMessages();
    EXPECT_EQ(Field(d), "");
    EXPECT_FALSE(d->GetOKButton()->Enabled);
    // Calling the handler directly gets past the disabled button, so the handler's own treatment
    // of an empty field is tested. WithDialog then ends the dialog.
    d->OKBtnClick(d->GetOKButton());  // nothing to open: the dialog stays
    EXPECT_EQ(d->ModalResult, 0);
  });
  EXPECT_TRUE(Editors().empty());
}

TEST_F(EditDialog, TabbingIntoTheListPicksItsFirstName) {
  WithDialog([&](TAPLEditDialog* d) {
    EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(d->ed_name));
    // The name field has the focus at the start, and Shift makes Tab go backwards from it to the
    // list.
    UEventQueue::PostKey(keyDown, char_Tab, 48, shiftKey);
    app.ProcessMessages();
    EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(d->lb_names));
    EXPECT_TRUE(d->lb_names->Selected[0]);
    EXPECT_EQ(Field(d), "A");
    EXPECT_TRUE(d->GetOKButton()->Enabled);
  });
}

TEST_F(EditDialog, CloseWindowCancelsAndTheKeyboardSwitchNamesItsDirection) {
  for (bool apl : {true, false}) {
    kova::settings().apl_keyboard = apl;
    WithDialog([&](TAPLEditDialog* d) {
      bool enabled = false, usesMark = false;
      uint16_t mark = 0;
      std::string name;
      d->FindCommandStatus(CommandT(ShellTextCommand::UseAPLKeyboard), enabled, usesMark, mark, name);
      EXPECT_TRUE(enabled);
      // The caption names the keyboard that the command would switch to, not the one in use.
      EXPECT_EQ(name, apl ? "Switch to Non-APL Keyboard" : "Switch to APL Keyboard");
      // With a name picked there is something to open, so the empty Editors() at the end shows
      // that closing really cancels.
      ClickRow(d, 0);
      d->ObeyCommand(CommandT(WindowCommand::CloseWindow));
      EXPECT_EQ(d->ModalResult, 2);
    });
  }
  EXPECT_TRUE(Editors().empty());
}

TEST_F(EditDialog, TheKindButtonsListVariablesAndADoubleClickOpensAtOnce) {
  WithDialog([&](TAPLEditDialog* d) {
    ClickPane(d, d->rb_variable);
    EXPECT_EQ(d->mListKind, 1);
    EXPECT_EQ(Names(d), std::vector<std::string>{"V"});
    // The double click alone must accept the name; OK is not clicked here.
    ClickRow(d, 0, 2);
  });
  std::vector<TAPLGeneralEditWin*> editors = Editors();
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_STREQ(editors[0]->mName, "V");
  EXPECT_EQ(editors[0]->mWindowKind, int32_t(WindowKind::OtherObject));
}

}  // namespace
