#include "ide/shell/app.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QTimer>
#include <cctype>
#include <cstdio>
#include <new>

#include "commands/packaged_ws.h"
#include "core/task_services.h"
#include "core/workspace.h"
#include "session/front_end_access.h"
#include "session/immediate.h"
#include "host/charset.h"
#include "host/host_paths.h"
#include "host/regex.h"
#include "host/settings.h"
#include "ide/shell/app_commands.h"
#include "ide/shell/find_dialog.h"
#include "ide/shell/help.h"
#include "ide/shell/keymaps.h"
#include "ide/shell/menu_bars.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_text.h"
#include "platform/menu_model.h"
#include "platform/events.h"
#include "platform/window.h"
#include "widgets/controls/printer_lock.h"
#include "widgets/controls/form.h"
#include "widgets/controls/services.h"
#include "widgets/controls/timer.h"
#include "processors/processors.h"
#include "sysfn/database_calls.h"
#include "widgets/controls/dialogs.h"
#include "widgets/core/ini_file.h"
#include "wi/charts/qwi_chart.h"
#include "wi/qt/qwi_qt_backend.h"
#include "wi/grid/qwi_grid.h"
#include "wi/controls/qwi_controls.h"
#include "wi/net/qwi_net.h"
#include "wi/host/host_menus.h"
#include "wi/host/host_dialogs.h"
#include "wi/host/host_misc_windowing.h"
#include "wi/host/host_windows.h"
#include "wi/host/windowing_devices.h"
#include "wi/core/qwi.h"
#include "wi/net/qwi_apl_task.h"
#include "ide/shell/apl_children.h"
#include "wi/image/image_objects.h"
#include "wi/browser/qwi_browser.h"
#include "widgets/text/rich_edit_layer.h"

bool is_packaged_ws = false;
TMainForm* MainForm = nullptr;

namespace {

constexpr int error_box = 65;   // one OK button, the error icon
constexpr long least_ws_kb = 100;
constexpr int kNewSessionStep = 16;  // a new session's window lies this far right and down
const char* const error_title = "KOVA Error";

DEVID* the_app = nullptr;

// The alerts of the interpreter's layers come up as the application's.
int application_box(const std::string& text, const std::string& title, int kind) {
  return TApplication::MessageBox(text.c_str(), title.c_str(), kind);
}

void register_classes_once() {
  static const bool done = [] {
    RegisterBorlandClasses();
    RegisterRichEditClasses();
    return true;
  }();
  (void)done;
}

std::vector<uint8_t> internal(const std::string& utf8) { return kova::utf8_to_internal(utf8).text; }

// The first shell's session window, which the application's own commands go to.
TAPLSessionWin* first_session_window() { return first_apl_shell ? first_apl_shell->mSessionWindow : nullptr; }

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

namespace {

// The host devices of a shell's task when it is a local one (a remote task's
// are the server's).
kova::host_device_state* devices_of(APLShell* shell) {
  auto* local = shell ? dynamic_cast<kova::apl_task_local*>(shell->mTask) : nullptr;
  return local && local->GetWSBase() ? kova::host_devices_of(local->GetWSBase()) : nullptr;
}

// The shell of the local task whose host devices these are.
APLShell* shell_of_devices(kova::host_device_state& state) {
  for (APLShell* shell = first_apl_shell; shell; shell = shell->mNextShell)
    if (devices_of(shell) == &state) return shell;
  return nullptr;
}

// What an APL program does to the menu bar through the host channel reaches
// its shell's menus, which the windows of its task show.
void connect_host_menus() {
  kova::host_menu_hooks hooks;
  hooks.saved_bar_changed = [](kova::host_device_state& state, MenuBarHandle saved) {
    APLShell* shell = shell_of_devices(state);
    if (!shell) return;
    kova::apl_program_menus& program = shell->mProgramMenus;
    if (program.menu_bar) ::DisposeMenuBar(program.menu_bar);
    program.menu_bar = saved ? new SMenuList(*saved) : nullptr;
  };
  hooks.hidden_menus_changed = [](kova::host_device_state& state, uint32_t mask) {
    APLShell* shell = shell_of_devices(state);
    if (!shell || !the_app) return;
    shell->mProgramMenus.deleted = mask;
    // Without a menu bar object yet, the bar is built with the mask when one comes.
    try {
      the_app->SetKOVAMenuBar(int(WindowKind::Session), true, shell);
    } catch (const LException&) {
    }
  };
  hooks.restored = [](kova::host_device_state& state) {
    APLShell* shell = shell_of_devices(state);
    if (!shell) return;
    kova::apl_program_menus& program = shell->mProgramMenus;
    if (program.menu_bar) ::DisposeMenuBar(program.menu_bar);
    program.menu_bar = nullptr;
    program.deleted = 0;
    if (the_app) the_app->SetMenuBar(nullptr);
  };
  kova::set_host_menu_hooks(hooks);
}

// The shell of the task working in `w`.
APLShell* shell_of_workspace(kova::ws* w) {
  kova::host_device_state* state = w ? kova::host_devices_of(w) : nullptr;
  return state ? shell_of_devices(*state) : nullptr;
}
// Host windows below 2 are the session window of the program's shell.
void connect_host_windows() {
  kova::host_window_hooks hooks;
  hooks.session_window = [](kova::ws* w) -> TForm* {
    APLShell* shell = shell_of_workspace(w);
    return shell ? shell->mSessionWindow : nullptr;
  };
  hooks.session_text = [](kova::ws* w) -> TRichEdit* {
    APLShell* shell = shell_of_workspace(w);
    return shell && shell->mSessionWindow ? shell->mSessionWindow->Contents : nullptr;
  };
  kova::set_host_window_hooks(hooks);
  // The host channel's dialogs take APL characters as the session does.
  kova::set_host_dialog_key_translator([](char character, int key_code, uint16_t modifiers) {
    return the_app ? the_app->TranslateKey(character, key_code, modifiers) : character;
  });
  // What the user has typed ahead in the program's session window, for the host channel.
  kova::set_typeahead_reader([](kova::ws* w, uint8_t* buffer, int size, int* count) {
    APLShell* shell = shell_of_workspace(w);
    if (!shell || !shell->mSessionWindow) return 12;
    return shell->mSessionWindow->ReadAndClearTypeahead(buffer, size, count);
  });
}
// The program's menu choice as its shell recorded it, for the host channel's
// menu device too.
void share_menu_choice(APLShell* shell) {
  if (kova::host_device_state* state = devices_of(shell))
    kova::store_host_menu_choice(*state, shell->mProgramMenus.menu_id, shell->mProgramMenus.item);
}

}  // namespace

// --- The application object ---------------------------------------------------------------

DEVID::DEVID(std::vector<std::string> settingOptions) : mSettingOptions(std::move(settingOptions)) {
  the_app = this;
  // Every task made from now on gets its window objects' System object.
  kova::install_window_objects();
  kova::install_window_controls();
  kova::install_desktop_children();
  kova::install_net_objects();
  kova::install_qt_window_widgets();
  // The Grid lives beside its string grid.
  kova::install_grid_objects();
  // The Chart and Series objects with their chart control.
  kova::install_chart_objects();
  kova::install_image_objects();
  // The Browser with its web view.
  kova::install_browser_objects();
  kova::install_windowing_devices([](bool on) { gRightArrowExtendsSession = on; });
  connect_host_menus();
  connect_host_windows();
  kova::set_message_box(application_box);
  kova::regex_alert = [](const char* text) { TApplication::MessageBox(text, error_title, error_box); };
  register_classes_once();
  ConnectShellServices();
}

void DEVID::ConnectShellServices() {
  ShellServices& s = shell_services();
  // The windows the tools' library installs before the application is made stay.
  {
    auto showKeymapWindow = std::move(s.showKeymapWindow);
    auto bringUpExplorer = std::move(s.bringUpExplorer);
    s = ShellServices{};
    s.showKeymapWindow = std::move(showKeymapWindow);
    s.bringUpExplorer = std::move(bringUpExplorer);
  }
  s.deleteWindowFromShell = [](APLShell* shell, TAPLShellWindow* w) {
    if (shell) shell->DeleteWindowFromShell(w);
    else if (w) w->mShell = nullptr;
  };
  s.hasTask = [](APLShell* shell) { return shell && shell->mTask; };
  s.workspaceName = [](APLShell* shell) {
    std::string name;
    if (shell && shell->mTask) shell->mTask->GetWSName(name);
    return name;
  };
  s.taskIsIdle = [](APLShell* shell) {
    if (!shell || !shell->mTask || !shell->mTask->IsAwaitingInput()) return false;
    return (shell->mTask->GetWSState() & (0x0004 | 0x2000 | 0x4000)) == 0;
  };
  s.setMenuBar = [](int32_t kind, APLShell* shell) {
    if (LMenuBar::sMenuBar == nullptr || !Application) return;  // before the menu bar is made
    DEVID::SetKOVAMenuBar(kind, false, shell);
    Application->UpdateMenus();
  };
  s.broadcastToAll = [](ShellMessage msg) { BroadcastToAllShells(msg); };
  s.setKeyboardLayout = kova::SetKeyboardLayout;
  s.desktopFile = [] { return gDesktopFile; };
  s.findText = [] { return APLFindDialog ? APLFindDialog->FindText() : std::string(); };
  s.aplTextFontSize = [this] { return mMainForm ? int(mMainForm->GetAPLTextFont()->Size) : 0; };
  kova::settings_connections().keyboard_changed = [] {
    if (DEVID* app = DEVID::Instance()) app->KeyboardChanged();
  };
  // The page set-up is read and written with the settings.
  ConnectPageSetupPreferences(false);
  ConnectMenuServices();
}

void DEVID::ConnectMenuServices() {
  ShellServices& s = shell_services();
  s.taskAwaitsInput = [](APLShell* shell) { return shell && shell->mTask && shell->mTask->IsAwaitingInput(); };
  // The forms of the System object's top-level window objects (class id 0), in its order.
  s.programWindows = [](APLShell* shell) {
    std::vector<TForm*> forms;
    auto* system = shell && shell->mTask ? dynamic_cast<kova::QwiSystem*>(shell->mTask->system_object) : nullptr;
    if (!system) return forms;
    for (kova::QwiObj* child : system->children()) {
      if (!child || child->class_id() != 0) continue;
      const auto* object = static_cast<kova::qwi_object*>(child);
      for (int n = 1; LWindow* w = LWindow::FindNthWindow(n); ++n)
        if (auto* form = dynamic_cast<TForm*>(w); form && form->mOwnerWord == object) {
          forms.push_back(form);
          break;
        }
    }
    return forms;
  };
  s.offerSystemEvent = [](APLShell* shell, int32_t event) {
    auto* system = shell && shell->mTask ? dynamic_cast<kova::QwiSystem*>(shell->mTask->system_object) : nullptr;
    return system ? system->CheckUserEvent(event) : 0;
  };
  s.nameInformation = [](APLShell* shell, std::string const& name, int& type, int& editKind) {
    if (!shell || !shell->mTask) return false;
    kova::name_information info;
    if (shell->mTask->GetNameInformation(name.c_str(), &info) != 0) return false;
    type = info.kind;
    editKind = info.type < 0 ? 0 : info.type;
    return true;
  };
  s.quadMountWidth = [](APLShell* shell) { return shell && shell->mTask ? shell->mTask->GetQuadMountWidth() : 0; };
  s.setQuadMount = [](APLShell* shell, std::string const& table) {
    if (shell && shell->mTask) shell->mTask->SetQuadMount(table.c_str());
  };
  s.broadcastToKind = [](WindowKind kind, ShellMessage msg) {
    for (APLShell* shell = first_apl_shell; shell; shell = shell->mNextShell) shell->BroadcastMsg(kind, msg);
  };
  s.saveSettings = [] { kova::save_resources(); };
  s.loadKeymaps = [] { kova::load_keymaps(); };
}

DEVID::~DEVID() {
  StopListening();
  StopIdling();
  kova::release_children();
  mExtraSessions.clear();
  shell_services() = ShellServices{};
  kova::settings_connections().keyboard_changed = nullptr;
  DisconnectPageSetupPreferences();
  kova::ForgetKOVAMenus();
  mSession.reset();
  mShell.reset();
  mTask.reset();
  // The help object goes with the splash form.
  mMainForm.reset();
  MainForm = nullptr;
  kova::set_message_box(nullptr);
  if (the_app == this) the_app = nullptr;
}

DEVID* DEVID::Instance() { return the_app; }

void DEVID::Initialize() { mKeyboard.mCurrentKeyboardLayout = -1; }

void DEVID::ExitApp(int status) { throw exit_request{status}; }

void DEVID::RestoreKeyboard() {
  if (mKeyboard.mCurrentKeyboardLayout != -1) mKeyboard.mCurrentKeyboardLayout = mKeyboard.mSavedKeyboardLayout;
}

bool DEVID::Idle() const {
  return mTask && mTask->WaitsForLine() && UEventQueue::Count() == 0;
}

int DEVID::Run() {
  is_packaged_ws = kova::check_packaged_ws() != 0;
  MakeMenuBar();
  Initialize();

  // What waits at launch is handled first (an open request names the
  // workspace to load).
  PreEvents();

  // The keyboard: the layout in force is kept to be given back at the end.
  mKeyboard.mSavedKeyboardLayout = 0;
  mKeyboard.mSavedKeyboardIcon = 0;
  mKeyboard.mCurrentKeyboardLayout = kova::apl_keyboard_layout_id;

  if (!StartUp()) return mExitStatus;
  try {
    QTimer wake;
    wake.setSingleShot(true);
    bool asked_to_end = false;
    while (kova::apl_task::first_task()) {
      ProcessNextEvent();
      // A signal to end waits for the task to be idle (a signal in the middle of the
      // start-up or of a line would be lost to the busy task's Quit).
      if (Idle() && QuitSignalled()) QuitRequest();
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
  WriteOutPrefsBeforeQuit();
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
  ReapEndedSessions();
  kova::reap_ended_children();
}

// --- Keys, menus and the application's commands -----------------------------------------

char DEVID::TranslateKey(char character, int keyCode, uint16_t modifiers) {
  return kova::translate_apl_key(character, keyCode, modifiers);
}

CommandT DEVID::AppFindKeyCommand(EventRecord const& event, int32_t& menuChoice) {
  return kova::app_find_key_command(event, menuChoice);
}

bool DEVID::HandleFunctionKey(int key, uint16_t modifiers) { return kova::handle_apl_function_key(key, modifiers, *this); }

void DEVID::KeyboardChanged() { mKeyboard.KeyboardChanged(); }

void DEVID::MakeMenuBar() {
  static const bool added = [] {
    kova::AddKOVAMenuResources();
    return true;
  }();
  (void)added;
  // The handles of an earlier menu bar object go with it.
  kova::ForgetKOVAMenus();
  TApplication::MakeMenuBar();
  kova::SetKOVAMenuBar(int(WindowKind::Session), false, nullptr);
}

bool DEVID::ObeyCommand(CommandT command, void* param) {
  if (kova::is_app_command(command)) return kova::ObeyAppCommand(command, param, first_session_window());
  if (IsSyntheticCommand(command) && kova::is_program_menu(SyntheticMenuID(command))) {
    // An item of one of the APL program's menus: its onMenu event.
    APLShell* shell = FrontShell();
    if (!shell || !shell->mTask) return true;
    kova::QwiObj* object = ProgramMenuObject(shell);
    kova::on_menu_event raise;
    if (object) raise = [object](int id, int item) { return object->CheckUserEvent(raw_event::menu, id, item, 0, 0); };
    kova::OfferProgramMenuChoice(shell->mProgramMenus, command, SyntheticMenuID(command), SyntheticMenuItem(command),
                                 raise);
    share_menu_choice(shell);
    return true;
  }
  return TApplication::ObeyCommand(command, param);
}

void DEVID::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark, std::string& name) {
  if (kova::is_app_command(command)) {
    TAPLSessionWin* session = first_session_window();
    TForm* front = GetFrontForm();
    kova::FindAppCommandStatus(command, enabled, usesMark, mark, name, session, [session] {
      if (session) session->UpdateMenuItems();
    });
    // The text windows share their menu items: the front window's states come back.
    if (front != nullptr && front != static_cast<TForm*>(session)) front->UpdateMenuItems();
    return;
  }
  TApplication::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void DEVID::SetKOVAMenuBar(int kind, bool draw, APLShell* shell) {
  kova::SetKOVAMenuBar(kind, draw, shell ? &shell->mProgramMenus : nullptr);
}

APLShell* DEVID::FrontShell() const {
  if (auto* window = dynamic_cast<TAPLShellWindow*>(GetFrontForm()); window && window->mShell) return window->mShell;
  return first_apl_shell;
}

kova::QwiObj* DEVID::ProgramMenuObject(APLShell* shell) const {
  // Among the System object's children: the front form's window object, else (no
  // front form) the first not yet shown.
  auto* system = shell && shell->mTask ? dynamic_cast<kova::QwiSystem*>(shell->mTask->system_object) : nullptr;
  if (!system) return nullptr;
  TForm* front = GetFrontForm();
  auto* front_object = front ? dynamic_cast<kova::QwiObj*>(static_cast<kova::qwi_object*>(front->mOwnerWord)) : nullptr;
  for (kova::QwiObj* child : system->children())
    if (front ? child == front_object : !child->opened()) return child;
  return nullptr;
}

void DEVID::SetMenuBar(TMainMenu* menu) {
  auto* window = dynamic_cast<TAPLShellWindow*>(GetFrontForm());
  if (!menu && window && window->mShell && kova::SetProgramMenuBar(&window->mShell->mProgramMenus, GetDefaultMenuBar()))
    return;
  TApplication::SetMenuBar(menu);
}

void DEVID::ClickMenuBar(EventRecord const& event) {
  TForm* front = GetFrontForm();
  if (front) {
    front->UpdateMenuItems();
    UpdateMenus();
  }
  kova::UpdateHelpMenuState(front != nullptr, front != nullptr && front->IsModal());
  if (LMenuBar::sMenuBar == nullptr) return;
  const int32_t choice = MenuSelect(event.where);
  const int menu_id = int16_t(choice >> 16), item = int16_t(choice & 0xFFFF);
  if (APLShell* shell = FrontShell(); shell && shell->mTask && choice != 0) {
    kova::QwiObj* object = ProgramMenuObject(shell);
    kova::on_menu_event raise;
    if (object)
      raise = [object](int id, int it) { return object->CheckUserEvent(raw_event::menu, id, it, 0, 0); };
    const bool taken = kova::OfferProgramMenuChoice(shell->mProgramMenus, choice, menu_id, item, raise);
    share_menu_choice(shell);
    if (taken) {
      HiliteMenu(0);
      return;
    }
  }
  LMenu* menu = choice != 0 ? LMenu::FetchMenu(ResIDT(menu_id)) : nullptr;
  const CommandT command = menu != nullptr ? menu->CommandFromIndex(int16_t(item)) : 0;
  LCommander* target = LCommander::GetTarget();
  if (command == 0 || target == nullptr) {
    HiliteMenu(0);
    return;
  }
  StUnhiliteMenu unhilite;
  LCommander::sUpdateCommandStatus = true;
  int32_t raw = choice;
  target->ProcessCommand(command, &raw);
}

// --- What a function key reaches -----------------------------------------------------------

bool DEVID::has_front_form() { return GetFrontForm() != nullptr; }

std::string DEVID::function_key_text(int number) {
  constexpr int keys = 15;
  AnsiString text;
  GetFunctionKeyText(number % keys, number >= keys, text);
  return text.c_str();
}

void DEVID::broadcast_palette_key() { BroadcastToAllShells(ShellMessage::PaletteKey); }

bool DEVID::front_is_session() { return dynamic_cast<TAPLSessionWin*>(GetFrontForm()) != nullptr; }

// A function key's characters go through the session's key handler first.
void DEVID::offer_session_key(char& character) {
  if (auto* session = dynamic_cast<TAPLSessionWin*>(GetFrontForm()))
    session->ContentsKeyPress(session->Contents, character);
}

void DEVID::insert_session_character(char character) {
  if (auto* session = dynamic_cast<TAPLSessionWin*>(GetFrontForm())) {
    char text[2] = {character, 0};
    session->Contents->SetSelTextBuf(text);
  }
}

bool DEVID::front_is_shell_text() { return dynamic_cast<TAPLShellText*>(GetFrontForm()) != nullptr; }

void DEVID::insert_shell_text(const std::string& text) {
  auto* window = dynamic_cast<TAPLShellText*>(GetFrontForm());
  if (!window || !window->Contents) return;
  std::string copy = text;
  window->Contents->SetSelTextBuf(copy.data());
}

// --- Event dispatch ------------------------------------------------------------------------

void DEVID::DispatchEvent(const EventRecord& event) {
  kova::dispatch_through_masks(*this, event, [this](const EventRecord& e) { TApplication::DispatchEvent(e); });
}

bool DEVID::FormCloseBox(TForm& form, const EventRecord&) { return kova::close_box_through_masks(form); }

std::unique_ptr<kova::apl_task_local> DEVID::MakeInitialTask() {
  kova::start_settings start = kova::start_settings_from_prefs();
  const kova::kova_settings& set = kova::settings();
  if (is_packaged_ws) mStartWorkspace = "pack";
  else if (mLoadInitialWorkspace) mStartWorkspace = mInitialWorkspace;
  else if (set.loadws.find_first_not_of(' ') != std::string::npos) mStartWorkspace = set.loadws;
  start.start_workspace = mStartWorkspace.c_str();
  return std::make_unique<kova::apl_task_local>(nullptr, &mEntry, start);
}

// --- The shell's initialisation and the ini files -------------------------------------------

TMemIniFile* gDesktopFile = nullptr;
TMemIniFile* gAppDataFile = nullptr;

void OpenIniFiles() {
  if (!gDesktopFile) gDesktopFile = new TMemIniFile(AnsiString(kova::resource_state().desktop_file.c_str()));
  if (!gAppDataFile) gAppDataFile = new TMemIniFile(AnsiString(kova::resource_state().appdata_file.c_str()));
}

void WriteOutPrefsBeforeQuit() {
  if (kova::settings_changed()) kova::save_resources();
  for (TMemIniFile** file : {&gDesktopFile, &gAppDataFile}) {
    if (!*file) continue;
    try {
      (*file)->UpdateFile();
    } catch (...) {
      // What it holds is lost; nothing else depends on it.
    }
    delete *file;
    *file = nullptr;
  }
}

// The keymaps, the function keys, the workspace (refused below 100 KB), the banner, the
// ini files and the terminal state.
void DEVID::InitialiseShell() {
  // The keymaps: nothing loaded yet to free.
  kova::load_keymaps();
  KeyboardChanged();
  // The lock that lets one task print at a time.
  initialise_printer_lock();
  // The texts ⎕PFKEY sets are the ones the function keys type; none has a text yet.
  kova::set_pf_key_listener([](int32_t key, const std::string& text) {
    constexpr int32_t unshifted = kova::pfk::settable / 2;
    if (Application) Application->SetFunctionKeyText((key - 1) % unshifted, key > unshifted, AnsiString(text.c_str()));
  });
  for (int32_t key = 1; key <= kova::pfk::settable; ++key) kova::set_pf_key(key, nullptr, 0);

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

  OpenIniFiles();
  // The terminal emulation starts plain.
  kova::resource_state().termtype = 0;
}

// --- Further sessions ------------------------------------------------------------------------

TAPLSessionWin* DEVID::NewSession(TAPLSessionWin* from) {
  kova::settings().default_apl = 0;
  extra_session made;
  try {
    // It starts, as the first did, with the workspace of the setting `loadws`.
    kova::start_settings start = kova::start_settings_from_prefs();
    const std::string& loadws = kova::settings().loadws;
    if (loadws.find_first_not_of(' ') != std::string::npos) start.start_workspace = loadws.c_str();
    made.task = std::make_unique<kova::apl_task_local>(nullptr, &mEntry, start);
  } catch (...) {
    made.task.reset();
  }
  if (!made.task) {
    TApplication::MessageBox("Cannot create new APL task", error_title, error_box);
    return nullptr;
  }
  try {
    made.shell = std::make_unique<APLShell>(made.task.get());
  } catch (...) {
    TApplication::MessageBox("Cannot create new APL task - out of memory", error_title, error_box);
    return nullptr;
  }
  try {
    made.window = std::make_unique<TAPLSessionWin>(nullptr);
  } catch (...) {
    TApplication::MessageBox("Cannot create new session window - out of memory", error_title, error_box);
    return nullptr;
  }
  made.shell->mSessionWindow = made.window.get();
  made.shell->AddWindowToShell(made.window.get());
  for (ShellMessage msg : {ShellMessage::KeyboardChanged, ShellMessage::FontsChanged,
                           ShellMessage::EditorSettingsChanged, ShellMessage::SessionColoursChanged,
                           ShellMessage::DefaultGeometryChanged})
    made.shell->BroadcastMsg(WindowKind::Any, msg);

  int left = 0, top = 0;
  if (from) {
    // The window it comes from, kept on the screen first.
    const Rect screen = LWindow::ScreenClientRect();
    left = from->Left;
    top = from->Top;
    if (top < screen.top || top > screen.bottom - kNewSessionStep) top = screen.top;
    if (left < screen.left || left > screen.right - kNewSessionStep) left = screen.left;
  }

  made.task->AllocateTaskMemory(static_cast<double>(kova::settings().wssize) * 1024.0);
  if (made.task->GetTaskSize() / 1024 < least_ws_kb || !made.task->GetWSBase()) {
    TApplication::MessageBox("Could not get enough memory for new APL task", error_title, error_box);
    return nullptr;
  }
  kova::context_of(made.task->GetWSBase()).lines = std::make_unique<kova::session_lines>();

  made.shell->LinkIntoChain();
  TAPLSessionWin* window = made.window.get();
  kova::apl_task_local* task = made.task.get();
  mExtraSessions.push_back(std::move(made));
  window->Show();
  if (from) {
    // Placed once shown, so that the frame the window manager adds is counted alike.
    window->Left = left + kNewSessionStep;
    window->Top = top + kNewSessionStep;
  }
  LCommander::SwitchTarget(window->Contents);
  task->start_thread();
  return window;
}

void DEVID::ReapEndedSessions() {
  for (size_t i = 0; i < mExtraSessions.size();) {
    extra_session& s = mExtraSessions[i];
    if (s.task->state() != kova::apl_task::thread_state::finished) {
      ++i;
      continue;
    }
    s.window->Hide();
    s.shell->DeleteWindowFromShell(s.window.get());
    s.shell->UnlinkFromChain();
    if (LCommander::GetTarget() == s.window->Contents && mSession) LCommander::SwitchTarget(mSession->Contents);
    mExtraSessions.erase(mExtraSessions.begin() + std::ptrdiff_t(i));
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
  try {
    HelpObj = new APLHelp;
  } catch (const std::bad_alloc&) {
    kova::out_of_memory("Cannot create help object", 1);
  }
  try {
    AddFindDialogLayout();
    APLFindDialog = new TAPLFindDialog(this, kFindDialogResourceID);
  } catch (const std::bad_alloc&) {
    kova::out_of_memory("Cannot create find dialog", 1);
  }
  try {
    app.mSession = std::make_unique<TAPLSessionWin>(nullptr);
  } catch (...) {
    TApplication::MessageBox("Cannot create new session window - out of memory", error_title, error_box);
    DEVID::ExitApp(1);
  }
  app.mShell->mSessionWindow = app.mSession.get();
  app.mShell->AddWindowToShell(app.mSession.get());
  if (!is_packaged_ws) app.mSession->Show();
  LCommander::SwitchTarget(app.mSession->Contents);

  app.InitialiseShell();

  for (ShellMessage msg : {ShellMessage::KeyboardChanged, ShellMessage::FontsChanged,
                           ShellMessage::EditorSettingsChanged, ShellMessage::SessionColoursChanged,
                           ShellMessage::DefaultGeometryChanged})
    app.mShell->BroadcastMsg(WindowKind::Any, msg);

  // The splash, in front of the session for a moment; never in a packaged application.
  if (is_packaged_ws) {
    Timer->Enabled = false;
  } else {
    Timer->Interval = kSplashInterval;
    Timer->Enabled = true;
    Show();
  }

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
