// The find dialog: its settings at the start, the enabling of Find, Replace and Replace
// All, the end-of-text caption, the status line, its own commands, and Find, Find
// Selection and Replace and Find Next run from the Edit menu and its buttons, by keys and
// clicks through the event queue.
#include "find_test_support.h"

namespace {

class FindDialog : public FindFixture {
 protected:
  // The dialog and the window behind it shown, the dialog in front with its search text
  // focused.
  void ShowBoth() {
    mWindow->Show();
    mWindow->Select();
    IdeApp()->ProcessMessages();
    TAPLFindDialog::mTarget = mWindow;
    mDialog->ShowForSearch();
    IdeApp()->ProcessMessages();
  }
  void Click(LPane* pane) {
    SPoint32 where;
    SDimension16 size;
    pane->GetFrameLocation(where);
    pane->GetFrameSize(size);
    ClickAt(mDialog, where.h + size.width / 2, where.v + size.height / 2);
  }
  bool Enabled(TControl* c) { return c->Enabled; }
  std::pair<int, int> Selection() {
    return {mWindow->Contents->SelStart, mWindow->Contents->SelStart + mWindow->Contents->SelLength};
  }
  bool CommandStatus(CommandT command, std::string& name) {
    bool enabled = false, usesMark = false;
    uint16_t mark = 0;
    mDialog->FindCommandStatus(command, enabled, usesMark, mark, name);
    return enabled;
  }
};

TEST_F(FindDialog, OpensWithDownAndWrapOnAndTheBoxesOff) {
  EXPECT_TRUE(mDialog->RadioButtonDown->Checked);
  EXPECT_FALSE(mDialog->RadioButtonUp->Checked);
  EXPECT_TRUE(mDialog->WrapButton->Checked);
  EXPECT_FALSE(mDialog->StopButton->Checked);
  EXPECT_FALSE(mDialog->CaseBox->Checked);
  EXPECT_FALSE(mDialog->WholeWordBox->Checked);
  EXPECT_FALSE(mDialog->RegexBox->Checked);
  EXPECT_EQ(mDialog->mRegex, nullptr);
  EXPECT_EQ(mDialog->FindText(), "");
  for (TComponent* c : std::initializer_list<TComponent*>{mDialog->ReplaceBtn, mDialog->EditFind, mDialog->EndGroup,
                                                          mDialog->StatusLabel, mDialog->RegexBox})
    EXPECT_EQ(c->Owner, static_cast<TComponent*>(mDialog));
  EXPECT_NE(mDialog->ExtraPane, nullptr);
}

TEST_F(FindDialog, ALayoutWithoutItsPanesFailsWithNilP) {
  AddStdDialogLayout(3710, 300, 120, "Bare", nullptr);
  try {
    TAPLFindDialog bare(nullptr, 3710);
    FAIL() << "made without its panes";
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
  }
}

TEST_F(FindDialog, FindReplaceAndReplaceAllFollowTheSearchTextTheSelectionAndTheTarget) {
  SetText("AB ab", 0, 2);
  ShowBoth();
  // Empty: nothing to find or replace.
  EXPECT_FALSE(Enabled(mDialog->GetOKButton()));
  EXPECT_FALSE(Enabled(mDialog->ReplaceBtn));
  EXPECT_FALSE(Enabled(mDialog->ReplaceAllBtn));
  EXPECT_TRUE(Enabled(mDialog->EditReplace));
  // The selection is the search text, without case distinction.
  PostKeys("ab");
  EXPECT_EQ(mDialog->FindText(), "ab");
  EXPECT_TRUE(Enabled(mDialog->GetOKButton()));
  EXPECT_TRUE(Enabled(mDialog->ReplaceAllBtn));
  EXPECT_TRUE(Enabled(mDialog->ReplaceBtn));
  // With it, "AB" is not "ab".
  Click(mDialog->CaseBox);
  EXPECT_TRUE(mDialog->CaseBox->Checked);
  mDialog->FormActivate(nullptr);
  EXPECT_FALSE(Enabled(mDialog->ReplaceBtn));
  mDialog->CaseBox->Checked = false;
  mDialog->FormActivate(nullptr);
  EXPECT_TRUE(Enabled(mDialog->ReplaceBtn));
  // Typing on leaves the selection behind.
  LCommander::SwitchTarget(mDialog->EditFind);
  PostKeys("c");
  EXPECT_FALSE(Enabled(mDialog->ReplaceBtn));
  EXPECT_TRUE(Enabled(mDialog->ReplaceAllBtn));

  // A read-only target is searched, not changed.
  mWindow->Contents->ReadOnly = true;
  mDialog->FormActivate(nullptr);
  EXPECT_TRUE(Enabled(mDialog->GetOKButton()));
  EXPECT_FALSE(Enabled(mDialog->ReplaceBtn));
  EXPECT_FALSE(Enabled(mDialog->ReplaceAllBtn));
  EXPECT_FALSE(Enabled(mDialog->EditReplace));
  EXPECT_FALSE(Enabled(mDialog->ReplaceLabel));
  mWindow->Contents->ReadOnly = false;

  // No target: no Find.
  TAPLFindDialog::mTarget = nullptr;
  mDialog->FormActivate(nullptr);
  EXPECT_FALSE(Enabled(mDialog->GetOKButton()));
  EXPECT_FALSE(Enabled(mDialog->ReplaceAllBtn));
}

TEST_F(FindDialog, UpAndDownNameTheEndOfTextTheSearchRunsInto) {
  ShowBoth();
  Click(mDialog->RadioButtonUp);
  EXPECT_TRUE(mDialog->RadioButtonUp->Checked);
  EXPECT_FALSE(mDialog->RadioButtonDown->Checked);
  EXPECT_EQ(std::string(AnsiString(mDialog->EndGroup->Caption).c_str()), "At start of text ");
  Click(mDialog->RadioButtonDown);
  EXPECT_FALSE(mDialog->RadioButtonUp->Checked);
  EXPECT_EQ(std::string(AnsiString(mDialog->EndGroup->Caption).c_str()), "At end of text ");
  // The other pair is a group of its own.
  Click(mDialog->StopButton);
  EXPECT_TRUE(mDialog->StopButton->Checked);
  EXPECT_FALSE(mDialog->WrapButton->Checked);
  EXPECT_TRUE(mDialog->RadioButtonDown->Checked);
}

TEST_F(FindDialog, TypingInEitherTextResetsTheStatusGreyed) {
  ShowBoth();
  for (TEdit* edit : {mDialog->EditFind, mDialog->EditReplace}) {
    mDialog->SetStatus("Wrapped", true);
    LCommander::SwitchTarget(edit);
    PostKeys("x");
    EXPECT_EQ(Status(), "Did not wrap");
    EXPECT_FALSE(StatusEnabled());
  }
}

TEST_F(FindDialog, CloseWindowClosesTheDialogNotTheWindowBehind) {
  ShowBoth();
  std::string name;
  EXPECT_TRUE(CommandStatus(13100, name));
  ASSERT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(mDialog->EditFind));
  LCommander::GetTarget()->ProcessCommand(13100, nullptr);
  IdeApp()->ProcessMessages();
  EXPECT_FALSE(mDialog->IsVisible());
  ASSERT_TRUE(TForm::FormIsLive(mWindowGeneration));
  EXPECT_TRUE(mWindow->IsVisible());
  // Shown again from the Edit menu, it is the same dialog.
  LCommander::SwitchTarget(mWindow->Contents);
  LCommander::GetTarget()->ProcessCommand(13306, nullptr);
  IdeApp()->ProcessMessages();
  EXPECT_TRUE(mDialog->IsVisible());
  EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(mDialog->EditFind));
}

TEST_F(FindDialog, TheKeyboardSwitchIsTheDialogsOwn) {
  const bool saved = kova::settings().apl_keyboard;
  for (bool apl : {true, false}) {
    kova::settings().apl_keyboard = apl;
    std::string name;
    EXPECT_TRUE(CommandStatus(13603, name));
    EXPECT_EQ(name, apl ? "Switch to Non-APL Keyboard" : "Switch to APL Keyboard");
    mServices.layouts.clear();
    EXPECT_TRUE(mDialog->ObeyCommand(13603, nullptr));
    EXPECT_EQ(mServices.layouts, std::vector<int>{apl ? 4 : 3});
  }
  kova::settings().apl_keyboard = saved;
}

TEST_F(FindDialog, FindFromTheEditMenuWrapsOrStops) {
  SetText("ab ab x");
  mWindow->Show();
  mWindow->Select();
  IdeApp()->ProcessMessages();
  LCommander::SwitchTarget(mWindow->Contents);
  mDialog->SetFindText("old");
  LCommander::GetTarget()->ProcessCommand(13306, nullptr);  // Find and Replace…
  IdeApp()->ProcessMessages();
  ASSERT_TRUE(mDialog->IsVisible());
  EXPECT_EQ(TAPLFindDialog::mTarget, mWindow);
  PostKeys("ab");  // over the selected old text
  ASSERT_EQ(mDialog->FindText(), "ab");

  struct Step {
    std::pair<int, int> selection;
    const char* status;
    bool enabled;
  } const steps[] = {{{0, 2}, "Did not wrap", false}, {{3, 5}, "Did not wrap", false}, {{0, 2}, "Wrapped", true}};
  for (const Step& s : steps) {
    mDialog->Select();
    IdeApp()->ProcessMessages();
    Click(mDialog->GetOKButton());
    EXPECT_EQ(Selection(), s.selection);
    EXPECT_EQ(Status(), s.status);
    EXPECT_EQ(StatusEnabled(), s.enabled);
  }
  // Find Next from the menu with Stop at the end: not found.
  mDialog->StopButton->Checked = true;
  mWindow->Contents->SetSelectionRange(3, 5);
  mWindow->ObeyCommand(13308, nullptr);
  EXPECT_EQ(Status(), "Search string not found");
  EXPECT_TRUE(StatusEnabled());
  EXPECT_EQ(Selection(), std::make_pair(3, 5));
  // Upwards the search starts before the selection.
  mDialog->RadioButtonUp->Checked = true;
  mWindow->ObeyCommand(13308, nullptr);
  EXPECT_EQ(Selection(), std::make_pair(0, 2));
}

TEST_F(FindDialog, FindSelectionSearchesDownForTheSelectedText) {
  SetText("xy ab xy", 0, 2);
  mDialog->RadioButtonUp->Checked = true;
  mWindow->ObeyCommand(13309, nullptr);
  EXPECT_EQ(mDialog->FindText(), "xy");
  EXPECT_TRUE(mDialog->RadioButtonDown->Checked);
  EXPECT_EQ(Selection(), std::make_pair(6, 8));
  // Nothing selected: nothing else happens.
  mWindow->Contents->SetSelectionRange(3, 3);
  mWindow->ObeyCommand(13309, nullptr);
  EXPECT_EQ(mDialog->FindText(), "xy");
  EXPECT_EQ(Selection(), std::make_pair(3, 3));
}

TEST_F(FindDialog, ReplaceReplacesOnlyTheSearchTextThenFindsTheNext) {
  struct Case {
    const char* text;
    int selStart, selLength;
    Settings settings;
    const char* result;
    std::pair<int, int> selection;
  } const cases[] = {
      // The selection is not the search text: nothing replaced, the next search from its
      // start on by the replace text's length.
      {"ab ab ab", 0, 1, {"ab", "wxyz", false, true}, "ab ab ab", {6, 8}},
      {"ab ab ab", 0, 2, {"ab", "X", false, true}, "X ab ab", {2, 4}},
      {"AB ab", 0, 2, {"ab", "X", false, true}, "X ab", {2, 4}},
      {"AB ab", 0, 2, {"ab", "X", false, true, true}, "AB ab", {3, 5}},
      // Upwards the next search starts before the new selection.
      {"ab ab ab", 6, 2, {"ab", "X", true, true}, "ab ab X", {3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.selStart));
    SetText(c.text, c.selStart, c.selLength);
    Set(c.settings);
    mDialog->ReplaceBtnClick(nullptr);
    EXPECT_EQ(Text(), c.result);
    EXPECT_EQ(Selection(), c.selection);
  }

  // A regular expression replaces its last match, groups and all.
  SetText("k=v k=v", 0, 0);
  Set({"(\\w)=(\\w)", "\\2=\\1", false, true, false, false, true});
  mDialog->OKBtnClick(nullptr);
  ASSERT_EQ(Selection(), std::make_pair(0, 3));
  mDialog->ReplaceBtnClick(nullptr);
  EXPECT_EQ(Text(), "v=k k=v");
  EXPECT_EQ(Selection(), std::make_pair(4, 7));

  // Nothing further: Replace and Replace All are disabled.
  SetText("ab", 0, 2);
  Set({"ab", "X", false, true});
  mDialog->ReplaceBtn->Enabled = true;
  mDialog->ReplaceAllBtn->Enabled = true;
  mDialog->ReplaceBtnClick(nullptr);
  EXPECT_EQ(Text(), "X");
  EXPECT_EQ(Status(), "Search string not found");
  EXPECT_FALSE(Enabled(mDialog->ReplaceBtn));
  EXPECT_FALSE(Enabled(mDialog->ReplaceAllBtn));
}

TEST_F(FindDialog, ASearchTextIsTakenWholeHoweverLong) {
  const std::string needle = std::string(1500, 'a') + "b";
  SetText("x" + std::string(1400, 'a') + " " + needle);
  Set({needle, "", false, true});
  mDialog->OKBtnClick(nullptr);
  EXPECT_EQ(Selection(), std::make_pair(1402, 1402 + int(needle.size())));
}

TEST_F(FindDialog, AnExpressionThatDoesNotCompileIsReportedAndNothingIsSearched) {
  SetText("a(b", 0, 0);
  Set({"a(", "", false, true, false, false, true});
  mDialog->SetStatus("Wrapped", true);
  mDialog->OKBtnClick(nullptr);
  ASSERT_EQ(RegexAlerts().size(), 1u);
  EXPECT_EQ(RegexAlerts()[0].rfind("Error in regular expression at position", 0), 0u);
  EXPECT_EQ(Status(), "Wrapped");
  EXPECT_EQ(Selection(), std::make_pair(0, 0));
}

}  // namespace
