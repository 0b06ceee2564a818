/*
 * Joins an interpreter task to its windows. A shell registers as the task's sink, so output,
 * prompts, key requests and broadcasts arrive here and go on to the session window, the watch
 * windows or the whole window list. Windows form a singly linked list in the order they were
 * added, and shells form a chain from first_apl_shell that the cross-shell walks follow. Editors,
 * debugger, chart and program forms are reached through hooks that may be unset, and each such
 * call has a fallback. Walks keep their place in cursors stored in the shell, so starting a second
 * walk of the same kind moves the first.
 */
#include "ide/shell/shell.h"

#include <cstring>
#include <string>

#include "host/charset.h"

#include "ide/shell/hard_copy.h"
#include "ide/shell/session_win.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "widgets/controls/application.h"
#include "task/apl_task.h"

APLShell* first_apl_shell = nullptr;

namespace {
int32_t next_shell_id = 1;

// The messages a task broadcasts are the shell's own.
static_assert(kova::shell_msg::keyboard_changed == int(ShellMessage::KeyboardChanged));
// broadcast() passes the task's number on untranslated, so a mismatch has to stop the build.
static_assert(kova::shell_msg::new_ws_name == int(ShellMessage::WorkspaceNameChanged));
static_assert(kova::shell_msg::task_busy == int(ShellMessage::TaskBusy));
static_assert(kova::shell_msg::awaiting_input == int(ShellMessage::AwaitingInput));
static_assert(kova::shell_msg::modal_state == int(ShellMessage::ModalBegins));
}

APLShell::APLShell(kova::apl_task* task) : mTask(task), mShellId(next_shell_id++) {
  if (task) task->set_sink(this);
}

APLShell::~APLShell() {
  if (mTask) ::close_qhc(mTask);  // a hard copy does not outlive its session
  UnlinkFromChain();
  // The sink is cleared only if it is still this shell; one set since then stays in place.
  if (mTask && mTask->sink() == this) mTask->set_sink(nullptr);
}

// --- The window list ---------------------------------------------------------------------

void APLShell::AddWindowToShell(TAPLShellWindow* w) {
  if (!w) return;
  if (!mFirstWindow) {
    mFirstWindow = w;
  } else {
    TAPLShellWindow* last = mFirstWindow;
    for (;;) {
      // The walk to the tail also finds a window that is already listed, which would otherwise be
      // linked to itself or form a loop.
      if (last == w) return;
      if (!last->mNextWindow) break;
      last = last->mNextWindow;
    }
    last->mNextWindow = w;
  }
  w->mShell = this;
  w->SetTask(mTask);
}

void APLShell::DeleteWindowFromShell(TAPLShellWindow* w) {
  if (!w) return;
  w->mShell = nullptr;
  // The walk cannot go on from a window whose link is about to be cleared; GetNextShellWindow then
  // returns null.
  if (mWindowCursor == w) mWindowCursor = nullptr;
  if (mFirstWindow == w) {
    mFirstWindow = w->mNextWindow;
    w->mNextWindow = nullptr;
    return;
  }
  for (TAPLShellWindow* p = mFirstWindow; p; p = p->mNextWindow) {
    if (p->mNextWindow == w) {
      p->mNextWindow = w->mNextWindow;
      w->mNextWindow = nullptr;
      return;
    }
  }
}

TAPLShellWindow* APLShell::GetFirstShellWindow(int kind) {
  TAPLShellWindow* w = mFirstWindow;
  while (w && !Matches(w, kind)) w = w->mNextWindow;
  mWindowCursor = w;
  return w;
}

TAPLShellWindow* APLShell::GetNextShellWindow(int kind) {
  if (!mWindowCursor) return nullptr;
  TAPLShellWindow* w = mWindowCursor->mNextWindow;
  while (w && !Matches(w, kind)) w = w->mNextWindow;
  // At the end of the list the cursor stays on the last match, so a further call looks again from
  // there.
  if (w) mWindowCursor = w;
  return w;
}

void APLShell::BroadcastMsg(int kind, int msg, int arg, void* data) {
  for (TAPLShellWindow* w = mFirstWindow; w;) {
    TAPLShellWindow* next = w->mNextWindow;  // the window may unlist itself
    if (Matches(w, kind)) w->AcceptMsg(msg, arg, data);
    w = next;
  }
}

// Until a library installs these hooks they are null and the calls through them answer 68.
int (*APLShell::sStartEditor)(APLShell*, const char*, int, int) = nullptr;
void (*APLShell::sOpenWatchWindow)(APLShell*, const char*) = nullptr;

// The chart window is the tools' library's.
int (*APLShell::sQuickChart)(APLShell*, const uint8_t*, const uint8_t*, const char*) = nullptr;
int APLShell::quick_chart(const uint8_t* data, const uint8_t* left, const char* title) {
  return sQuickChart ? sQuickChart(this, data, left, title) : 68;
}

int APLShell::start_fse(const char* name, int kind, int option) {
  return sStartEditor ? sStartEditor(this, name, kind, option) : 68;
}

// Classes: the create dialog the editors' library installs.
int (*APLShell::sAskCreateClass)(APLShell*, const char*) = nullptr;

int APLShell::AskCreateClass(const char* name) { return sAskCreateClass ? sAskCreateClass(this, name) : 68; }

// --- The debugger ------------------------------------------------------------------------

APLShell::DebuggerHooks APLShell::sDebugger;

int APLShell::stopped_dialog(const kova::stop_report& stop) {
  // Without a debugger hook the answer is -1.
  return sDebugger.stoppedDialog ? sDebugger.stoppedDialog(this, stop) : -1;
}

void APLShell::BringUpDebug(int reason, const char* message) {
  if (!sDebugger.makeDebugWindow || !sDebugger.showStoppedAt) return;
  if (mTask) mTask->GUIOpenPendingWindow();
  // The debug window is made on the first stop and reused while mDebugWindow stays set.
  if (!mDebugWindow) {
    mDebugWindow = sDebugger.makeDebugWindow(this);
    if (!mDebugWindow) {
      TApplication::MessageBox("Out of memory - Can't create debug window", "KOVA Error", 65);
      return;
    }
  }
  sDebugger.showStoppedAt(mDebugWindow, reason, message);
}

void APLShell::ShowKeymapWindow() {
  if (auto& show = shell_services().showKeymapWindow) show(this);
}

// Gives the position among all windows of this shell, not only the editors, which is how
// ActivateWindow counts: with a session window first and the editor of FOO second, FOO gives 1. An
// editor with an empty name matches nothing, not even an empty `name`.
int APLShell::FindNamedEditWindow(const char* name) {
  if (!name) return -1;
  int index = 0;
  for (TAPLShellWindow* w = mFirstWindow; w; w = w->mNextWindow, ++index) {
    const bool candidate = w->IsClassOrGeneralEditor() || w->mWindowKind == int32_t(WindowKind::FunctionText) ||
                           w->mWindowKind == int32_t(WindowKind::OtherObject);
    if (!candidate) continue;
    const std::string edited = w->EditedName();
    if (!edited.empty() && edited == name) return index;
  }
  return -1;
}

void APLShell::ActivateWindow(int n, TAPLShellWindow* w) {
  // A position from 0 up counts in this shell only, and one past the end activates nothing. A
  // negative `n` asks for the window after `w` instead.
  if (n >= 0) {
    TAPLShellWindow* at = mFirstWindow;
    for (int i = 0; at && i < n; ++i) at = at->mNextWindow;
    if (at) at->Activate();
    return;
  }
  // The window after `w` across all shells, the first shell's first after the last.
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell) {
    for (TAPLShellWindow* x = s->mFirstWindow; x; x = x->mNextWindow) {
      if (x != w) continue;
      TAPLShellWindow* after = x->mNextWindow;
      // Shells without windows are passed over until one supplies a first window.
      for (APLShell* t = s->mNextShell; !after && t; t = t->mNextShell) after = t->mFirstWindow;
      if (!after && first_apl_shell) {
        after = first_apl_shell->mFirstWindow;
        first_apl_shell->mWindowCursor = after;
      }
      if (after) after->Activate();
      return;
    }
  }
}

TForm* APLShell::FirstProgramForm() {
  // Takes a fresh list of the forms, which GetNextAppWindow then steps through by index; -1 in
  // mFormCursor means no such walk is under way.
  mProgramForms.clear();
  mFormCursor = -1;
  if (auto& forms = shell_services().programWindows) mProgramForms = forms(this);
  if (mProgramForms.empty()) return nullptr;
  mFormCursor = 0;
  return mProgramForms[0];
}

TForm* APLShell::GetFirstAppWindow() {
  mFormCursor = -1;
  // The walk covers the shell's windows first and then the program forms. It borrows mWindowCursor
  // from GetFirstShellWindow, so the two walks must not be interleaved.
  mWindowCursor = mFirstWindow;
  if (mFirstWindow) return mFirstWindow;
  return FirstProgramForm();
}

TForm* APLShell::GetNextAppWindow() {
  if (mWindowCursor) {
    mWindowCursor = mWindowCursor->mNextWindow;
    if (mWindowCursor) return mWindowCursor;
    // The window cursor is null from here on, so the following calls fall through to the form
    // index.
    return FirstProgramForm();
  }
  if (mFormCursor < 0) return nullptr;
  if (++mFormCursor < int(mProgramForms.size())) return mProgramForms[size_t(mFormCursor)];
  mFormCursor = -1;
  return nullptr;
}

void APLShell::ActivateAppWindow(int n, TForm* w) {
  // The forms of all shells are gathered before one is chosen, so `n` counts across shells, unlike
  // in ActivateWindow.
  std::vector<TForm*> all;
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell)
    for (TForm* f = s->GetFirstAppWindow(); f; f = s->GetNextAppWindow()) all.push_back(f);
  TForm* chosen = nullptr;
  if (n >= 0) {
    if (size_t(n) < all.size()) chosen = all[size_t(n)];
  } else {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == w) {
        // Wraps round: with 3 forms, the one after index 2 is (2 + 1) % 3 = 0. If `w` is not
        // found, nothing is selected.
        chosen = all[(i + 1) % all.size()];
        break;
      }
  }
  if (chosen) chosen->Select();
}

namespace {
// Takes what comes for a watch window that went away.
class dropped_watch_output final : public WatchWindowLink {
 public:
  TAPLShellWindow* LinkedWindow() override { return nullptr; }
  bool WatchOn() override { return false; }
  void ClearText() override {}
  void AddToText(char*) override {}
  std::vector<uint8_t> WatchLine() override { return {}; }
  int ViewWidth() override { return 0; }
  int MWidth() override { return 0; }
};
dropped_watch_output sDropped;
}  // namespace

// Being non-null, it keeps the output diverted after its window has gone: watch_output still
// swallows the text, and WatchOutput(nullptr) still restores the print width.
WatchWindowLink* const APLShell::kDroppedWatchOutput = &sDropped;

// Looks only at windows listed after `w` and does not wrap; null tells next_watch_line that the
// pass has reached its last window.
WatchWindowLink* APLShell::NextWatchWindowOn(WatchWindowLink* w) {
  TAPLShellWindow* at = w ? w->LinkedWindow() : nullptr;
  if (!at || at->mShell != this) return nullptr;
  for (TAPLShellWindow* x = at->mNextWindow; x; x = x->mNextWindow) {
    if (x->mWindowKind != int32_t(WindowKind::Watch)) continue;
    if (auto* link = dynamic_cast<WatchWindowLink*>(x); link && link->WatchOn()) return link;
  }
  return nullptr;
}

void APLShell::ForgetWatchWindow(WatchWindowLink* w) {
  if (!w) return;
  if (mOutputWatchWindow == w) mOutputWatchWindow = kDroppedWatchOutput;
  if (mActiveWatchWindow == w) mActiveWatchWindow = nullptr;
  if (mWatchWindow != w) return;
  mWatchWindow = nullptr;
  TAPLShellWindow* self = w->LinkedWindow();
  // The window may still be listed, so it is skipped by identity. The first other watch window
  // takes over, whether or not it is switched on.
  for (TAPLShellWindow* x = mFirstWindow; x; x = x->mNextWindow) {
    if (x == self || x->mWindowKind != int32_t(WindowKind::Watch)) continue;
    if (auto* link = dynamic_cast<WatchWindowLink*>(x)) {
      mWatchWindow = link;
      return;
    }
  }
}

bool APLShell::has_watch_windows() { return mWatchWindow != nullptr || mOutputWatchWindow != nullptr; }

bool APLShell::next_watch_line(std::vector<uint8_t>& line) {
  if (!mWatchWindow) return false;
  // The first watch window doubles as the end mark. With A and B both on, the first call returns
  // A's line and makes B active, the second returns B's and makes A active, and the third finds A,
  // resets to null and returns false.
  if (mActiveWatchWindow == mWatchWindow) {
    mActiveWatchWindow = nullptr;  // the pass is over: the prompt
    return false;
  }
  WatchWindowLink* w = mActiveWatchWindow ? mActiveWatchWindow : mWatchWindow;
  WatchWindowLink* next = NextWatchWindowOn(w);
  mActiveWatchWindow = next ? next : mWatchWindow;
  if (!w->WatchOn()) {
    // A first window whose box was emptied watches nothing: the pass goes on without it.
    w->ClearText();
    // The active window has already moved on, so the repeated call takes the next one or meets the
    // end mark.
    return next_watch_line(line);
  }
  w->ClearText();
  WatchOutput(w);
  line = w->WatchLine();
  return true;
}

void APLShell::end_watch_output() { WatchOutput(nullptr); }

bool APLShell::watch_output(const uint8_t* text, size_t length) {
  // False means no watch window is taking output, and the text has not been used.
  if (!mOutputWatchWindow) return false;
  // The view's line end is a carriage return and a line feed.
  std::string shown;
  // Leaves room for about one line end in eight characters, as each adds one more; 80 characters
  // reserve 91.
  shown.reserve(length + length / 8 + 1);
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == kova::ch::carriage_return) shown += "\r\n";
    else shown.push_back(static_cast<char>(kova::fontout(text[i])));
  }
  mOutputWatchWindow->AddToText(shown.data());
  return true;
}

void APLShell::WatchOutput(WatchWindowLink* w) {
  if (!mTask || w == mOutputWatchWindow) return;
  if (w) {
    // Saves the width only when the diversion begins. Going from one watch window to the next must
    // not overwrite it with a watch window's own width. A view 560 wide with an "m" of 7 gives 560
    // / 7 - 1 = 79.
    if (!mOutputWatchWindow) mSavedPrintWidth = static_cast<int16_t>(mTask->GetQuadPW());
    // A font that measures "m" as nothing leaves the width alone.
    if (w->MWidth() > 0) mTask->SetQuadPW(w->ViewWidth() / w->MWidth() - 1);
  } else if (mSavedPrintWidth >= 0 && mSavedPrintWidth < 65535) {
    mTask->SetQuadPW(static_cast<int16_t>(mSavedPrintWidth));
  }
  // Set last, because the test above needs the previous value to tell a new diversion from a
  // change of window.
  mOutputWatchWindow = w;
}

void BroadcastToAllShells(ShellMessage msg) {
  for (APLShell* s = first_apl_shell; s;) {
    // Read before the broadcast, since a shell that unlinks itself loses its mNextShell.
    APLShell* next = s->mNextShell;
    s->BroadcastMsg(WindowKind::Any, msg);
    s = next;
  }
}

// --- The chain ---------------------------------------------------------------------------

void APLShell::LinkIntoChain() {
  // `at` points to the link itself, so an empty chain and the end of a long one are handled alike.
  // A shell already in the chain keeps its place.
  APLShell** at = &first_apl_shell;
  while (*at) {
    if (*at == this) return;
    at = &(*at)->mNextShell;
  }
  *at = this;
  mNextShell = nullptr;
}

void APLShell::UnlinkFromChain() {
  for (APLShell** at = &first_apl_shell; *at; at = &(*at)->mNextShell) {
    if (*at == this) {
      *at = mNextShell;
      mNextShell = nullptr;
      return;
    }
  }
}

// --- The task's session ------------------------------------------------------------------

void APLShell::append(const uint8_t* text, size_t length, bool error_colour) {
  if (!mSessionWindow) return;
  // Set on every call, as AppendSession takes no colour of its own.
  mSessionWindow->SetErrorColour(error_colour);
  mSessionWindow->AppendSession(text, length);
}

void APLShell::set_overwrite(bool on) {
  if (mSessionWindow) mSessionWindow->SetOverwrite(on);
}

void APLShell::caret_line(std::vector<uint8_t>& line) {
  if (mSessionWindow) mSessionWindow->CaretLine(line);
  else line.clear();
}

void APLShell::fake_syscmd(kova::apl_task& task, const std::vector<uint8_t>& command) {
  // The session window takes the command as an input line; without one it goes straight to the
  // task.
  if (mSessionWindow) mSessionWindow->FakeInputLine(command);
  else task.ExecuteInputLine(command.data(), command.size());
}

void APLShell::broadcast(int message) { BroadcastMsg(int(WindowKind::Any), message, 0, nullptr); }

int APLShell::one_keystroke(kova::apl_task& task) {
  // Task side: the keys reach the session window on the main side while the
  // task sleeps between looks.
  for (;;) {
    if (mSessionWindow) {
      const int key = mSessionWindow->TakeTypedKey();
      // A waiting key is returned before interrupts are looked at; 0 comes back only when no key
      // is there and an interrupt or quit is pending.
      if (key >= 0) return key;
    }
    if (task.attention_pending() || task.quit_requested()) return 0;
    task.sleep_a_while(100);
  }
}

bool APLShell::poll_input(kova::apl_task& task, int) { return !task.quit_requested(); }

// Nothing is held back here: append() hands its text on at once.
void APLShell::flush() {}

// --- The session's hard copy -------------------------------------------------------------

int APLShell::quadhc(kova::apl_task& task, int32_t code, int32_t* answer) {
  *answer = ::quadhc(&task, code);
  // The result travels through `answer`; the return value is 0 whatever the code.
  return 0;
}

void APLShell::write_printer(kova::apl_task&, const uint8_t* text, size_t length) {
  // In the display font's encoding, as the session shows it.
  std::string shown(length, '\0');
  // Converted one character for one, so the length stays the same and line ends are not expanded
  // as they are in watch_output.
  for (size_t i = 0; i < length; ++i) shown[i] = char(kova::fontout(text[i]));
  ::write_printer(shown.c_str());
}

void APLShell::close_qhc(kova::apl_task& task) { ::close_qhc(&task); }
