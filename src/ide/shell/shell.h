// APLShell: the development-environment side of one interpreter task. It
// keeps the task's session window and the list of all its development
// windows, broadcasts numbered messages to them, and is the task's session:
// what the task writes and asks of its session arrives here, on the main
// side, and goes to the session window.
//
// The shells of all tasks form a chain from `first_apl_shell`.
#pragma once

#include <cstdint>
#include <vector>

#include "ide/shell/dev_window.h"
#include "ide/shell/menu_bars.h"
#include "task/session_sink.h"

class TAPLSessionWin;
class TAPLDebugWin;
class TAPLExplorer;
class TAPLKeymapWin;

// What the shell asks of a watch window (the debugging tools make them): the
// expression it evaluates before each prompt, where its output goes, and how
// wide its text view is for the print width.
class WatchWindowLink {
 public:
  virtual ~WatchWindowLink() = default;
  // The window in the shell's list (null for one that is no window).
  virtual TAPLShellWindow* LinkedWindow() = 0;
  virtual bool WatchOn() = 0;
  // Drops the output collected so far; appends output (display encoding, zero-ended).
  virtual void ClearText() = 0;
  virtual void AddToText(char* text) = 0;
  // The expression in the internal character set (empty: none).
  virtual std::vector<uint8_t> WatchLine() = 0;
  // The text view's width and the width of an "m" in its font, in pixels.
  virtual int ViewWidth() = 0;
  virtual int MWidth() = 0;
};

class APLShell final : public kova::session_sink {
 public:
  // Points the task at this shell (as its session); the creator links the
  // shell into the chain.
  explicit APLShell(kova::apl_task* task);
  ~APLShell() override;
  APLShell(const APLShell&) = delete;
  APLShell& operator=(const APLShell&) = delete;

  // --- The window list --------------------------------------------------------------
  void AddWindowToShell(TAPLShellWindow* w);
  void DeleteWindowFromShell(TAPLShellWindow* w);
  // One walk per shell at a time; `kind` 65535 walks every window.
  TAPLShellWindow* GetFirstShellWindow(int kind);
  TAPLShellWindow* GetNextShellWindow(int kind);
  // A window may close and unlist itself while it handles the message.
  void BroadcastMsg(int kind, int msg, int arg, void* data);
  void BroadcastMsg(WindowKind kind, ShellMessage msg, int arg = 0, void* data = nullptr) {
    BroadcastMsg(int(kind), int(msg), arg, data);
  }
  // The index of the first edit window of that name, or -1.
  int FindNamedEditWindow(const char* name);
  // n ≥ 0: the window at index n of this shell; n < 0: the window after `w`
  // across the windows of all shells, wrapping to the first shell's first.
  void ActivateWindow(int n, TAPLShellWindow* w);
  // The application windows: this shell's development windows in list order, then the
  // top-level windows its task's APL program made (one walk per shell at a time).
  TForm* GetFirstAppWindow();
  TForm* GetNextAppWindow();
  // As ActivateWindow over the application windows of all shells: n ≥ 0 the window at
  // that position counted from the first shell; n < 0 the window after `w`, wrapping.
  void ActivateAppWindow(int n, TForm* w);

  // Routes the task's output to a watch window, or back to the session for
  // null: while it goes to a watch window the print width follows that
  // window's width; routing back gives the width from before, once.
  void WatchOutput(WatchWindowLink* w);
  // The output window of a watch window that went away: what comes is dropped
  // until the next WatchOutput.
  static WatchWindowLink* const kDroppedWatchOutput;
  // The first watch window of kind 8 after `w` in the window list whose expression is
  // on (null: none).
  WatchWindowLink* NextWatchWindowOn(WatchWindowLink* w);
  // A watch window goes away: the pass, the output and the first window let go of it
  // (the first becomes the next watch window in the list).
  void ForgetWatchWindow(WatchWindowLink* w);

  // --- The chain of shells ----------------------------------------------------------
  // Appends the shell at the end of the chain from `first_apl_shell`.
  void LinkIntoChain();
  // Takes the shell out of the chain (advancing its head when needed).
  void UnlinkFromChain();

  // --- The task's session -----------------------------------------------------------
  void append(const uint8_t* text, size_t length, bool error_colour) override;
  void set_overwrite(bool on) override;
  void caret_line(std::vector<uint8_t>& line) override;
  void fake_syscmd(kova::apl_task& task, const std::vector<uint8_t>& command) override;
  void broadcast(int message) override;
  int one_keystroke(kova::apl_task& task) override;
  bool poll_input(kova::apl_task& task, int wait_ms) override;
  void flush() override;
  // The watch pass before each prompt and the watch windows' output.
  bool has_watch_windows() override;
  bool next_watch_line(std::vector<uint8_t>& line) override;
  void end_watch_output() override;
  bool watch_output(const uint8_t* text, size_t length) override;
  bool watch_output_on() override { return mOutputWatchWindow != nullptr; }
  // The task's request to open an editor: the editors' library installs the opener; a
  // shell without one answers 68 as a session without editor windows does.
  int start_fse(const char* name, int kind, int option) override;
  static int (*sStartEditor)(APLShell* shell, const char* name, int kind, int option);
  // Opens a watch window on an expression (display encoding; null: an empty window), or
  // brings forward one that watches it (the debugging tools install it).
  static void (*sOpenWatchWindow)(APLShell* shell, const char* expression);
  // The chart system function's chart window (the tools' library installs it; a shell
  // without one answers 68 as the terminal does): 0 or the error code of the call.
  int quick_chart(const uint8_t* data, const uint8_t* left, const char* title) override;
  static int (*sQuickChart)(APLShell* shell, const uint8_t* data, const uint8_t* left, const char* title);
  // Classes: the question before a class that does not exist yet is edited (the create
  // dialog, which the editors' library installs): 0 when the class was made, 120 when the
  // user cancelled, else the failure's code (68 without the dialog).
  int AskCreateClass(const char* name);
  static int (*sAskCreateClass)(APLShell* shell, const char* name);
  // The session's hard copy (⎕HC) on the printer.
  int quadhc(kova::apl_task& task, int32_t code, int32_t* answer) override;
  void write_printer(kova::apl_task& task, const uint8_t* text, size_t length) override;
  void close_qhc(kova::apl_task& task) override;

  // --- The debugger: its windows are the tools' library's, which installs them --------
  struct DebuggerHooks {
    // Shows the stopped dialog modally (its result), or -1 when it cannot be made.
    int (*stoppedDialog)(APLShell*, const kova::stop_report&) = nullptr;
    // Creates the shell's debug window (null when it cannot be made).
    TAPLDebugWin* (*makeDebugWindow)(APLShell*) = nullptr;
    // Tells the debug window why execution stopped, shows it and gives it the focus.
    void (*showStoppedAt)(TAPLDebugWin*, int reason, const char* message) = nullptr;
    // The breakpoints dialog, owned by the window that opens it.
    void (*breakpointsDialog)(TAPLShellWindow* opener, APLShell*) = nullptr;
  };
  static DebuggerHooks sDebugger;
  bool has_debugger() override { return sDebugger.makeDebugWindow != nullptr; }
  bool debug_window_open() override { return mDebugWindow != nullptr; }
  int stopped_dialog(const kova::stop_report& stop) override;
  void bring_up_debug(int32_t reason, const char* text) override { BringUpDebug(reason, text); }
  // Creates the debug window when the shell has none, then tells it why execution
  // stopped (`message` the error text in the display encoding, or null) and shows it.
  void BringUpDebug(int reason, const char* message);

  // --- The keyboard-layout window (the tools' library installs it) -----------------
  // Makes the shell's keyboard-layout window on first use and shows it, or shows the
  // one there is, in front and restored.
  void ShowKeymapWindow();

  kova::apl_task* mTask = nullptr;
  TAPLSessionWin* mSessionWindow = nullptr;
  // The first watch window (each pass starts there), the one the pass is at, and
  // the one receiving output (kDroppedWatchOutput: dropped).
  WatchWindowLink* mWatchWindow = nullptr;
  WatchWindowLink* mActiveWatchWindow = nullptr;
  WatchWindowLink* mOutputWatchWindow = nullptr;
  TAPLDebugWin* mDebugWindow = nullptr;
  TAPLExplorer* mExplorerWindow = nullptr;
  TAPLKeymapWin* mKeymapWindow = nullptr;
  APLShell* mNextShell = nullptr;
  int32_t mShellId = 0;
  int32_t mSavedPrintWidth = -1;
  // What the task's APL program did to the menu bar: its own bar, its menus 10 to 19,
  // the built-in menus it deleted, its last choice.
  kova::apl_program_menus mProgramMenus;
  TAPLShellWindow* mFirstWindow = nullptr;
  TAPLShellWindow* mWindowCursor = nullptr;
  // The APL program's windows of the current walk, and the one the walk is at (-1: none).
  std::vector<TForm*> mProgramForms;
  int mFormCursor = -1;

 private:
  TForm* FirstProgramForm();
  static bool Matches(const TAPLShellWindow* w, int kind) {
    return kind == int(WindowKind::Any) || w->mWindowKind == kind;
  }
};

// The head of the chain: the first task's shell from start-up.
extern APLShell* first_apl_shell;

// Sends a message to every window of every shell.
void BroadcastToAllShells(ShellMessage msg);
