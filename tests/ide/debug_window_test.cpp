// The debugger's windows with a real task behind the desktop: a stop met with no debug
// window asks through the stopped dialog, then the debug window comes up at the prompt
// with the call stack, the stopped line, the message and its icon; its buttons and line
// box resume, step and clear the state indicator; the breakpoints dialog lists and
// clears the workspace's stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_window_fixture.h"
#include "ide/tools/breakpoints_dialog.h"
#include "ide/tools/debug_window.h"
#include "ide/tools/watch_window.h"
#include "ide/tools/stopped_dialog.h"
#include "platform/ticks.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/images.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/list_box.h"
#include "widgets/controls/speed_button.h"

namespace {

// A UTF-8 text in the display encoding, as the lists hold it.
std::string Display(const std::string& utf8) {
  // Conversion takes two steps: UTF-8 to the internal codes, then each code through fontout. One
  // byte comes out for each internal byte, so an expected text such as "A←3" can be compared byte
  // for byte with a list entry.
  std::string out;
  for (uint8_t c : kova::utf8_to_internal(utf8).text) out.push_back(char(kova::fontout(c)));
  return out;
}

// The fixture hands this function to its base by address, so both the editor and the debug window
// are registered by that one callback.
void RegisterDebugger() {
  RegisterFunctionEditor();
  TAPLDebugWin::Register();
}

// What the stopped dialog was shown with, and the answer it gives.
struct stopped_seen {
  // The texts are copies, because the dialog they were read from is gone by the time a test looks
  // at them.
  std::string caption, message;
  uint32_t colour;
  int icon;
  bool ignoreEnabled;
};

// Records the messages the shell broadcasts to its windows.
class MessageRecorder final : public TAPLShellWindow {
 public:
  // It starts outside any shell and hears broadcasts only between AddWindowToShell and
  // DeleteWindowFromShell. A test that keeps one as a local must take it out of the shell before
  // it goes out of scope.
  MessageRecorder() : TAPLShellWindow(nullptr) { mWindowKind = int32_t(WindowKind::Display); }
  void AcceptMsg(int msg, int arg, void* data) override {
    // The filter must come before the cast below: only for this message is `data` read as a
    // zero-terminated name.
    if (msg != int(ShellMessage::BreakpointsChanged)) return;
    std::string name;
    // The name arrives in internal codes. The cast to uint8_t keeps codes above 127 from turning
    // negative before fontout sees them.
    for (const char* p = static_cast<const char*>(data); *p; ++p) name.push_back(char(kova::fontout(uint8_t(*p))));
    breakpoints.emplace_back(name, arg);
  }
  // Name and line of each change, in the order the messages came, so a test can check the order
  // too.
  std::vector<std::pair<std::string, int>> breakpoints;
};

// Runs a real task with the stopped dialog answered by a script, so a stop never waits for a user.
// A test sets `stoppedAnswer`, runs code, then looks at `stopped` for what was asked and at
// Debug() for what came up.
class debugger_fixture : public edit_window_fixture<TAPLDebugWin> {
 protected:
  debugger_fixture() : edit_window_fixture<TAPLDebugWin>(&RegisterDebugger) {}
  void SetUp() override {
    edit_window_fixture<TAPLDebugWin>::SetUp();
    // The settings are global to the process, so the old value is kept here and put back in
    // TearDown for the tests that follow.
    mAction = kova::settings().function_error_action;
    // With 2 an error in a function reaches the stopped dialog; one test sets 0 to show that it
    // then does not.
    kova::settings().function_error_action = 2;
    // The script captures `this` and lives outside the fixture, so TearDown has to clear it before
    // the fixture is destroyed.
    StoppedDialogScript() = [this](TAPLStoppedDialog& d) {
      stopped.push_back({d.StopText->Caption.c_str(), d.Message->Caption.c_str(), uint32_t(d.Message->Font->Color),
                         int(d.Icon->GetIconID()), bool(d.IgnoreBtn->Enabled)});
      // The returned value stands for the button pressed: 1 brings up the debug window, 2 leaves
      // the stop to the session, 3 runs on past it. It is read at each stop, so a test may change
      // it between runs.
      return stoppedAnswer;
    };
  }
  void TearDown() override {
    StoppedDialogScript() = nullptr;
    kova::settings().function_error_action = mAction;
    // An edit left in the window by a test must not count as unsaved when the base takes the
    // windows down.
    if (TAPLDebugWin* w = Debug()) w->SetModifiedState(false);
    edit_window_fixture<TAPLDebugWin>::TearDown();
  }
  // Null while no debug window is open. It is read afresh from the shell at each call, so tests
  // use it to see whether the window was closed or never came up.
  TAPLDebugWin* Debug() { return app.FirstShell()->mDebugWindow; }
  kova::apl_task_local* Task() { return app.FirstTask(); }
  // F: six lines, a stop on line 5.
  void DefineF() {
    Run("⎕FX 'F' 'A←1' 'A←2' 'A←3' 'A←4' 'A←5' 'A←6'");
    Run("5 ⎕STOP 'F'");
  }
  bool SessionHas(const std::string& line) {
    // The whole line must match: "F[5]" is not found in a line that holds more than that.
    for (const std::string& l : SessionLines(app))
      if (l == line) return true;
    return false;
  }

  // One entry for each time the dialog was shown, so its size also tells how often the user was
  // asked.
  std::vector<stopped_seen> stopped;
  int stoppedAnswer = 1;

 private:
  int32_t mAction = 0;
};

using DebugWinTest = debugger_fixture;
using StoppedDialogTest = debugger_fixture;
using BreakpointsDlgTest = debugger_fixture;

// --- The debug window ---------------------------------------------------------------------

TEST_F(DebugWinTest, ABreakpointComesUpInBlueWithTheCautionIconAndTheArrowAtItsLine) {
  DefineF();
  Run("F");
  ASSERT_EQ(stopped.size(), 1u);
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->StopMessage->Caption.c_str(), "\r\nBreakpoint hit");
  // The colour holds red in its low byte and blue in its high one, so 0xFF0000 is blue and the 255
  // of the error tests is red.
  EXPECT_EQ(uint32_t(w->StopMessage->Font->Color), 0xFF0000u);
  EXPECT_EQ(w->StopIcon->GetIconID(), 2);
  EXPECT_TRUE(w->StopIcon->Visible);
  ASSERT_GE(w->CallStack->Items->Count, 1);
  // rfind with position 0 is a test for a prefix; what follows the place in the entry is left
  // open.
  EXPECT_EQ(std::string(w->CallStack->Items->Strings[0].c_str()).rfind("F[5]", 0), 0u);
  EXPECT_EQ(w->ShownFunction, "F");
  EXPECT_EQ(w->ShownLine, 5);
  // The line shown, the line to resume at, the arrow and the line box are separate values and must
  // agree after a fresh stop. Only the line box moves the resume line away later.
  EXPECT_EQ(w->ResumeLine, 5);
  EXPECT_EQ(w->LineNumbers->mDebugLine, 5);
  EXPECT_EQ(int32_t(w->LineSpinEdit->Value), 5);
  EXPECT_STREQ(w->GetWindowTitle(), "Debug CLEAR WS:F");
  EXPECT_FALSE(SessionHas("F[5]")) << "the debugger shows the place, not the session";
}

TEST_F(DebugWinTest, AnErrorShowsItsReportInRedWithTheStopIcon) {
  Run("⎕FX 'G' 'A←1' 'A←÷0'");
  Run("G");
  APLShell* shell = app.FirstShell();
  shell->BringUpDebug(2, "DOMAIN ERROR\r\nG[2] A←÷0\r\n");
  // Sent by hand, because BringUpDebug was called directly here and no Run follows it to bring the
  // task to a prompt.
  shell->BroadcastMsg(WindowKind::Debug, ShellMessage::AwaitingInput);
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->StopMessage->Caption.c_str(), "DOMAIN ERROR\r\nG[2] A←÷0\r\n");
  EXPECT_EQ(uint32_t(w->StopMessage->Font->Color), 255u);
  EXPECT_EQ(w->StopIcon->GetIconID(), 0);
  EXPECT_TRUE(w->StopIcon->Visible);
  EXPECT_EQ(w->ShownFunction, "G");
  EXPECT_EQ(w->ShownLine, 2);
  // Without a message the window says it has none; the same window takes the next stop.
  shell->BringUpDebug(2, nullptr);
  EXPECT_EQ(Debug(), w);
  EXPECT_STREQ(w->StopMessage->Caption.c_str(), "\r\n(Error message not available)");
}

TEST_F(DebugWinTest, AnErrorInAFunctionAsksThenComesUpWithItsReport) {
  Run("⎕FX 'G' 'A←1' 'A←÷0'");
  Run("G");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].caption, "Stopped at G line number 2");
  EXPECT_NE(stopped[0].message.find("DOMAIN ERROR"), std::string::npos) << stopped[0].message;
  EXPECT_FALSE(stopped[0].ignoreEnabled);
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  const std::string message = w->StopMessage->Caption.c_str();
  EXPECT_EQ(message.rfind("DOMAIN ERROR\r\n", 0), 0u) << message;
  EXPECT_EQ(uint32_t(w->StopMessage->Font->Color), 255u);
  EXPECT_EQ(w->StopIcon->GetIconID(), 0);
  EXPECT_EQ(w->ShownLine, 2);
  EXPECT_TRUE(SessionHas("DOMAIN ERROR")) << "an error is reported in the session as well";
  // With the setting 0 errors never reach the debugger.
  Run(")SICL");
  kova::settings().function_error_action = 0;
  // The window of the first error has to go, or the null check at the end could not show that the
  // second error brought none up.
  w->Close();
  Run("G");
  // Still the one entry from the first run: the second error asked nothing.
  EXPECT_EQ(stopped.size(), 1u);
  EXPECT_EQ(Debug(), nullptr);
}

TEST_F(DebugWinTest, AnEmptyStateIndicatorLeavesNothingToDebug) {
  app.SessionWindow()->ObeyCommand(CommandT(SessionCommand::ShowDebug));
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  // The single entry is a placeholder, not a function on the stack, so a count of 1 does not mean
  // that something is suspended.
  ASSERT_EQ(w->CallStack->Items->Count, 1);
  EXPECT_STREQ(w->CallStack->Items->Strings[0].c_str(), "No )SI");
  EXPECT_STREQ(w->StopMessage->Caption.c_str(), "\r\nExecution finished");
  EXPECT_EQ(w->StopIcon->GetIconID(), 1);
  for (TSpeedButton* b : {w->BtnRun, w->BtnStep, w->BtnStepIn, w->BtnStepOut, w->BtnStop, w->BtnQuit})
    EXPECT_FALSE(b->Enabled);
  EXPECT_FALSE(w->LineSpinEdit->Enabled);
  EXPECT_STREQ(w->GetWindowTitle(), "Debug CLEAR WS");
  EXPECT_EQ(TextOf(w->Contents), "No function to display");
}

// Watch… opens an empty watch window of the session while the task is idle.
TEST_F(DebugWinTest, WatchOpensAnEmptyWatchWindow) {
  RegisterWatchWindows();
  app.SessionWindow()->ObeyCommand(CommandT(SessionCommand::ShowDebug));
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  // Starts as false, so that finding it true proves the status call set it.
  bool enabled = false, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  w->FindCommandStatus(CommandT(DebugCommand::Watch), enabled, usesMark, mark, name);
  ASSERT_TRUE(enabled);
  // Checked before the command, so the window found afterwards must be the one the command opened.
  EXPECT_EQ(app.FirstShell()->GetFirstShellWindow(int(WindowKind::Watch)), nullptr);
  w->ObeyCommand(CommandT(DebugCommand::Watch));
  auto* watch = dynamic_cast<TAPLWatchWindow*>(app.FirstShell()->GetFirstShellWindow(int(WindowKind::Watch)));
  ASSERT_NE(watch, nullptr);
  EXPECT_STREQ(watch->GetWindowTitle(), "Watch window");
  watch->Close();
}

TEST_F(DebugWinTest, AwaitingInputWhileQuoteQuadWaitsChangesNothing) {
  DefineF();
  Run("F");
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  // Typed without Run, since the statement does not finish: the task stops halfway through it to
  // wait for ⍞.
  TypeLine(app, "Z←⍞");
  ASSERT_TRUE(PumpToPrompt(app));
  ASSERT_NE(Task()->GetWSState() & 0x6004, 0) << "the task waits for ⍞ input";
  // Busy comes first and puts the window into its running state. The prompt message after it must
  // then leave that state alone: Run stays disabled, Stop enabled and no line shown (-1).
  w->AcceptMsg(int(ShellMessage::TaskBusy), 0, nullptr);
  w->AcceptMsg(int(ShellMessage::AwaitingInput), 0, nullptr);
  EXPECT_FALSE(w->BtnRun->Enabled);
  EXPECT_TRUE(w->BtnStop->Enabled);
  EXPECT_EQ(w->ShownLine, -1);
  // Answers the ⍞, so the task is back at an ordinary prompt before TearDown.
  Run("x");
}

TEST_F(DebugWinTest, StepFromAMovedLineTypesOneBranchEvenAfterTwoClicks) {
  DefineF();
  Run("F");
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  w->LineSpinEdit->Text = AnsiString("2");
  // Setting the text alone does not move the resume line; the box takes its value when it is left,
  // so the exit handler is called as the focus change would.
  w->LineSpinEditExit(w->LineSpinEdit);
  EXPECT_EQ(w->ResumeLine, 2);
  EXPECT_EQ(w->LineNumbers->mDebugLine, 2);
  // Both clicks come before the task gets to run. The first sets ResumePending, and the second
  // must find it set and type nothing.
  w->BtnStepClick(w->BtnStep);
  w->BtnStepClick(w->BtnStep);
  EXPECT_EQ(Task()->step_mode_, 1);
  EXPECT_TRUE(w->ResumePending);
  ASSERT_TRUE(PumpToPrompt(app));
  // →2 ran line 2 and stopped at 3; a second →2 would have gone on to the stop on line 5.
  EXPECT_EQ(w->ShownLine, 3);
  EXPECT_STREQ(w->StopMessage->Caption.c_str(), "\r\n(Stepped)");
  EXPECT_FALSE(w->StopIcon->Visible);
  EXPECT_EQ(stopped.size(), 1u) << "a step with the window open asks nothing";
  // Run to the end of the function: the breakpoint on line 5 still stops it.
  w->BtnStepOutClick(w->BtnStepOut);
  // The mode follows the button: 1 for Step, 3 for Step Out, 0 for Run.
  EXPECT_EQ(Task()->step_mode_, 3);
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_EQ(w->ShownLine, 5);
  EXPECT_STREQ(w->StopMessage->Caption.c_str(), "\r\nBreakpoint hit");
  w->BtnRunClick(w->BtnRun);
  EXPECT_EQ(Task()->step_mode_, 0);
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_STREQ(w->CallStack->Items->Strings[0].c_str(), "No )SI");
}

TEST_F(DebugWinTest, TheSessionsStepOverBringsTheDebuggerUpFirst) {
  DefineF();
  stoppedAnswer = 2;  // the stop is reported in the session, no debugger
  Run("F");
  ASSERT_EQ(Debug(), nullptr);
  app.SessionWindow()->ObeyCommand(CommandT(SessionCommand::StepOver));
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Task()->step_mode_, 1);
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_EQ(w->ShownLine, 6);
  EXPECT_STREQ(w->StopMessage->Caption.c_str(), "\r\n(Stepped)");
}

TEST_F(DebugWinTest, TheLineBoxTakesDigitsOnlyAndKeepsItsLineWithinTheFunction) {
  DefineF();
  Run("F");
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  for (char typed : {'a', 'Z', ' ', '+'}) {
    // The handler takes the key by reference and sets it to 0 to refuse it, so it gets a copy and
    // `typed` stays whole for the comparison.
    char key = typed;
    w->LineSpinEditKeyPress(w->LineSpinEdit, key);
    EXPECT_EQ(key, 0) << typed;
  }
  // Digits and these four control codes must pass unchanged, or the box could not be edited.
  for (char typed : {'0', '9', char(8), char(127), char(28), char(29)}) {
    char key = typed;
    w->LineSpinEditKeyPress(w->LineSpinEdit, key);
    EXPECT_EQ(key, typed);
  }
  // F has six lines. 0 is raised to 1, and 99 is lowered to 7, one past the last line. The order
  // of the cases matters: "x" and "" both fall back to the 3 set by the case before them, the
  // first with a beep and the second silently.
  struct Case {
    const char* text;
    int line;
    bool beep;
  } const cases[] = {{"0", 1, false}, {"99", 7, false}, {"3", 3, false}, {"x", 3, true}, {"", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const uint32_t beeps = BeepCount();
    w->LineSpinEdit->Text = AnsiString(c.text);
    // Enter makes the box take its text and is itself swallowed, which is why the key comes back
    // as 0.
    char enter = 13;
    w->LineSpinEditKeyPress(w->LineSpinEdit, enter);
    EXPECT_EQ(enter, 0);
    EXPECT_EQ(w->ResumeLine, c.line);
    EXPECT_STREQ(w->LineSpinEdit->Text.c_str(), std::to_string(c.line).c_str());
    EXPECT_EQ(BeepCount() != beeps, c.beep);
  }
}

TEST_F(DebugWinTest, ACallersEntryIsReadOnlyWithSteppingDisabled) {
  DefineF();
  Run("⎕FX 'H' 'F' 'A←7'");
  Run("H");
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  ASSERT_GE(w->CallStack->Items->Count, 2);
  EXPECT_EQ(std::string(w->CallStack->Items->Strings[1].c_str()).rfind("H[1]", 0), 0u);
  w->CallStack->ItemIndex = 1;
  // The index is set from code, so the click handler is called by hand to make the window follow
  // it.
  w->CallStackClick(w->CallStack);
  EXPECT_EQ(w->ShownFunction, "H");
  EXPECT_EQ(w->ShownLine, 1);
  EXPECT_EQ(w->mBackgroundColour, 0xEEF0F0u);
  EXPECT_TRUE(w->Contents->ReadOnly);
  for (TSpeedButton* b : {w->BtnStep, w->BtnStepIn, w->BtnStepOut}) EXPECT_FALSE(b->Enabled);
  EXPECT_FALSE(w->LineSpinEdit->Enabled);
  // Run and Quit concern the whole execution, not the entry chosen, so they stay enabled for a
  // caller.
  EXPECT_TRUE(w->BtnRun->Enabled);
  EXPECT_TRUE(w->BtnQuit->Enabled);
  w->CallStack->ItemIndex = 0;
  w->CallStackClick(w->CallStack);
  EXPECT_EQ(w->ShownFunction, "F");
  EXPECT_EQ(w->ShownLine, 5);
  EXPECT_EQ(w->mBackgroundColour, uint32_t(kova::settings().syntax_background_color));
  EXPECT_FALSE(w->Contents->ReadOnly);
  EXPECT_TRUE(w->BtnStep->Enabled);
}

TEST_F(DebugWinTest, UnsavedEditsAreOfferedBeforeResumingAndYesFixesFirst) {
  DefineF();
  Run("F");
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  const int end = w->Contents->GetTextLen();
  // An empty selection at the end makes the new text an insertion; a wider one would be replaced
  // by it.
  w->Contents->SetSelectionRange(end, end);
  std::string added = Display("\rB←99");
  w->Contents->SetSelTextBuf(added.data());
  ASSERT_TRUE(w->GetModifiedState());
  // Earlier alerts are dropped so that the first entry is the question about saving.
  alerts.clear();
  answer = 6;  // Yes
  w->BtnRunClick(w->BtnRun);
  answer = 0;
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts[0].text, "You have edited F\r\n\r\nSave changes before resuming execution?");
  EXPECT_EQ(alerts[0].flags, 136);
  ASSERT_TRUE(PumpToPrompt(app));
  Run("B");
  EXPECT_TRUE(SessionHas("99")) << "the fixed line ran";
}

TEST_F(DebugWinTest, ClearExecutionStackTypesSICLAndCloses) {
  DefineF();
  Run("F");
  TAPLDebugWin* w = Debug();
  ASSERT_NE(w, nullptr);
  w->BtnQuitClick(w->BtnQuit);
  // The window closes within the click, before the task has had a chance to run the typed command;
  // the stack is checked only after pumping.
  EXPECT_EQ(Debug(), nullptr);
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_TRUE(Task()->GetSI(2, false, false).empty());
}

TEST_F(DebugWinTest, AResourceWithoutAPaneFailsWithNilP) {
  for (PaneIDT missing : {kDebugBtnStepID, kDebugCallStackID, kDebugLineSpinEditID}) {
    SCOPED_TRACE(missing);
    AddDebugWindowLayout(missing);
    try {
      // The constructor is expected to throw, and then the language frees the memory itself, so
      // there is nothing to delete.
      new TAPLDebugWin(nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const LException& e) {
      EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
    }
  }
  // Puts the complete layout back, as the last one added lacks a pane and would fail the next
  // debug window built.
  AddDebugWindowLayout();
}

// --- The stopped dialog -------------------------------------------------------------------

TEST_F(StoppedDialogTest, ItNamesTheStopAndDisablesIgnoreForAnError) {
  Run("⎕FX 'F' 'A←1' 'A←2' 'A←3'");
  Run("3 ⎕STOP 'F'");
  stoppedAnswer = 2;
  Run("F");
  // Called directly with the error flag set. The script answers this dialog too, so the result is
  // its 2 and the call adds the second entry to `stopped`.
  EXPECT_EQ(ShowStoppedDialog(nullptr, "Stopped at G line number 1", "DOMAIN ERROR\r\nG[1] A←÷0", true), 2);
  ASSERT_EQ(stopped.size(), 2u);
  EXPECT_EQ(stopped[0].caption, "Stopped at F line number 3");
  EXPECT_EQ(stopped[0].message, "Breakpoint hit");
  EXPECT_EQ(stopped[0].colour, 0xFF0000u);
  EXPECT_EQ(stopped[0].icon, 2);
  EXPECT_TRUE(stopped[0].ignoreEnabled);
  EXPECT_EQ(stopped[1].caption, "Stopped at G line number 1");
  EXPECT_EQ(stopped[1].message, "DOMAIN ERROR\r\nG[1] A←÷0");
  EXPECT_EQ(stopped[1].colour, 255u);
  EXPECT_EQ(stopped[1].icon, 0);
  EXPECT_FALSE(stopped[1].ignoreEnabled);
  // Ignore ends the dialog with 3, OK with 1.
  StoppedDialogScript() = nullptr;
  TAPLStoppedDialog d(nullptr);
  // The dialog is never shown here; the handler is called on its own and only the result it leaves
  // is checked.
  d.IgnoreBtnClick(d.IgnoreBtn);
  EXPECT_EQ(d.ModalResult, 3);
}

TEST_F(StoppedDialogTest, CancelStopsAsWithoutTheDebuggerAndIgnoreRunsOn) {
  Run("⎕FX 'F' 'A←1' 'A←2' 'A←3'");
  Run("2 ⎕STOP 'F'");
  stoppedAnswer = 2;  // Cancel: the session reports the stop
  Run("F");
  EXPECT_TRUE(SessionHas("F[2]"));
  EXPECT_EQ(Debug(), nullptr);
  // Clears the F left suspended by Cancel, so that the empty stack checked at the end speaks for
  // the second run alone.
  Run(")SICL");
  stoppedAnswer = 3;  // Ignore: past the breakpoint to the end
  Run("A←0");
  Run("F");
  Run("A");
  EXPECT_EQ(SessionLines(app)[SessionLines(app).size() - 2], "3");
  EXPECT_TRUE(Task()->GetSI(2, false, false).empty());
  EXPECT_EQ(Debug(), nullptr);
  EXPECT_EQ(stopped.size(), 2u);
}

// --- The breakpoints dialog ---------------------------------------------------------------

TEST_F(BreakpointsDlgTest, EachStopLineIsAnEntryWithItsText) {
  Run("⎕FX 'FOO' 'A←1' 'A←2' 'A←3' 'A←4' 'A←5' 'A←6' 'A←7'");
  Run("3 7 ⎕STOP 'FOO'");
  TAPLBreakpointsDlg d(nullptr, app.FirstShell());
  ASSERT_EQ(d.ListBoxBreaks->Items->Count, 2);
  EXPECT_EQ(d.ListBoxBreaks->Items->Strings[0].c_str(), Display("FOO[3]        A←3"));
  EXPECT_EQ(d.ListBoxBreaks->Items->Strings[1].c_str(), Display("FOO[7]        A←7"));
  // The place is padded to 14 characters but is followed by at least one blank: "FOO[3]" gets 8,
  // while "LONGERNAME[12]" already fills the 14 and gets 1.
  EXPECT_EQ(BreakpointEntry("LONGERNAME", 12, "X"), "LONGERNAME[12] X");
  // A long line of code is cut so that the whole entry has 200 bytes.
  EXPECT_EQ(BreakpointEntry("F", 1, std::string(300, 'y')).size(), 200u);
}

TEST_F(BreakpointsDlgTest, ClearedEntriesAreRemovedByOKOnlyAndTheWindowsAreTold) {
  Run("⎕FX 'FOO' 'A←1' 'A←2' 'A←3' 'A←4' 'A←5'");
  Run("1 2 3 4 ⎕STOP 'FOO'");
  MessageRecorder recorder;
  app.FirstShell()->AddWindowToShell(&recorder);
  {
    TAPLBreakpointsDlg d(nullptr, app.FirstShell());
    ASSERT_EQ(d.ListBoxBreaks->Items->Count, 4);
    EXPECT_FALSE(d.ClearBtn->Enabled);
    d.ListBoxBreaks->Selected[0] = true;
    d.ListBoxBreaks->Selected[2] = true;
    // Selecting from code does not refresh the buttons; the click handler does, and it enables
    // Clear once something is selected.
    d.ListBoxBreaksClick(d.ListBoxBreaks);
    EXPECT_TRUE(d.ClearBtn->Enabled);
    d.ClearBtnClick(d.ClearBtn);
    // Clear takes the entries out of the list only. The stops in the workspace stay until OK,
    // which is what makes Cancel possible.
    ASSERT_EQ(d.ListBoxBreaks->Items->Count, 2);
    EXPECT_EQ(std::string(d.ListBoxBreaks->Items->Strings[0].c_str()).rfind("FOO[2]", 0), 0u);
    EXPECT_EQ(std::string(d.ListBoxBreaks->Items->Strings[1].c_str()).rfind("FOO[4]", 0), 0u);
    d.CancelBtnClick(d.GetCancelButtonPane());
  }
  Run("⎕STOP 'FOO'");
  EXPECT_EQ(SessionLines(app)[SessionLines(app).size() - 2], "1 2 3 4") << "Cancel clears none";
  {
    TAPLBreakpointsDlg d(nullptr, app.FirstShell());
    d.ListBoxBreaks->Selected[0] = true;
    d.ListBoxBreaks->Selected[2] = true;
    d.ClearBtnClick(d.ClearBtn);
    d.OKBtnClick(d.GetOKButton());
    EXPECT_EQ(d.ModalResult, 1);
  }
  // The recorder is a local of this test, so it leaves the shell before it is destroyed.
  app.FirstShell()->DeleteWindowFromShell(&recorder);
  EXPECT_EQ(recorder.breakpoints, (std::vector<std::pair<std::string, int>>{{"FOO", 3}, {"FOO", 1}}));
  Run("⎕STOP 'FOO'");
  EXPECT_EQ(SessionLines(app)[SessionLines(app).size() - 2], "2 4");
}

TEST_F(BreakpointsDlgTest, AnEmptyWorkspaceDisablesBothClearButtons) {
  TAPLBreakpointsDlg d(nullptr, app.FirstShell());
  // No stop has been set, so the list is empty and there is nothing that either button could act
  // on.
  EXPECT_EQ(d.ListBoxBreaks->Items->Count, 0);
  EXPECT_FALSE(d.ClearBtn->Enabled);
  EXPECT_FALSE(d.ClearAllBtn->Enabled);
}

}  // namespace
