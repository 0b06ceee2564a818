#include "ide/shell/app.h"

#include <QAbstractEventDispatcher>
#include <QTimer>
#include <cstdio>
#include <new>

#include "commands/packaged_ws.h"
#include "core/task_services.h"
#include "core/workspace.h"
#include "eval/immediate.h"
#include "host/charset.h"
#include "host/host_paths.h"
#include "host/settings.h"
#include "ide/shell/session_win_stand_in.h"
#include "ide/shell/shell.h"
#include "platform/events.h"
#include "processors/processors.h"
#include "sysfn/database_calls.h"
#include "widgets/controls/dialogs.h"

bool is_packaged_ws = false;
TMainForm* MainForm = nullptr;

namespace {

constexpr int error_box = 65;   // one OK button, the error icon
constexpr long least_ws_kb = 100;
const char* const error_title = "KOVA Error";

DEVID* the_app = nullptr;

// The alerts of the interpreter's layers come up as the application's.
int application_box(const std::string& text, const std::string& title, int kind) {
  return TApplication::MessageBox(text.c_str(), title.c_str(), kind);
}

void register_classes_once() {
  static const bool done = [] {
    RegisterBorlandClasses();
    return true;
  }();
  (void)done;
}

std::vector<uint8_t> internal(const std::string& utf8) { return kova::utf8_to_internal(utf8).text; }

}  // namespace

std::string ws_size_line(long kb) {
  const kova::program_version& v = kova::version();
  char text[96];
  if (kb < 1024)
    std::snprintf(text, sizeof text, "WS Size = %ldKB, Version = %u.%u.%u %s\r\n", kb, v.major, v.minor, v.revision, "");
  else if (kb < 102400)
    std::snprintf(text, sizeof text, "WS Size = %1.1fMB, Version = %u.%u.%u %s\r\n", static_cast<double>(kb) / 1024,
                  v.major, v.minor, v.revision, "");
  else
    std::snprintf(text, sizeof text, "WS Size = %ldMB, Version = %u.%u.%u %s\r\n", kb / 1024, v.major, v.minor,
                  v.revision, "");
  return text;
}

// --- The application object ---------------------------------------------------------------

DEVID::DEVID(std::vector<std::string> settingOptions) : mSettingOptions(std::move(settingOptions)) {
  the_app = this;
  kova::set_message_box(application_box);
  register_classes_once();
}

DEVID::~DEVID() {
  StopIdling();
  mSession.reset();
  mShell.reset();
  mTask.reset();
  MainForm = nullptr;
  kova::set_message_box(nullptr);
  if (the_app == this) the_app = nullptr;
}

DEVID* DEVID::Instance() { return the_app; }

void DEVID::Initialize() { mCurrentKeyboardLayout = -1; }

void DEVID::ExitApp(int status) { throw exit_request{status}; }

void DEVID::RestoreKeyboard() {
  if (mCurrentKeyboardLayout != -1) mCurrentKeyboardLayout = mSavedKeyboardLayout;
}

bool DEVID::Idle() const {
  return mTask && mTask->IsAwaitingInput() && mTask->state() == kova::apl_task::thread_state::suspended &&
         UEventQueue::Count() == 0;
}

int DEVID::Run() {
  is_packaged_ws = kova::check_packaged_ws() != 0;
  MakeMenuBar();
  Initialize();

  // What waits at launch is handled first (an open request names the
  // workspace to load).
  for (int round = 0; round < 100; ++round) {
    EventRecord event;
    if (EventAvail(everyEvent, event)) ProcessNextEvent();
  }

  // The keyboard: the layout in force is kept to be given back at the end.
  mSavedKeyboardLayout = 0;
  mSavedKeyboardIcon = 0;
  mCurrentKeyboardLayout = apl_keyboard_layout;

  if (!StartUp()) return mExitStatus;
  try {
    QTimer wake;
    wake.setSingleShot(true);
    bool asked_to_end = false;
    while (kova::apl_task::first_task()) {
      ProcessNextEvent();
      if (mStep && Idle() && !asked_to_end && !mStep(*this)) {
        // Nothing more to do: the task is asked to end, as at the end of input.
        asked_to_end = true;
        mTask->request_quit();
        mTask->ResumeAPL();
      }
      if (!kova::apl_task::first_task() || GetSleepTime() == 0 || UEventQueue::Count() > 0) continue;
      if (mStep && Idle()) continue;
      QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
      if (d == nullptr) continue;
      const int32_t due = kova::apl_task::ticks_to_next_wake();
      const uint32_t ticks = due >= 0 && static_cast<uint32_t>(due) < GetSleepTime() ? static_cast<uint32_t>(due)
                                                                                      : GetSleepTime();
      wake.start(static_cast<int>(ticks * 1000 / 60));
      d->processEvents(QEventLoop::WaitForMoreEvents);
    }
    mExitStatus = mTask ? mTask->exit_status() : 0;
  } catch (const exit_request& request) {
    mExitStatus = request.status;
  }
  RestoreKeyboard();
  return mExitStatus;
}

bool DEVID::StartUp() {
  try {
    mMainForm = std::make_unique<TMainForm>(*this);
    mMainForm->FormCreate();
    return true;
  } catch (const exit_request& request) {
    // The task made so far never ran: it goes with its shell and window.
    mExitStatus = request.status;
    mSession.reset();
    mShell.reset();
    mTask.reset();
    RestoreKeyboard();
    return false;
  }
}

void DEVID::SpendTime(EventRecord const&) {
  // A hand-over that runs a nested event loop (a modal dialog) does not
  // come back in here.
  if (mInSpendTime) return;
  mInSpendTime = true;
  struct clear_flag {
    bool& flag;
    ~clear_flag() { flag = false; }
  } guard{mInSpendTime};
  SetSleepTime(static_cast<uint32_t>(kova::apl_task::spend_time()));
}

std::unique_ptr<kova::apl_task_local> DEVID::MakeInitialTask() {
  kova::start_settings start = kova::start_settings_from_prefs();
  const kova::kova_settings& set = kova::settings();
  if (is_packaged_ws) mStartWorkspace = "pack";
  else if (set.loadws.find_first_not_of(' ') != std::string::npos) mStartWorkspace = set.loadws;
  start.start_workspace = mStartWorkspace.c_str();
  return std::make_unique<kova::apl_task_local>(nullptr, &mEntry, start);
}

// The workspace, refused below 100 KB, and the banner.
void DEVID::InitialiseShell() {
  const int64_t packaged_kb = kova::packaged().is_packaged_ws ? kova::check_packaged_ws() : 0;
  const long asked = packaged_kb > 0 ? static_cast<long>(packaged_kb) : kova::settings().wssize;
  mTask->AllocateTaskMemory(static_cast<double>(asked) * 1024.0);
  const long kb = static_cast<long>(mTask->GetTaskSize() * (1.0 / 1024));
  if (kb < least_ws_kb || !mTask->GetWSBase()) {
    char text[80];
    std::snprintf(text, sizeof text, "Invalid WS size (less than %ld KB). Program aborted", least_ws_kb);
    kova::galert(text);
    ExitApp(1);
  }
  kova::ws_context& ctx = kova::context_of(mTask->GetWSBase());
  ctx.lines = std::make_unique<kova::session_lines>();
  kova::install_database_layer();
  kova::install_processor_service();

  for (const std::string& piece : {std::string("KOVA"), std::string(" for Linux\r\n"),
                                   std::string("Copyright (c) the KOVA developers. All rights reserved.\r\n"),
                                   ws_size_line(kb)}) {
    const std::vector<uint8_t> text = internal(piece);
    mSession->AppendSession(text.data(), text.size());
  }
}

// --- The first task's start-up -----------------------------------------------------------

void TMainForm::FormCreate() {
  MainForm = this;
  DEVID& app = mApp;

  // The settings: built-in defaults, the settings file, the options given.
  std::vector<const char*> argv{"KOVA"};
  for (const std::string& option : app.mSettingOptions) argv.push_back(option.c_str());
  const int64_t packaged_kb = kova::check_packaged_ws();
  is_packaged_ws = packaged_kb != 0;
  if (is_packaged_ws) {
    kova::resource_state().packaged = true;
    kova::packaged().is_packaged_ws = true;
  }
  kova::initialise_default_resources();
  kova::settings().c256 = true;
  if (kova::process_resources(static_cast<int>(argv.size()), argv.data()) != 0) DEVID::ExitApp(1);
  kova::validate_resources();
  kova::settings().default_apl = 0;

  // The first task: a failure is reported once and ends the run.
  try {
    app.mTask = app.MakeInitialTask();
  } catch (...) {
    app.mTask.reset();
  }
  if (!app.mTask) {
    TApplication::MessageBox("Cannot create initial APL task", error_title, error_box);
    DEVID::ExitApp(1);
  }

  app.mShell = std::make_unique<APLShell>(app.mTask.get());
  app.mShell->LinkIntoChain();
  // STAND-IN: the session window goes here.
  app.mSession = std::make_unique<TAPLSessionWin>(app.mShell.get());
  app.mShell->mSessionWindow = app.mSession.get();
  app.mShell->AddWindowToShell(app.mSession.get());

  app.InitialiseShell();

  for (int msg : {shell_message::keyboard_changed, shell_message::fonts_changed, shell_message::editor_settings_changed,
                  shell_message::session_colours_changed, shell_message::geometry_changed})
    app.mShell->BroadcastMsg(window_kind::all_kinds, msg, 0, nullptr);

  try {
    app.mTask->start_thread();
    app.StartIdling();
  } catch (const DEVID::exit_request&) {
    throw;
  } catch (...) {
    TApplication::MessageBox("An unknown application error has occurred - quitting APL", error_title, error_box);
    DEVID::ExitApp(1);
  }
}
