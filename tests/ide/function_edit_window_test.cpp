// The function editor's window in the application as kova-ide runs it: opened by the
// session's )EDIT and ⎕EDIT, typed into through the layer's event queue, fixed into the
// task's workspace, its stops and its close questions, and a change while the task runs.
#include <gtest/gtest.h>

#include <QTimer>
#include <string>
#include <vector>

#include "ide/editors/function_edit_window.h"
#include "ide/shell/apl_lexer.h"
#include "ide/editors/function_editor_colour.h"
#include "ide/shell/shell.h"
#include "edit_window_fixture.h"
#include "ide_test_support.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/screen.h"

namespace {

class FunctionEditWindow : public edit_window_fixture<TAPLEditWin> {
 protected:
  FunctionEditWindow() : edit_window_fixture(RegisterFunctionEditor) {}

  void Backspaces(int n) {
    for (int i = 0; i < n; ++i) UEventQueue::PostKey(keyDown, char_Backspace, 51, 0);
    app.ProcessMessages();
  }
  static std::string Text(TAPLEditWin* w) {
    std::string out;
    for (char c : TextOf(w->Contents)) out += c == '\r' ? std::string("\n") : std::string(1, c);
    return out;
  }
  static std::string Display(const std::string& utf8) {
    std::string out;
    for (uint8_t c : kova::utf8_to_internal(utf8).text) out += char(kova::fontout(c));
    return out;
  }
  // Replaces the whole text as the user's paste would.
  static void Replace(TAPLEditWin* w, const std::string& utf8) {
    std::string text = Display(utf8);
    for (char& c : text)
      if (c == '\n') c = '\r';
    w->Contents->SelectAll();
    w->Contents->SetSelTextBuf(text.data());
  }
  static void Caret(TAPLEditWin* w, int line, int column) {
    const int at = w->LineStart(line) + column;
    w->Contents->SetSelectionRange(at, at);
  }
  std::string Definition(const std::string& name) {
    char* text = nullptr;
    int length = 0;
    kova::calendar_time time{};
    app.FirstTask()->GetObject(name.c_str(), 0, &text, &length, &time);
    std::string out;
    for (int i = 0; i < length; ++i) out += text[i] == '\r' ? '\n' : char(kova::fontout(uint8_t(text[i])));
    return out;
  }

};

TEST_F(FunctionEditWindow, OpensFromTheEditCommandsAndOnceForEachName) {
  TAPLEditWin* w = Run(")EDIT FOO");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->mWindowKind, int32_t(WindowKind::FunctionText));
  EXPECT_EQ(Text(w), "FOO\n");
  EXPECT_EQ(w->Contents->CharToLineNum(w->Contents->SelStart), 1);
  EXPECT_STREQ(w->StatusHdr->Caption.c_str(), "Fn: FOO");
  EXPECT_STREQ(w->GetWindowTitle(), "Edit CLEAR WS: FOO");
  EXPECT_TRUE(w->IsVisible());
  // FOO again brings the open window forward; another name opens another.
  Run("⎕EDIT 'FOO'");
  Run(")EDIT FOO");
  EXPECT_EQ(Editors().size(), 1u);
  TAPLEditWin* bar = Run("⎕EDIT 'BAR'");
  ASSERT_EQ(Editors().size(), 2u);
  EXPECT_STREQ(bar->mName, "BAR");
  // An invalid name opens nothing and says why.
  Run(")EDIT 1X");
  EXPECT_EQ(Editors().size(), 2u);
  EXPECT_TRUE(alerts.empty() || alerts.back().text.find("Could not open") != std::string::npos);
}

TEST_F(FunctionEditWindow, ANewMethodOfAClassOpensAsMethodText) {
  ASSERT_EQ(app.FirstTask()->CreateEmptyClass("C", ""), 0);
  TAPLEditWin* w = Run(")EDIT C.M");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Text(w), "M\n");
  EXPECT_EQ(w->mEditKind, 3);
  EXPECT_STREQ(w->mClassName, "C");
  EXPECT_FALSE(bool(w->AttributesMenu->Enabled));
  EXPECT_STREQ(w->GetWindowTitle(), "Edit CLEAR WS: C.M");
}

TEST_F(FunctionEditWindow, TypedTextIsIndentedColouredAndFixed) {
  TAPLEditWin* w = Run(")EDIT FOO");
  ASSERT_NE(w, nullptr);
  // The header typed over: the status line follows it, the name and title too.
  w->Contents->SetSelectionRange(0, 3);
  Keys("Z←A GOO B");
  EXPECT_EQ(std::string(w->StatusHdr->Caption.c_str()), Display("Fn: Z←A GOO B"));
  EXPECT_STREQ(w->mName, "GOO");
  EXPECT_STREQ(w->GetWindowTitle(), "Edit CLEAR WS: GOO");
  EXPECT_TRUE(w->GetModifiedState());
  // Return after :If indents the new line; the body's names take the header's colours.
  Caret(w, 1, 0);
  Keys(":If A>0");
  Return();
  Keys("Z←B");
  Return();
  Keys(":EndIf");
  Return();
  EXPECT_EQ(Text(w), Display("Z←A GOO B\n:If A>0\n  Z←B\n:EndIf\n"));
  const int bodyB = w->Contents->LineToChar(2) + 4;
  EXPECT_EQ(w->Contents->GetTextColour(bodyB), uint32_t(kova::syntax_colour(kova::syntax_code::argument)));
  // An invalid header turns the status line red, a repaired one black again.
  w->Contents->SetSelectionRange(0, 0);
  Keys("A←");
  EXPECT_EQ(std::string(w->StatusHdr->Caption.c_str()), "Fn?? (Header invalid)");
  EXPECT_EQ(int32_t(w->StatusHdr->Font->Color), 255);
  Backspaces(2);
  EXPECT_EQ(int32_t(w->StatusHdr->Font->Color), 0);
  // Fixed into the workspace: the window is saved, the task has the function.
  ASSERT_EQ(w->sup_fix(), 0);
  EXPECT_FALSE(w->GetModifiedState());
  EXPECT_EQ(Definition("GOO"), Display("Z←A GOO B\n:If A>0\n  Z←B\n:EndIf"));
}

TEST_F(FunctionEditWindow, StopsFollowTheLinesAndReachTheTaskWithoutBlankLines) {
  TAPLEditWin* w = Run(")EDIT F");
  ASSERT_NE(w, nullptr);
  Replace(w, "F\nA←1\n \nB←2\nC←3");
  ASSERT_EQ(w->sup_fix(), 0);
  // Toggles in a saved window go to the task on its own line numbers.
  w->ToggleBreakpoint(0);  // the header carries none
  w->ToggleBreakpoint(1);
  w->ToggleBreakpoint(3);
  EXPECT_TRUE(w->IsBreakpointSet(1));
  EXPECT_TRUE(w->IsBreakpointSet(3));
  EXPECT_FALSE(w->IsBreakpointSet(0));
  bool stops[6] = {};
  ASSERT_EQ(app.FirstTask()->GetStopLines("F", stops, 6), 0);
  EXPECT_TRUE(stops[1]);
  EXPECT_TRUE(stops[2]);  // editor line 3: the task's line 2, the blank line not counted
  EXPECT_FALSE(stops[3]);
  // A stop changed elsewhere arrives in the task's numbers: its line 2 is the editor's 3.
  std::vector<uint8_t> name{uint8_t(kova::fontin('F'))};
  name.push_back(0);
  app.FirstShell()->BroadcastMsg(WindowKind::Any, ShellMessage::BreakpointsChanged, 2, name.data());
  EXPECT_FALSE(w->IsBreakpointSet(3));
  EXPECT_TRUE(w->IsBreakpointSet(1));
  w->ToggleBreakpoint(3);
  ASSERT_TRUE(w->IsBreakpointSet(3));
  // Deleting line 2 moves the stop of line 3 up; the fix sends the stops again.
  const int from = w->Contents->LineToChar(2);
  w->Contents->SetSelectionRange(from, w->Contents->LineToChar(3));
  char empty[] = "";
  w->Contents->SetSelTextBuf(empty);
  EXPECT_TRUE(w->IsBreakpointSet(1));
  EXPECT_TRUE(w->IsBreakpointSet(2));
  EXPECT_FALSE(w->IsBreakpointSet(3));
  // A toggle in the modified window asks to save first; Cancel leaves the stop.
  answer = 2;
  w->ToggleBreakpoint(3);
  EXPECT_FALSE(w->IsBreakpointSet(3));
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.back().text.find("Can't modify breakpoints unless F is saved first"), std::string::npos);
  answer = 0;
  ASSERT_EQ(w->sup_fix(), 0);
  bool after[6] = {};
  ASSERT_EQ(app.FirstTask()->GetStopLines("F", after, 6), 0);
  EXPECT_TRUE(after[1]);
  EXPECT_TRUE(after[2]);
}

TEST_F(FunctionEditWindow, AFailedSaveKeepsTheWindowAndShowsTheLine) {
  TAPLEditWin* w = Run(")EDIT G");
  ASSERT_NE(w, nullptr);
  Replace(w, "A←B←G\nA←1");
  const size_t before = alerts.size();
  // Yes to the close question: the fix fails, the window stays.
  w->Close();
  app.ProcessMessages();
  ASSERT_EQ(Editors().size(), 1u);
  ASSERT_GE(alerts.size(), before + 2);
  EXPECT_EQ(alerts[before].flags, 136);
  EXPECT_NE(alerts[before].text.find("G not saved"), std::string::npos);
  EXPECT_NE(alerts[before + 1].text.find("Cannot fix object"), std::string::npos);
  // No closes it without saving.
  answer = 7;
  w->Close();
  app.ProcessMessages();
  EXPECT_TRUE(Editors().empty());
}

TEST_F(FunctionEditWindow, AChangeWhileTheTaskRunsIsKeptUncolouredAndOnlyAbandoned) {
  TAPLEditWin* w = Run(")EDIT H");
  ASSERT_NE(w, nullptr);
  TypeLine(app, "⎕DL 1");
  app.ProcessMessages();
  ASSERT_FALSE(app.FirstTask()->IsAwaitingInput());
  Caret(w, 1, 0);
  Keys("X←'A'");
  EXPECT_TRUE(w->GetModifiedState());
  EXPECT_EQ(w->mLastChangedLine, -1);  // the range is consumed all the same
  const int quote = w->Contents->LineToChar(1) + 2;
  EXPECT_EQ(w->Contents->GetTextColour(quote), uint32_t(kova::settings().syntax_unknown_color));
  EXPECT_EQ(w->sup_fix(), -1);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back().text, "Error fixing object - function executing");
  // Closing offers only to abandon the changes: Cancel keeps the window.
  answer = 2;
  w->Close();
  app.ProcessMessages();
  ASSERT_EQ(Editors().size(), 1u);
  EXPECT_EQ(alerts.back().flags, 130);
  EXPECT_NE(alerts.back().text.find("cannot be saved while APL is executing"), std::string::npos);
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_EQ(Text(w), Display("H\nX←'A'"));
}

TEST_F(FunctionEditWindow, ALineTooWideOpensNothingAndLeavesTheCursor) {
  Run("⎕FX 'W1999' ('A←''',(1995⍴'x'),'''')");
  Run("⎕FX 'W2000' ('A←''',(1996⍴'x'),'''')");
  TAPLEditWin* w = Run(")EDIT W1999");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Contents->LineLength(1), 1999);
  alerts.clear();
  Run(")EDIT W2000");
  EXPECT_EQ(Editors().size(), 1u);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Could not open W2000 - line too wide");
  EXPECT_EQ(int(Screen->Cursor), 0);
}

TEST_F(FunctionEditWindow, ARunningProgramsEditorIsModalAndFixesWhileTheTaskWaits) {
  Run("⎕FX 'T' '⎕EDIT ''M''' 'Z←1'");
  bool sawModal = false;
  int fixed = -2;
  // Inside the hand-over: the window is up, modal; a fix goes through although the task
  // is running T; closing ends the loop.
  RunWhileEditorIsUp("T", [&](TAPLEditWin* w) {
    sawModal = w->mOpenedModal && w->IsModal() && !app.FirstTask()->IsAwaitingInput();
    Replace(w, "M\nZ←2");
    w->Contents->Modified = true;
    w->SetModifiedState(true);
    fixed = w->sup_fix();
    w->Close();
  });
  EXPECT_TRUE(sawModal);
  EXPECT_EQ(fixed, 0);
  EXPECT_TRUE(Editors().empty());
  EXPECT_EQ(Definition("M"), Display("M\nZ←2"));
}

}  // namespace
