// Watch windows in the application as kova-ide runs it: their titles, the output of each
// evaluation before a prompt (the prompt cut off, the change marker only for a change),
// the print width that follows the view, the first window handed on when it closes,
// and a stop met by a watch expression reported in the window instead of the debugger.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/charset.h"
#include "ide/shell/shell.h"
#include "ide/tools/tools.h"
#include "ide/tools/watch_window.h"
#include "ide/tools/display_window.h"
#include "widgets/controls/printer_lock.h"
#include "platform/standard_dialogs.h"
#include "edit_window_fixture.h"
#include "ide_test_support.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/labels.h"

namespace {

// UTF-8 in the display encoding, and back.
std::string Display(const std::string& utf8) {
  std::string out;
  // Goes by way of the internal character set, and each internal code gives one byte of the
  // result.
  for (uint8_t c : kova::utf8_to_internal(utf8).text) out.push_back(char(kova::fontout(c)));
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  // The rest after the last line end is added even when empty, so the result has at least one
  // entry and taking element 0 is valid for any text.
  lines.push_back(text.substr(at));
  return lines;
}

// Runs watch windows inside a whole application with a live shell. Run() executes a session line,
// after which the open windows hold their new output, and Watch() opens a window and waits for its
// first evaluation. Tests may leave windows open, as TearDown closes them.
class WatchWindowTest : public edit_window_fixture<TAPLWatchWindow> {
 protected:
  WatchWindowTest() : edit_window_fixture(RegisterDebugTools) {}

  // The windows close before their shell goes (a window does not outlive it well).
  void TearDown() override {
    for (TAPLWatchWindow* w : Editors()) w->Close();
    // Lets the closing finish before the base fixture takes the application down.
    app.ProcessMessages();
    edit_window_fixture::TearDown();
  }
  APLShell* Shell() { return app.FirstShell(); }
  // A watch window on the expression (UTF-8), once the task waits again.
  TAPLWatchWindow* Watch(const std::string& utf8) {
    const std::string shown = Display(utf8);
    TAPLWatchWindow* w = OpenWatchWindow(Shell(), shown.c_str());
    // Waiting for the prompt means the first evaluation is over, so callers can read the output at
    // once.
    EXPECT_TRUE(PumpToPrompt(app));
    return w;
  }
  static bool Marked(TAPLWatchWindow* w) { return w->ChangeMarker->Visible; }
};

TEST_F(WatchWindowTest, TheTitleNamesAWatchedNameAndTheExpressionLosesItsBlanks) {
  // A lone name goes into the title, and ∆, _, digits and ¯ count as part of it. X+1 and X Y are
  // more than a name and get the general title. Blanks around the text are dropped, those inside
  // it are kept.
  struct title_case {
    const char* box;
    const char* title;
    const char* expression;  // null: none
  } const cases[] = {
      {"  X  ", "Watch Window: X", "X"},
      {"  ∆a_1¯ ", "Watch Window: ∆a_1¯", "∆a_1¯"},
      {"X+1", "Watch window (Expression)", "X+1"},
      {"X Y", "Watch window (Expression)", "X Y"},
      {"", "Watch window", nullptr},
  };
  for (const title_case& c : cases) {
    SCOPED_TRACE(c.box);
    TAPLWatchWindow* w = Watch(c.box);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::string(w->GetWindowTitle()), Display(c.title));
    EXPECT_EQ(w->mWindowKind, int32_t(WindowKind::Watch));
    char* expression = nullptr;
    w->GetWatchExpression(&expression);
    if (!c.expression) {
      EXPECT_EQ(expression, nullptr);
      EXPECT_FALSE(w->WatchOn());
    } else {
      ASSERT_NE(expression, nullptr);
      // The title is compared in the display encoding, but the watch expression is handed out in
      // the internal one.
      const auto internal = kova::utf8_to_internal(c.expression).text;
      EXPECT_EQ(std::string(expression), std::string(internal.begin(), internal.end()));
    }
    w->Close();
    app.ProcessMessages();
  }
  // Opened without Watch(), which would wait for a prompt: the window has to be visible straight
  // away.
  TAPLWatchWindow* empty = OpenWatchWindow(Shell(), nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(std::string(empty->GetWindowTitle()), "Watch window");
  EXPECT_TRUE(empty->IsVisible()) << "an empty window shows at once";
}

TEST_F(WatchWindowTest, EachPromptShowsTheOutputMarkingOnlyAChange) {
  Run("X←1");
  TAPLWatchWindow* w = Watch("X");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsVisible());
  EXPECT_EQ(w->PreviousOutput(), "1") << "the line end and the prompt are cut off";
  EXPECT_EQ(TextOf(w->Contents), "1");
  EXPECT_FALSE(Marked(w)) << "no output before";
  Run("X←2 2⍴⍳4");
  EXPECT_EQ(TextOf(w->Contents), "1 2\r3 4") << "the view keeps one line end of each";
  // Brings the output back to "1", so that the first step below has an equal output to be compared
  // with.
  Run("X←1");
  // A step that leaves X alone must also clear the marker of the step before: X←5 sets it, and Y←3
  // gives "5" again and takes it away.
  struct step {
    const char* line;
    const char* shown;
    bool marked;
  } const steps[] = {{"Y←2", "1", false}, {"X←5", "5", true}, {"Y←3", "5", false}, {"X←2 2⍴⍳4", "1 2\r\n3 4", true}};
  for (const step& s : steps) {
    SCOPED_TRACE(s.line);
    Run(s.line);
    EXPECT_EQ(w->PreviousOutput(), s.shown);
    EXPECT_EQ(Marked(w), s.marked);
  }
  const std::vector<std::string> session = SessionLines(app);
  // "1 2" is the first row of the matrix, which would be a session line of its own if watch output
  // leaked there.
  EXPECT_EQ(std::count(session.begin(), session.end(), "1 2"), 0) << "watch output stays out of the session";
  EXPECT_EQ(session.back(), "      ") << "the session has its prompt";

  // A long output arrives whole; an emptied box clears the view and is skipped.
  Run("X←3000⍴'a'");
  // Counts the letters instead of comparing the text, so line ends put in at the print width do
  // not matter.
  EXPECT_EQ(std::count(w->PreviousOutput().begin(), w->PreviousOutput().end(), 'a'), 3000);
  w->Expression->Text = AnsiString("");
  // The handler is called by hand, since assigning the text does not move the focus out of the
  // box.
  w->ExpressionExit(w->Expression);
  EXPECT_FALSE(w->WatchOn());
  EXPECT_EQ(TextOf(w->Contents), "");
  Run("X←7");
  EXPECT_EQ(TextOf(w->Contents), "");
  EXPECT_TRUE(w->Expression->Enabled) << "the box takes a new expression after the next line";
}

TEST_F(WatchWindowTest, AResizeEvaluatesAgainAtTheNewPrintWidth) {
  Run("⎕PW←120");
  TAPLWatchWindow* w = Watch("⍳60");
  ASSERT_NE(w, nullptr);
  const size_t wide = Lines(w->PreviousOutput())[0].size();
  // The view is made 41 character widths wide, and the output is expected to keep to 40 characters
  // a line.
  const int narrowWidth = w->MWidth() * 41;
  // The window is wider than its view by a fixed border, so the view's surplus is taken off the
  // window: a view of 600 that should be 287 costs the window 313.
  w->Width = int(w->Width) - (w->ViewWidth() - narrowWidth);
  ASSERT_EQ(w->ViewWidth(), narrowWidth);
  w->FormEndResize(w);
  ASSERT_TRUE(PumpToPrompt(app));
  const std::vector<std::string> lines = Lines(w->PreviousOutput());
  // The 60 numbers take 111 digits and 59 blanks, 170 characters, which cannot fit in three lines
  // of 40.
  EXPECT_GT(lines.size(), 3u);
  EXPECT_LT(lines[0].size(), wide);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 40u) << line;
  Run("⎕PW");
  // The last session line is the new prompt, so the result is the one before it.
  EXPECT_EQ(SessionLines(app).end()[-2], "120") << "the session keeps its own print width";
}

TEST_F(WatchWindowTest, ClosingTheFirstWatchWindowHandsItsRoleToTheNext) {
  Run("A←1");
  Run("B←2");
  Run("C←3");
  TAPLWatchWindow* a = Watch("A");
  TAPLWatchWindow* b = Watch("B");
  TAPLWatchWindow* c = Watch("C");
  ASSERT_TRUE(a && b && c);
  // The shell keeps the window as a WatchWindowLink, and the cast gives both sides of the
  // comparison the same type.
  EXPECT_EQ(Shell()->mWatchWindow, static_cast<WatchWindowLink*>(a));
  a->Close();
  app.ProcessMessages();
  EXPECT_EQ(Shell()->mWatchWindow, static_cast<WatchWindowLink*>(b));
  // The values change after the first window has gone, so new output in both windows shows that
  // evaluation now starts from b and still reaches c.
  Run("B←20");
  Run("C←30");
  EXPECT_EQ(b->PreviousOutput(), "20");
  EXPECT_EQ(c->PreviousOutput(), "30") << "every window after the first is evaluated";
  b->Close();
  c->Close();
  app.ProcessMessages();
  EXPECT_EQ(Shell()->mWatchWindow, nullptr);
  // With no watch window left, the shell must still run a line and print its result.
  Run("1+1");
  EXPECT_EQ(SessionLines(app).end()[-2], "2");
}

TEST_F(WatchWindowTest, AStopMetByAWatchExpressionIsReportedInItsWindow) {
  Run("⎕FX 'R←F' 'R←42'");
  Run("1 ⎕STOP 'F'");
  TAPLWatchWindow* w = Watch("F");
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->PreviousOutput().find("F[1]"), std::string::npos) << w->PreviousOutput();
  const std::string session = app.SessionWindow()->TextUtf8();
  EXPECT_EQ(session.find("F[1]"), std::string::npos) << session;
  // The stop must not open the debugger either.
  EXPECT_EQ(Shell()->mDebugWindow, nullptr);
}

TEST_F(WatchWindowTest, SaveProposesUntitledAndTheFileMenuIsShared) {
  TAPLWatchWindow* first = Watch("1 2 3");
  TAPLWatchWindow* second = Watch("4");
  ASSERT_TRUE(first && second);
  // Compares the item pointers: both windows use one menu object, not equal copies.
  EXPECT_EQ(first->FileCloseItem, second->FileCloseItem);
  std::string proposed;
  SetStdDialogScript([&](SStdDialog& d) {
    proposed = d.fileName;
    // The default reply stands for a cancelled dialog, so the name is captured and nothing is
    // saved.
    return SStdDialogReply{};
  });
  EXPECT_TRUE(first->ObeyCommand(CommandT(WatchCommand::SaveAsText)));
  // The script refers to the local string above and has to be removed before that goes out of
  // scope.
  SetStdDialogScript(nullptr);
  EXPECT_EQ(proposed, "Untitled.txt");
  EXPECT_EQ(first->PreviousOutput(), "1 2 3") << "a cancelled save changes nothing";
}

// Print Window is offered while the printer is free, and is the same item in a display
// window.
TEST_F(WatchWindowTest, PrintWindowIsOfferedWhileThePrinterIsFree) {
  TAPLWatchWindow* w = Watch("1 2 3");
  ASSERT_NE(w, nullptr);
  auto status = [w] {
    bool enabled = false, usesMark = false;
    uint16_t mark = 0;
    std::string name;
    // The items are refreshed before the status is asked for, so each call reports the printer as
    // it is at that moment.
    w->UpdateMenuItems();
    w->FindCommandStatus(CommandT(WatchCommand::PrintWindow), enabled, usesMark, mark, name);
    return enabled;
  };
  EXPECT_TRUE(status());
  // Stops the test if the lock was not obtained, as the disabled state checked next depends on
  // holding it.
  ASSERT_EQ(lock_printer(), 1);
  EXPECT_FALSE(status());
  unlock_printer();
  EXPECT_TRUE(status());
  TAPLDisplay display(nullptr);
  EXPECT_EQ(display.FilePrintwindowItem, w->FilePrintwindowItem);
}

}  // namespace
