// The Window and Help menus of the development windows: the numbered list of the windows
// of all shells (with the APL program's own windows) with its captions and check marks,
// "More Windows…", closing the editing and debugging windows, tiling and cascading, and
// About.
#include <memory>
#include <vector>

#include "edit_window_fixture.h"
#include "ide/editors/general_edit_window.h"
#include "ide/shell/about_box.h"
#include "ide/shell/shell.h"
#include "ide/shell/window_list_dialog.h"
#include "ide_test_support.h"
#include "widgets/controls/list_box.h"
#include "widgets/controls/menus.h"

namespace {

// Checks the Window and Help menus by sending commands to a listed window, or by calling
// WindowMenuClick and then reading the static menu items it has updated. Most tests use recording
// windows spread over two hand-built shells; the last one runs the real desktop with a form of the
// APL program. The shell chain, the menu items and the packaged flag are global, so setup starts
// from an empty chain and teardown restores the chain and the flag. Modal boxes are answered from
// an idle callback while the command is still running.
class ListedWindow : public TAPLShellWindow {
 public:
  ListedWindow(int32_t kind, const char* title) : TAPLShellWindow(nullptr) {
    mWindowKind = kind;
    SetWindowTitle(title);
  }
  // Recorded only: a closing window would go away under the test.
  void AcceptMsg(int msg, int, void*) override { received.push_back(msg); }
  // Message codes in order of arrival. Comparing the whole vector also catches a message sent
  // twice.
  std::vector<int> received;
};

class WindowMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    mSavedFirst = first_apl_shell;
    first_apl_shell = nullptr;
    mFirst = std::make_unique<APLShell>(nullptr);
    mSecond = std::make_unique<APLShell>(nullptr);
    mFirst->LinkIntoChain();
    mSecond->LinkIntoChain();
  }
  void TearDown() override {
    FlushEvents(everyEvent);
    // No window may remain the command target while the windows are deleted below.
    LCommander::SwitchTarget(nullptr);
    // The list is not cleared here, and one test calls TearDown again for each of its cases, so
    // pairs of windows already deleted come round again. The generation check skips them before
    // the pointer is used.
    for (auto [w, g] : mWindows)
      if (TForm::FormIsLive(g)) {
        if (w->mShell) w->mShell->DeleteWindowFromShell(w);
        delete w;
      }
    mSecond.reset();
    mFirst.reset();
    first_apl_shell = mSavedFirst;
    // The About test sets this global flag, and it would otherwise carry over into the next test.
    is_packaged_ws = false;
  }
  ListedWindow* Add(APLShell& shell, WindowKind kind, const char* title) {
    auto* w = new ListedWindow(int32_t(kind), title);
    // The generation is stored beside the raw pointer so that teardown can tell a live window from
    // one deleted in the meantime.
    mWindows.emplace_back(w, w->GetGeneration());
    shell.AddWindowToShell(w);
    return w;
  }
  // n windows: the first shell's session, then editors spread over both shells.
  std::vector<ListedWindow*> AddWindows(int n) {
    std::vector<ListedWindow*> out;
    for (int i = 0; i < n; ++i) {
      const std::string title = "W" + std::to_string(i);
      // Even numbers go to the first shell and odd ones to the second, so adding order differs
      // from menu order: four windows are listed as W0, W2, W1, W3.
      out.push_back(Add(i % 2 ? *mSecond : *mFirst, i == 0 ? WindowKind::Session : WindowKind::FunctionText,
                        title.c_str()));
    }
    return out;
  }
  static std::vector<TMenuItem*> Numbered() {
    // The pointers are copied as they stand at the call, entry i at index i, so the tests call
    // this after the menu has been updated.
    return {TAPLShellWindow::sWindow0, TAPLShellWindow::sWindow1, TAPLShellWindow::sWindow2,
            TAPLShellWindow::sWindow3, TAPLShellWindow::sWindow4, TAPLShellWindow::sWindow5,
            TAPLShellWindow::sWindow6, TAPLShellWindow::sWindow7, TAPLShellWindow::sWindow8,
            TAPLShellWindow::sWindow9};
  }

  RecordedServices mServices;
  APLShell* mSavedFirst = nullptr;
  std::unique_ptr<APLShell> mFirst, mSecond;
  std::vector<std::pair<TAPLShellWindow*, uint64_t>> mWindows;
};

TEST_F(WindowMenu, TheNumberedEntriesFollowTheWindowsAndMoreWindowsShowsFromTheEleventh) {
  struct Case {
    int windows, visible;
    bool more;
  } const cases[] = {{3, 3, false}, {10, 10, false}, {11, 10, true}, {12, 10, true}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.windows);
    // Each case needs empty shells. Without this the second case would see 3 + 10 = 13 windows
    // instead of 10.
    TearDown();
    SetUp();
    std::vector<ListedWindow*> windows = AddWindows(c.windows);
    windows[0]->WindowMenuClick(nullptr);
    std::vector<TMenuItem*> items = Numbered();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(bool(items[size_t(i)]->Visible), i < c.visible) << i;
    // Ten windows fill the numbered entries exactly and need no further item; the eleventh is the
    // first without an entry of its own.
    EXPECT_EQ(bool(TAPLShellWindow::sWindowsMoreWindows->Visible), c.more);
    EXPECT_EQ(bool(TAPLShellWindow::sWindowsMoreWindows->Enabled), c.more);
  }
}

TEST_F(WindowMenu, EntriesListShellAfterShellWithTheSessionUnindentedAndUnsavedWindowsChecked) {
  ListedWindow* session = Add(*mFirst, WindowKind::Session, "CLEAR WS");
  ListedWindow* editor = Add(*mFirst, WindowKind::FunctionText, "Edit CLEAR WS: FOO");
  Add(*mSecond, WindowKind::OtherObject, "Edit CLEAR WS: V");
  editor->SetModifiedState(true);
  session->WindowMenuClick(nullptr);
  std::vector<TMenuItem*> items = Numbered();
  EXPECT_STREQ(items[0]->Caption.c_str(), "CLEAR WS");
  // The two leading spaces are part of the caption and set the other development windows off from
  // the session.
  EXPECT_STREQ(items[1]->Caption.c_str(), "  Edit CLEAR WS: FOO");
  EXPECT_STREQ(items[2]->Caption.c_str(), "  Edit CLEAR WS: V");
  EXPECT_FALSE(items[0]->Checked);
  // The check mark stands for unsaved changes, not for the active window: the session received the
  // click and stays unchecked.
  EXPECT_TRUE(items[1]->Checked);
  EXPECT_FALSE(items[2]->Checked);
  EXPECT_TRUE(TAPLShellWindow::sWindowCloseAllItem->Enabled);
  EXPECT_TRUE(TAPLShellWindow::sWindowNextWindow->Enabled);
  // The tag counts from 0 across the shells: V is the first window of its shell and still has 2.
  EXPECT_EQ(items[2]->Tag, 2);
}

TEST_F(WindowMenu, ANumberedEntryAndTheWindowListBringTheirWindowForward) {
  std::vector<ListedWindow*> windows = AddWindows(4);  // listed W0, W2, W1, W3
  // The entries count from 0, so Window2 is the third line of the list, which is W1.
  windows[0]->ObeyCommand(CommandT(WindowCommand::Window2));
  EXPECT_EQ(LWindow::FindNthWindow(1), windows[1]);
  // The window list's fourth line, chosen with OK.
  TestIdler idler([&](int pass) {
    if (pass != 2) return;
    auto* d = dynamic_cast<TAPLWindowListDialog*>(LWindow::FindNthWindow(1));
    if (!d) return;
    d->WindowListBox->ItemIndex = 3;
    // Setting the result ends the dialog as OK would, without a click.
    d->ModalResult = 1;
  });
  windows[0]->ObeyCommand(CommandT(WindowCommand::MoreWindows));
  EXPECT_EQ(LWindow::FindNthWindow(1), windows[3]);
}

TEST_F(WindowMenu, CloseAllAndNextWindowAreEnabledOnlyWhenThereIsSomethingToReach) {
  ListedWindow* session = Add(*mFirst, WindowKind::Session, "CLEAR WS");
  Add(*mFirst, WindowKind::Chart, "Chart");
  Add(*mFirst, WindowKind::Keyboard, "Keyboard");
  // With the second shell gone, Next Window can owe its enabled state only to the other windows of
  // this shell.
  mSecond.reset();  // one shell
  session->WindowMenuClick(nullptr);
  // Session, chart and keyboard are kinds that Close All passes over, so it has nothing to close
  // here.
  EXPECT_FALSE(TAPLShellWindow::sWindowCloseAllItem->Enabled);
  EXPECT_TRUE(TAPLShellWindow::sWindowNextWindow->Enabled);
}

TEST_F(WindowMenu, CloseAllClosesEditingAndDebuggingWindowsOnly) {
  std::vector<std::pair<WindowKind, bool>> const kinds = {
      {WindowKind::Session, false},      {WindowKind::FunctionText, true}, {WindowKind::OtherObject, true},
      {WindowKind::Watch, true},         {WindowKind::Debug, true},        {WindowKind::Display, true},
      {WindowKind::Chart, false},        {WindowKind::SearchResults, true}, {WindowKind::ClassEditor, true},
      {WindowKind::Keyboard, false}};
  std::vector<ListedWindow*> windows;
  // Kinds whose number divides by 3 go to the second shell. The command is sent to the session
  // window, yet a closing kind must get its message whichever shell holds it.
  for (auto [kind, closes] : kinds) windows.push_back(Add(int(kind) % 3 ? *mFirst : *mSecond, kind, "W"));
  windows[0]->ObeyCommand(CommandT(WindowCommand::CloseAll));
  for (size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(int(kinds[i].first));
    const bool closed = windows[i]->received == std::vector<int>{int(ShellMessage::CloseWindow)};
    EXPECT_EQ(closed, kinds[i].second);
    if (!kinds[i].second) {
      EXPECT_TRUE(windows[i]->received.empty());
    }
  }
}

TEST_F(WindowMenu, TheTileGridGrowsByTheTable) {
  // The grid has room for n windows but is not always the smallest that would do: 50 gives 8 by 7,
  // or 56 cells, while 64 gives 8 by 9, or 72, although 8 by 8 would hold them. A formula put in
  // place of the table has to keep such steps.
  struct Case {
    int n, rows, columns;
  } const cases[] = {{1, 1, 1},   {2, 1, 2},   {3, 1, 3},   {4, 2, 2},   {5, 2, 3},   {6, 2, 3},  {7, 3, 3},
                     {9, 3, 3},   {10, 3, 4},  {12, 3, 4},  {13, 4, 4},  {16, 4, 4},  {17, 5, 5}, {25, 5, 5},
                     {26, 6, 6},  {36, 6, 6},  {37, 7, 7},  {49, 7, 7},  {50, 8, 7},  {63, 8, 8}, {64, 8, 9}};
  for (Case const& c : cases) {
    TileGrid g = TileGridFor(c.n);
    EXPECT_EQ(g.rows, c.rows) << c.n;
    EXPECT_EQ(g.columns, c.columns) << c.n;
  }
}

TEST_F(WindowMenu, TilingFiveWindowsFillsTwoRowsOfThreeAndCollapsedOnesKeepTheirPlace) {
  // Six windows are made so that five remain for the grid once W3 is collapsed; five give two rows
  // of three with the last cell empty.
  std::vector<ListedWindow*> windows = AddWindows(6);
  ListedWindow* collapsed = windows[3];
  collapsed->Show();
  collapsed->WindowState = 1;
  collapsed->Top = 77;
  // A window of kind Any is neither moved nor counted: as a sixth tile it would take the empty
  // cell, and its Top would not stay at 55.
  ListedWindow* none = Add(*mFirst, WindowKind::Any, "none");
  none->Top = 55;
  windows[0]->ObeyCommand(CommandT(WindowCommand::Tile));
  const Rect area = LWindow::ScreenClientRect();
  // Whole-number division: an area 1000 wide gives columns of 333, and the pixel left over stays
  // uncovered at the right edge.
  const int w = (area.right - area.left) / 3, h = (area.bottom - area.top) / 2;
  // In shell order: the first shell's 0, 2, 4, then the second's 1, 5 (3 is collapsed).
  struct Cell {
    ListedWindow* window;
    int row, column;
  } const cells[] = {{windows[0], 0, 0}, {windows[2], 0, 1}, {windows[4], 0, 2}, {windows[1], 1, 0},
                     {windows[5], 1, 1}};
  for (Cell const& c : cells) {
    SCOPED_TRACE(c.window->GetWindowTitle());
    EXPECT_EQ(int(c.window->Top), area.top + c.row * h);
    EXPECT_EQ(int(c.window->Left), area.left + c.column * w);
    EXPECT_EQ(int(c.window->Width), w);
    EXPECT_EQ(int(c.window->Height), h);
  }
  EXPECT_EQ(int(none->Top), 55);
}

TEST_F(WindowMenu, TilingFiftyWindowsUsesEightRowsOfSeven) {
  std::vector<ListedWindow*> windows = AddWindows(50);
  windows[0]->ObeyCommand(CommandT(WindowCommand::Tile));
  const Rect area = LWindow::ScreenClientRect();
  const int w = (area.right - area.left) / 7, h = (area.bottom - area.top) / 8;
  // The first shell holds the 25 even ones: the 25th tiled is in row 3, column 3.
  EXPECT_EQ(int(windows[0]->Width), w);
  // W48 comes after the 24 other even windows, so its index in the tiling is 24 = 3 × 7 + 3. Cells
  // are filled along a row before the next row starts.
  EXPECT_EQ(int(windows[48]->Top), area.top + 3 * h);
  EXPECT_EQ(int(windows[48]->Left), area.left + 3 * w);
  // The last of the second shell is the 50th: row 7, column 0.
  EXPECT_EQ(int(windows[49]->Top), area.top + 7 * h);
  EXPECT_EQ(int(windows[49]->Left), area.left);
}

TEST_F(WindowMenu, CascadingStepsSixteenPixelsAndWrapsEachEdgeOnItsOwn) {
  const Rect area = LWindow::ScreenClientRect();
  // Enough windows for the left edge to wrap and one more window to land there. With an area 1024
  // wide this is 1008 / 16 + 2 = 65: the 64th step passes the limit of 1008, and the 65th window
  // is back at the left.
  const int across = (area.right - area.left - 16) / 16 + 2;
  std::vector<ListedWindow*> windows;
  for (int i = 0; i < across; ++i) {
    windows.push_back(Add(*mFirst, WindowKind::FunctionText, "W"));
    windows.back()->Show();  // as the desktop's windows are
  }
  windows[0]->ObeyCommand(CommandT(WindowCommand::Cascade));
  // The loop works out the expected place separately from the command, one step per window, in the
  // order in which the windows were added.
  int x = area.left, y = area.top, xWraps = 0, yWraps = 0;
  for (ListedWindow* w : windows) {
    EXPECT_EQ(int(w->Top), y);
    EXPECT_EQ(int(w->Left), x);
    EXPECT_TRUE(w->IsVisible());
    y += 16;
    // A top exactly 16 above the bottom edge is still used; only a step beyond it returns to the
    // top. The left edge keeps its own count, so the next cascade starts at the top but further
    // right.
    if (y > area.bottom - 16) y = area.top, ++yWraps;
    x += 16;
    if (x > area.right - 16) x = area.left, ++xWraps;
  }
  // Guards the test itself: without a wrap on both edges the loop would have checked nothing but a
  // plain diagonal.
  EXPECT_GE(yWraps, 1);
  EXPECT_GE(xWraps, 1);
}

TEST_F(WindowMenu, AboutOpensTheBoxAtThePromptAndNeverWhenPackaged) {
  ListedWindow* session = Add(*mFirst, WindowKind::Session, "CLEAR WS");
  std::vector<int> offered;
  ShellServices& s = shell_services();
  s.taskAwaitsInput = [](APLShell*) { return true; };
  s.offerSystemEvent = [&](APLShell*, int32_t event) {
    offered.push_back(event);
    return 1;
  };
  std::string shown;
  TestIdler idler([&](int pass) {
    if (pass != 2) return;
    auto* box = dynamic_cast<TAboutBox*>(LWindow::FindNthWindow(1));
    if (!box) return;
    // The text is read before the click, since the box may not survive it.
    shown = TControl::FromPane(box->FindPaneByID(TAboutBox::kVersionPane))->Caption.c_str();
    ClickAt(box, 30, 30);
  });
  session->ObeyCommand(CommandT(WindowCommand::About));
  EXPECT_EQ(shown, AboutVersionText());
  // At the prompt the box opens directly, without the program being offered the event.
  EXPECT_TRUE(offered.empty());

  // A busy task's program is offered the command first; a packaged one never sees the box.
  mServices.idle = false;
  s.offerSystemEvent = [&](APLShell*, int32_t event) {
    offered.push_back(event);
    // With the task busy and this answer from the program, the box must stay away.
    return 3;
  };
  shown.clear();
  // The callback acts on pass 2 alone, so the count has to start again; otherwise a box opened by
  // mistake would not be recorded in shown.
  idler.passes = 0;
  session->ObeyCommand(CommandT(WindowCommand::About));
  EXPECT_EQ(offered, std::vector<int>{37});
  EXPECT_TRUE(shown.empty());

  // Idle and with the answer back to 1, so the packaged flag is what now keeps the box closed.
  // Unlike the first case, the event is offered although the task is idle.
  is_packaged_ws = true;
  mServices.idle = true;
  s.offerSystemEvent = [&](APLShell*, int32_t event) {
    offered.push_back(event);
    return 1;
  };
  session->ObeyCommand(CommandT(WindowCommand::About));
  // The list was not cleared, so the second 37 is the packaged program's offer.
  EXPECT_EQ(offered, (std::vector<int>{37, 37}));
  EXPECT_TRUE(shown.empty());
}

}  // namespace

namespace {

// In the running desktop the APL program's top-level windows follow the development
// windows of their task's shell, by their captions and never checked.
class WindowMenuInTheDesktop : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  WindowMenuInTheDesktop() : edit_window_fixture(RegisterGeneralEditor) {}
};

TEST_F(WindowMenuInTheDesktop, TheProgramsFormsFollowTheShellsWindows) {
  Run("'F' ⎕WI 'New' 'Form' ('where' 5 5 10 40) ('caption' 'Program form')");
  // The editor is opened after the form but must be listed before it, so the order cannot come
  // from the time of creation.
  Run(")EDIT V");
  ASSERT_EQ(Editors().size(), 1u);
  app.SessionWindow()->WindowMenuClick(nullptr);
  EXPECT_STREQ(TAPLShellWindow::sWindow1->Caption.c_str(), "  Edit CLEAR WS: V");
  // A program window's caption is taken as it is, without the two spaces an editor gets.
  EXPECT_STREQ(TAPLShellWindow::sWindow2->Caption.c_str(), "Program form");
  EXPECT_FALSE(TAPLShellWindow::sWindow2->Checked);
  EXPECT_TRUE(TAPLShellWindow::sWindow2->Visible);
  // Session, editor and form take entries 0 to 2, so the fourth entry must be hidden.
  EXPECT_FALSE(TAPLShellWindow::sWindow3->Visible);
}

}  // namespace
