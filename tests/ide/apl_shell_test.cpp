// The shell: its window list, walks by kind, broadcasts that survive a
// window closing itself, Next Window across the shells of all tasks, the
// edit window found by name, and the shell as the task's session.
#include <functional>
#include <memory>

#include "ide/shell/shell.h"
#include "ide_test_support.h"

namespace {

// Checks how a shell keeps its linked list of windows and acts on it, first with stub windows in
// bare shells and then inside a running application. The stub records the messages it gets and
// counts its activations, and a test may hang a callback on it to change the list in
// mid-broadcast. Windows take part only once added to a shell, and Next Window needs the shells
// linked into the global chain as well, which a test must empty again. The application tests pump
// events to the prompt before they look at the session or the print width.
class TestWindow : public TAPLShellWindow {
 public:
  explicit TestWindow(int kind, std::string name = {}) : TAPLShellWindow(nullptr), mName(std::move(name)) {
    mWindowKind = kind;
  }
  // The message is recorded before the callback runs, so a window that unlists itself there still
  // shows that it was reached.
  void AcceptMsg(int msg, int, void*) override {
    received.push_back(msg);
    if (onMessage) onMessage();
  }
  void Activate() override { ++activations; }
  std::string EditedName() const override { return mName; }
  bool IsClassOrGeneralEditor() const override { return classEditor; }

  std::vector<int> received;
  std::function<void()> onMessage;
  int activations = 0;
  bool classEditor = false;

 private:
  std::string mName;
};

// Follows the raw links rather than the shell's own walk, so looking at the list does not move the
// position that GetNextShellWindow continues from.
std::vector<TAPLShellWindow*> Listed(const APLShell& shell) {
  std::vector<TAPLShellWindow*> out;
  for (TAPLShellWindow* w = shell.mFirstWindow; w; w = w->mNextWindow) out.push_back(w);
  return out;
}

TEST(APLShell, ListAddsOnceAndDeletingAnUnlistedWindowOnlyClearsItsShell) {
  APLShell shell(nullptr);
  TestWindow a(1), b(2), c(4), stray(8);
  shell.AddWindowToShell(&a);
  shell.AddWindowToShell(&b);
  // Both ends of the list are added again: a is the head and b the tail. Linking b after itself
  // would make a loop, and Listed would never return.
  shell.AddWindowToShell(&a);
  shell.AddWindowToShell(&b);
  shell.AddWindowToShell(&c);
  EXPECT_EQ(Listed(shell), (std::vector<TAPLShellWindow*>{&a, &b, &c}));
  EXPECT_EQ(b.mShell, &shell);

  APLShell other(nullptr);
  // The back pointer is set by hand, so stray is in neither list. Deleting it must still clear the
  // pointer, though it names another shell, and leave the three listed windows alone.
  stray.mShell = &other;
  shell.DeleteWindowFromShell(&stray);
  EXPECT_EQ(stray.mShell, nullptr);
  EXPECT_EQ(Listed(shell).size(), 3u);

  shell.DeleteWindowFromShell(&b);  // in the middle
  EXPECT_EQ(Listed(shell), (std::vector<TAPLShellWindow*>{&a, &c}));
  shell.DeleteWindowFromShell(&a);  // the head
  EXPECT_EQ(Listed(shell), (std::vector<TAPLShellWindow*>{&c}));
  EXPECT_EQ(a.mShell, nullptr);
}

TEST(APLShell, WalksByKindAndAllKinds) {
  APLShell shell(nullptr);
  TestWindow a(1), b(2), c(4), d(2);
  for (auto* w : {&a, &b, &c, &d}) shell.AddWindowToShell(w);
  EXPECT_EQ(shell.GetFirstShellWindow(2), &b);
  // The call gets no window to start from: the shell remembers where the walk stands, so one shell
  // carries one walk at a time. Here it goes from b past c, of kind 4, to d.
  EXPECT_EQ(shell.GetNextShellWindow(2), &d);
  EXPECT_EQ(shell.GetNextShellWindow(2), nullptr);
  std::vector<TAPLShellWindow*> all;
  for (auto* w = shell.GetFirstShellWindow(65535); w; w = shell.GetNextShellWindow(65535)) all.push_back(w);
  EXPECT_EQ(all, (std::vector<TAPLShellWindow*>{&a, &b, &c, &d}));
  EXPECT_EQ(shell.GetFirstShellWindow(16), nullptr);
  EXPECT_EQ(shell.GetNextShellWindow(16), nullptr);  // no walk under way
}

TEST(APLShell, BroadcastGoesOnPastAWindowThatClosesItselfAndReachesOneAddedOnTheWay) {
  APLShell shell(nullptr);
  TestWindow a(2), closer(2), c(4), d(2), late(2);
  for (auto* w : {&a, &closer, &c, &d}) shell.AddWindowToShell(w);
  // The window leaves the list while the broadcast stands on it, so its link to c can't be relied
  // on after the call.
  closer.onMessage = [&] { shell.DeleteWindowFromShell(&closer); };
  a.onMessage = [&] {
    // Additions go to the end of the list, so late comes after d and is still ahead of the
    // broadcast.
    shell.AddWindowToShell(&late);
    a.onMessage = nullptr;
  };
  shell.BroadcastMsg(2, 203, 0, nullptr);
  EXPECT_EQ(closer.received, (std::vector<int>{203}));
  EXPECT_EQ(d.received, (std::vector<int>{203}));
  EXPECT_EQ(late.received, (std::vector<int>{203}));
  EXPECT_TRUE(c.received.empty());  // another kind
  shell.BroadcastMsg(65535, 104, 0, nullptr);
  EXPECT_EQ(c.received, (std::vector<int>{104}));
  EXPECT_EQ(closer.received.size(), 1u);  // no longer listed
  APLShell empty(nullptr);
  empty.BroadcastMsg(65535, 1, 0, nullptr);
}

TEST(APLShell, NextWindowRunsAcrossTheShellsOfAllTasksAndWraps) {
  APLShell first(nullptr), second(nullptr);
  first.LinkIntoChain();
  second.LinkIntoChain();
  TestWindow a(1), b(2), c(1);
  first.AddWindowToShell(&a);
  first.AddWindowToShell(&b);
  second.AddWindowToShell(&c);
  first.ActivateWindow(-1, &b);
  EXPECT_EQ(c.activations, 1);  // the first window of the next shell
  first.ActivateWindow(-1, &c);
  EXPECT_EQ(a.activations, 1);  // wrapped to the first shell's first
  TestWindow nowhere(1);
  // A window in no shell has no successor, and place 5 is past the end of the list; neither call
  // activates anything, so the sum stays at 2.
  first.ActivateWindow(-1, &nowhere);
  first.ActivateWindow(5, nullptr);
  EXPECT_EQ(a.activations + b.activations + c.activations, 2);
  // With no window given, the first argument is a place counted from 0: in a, b place 1 is b.
  first.ActivateWindow(1, nullptr);
  EXPECT_EQ(b.activations, 1);
  // Shell second still holds c, but out of the chain it no longer counts for Next Window.
  second.UnlinkFromChain();
  first.DeleteWindowFromShell(&b);
  first.ActivateWindow(-1, &a);  // one window in all: itself
  EXPECT_EQ(a.activations, 2);
  // The chain is global and outlives the test; a shell left in it would break the later check that
  // the application's shell is the first.
  first.UnlinkFromChain();
  EXPECT_EQ(first_apl_shell, nullptr);
}

TEST(APLShell, EditWindowFoundByNameOnlyAmongEditors) {
  APLShell shell(nullptr);
  TestWindow session(1, "FOO"), watch(8, "FOO"), fn(2, "FOO"), var(4, "BAR"), cls(256, "CLS");
  cls.classEditor = true;
  for (auto* w : {&session, &watch, &fn, &var, &cls}) shell.AddWindowToShell(w);
  // The answer is a place in the whole list, counted from 0. The session and the watch window bear
  // the same name at 0 and 1 but are passed over, so FOO is found at 2.
  EXPECT_EQ(shell.FindNamedEditWindow("FOO"), 2);
  EXPECT_EQ(shell.FindNamedEditWindow("BAR"), 3);
  EXPECT_EQ(shell.FindNamedEditWindow("CLS"), 4);
  EXPECT_EQ(shell.FindNamedEditWindow("foo"), -1);
  EXPECT_EQ(shell.FindNamedEditWindow(""), -1);
}

TEST(APLShell, IsTheTasksSessionAndTellsOutputFromErrors) {
  PrivateSettings();
  RecordAlerts();
  DEVID app;
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_EQ(app.FirstTask()->sink(), app.FirstShell());
  EXPECT_EQ(first_apl_shell, app.FirstShell());
  EXPECT_EQ(app.SessionWindow()->mTask, static_cast<kova::apl_task*>(app.FirstTask()));
  // Taken at the prompt, before anything is typed, to mark where the new input begins.
  const size_t before = app.SessionWindow()->Text().size();
  TypeLine(app, "1 2 3+÷0");
  ASSERT_TRUE(PumpToPrompt(app));
  const std::vector<std::string> lines = SessionLines(app);
  ASSERT_GE(lines.size(), 4u);
  // Counted from the end: after the message come the statement, the caret line and the new prompt,
  // which makes it the fourth from last.
  EXPECT_EQ(lines[lines.size() - 4], "DOMAIN ERROR");
  const auto& text = app.SessionWindow()->Text();
  const auto& inks = app.SessionWindow()->Inks();
  // The typed line in the input colour, the report in the error colour.
  size_t i = before;
  for (; i < text.size() && text[i] == ' '; ++i) {
  }
  EXPECT_EQ(inks[i], TAPLSessionWin::ink::input);
  const std::string all = app.SessionWindow()->TextUtf8();
  // The inks go by character, while find gives a byte offset, and ÷ takes two bytes in UTF-8. The
  // text before the report is therefore converted back and its characters counted.
  const size_t error_at = kova::utf8_to_internal(all.substr(0, all.find("DOMAIN ERROR"))).text.size();
  EXPECT_EQ(inks[error_at], TAPLSessionWin::ink::error);
  EndFirstTask(app);
}

// A watch window as the shell measures it: its view's width and an "m"'s.
struct measured_watch final : WatchWindowLink {
  measured_watch(int view, int m) : view(view), m(m) {}
  int view, m;
  TAPLShellWindow* LinkedWindow() override { return nullptr; }
  bool WatchOn() override { return true; }
  void ClearText() override {}
  void AddToText(char*) override {}
  std::vector<uint8_t> WatchLine() override { return {}; }
  int ViewWidth() override { return view; }
  int MWidth() override { return m; }
};

TEST(APLShell, PrintWidthFollowsTheWatchWindowsAndComesBackOnce) {
  PrivateSettings();
  RecordAlerts();
  DEVID app;
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  APLShell& shell = *app.FirstShell();
  kova::apl_task& task = *app.FirstTask();
  const int before = task.GetQuadPW();
  measured_watch narrow(400, 8), wide(800, 8), unmeasured(800, 0);
  shell.WatchOutput(&narrow);
  // The view holds 400 / 8 = 50 characters, and one is kept off: 49. The wide one gives 800 / 8 -
  // 1 = 99.
  EXPECT_EQ(task.GetQuadPW(), 49);
  shell.WatchOutput(&wide);
  EXPECT_EQ(task.GetQuadPW(), 99);
  // An "m" of width 0 can't divide the view, so the width stays as the last measured window left
  // it.
  shell.WatchOutput(&unmeasured);
  EXPECT_EQ(task.GetQuadPW(), 99);
  // The width given back is the one from before the first watch window, not the 49 in force when
  // the second took over.
  shell.WatchOutput(nullptr);
  EXPECT_EQ(task.GetQuadPW(), before);
  task.SetQuadPW(60);
  shell.WatchOutput(nullptr);  // already back: nothing given back again
  EXPECT_EQ(task.GetQuadPW(), 60);
  EndFirstTask(app);
}

}  // namespace
