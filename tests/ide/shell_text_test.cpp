// The shell text view: the panes of a text window, the items all text windows share, the
// commands they obey (keys and menu commands through the event queue), the Edit menu's
// states, coloured output, the session's length cut, and the find dialog's target.
#include "ide_test_support.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/menus.h"

namespace {

// Colours hold red in the low byte and blue in the high byte, so 0x0000FF is red and 0xFF0000 is
// blue.
constexpr unsigned long kBlack = 0x000000, kRed = 0x0000FF, kBlue = 0xFF0000;

class ShellText : public ::testing::Test {
 protected:
  // The application comes first because the window is built on top of it. The settings are copied
  // before a test can touch them, so TearDown can put them back.
  void SetUp() override {
    IdeApp();
    mSavedSettings = kova::settings();
    mWindow = NewWindow();
  }
  // Order matters here. Events still queued are dropped so they cannot reach the next test, and
  // the command target is cleared before the windows go, so it is not left pointing into a deleted
  // one. A window that closed itself during the test is no longer live under its recorded
  // generation and is skipped, which avoids a second delete.
  void TearDown() override {
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    for (auto [w, g] : mWindows)
      if (TForm::FormIsLive(g)) delete w;
    kova::settings() = mSavedSettings;
  }
  TAPLShellText* NewWindow() {
    auto* w = new TAPLShellText(nullptr, kTextWindowID);
    w->mShell = FakeShell();
    // The generation is read now, while the window surely exists; TearDown could not ask a window
    // that may already be gone.
    mWindows.emplace_back(w, w->GetGeneration());
    return w;
  }
  // Shown at the front, the text view clicked into.
  void ShowAndClick(TAPLShellText* w) {
    // Pending messages run between selecting and clicking, so the click lands on a window that is
    // already up. The click makes the text view the command target, which PostKeys and Choose
    // depend on: Choose dereferences the target without a check.
    w->Show();
    w->Select();
    IdeApp()->ProcessMessages();
    ClickAt(w, 20, 20);
  }
  // The command as the menu bar gives it: to the target and up its chain.
  void Choose(CommandT command) { LCommander::GetTarget()->ProcessCommand(command, nullptr); }
  struct Status {
    bool enabled = false;
    std::string name;
  };
  // The mark outputs are dropped. The result starts as disabled with an empty name, so a command
  // the window does not answer for reads as disabled.
  Status StatusOf(TAPLShellText* w, CommandT command) {
    Status s;
    bool usesMark = false;
    uint16_t mark = 0;
    w->FindCommandStatus(command, s.enabled, usesMark, mark, s.name);
    return s;
  }
  bool Enabled(CommandT c) { return StatusOf(mWindow, c).enabled; }

  RecordedServices mServices;
  TAPLShellText* mWindow = nullptr;
  std::vector<std::pair<TAPLShellText*, uint64_t>> mWindows;
  kova::kova_settings mSavedSettings;
};

TEST_F(ShellText, AWindowFindsItsPanesAndProtectsItsView) {
  ASSERT_NE(mWindow->Contents, nullptr);
  ASSERT_NE(mWindow->StatusPane, nullptr);
  ASSERT_NE(mWindow->FramePane, nullptr);
  EXPECT_EQ(mWindow->Contents->GetPaneID(), kContentsPaneID);
  EXPECT_EQ(mWindow->StatusPane->Color, TColor(0xDDDDDD));
  EXPECT_TRUE(mWindow->Contents->IsProtected());
  EXPECT_EQ(mWindow->Contents->GetTextLen(), 0);
  EXPECT_FALSE(mWindow->mUndoEnabled);
  EXPECT_NE(mWindow->OpenDialog, nullptr);
  EXPECT_NE(mWindow->SaveDialog, nullptr);
}

TEST_F(ShellText, RecordingWindowsUndoTypingAndDeletingInGroups) {
  ShowAndClick(mWindow);
  mWindow->mUndoEnabled = true;
  PostKeys("abc");
  ASSERT_EQ(mWindow->Contents->GetTextLen(), 3);
  EXPECT_TRUE(mWindow->CanUndo());
  // 13301 is the Undo item's command. One undo takes back all three typed characters, so the run
  // "abc" was recorded as a single group.
  mWindow->ObeyCommand(13301, nullptr);
  EXPECT_EQ(mWindow->Contents->GetTextLen(), 0);
  EXPECT_FALSE(mWindow->CanUndo());

  PostKeys("hello ");
  // Forgetting the typing here leaves the deletions as the only thing to undo. Five backspaces cut
  // the six characters of "hello " down to "h"; one undo restores all five, and CanUndo is then
  // false because the typing record is gone.
  mWindow->ClearUndo();
  for (int i = 0; i < 5; ++i) PostKeyCode(0x08, 0x33);
  char text[16] = {};
  mWindow->Contents->GetTextRange(0, sizeof text, text);
  EXPECT_STREQ(text, "h");
  mWindow->ObeyCommand(13301, nullptr);
  mWindow->Contents->GetTextRange(0, sizeof text, text);
  EXPECT_STREQ(text, "hello ");
  EXPECT_FALSE(mWindow->CanUndo());

  // Not recording: nothing to undo.
  mWindow->mUndoEnabled = false;
  PostKeys("x");
  EXPECT_FALSE(mWindow->CanUndo());
}

TEST_F(ShellText, AWindowWithoutItsStatusPaneIsNotMade) {
  // The form is registered with no item list, so the window's constructor finds no status pane and
  // throws instead of leaving a half-built window.
  AddFormResources(5099, MakeRect(100, 100, 300, 300), "Bare", 0x3F620000, nullptr);
  try {
    TAPLShellText w(nullptr, 5099);
    FAIL() << "made without its panes";
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
  }
}

TEST_F(ShellText, StatusPaneNamesTheKeyboardLayout) {
  struct Case {
    // The APL setting decides first: with it off, the unified flag makes no difference to the
    // caption. With it on, unified picks "Uni" over "Std".
    bool apl, unified;
    char const* caption;
  } cases[] = {{false, false, "KB: Non-APL"}, {false, true, "KB: Non-APL"},
               {true, true, "KB: Uni APL"},   {true, false, "KB: Std APL"}};
  for (Case const& c : cases) {
    kova::settings().apl_keyboard = c.apl;
    kova::settings().unified_keyboard = c.unified;
    // The settings are written directly, so the message has to be sent by hand for the caption to
    // be worked out again.
    mWindow->AcceptMsg(int(ShellMessage::KeyboardChanged), 0, nullptr);
    EXPECT_EQ(mWindow->StatusPane->Caption, AnsiString(c.caption)) << c.apl << c.unified;
  }
}

TEST_F(ShellText, EveryTextWindowSharesOneSetOfItems) {
  TAPLShellText* second = NewWindow();
  EXPECT_EQ(second->EditUndoItem, mWindow->EditUndoItem);
  EXPECT_EQ(second->EditRecent9, mWindow->EditRecent9);
  EXPECT_EQ(mWindow->EditSelectAllItem->GetCommand(), CommandT(ShellTextCommand::SelectAll));
  EXPECT_EQ(mWindow->EditRecent0->GetCommand(), 14901);
  // The byte 0xC9 is the ellipsis in Mac Roman, one character rather than three dots.
  EXPECT_EQ(mWindow->EditFindItem->Caption, AnsiString("Find and Replace\xC9"));
  EXPECT_EQ(mWindow->HelpContextItem, mWindow->TAPLShellWindow::HelpContextItem);
  // Menus and separators take automatic numbers, none of them a command of the table.
  EXPECT_GE(mWindow->EditMenu->GetCommand(), 10000);
  EXPECT_NE(mWindow->N99->GetCommand(), mWindow->N100->GetCommand());
  // The items outlive the first window.
  delete mWindow;
  // mWindow dangles from here on, so the remaining checks go through the second and third windows
  // only.
  mWindows.erase(mWindows.begin());
  TAPLShellText* third = NewWindow();
  EXPECT_EQ(third->EditUndoItem, second->EditUndoItem);
  EXPECT_EQ(third->EditUndoItem->GetCommand(), 13301);
}

TEST_F(ShellText, HelpNumbersMatchNoCommandYetAreTheHelpCommands) {
  EXPECT_EQ(TAPLShellText::sHelpContentsCommand, 1080688640L - 1);
  EXPECT_EQ(TAPLShellText::sHelpWebSiteCommand, 1080688640L - 6);
  ShowAndClick(mWindow);
  // The hook logs into menuBars with -1 as its mark. The list is emptied afterwards because
  // showing the window may already have added entries, and the final comparison expects exactly
  // one, carrying the window's own shell.
  shell_services().showKeymapWindow = [this](APLShell* s) { mServices.menuBars.emplace_back(-1, s); };
  mServices.menuBars.clear();
  Choose(TAPLShellText::sHelpKeyboardCommand);
  EXPECT_EQ(mServices.menuBars, (std::vector<std::pair<int32_t, APLShell*>>{{-1, FakeShell()}}));
}

TEST_F(ShellText, TypedKeysReachTheProtectedViewAndCommandKeysReachTheWindow) {
  ShowAndClick(mWindow);
  ASSERT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(mWindow->Contents));
  PostKeys("2+3");
  EXPECT_EQ(TextOf(mWindow->Contents), "2+3");
  // Cmd-A is handled as a command and not typed: the selection covers the three characters and no
  // "a" is inserted.
  PostKeys("a", cmdKey);  // Select All
  EXPECT_EQ(mWindow->Contents->SelLength, 3);
  PostKeys("v", cmdKey);  // Paste reaches the window and changes nothing
  EXPECT_EQ(TextOf(mWindow->Contents), "2+3");
  Choose(CommandT(ShellTextCommand::Clear));
  EXPECT_EQ(TextOf(mWindow->Contents), "");
  EXPECT_TRUE(IdeApp()->commands.empty());  // none went past the window
}

TEST_F(ShellText, FontCommandsSetTheSizeTwentyPointsForTheTagOfTwentyFour) {
  ShowAndClick(mWindow);
  struct Case {
    ShellTextCommand command;
    int size;
  } cases[] = {{ShellTextCommand::Font8, 8}, {ShellTextCommand::Font20, 20}, {ShellTextCommand::Font28, 28},
               {ShellTextCommand::Font12, 12}};
  // From the second case on, the size differs from the one before, so a command that did nothing
  // would fail.
  for (Case const& c : cases) {
    Choose(CommandT(c.command));
    EXPECT_EQ(int(mWindow->Contents->Font->Size), c.size) << int(c.command);
  }
}

TEST_F(ShellText, KeyboardCommandsSelectALayoutAndTellEveryWindow) {
  ShowAndClick(mWindow);
  kova::settings().apl_keyboard = true;
  Choose(CommandT(ShellTextCommand::KeyboardStd));
  Choose(CommandT(ShellTextCommand::KeyboardUnified));
  Choose(CommandT(ShellTextCommand::KeyboardNonAPL));
  Choose(CommandT(ShellTextCommand::UseAPLKeyboard));
  kova::settings().apl_keyboard = false;
  Choose(CommandT(ShellTextCommand::UseAPLKeyboard));
  // Standard gives 1, unified 2 and non-APL 4. UseAPLKeyboard is a toggle on the setting: while it
  // is on the command selects 4, and once it is off it selects 3.
  EXPECT_EQ(mServices.layouts, (std::vector<int>{1, 2, 4, 4, 3}));
  EXPECT_EQ(mServices.broadcasts, std::vector<ShellMessage>(5, ShellMessage::KeyboardChanged));
  Choose(CommandT(ShellTextCommand::Explorer));
  EXPECT_EQ(mServices.explorers, 1);
}

TEST_F(ShellText, EditMenuFollowsTheSelectionTheTaskAndTheFindText) {
  ShowAndClick(mWindow);
  PostKeys("abc");
  // Enabled reads the state left by the last refresh, so UpdateMenuItems must run after a change
  // and before the checks.
  mWindow->UpdateMenuItems();
  using C = ShellTextCommand;
  for (C c : {C::Cut, C::Copy, C::Paste, C::Clear, C::Undo, C::CopyUnicode, C::FindSelection, C::FindNext,
              C::ReplaceFindNext})
    EXPECT_FALSE(Enabled(CommandT(c))) << int(c);
  for (C c : {C::SelectAll, C::FindReplace, C::OpenEdit, C::DisplayVariable, C::ChartVariable, C::EditRecent})
    EXPECT_TRUE(Enabled(CommandT(c))) << int(c);

  PostKeys("a", cmdKey);
  mServices.findText = "abc";
  // A busy interpreter turns off the commands that need it, such as opening the editor or
  // displaying a variable, while commands on the text itself stay available.
  mServices.idle = false;
  mWindow->mUndoEnabled = true;
  int record;
  // Undo needs both the recording flag and a non-null list; only the address matters here. The
  // pointer is reset before the test ends, because the window outlives this local variable.
  mWindow->mUndoList = &record;
  mWindow->UpdateMenuItems();
  for (C c : {C::CopyUnicode, C::FindSelection, C::FindNext, C::ReplaceFindNext, C::Undo})
    EXPECT_TRUE(Enabled(CommandT(c))) << int(c);
  for (C c : {C::OpenEdit, C::DisplayVariable, C::ChartVariable, C::EditRecent})
    EXPECT_FALSE(Enabled(CommandT(c))) << int(c);
  // Shown without their accelerator markers.
  AnsiString display = mWindow->EditDisplayItem->Caption, chart = mWindow->EditChartItem->Caption;
  EXPECT_STREQ(display.c_str(), "Display Variable...");
  EXPECT_STREQ(chart.c_str(), "Chart Variable...");

  // Read-only: nothing replaces or undoes; the search results never undo.
  mWindow->Contents->ReadOnly = true;
  mWindow->UpdateMenuItems();
  EXPECT_FALSE(Enabled(CommandT(C::ReplaceFindNext)));
  EXPECT_FALSE(Enabled(CommandT(C::Undo)));
  // Read-only is lifted again so that the window kind alone can account for Undo staying disabled.
  mWindow->Contents->ReadOnly = false;
  mWindow->mWindowKind = int32_t(WindowKind::SearchResults);
  mWindow->UpdateMenuItems();
  EXPECT_FALSE(Enabled(CommandT(C::Undo)));
  mWindow->mUndoList = nullptr;

  // The session window keeps its own Edit menu: the refresh leaves it alone.
  mWindow->mWindowKind = int32_t(WindowKind::Session);
  // In an ordinary window an empty selection disables CopyUnicode, as the first block shows. Here
  // it stays enabled, which proves the refresh did not touch the items.
  mWindow->Contents->SelLength = 0;
  mWindow->UpdateMenuItems();
  EXPECT_TRUE(Enabled(CommandT(C::CopyUnicode)));
}

TEST_F(ShellText, OutputIsAppendedAtTheEndInItsColour) {
  ShowAndClick(mWindow);
  PostKeys("      1 2 3");
  // The caret is moved into the middle of the line to show that appended text goes to the end
  // wherever the caret stands.
  mWindow->Contents->SelStart = 2;
  mWindow->AppendText("\r");
  mWindow->OutputText("1 2 3\r", kBlack);
  mWindow->OutputText("DOMAIN ERROR\r", kRed);
  mWindow->OutputText("      ", kBlue);
  VRichEdit* v = mWindow->Contents;
  EXPECT_EQ(TextOf(v), "      1 2 3\r1 2 3\rDOMAIN ERROR\r      ");
  EXPECT_EQ(v->SelStart, v->GetTextLen());
  // Offsets into the text: the input line has 11 characters plus its return, so output starts at
  // 12; "1 2 3" and its return take 6, giving 18; the error line takes 13, giving 31. Position err
  // + 12 is the error's return, which is coloured too.
  int out = 12, err = 18, prompt = 31;
  EXPECT_EQ(v->GetTextColour(out), kBlack);
  EXPECT_EQ(v->GetTextColour(out + 4), kBlack);
  EXPECT_EQ(v->GetTextColour(err), kRed);
  EXPECT_EQ(v->GetTextColour(err + 12), kRed);
  EXPECT_EQ(v->GetTextColour(prompt), kBlue);
}

TEST_F(ShellText, SessionLengthCutsWholeLinesBeforeTheThird) {
  auto session = [](int length) {
    std::string s;
    while (int(s.size()) < length) s += "abcdefghi\r";
    // Lines are ten characters with their return. Trimming to the exact length can leave the last
    // one partial: 1901 ends in a lone "a".
    s.resize(size_t(length));
    return s;
  };
  struct Case {
    int length;
    int removed;  // characters cut from the front
  } cases[] = {{1900, 0}, {1901, 630}, {1899, 0}, {2400, 800}};
  // With a limit of 2000, a text of 1900 is kept and 1901 is cut. A third of 1901 is 633, which
  // falls back to the line start at 630; a third of 2400 is 800, already a line start.
  for (Case const& c : cases) {
    mWindow->Contents->Clear();
    mWindow->AppendText(session(c.length).c_str());
    CheckSessionLength(mWindow->Contents, 2000);
    std::string text = TextOf(mWindow->Contents);
    EXPECT_EQ(int(text.size()), c.length - c.removed) << c.length;
    EXPECT_EQ(text, session(c.length).substr(size_t(c.removed))) << c.length;
  }
}

TEST_F(ShellText, MessagesOfPrintingAndThePaletteChangeNothing) {
  mWindow->AppendText("x");
  mWindow->AcceptMsg(int(ShellMessage::PrintWindow), 0, nullptr);
  mWindow->AcceptMsg(int(ShellMessage::PaletteSymbol), 0, nullptr);
  mWindow->AcceptMsg(int(ShellMessage::PaletteKey), 0, nullptr);
  mWindow->AcceptMsg(int(ShellMessage::PaletteClosed), 0, nullptr);
  EXPECT_EQ(TextOf(mWindow->Contents), "x");
  shell_services().aplTextFontSize = [] { return 18; };
  mWindow->AcceptMsg(int(ShellMessage::FontsChanged), 0, nullptr);
  EXPECT_EQ(int(mWindow->Contents->Font->Size), 18);
}

TEST_F(ShellText, TheActiveWindowIsTheFindTargetUntilItCloses) {
  ShowAndClick(mWindow);
  EXPECT_EQ(TAPLShellText::FindTarget(), mWindow);
  TAPLShellText* other = NewWindow();
  ShowAndClick(other);
  EXPECT_EQ(TAPLShellText::FindTarget(), other);
  Choose(CommandT(ShellTextCommand::FindReplace));
  EXPECT_EQ(TAPLShellText::FindTarget(), other);
  other->AcceptMsg(int(ShellMessage::CloseWindow), 0, nullptr);
  IdeApp()->ProcessMessages();
  // The first window is still open, yet it does not take over as the target. From here other
  // serves only as a pointer value to compare.
  EXPECT_EQ(TAPLShellText::FindTarget(), nullptr);
  EXPECT_EQ(mServices.unlinked, std::vector<TAPLShellWindow*>{other});
}

TEST_F(ShellText, ShrinkingToFitLeavesNoRoomBeyondTheText) {
  mWindow->Width = 400;
  mWindow->Height = 300;
  mWindow->ShrinkToFit();
  SDimension32 image;
  mWindow->Contents->GetImageSize(image);
  EXPECT_LE(mWindow->Width, 400);
  EXPECT_LE(mWindow->Height, 300);
  Rect minMax;
  // The minimum width comes back in left and the minimum height in top, so shrinking must stop at
  // these.
  mWindow->GetMinMaxSize(minMax);
  EXPECT_GE(mWindow->Width, minMax.left);
  EXPECT_GE(mWindow->Height, minMax.top);
}

// A text window whose close is under way.
class ClosingText : public TAPLShellText {
 public:
  using TAPLShellText::TAPLShellText;
  // A switch the test flips, so the closing state can be entered and left without a real close.
  bool ClosePending() const override { return closing; }
  bool closing = false;
};

TEST_F(ShellText, CommandsWhileClosingAreSwallowedAndStatusIsLeftAlone) {
  // This window lives on the stack and is kept out of mWindows, so TearDown does not delete it.
  ClosingText w(nullptr, kTextWindowID);
  w.AppendText("abc");
  w.closing = true;
  EXPECT_TRUE(w.ObeyCommand(CommandT(ShellTextCommand::SelectAll)));
  // Even a number that is not a known command returns true, so nothing travels further up the
  // chain during a close.
  EXPECT_TRUE(w.ObeyCommand(4711));
  EXPECT_EQ(w.Contents->SelLength, 0);
  // The outputs start with values a refresh would be likely to overwrite, so finding them
  // unchanged shows the call returned without answering.
  bool enabled = true, usesMark = true;
  uint16_t mark = 7;
  std::string name = "untouched";
  w.FindCommandStatus(CommandT(ShellTextCommand::Cut), enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(mark, 7);
  EXPECT_EQ(name, "untouched");
  w.closing = false;
  EXPECT_TRUE(w.ObeyCommand(CommandT(ShellTextCommand::SelectAll)));
  EXPECT_EQ(w.Contents->SelLength, 3);
}

}  // namespace
