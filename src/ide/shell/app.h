// DEVID: the desktop's application object. It starts the system (settings,
// the first interpreter task with its shell and session window, the
// workspace and the banner), runs the event loop while tasks exist, and in
// its idle time does the main-side work the tasks hand over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/session_entry.h"
#include "task/apl_task.h"
#include "widgets/controls/application.h"

class APLShell;
class TAPLSessionWin;

// The first task's start-up: what the splash form's creation does.
// (The splash window with its font panes and timer is not built yet.)
class TMainForm {
 public:
  explicit TMainForm(class DEVID& app) : mApp(app) {}
  void FormCreate();

 private:
  DEVID& mApp;
};

class DEVID : public TApplication {
 public:
  // The settings options (single-dash, as the terminal session takes them)
  // after the program name.
  explicit DEVID(std::vector<std::string> settingOptions = {});
  ~DEVID() override;

  static DEVID* Instance();

  // The whole life after construction: start-up, then the event loop while a
  // task exists; the status the run ends with.
  int Run();
  void Initialize();
  // Start-up alone (the splash form's creation); false when the run ends
  // there, `ExitStatus` telling how.
  bool StartUp();
  // Leaves the run at once: from the main side it unwinds to `Run` (or
  // `StartUp`); from a task it ends the event loop.
  [[noreturn]] static void ExitApp(int status = -1);
  int ExitStatus() const { return mExitStatus; }

  void SpendTime(EventRecord const& event) override;
  bool InSpendTime() const { return mInSpendTime; }

  // The first task; made by `MakeInitialTask` (null or a throw: no task).
  virtual std::unique_ptr<kova::apl_task_local> MakeInitialTask();
  kova::apl_task_local* FirstTask() const { return mTask.get(); }
  APLShell* FirstShell() const { return mShell.get(); }
  TAPLSessionWin* SessionWindow() const { return mSession.get(); }

  // Called in the event loop whenever the task awaits input, no hand-over
  // pends and no event waits: false when it has nothing more to do.
  std::function<bool(DEVID&)> mStep;

  int32_t mSavedKeyboardIcon = 0;
  int32_t mSavedKeyboardLayout = 0;
  int32_t mCurrentKeyboardLayout = -1;

  // The APL keyboard layout, which the desktop only records as chosen.
  static constexpr int32_t apl_keyboard_layout = 15151;

 private:
  friend class TMainForm;
  struct exit_request {
    int status;
  };
  void RestoreKeyboard();
  void InitialiseShell();
  bool Idle() const;

  std::vector<std::string> mSettingOptions;
  bool mInSpendTime = false;
  int mExitStatus = 0;
  kova::session_entry mEntry;
  std::string mStartWorkspace;
  std::unique_ptr<kova::apl_task_local> mTask;
  std::unique_ptr<APLShell> mShell;
  std::unique_ptr<TAPLSessionWin> mSession;
  std::unique_ptr<TMainForm> mMainForm;
};

// The banner's size line for a workspace of `kb` KB: KB below 1024, MB with
// one decimal below 102400, else whole MB.
std::string ws_size_line(long kb);

extern bool is_packaged_ws;
extern TMainForm* MainForm;
