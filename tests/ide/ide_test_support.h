// Shared helpers of the desktop's tests. For the application as kova-ide runs it: a
// settings folder of the tests' own, alerts recorded instead of shown, and the first
// task driven to its prompt and to its end through the application's own event loop.
// For the development windows alone: an application with the menus the text windows'
// commands sit in, a text window's resource, and services that record what the
// windows ask of the shell.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "../platform/platform_test_support.h"
#include "../widgets/form_test_support.h"
#include "host/charset.h"
#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell_text.h"
#include "platform/events.h"
#include "widgets/core/ini_file.h"
#include "widgets/text/rich_edit_layer.h"

struct recorded_alert {
  std::string text, caption;
  int flags;
};

// Every alert is recorded and answered OK.
inline std::vector<recorded_alert>& RecordAlerts() {
  static std::vector<recorded_alert> alerts;
  alerts.clear();
  TApplication::SetMessageBoxHandler([](const char* text, const char* caption, int flags) {
    alerts.push_back({text, caption, flags});
    return 1;
  });
  return alerts;
}

// The settings file is looked for in an empty folder, which goes when the program ends.
inline void PrivateSettings() {
  struct private_folder {
    std::string path;
    private_folder() {
      char name[] = "/tmp/kova_ide_test_XXXXXX";
      if (const char* made = ::mkdtemp(name)) path = made;
    }
    ~private_folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  };
  static const private_folder folder;
  ::setenv("XDG_CONFIG_HOME", folder.path.empty() ? "/tmp" : folder.path.c_str(), 1);
}

// Event-loop passes until the first task waits at its prompt (false: it does not within
// 20 seconds, however busy the machine).
inline bool PumpToPrompt(DEVID& app) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    kova::apl_task_local* task = app.FirstTask();
    if (!task || !kova::apl_task::first_task()) return false;
    if (task->WaitsForLine()) return true;
    app.ProcessNextEvent();
  }
  return false;
}

// Asks the first task to end and passes until it has.
inline void EndFirstTask(DEVID& app) {
  kova::apl_task_local* task = app.FirstTask();
  if (!task || !kova::apl_task::first_task()) return;
  task->request_quit();
  task->ResumeAPL();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (kova::apl_task::first_task() && std::chrono::steady_clock::now() < give_up) app.ProcessNextEvent();
}

// Types a line into the session and presses Return.
inline void TypeLine(DEVID& app, const std::string& utf8) {
  for (uint8_t c : kova::utf8_to_internal(utf8).text) app.SessionWindow()->TypeKey(c);
  app.SessionWindow()->Return();
}

// The session's lines in UTF-8.
inline std::vector<std::string> SessionLines(const DEVID& app) {
  std::vector<std::string> lines;
  std::string text = app.SessionWindow()->TextUtf8();
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  lines.push_back(text.substr(at));
  return lines;
}

constexpr ResIDT kTextWindowID = 5000;

// One application per binary: a File menu, an Edit menu and an Options menu of the text
// windows' commands, with their command keys, a Window menu of the numbered windows and
// the entries of Edit Recent. Time is the tests' own from each call (a fixture that gives
// the clock back lets the tests that run a task see real time).
inline TestApplication* IdeApp() {
  SetTickSource(TestTicks);
  static TestApplication* app = [] {
    RegisterFrameworkClassesOnce();
    RegisterRichEditClasses();
    auto& store = LResourceStore::Application();
    store.Add(FourCC("MBAR"), 130, MBarResource({}));
    store.Add(FourCC("MBAR"), 128, MBarResource({128, 129, 131, 132, 133}));
    AddMenuResource(128, "File", {{"Close", 'W', 4}});
    AddMenuResource(129, "Edit",
                    {{"Undo", 'Z', 13301}, {"Cut", 'X', 12}, {"Copy", 'C', 13}, {"Paste", 'V', 14},
                     {"Clear", 0, 15}, {"Select All", 'A', 16}, {"Find and Replace", 'F', 13306},
                     {"Display Variable", 0, 13312}});
    AddMenuResource(131, "Options",
                    {{"8 point", 0, 13400}, {"20 point", 0, 13408}, {"28 point", 0, 13409},
                     {"Standard APL", 0, 13500}, {"Workspace Explorer", 0, 13600}});
    AddMenuResource(132, "Window",
                    {{"Close Window", 0, 13100}, {"Window0", 0, 13105}, {"Window1", 0, 13106},
                     {"Window2", 0, 13107}, {"Window3", 0, 13108}, {"Window4", 0, 13109},
                     {"Window5", 0, 13110}, {"Window6", 0, 13111}, {"Window7", 0, 13112},
                     {"Window8", 0, 13113}, {"Window9", 0, 13114}, {"More Windows", 0, 13115}});
    AddMenuResource(133, "Edit Recent",
                    {{"Recent Fn 0", 0, 14901}, {"Recent Fn 1", 0, 14902}, {"Recent Fn 2", 0, 14903},
                     {"Recent Fn 3", 0, 14904}, {"Recent Fn 4", 0, 14905}, {"Recent Fn 5", 0, 14906},
                     {"Recent Fn 6", 0, 14907}, {"Recent Fn 7", 0, 14908}, {"Recent Fn 8", 0, 14909},
                     {"Recent Fn 9", 0, 14910}});
    AddShellTextLayout(kTextWindowID, 400, 300, "Text");
    auto* a = new TestApplication;
    a->MakeMenuBar();
    return a;
  }();
  return app;
}

// What the windows asked of the shell and the application.
struct RecordedServices {
  std::vector<std::pair<int32_t, APLShell*>> menuBars;
  std::vector<TAPLShellWindow*> unlinked;
  std::vector<ShellMessage> broadcasts;
  std::vector<int> layouts;
  int explorers = 0;
  bool idle = true;
  std::string workspace = "MYWS";
  std::string findText;
  TMemIniFile* desktop = nullptr;

  RecordedServices() {
    ShellServices& s = shell_services();
    s = ShellServices{};
    s.setMenuBar = [this](int32_t kind, APLShell* shell) { menuBars.emplace_back(kind, shell); };
    s.deleteWindowFromShell = [this](APLShell*, TAPLShellWindow* w) {
      unlinked.push_back(w);
      w->mShell = nullptr;
    };
    s.hasTask = [](APLShell*) { return true; };
    s.workspaceName = [this](APLShell*) { return workspace; };
    s.taskIsIdle = [this](APLShell*) { return idle; };
    s.broadcastToAll = [this](ShellMessage m) { broadcasts.push_back(m); };
    s.setKeyboardLayout = [this](int layout) { layouts.push_back(layout); };
    s.bringUpExplorer = [this](APLShell*) { ++explorers; };
    s.desktopFile = [this] { return desktop; };
    s.findText = [this] { return findText; };
  }
  ~RecordedServices() { shell_services() = ShellServices{}; }
};

// A stand-in shell: only its address is used.
inline APLShell* FakeShell() {
  static char shell;
  return reinterpret_cast<APLShell*>(&shell);
}

// Keys and clicks through the event queue, then handled as the event loop would.
inline void PostKeys(std::string const& text, uint16_t modifiers = 0) {
  for (char c : text) UEventQueue::PostKey(keyDown, uint8_t(c), 0, modifiers);
  IdeApp()->ProcessMessages();
}
inline void PostKeyCode(uint8_t charCode, uint8_t keyCode, uint16_t modifiers = 0) {
  UEventQueue::PostKey(keyDown, charCode, keyCode, modifiers);
  IdeApp()->ProcessMessages();
}
inline void ClickAt(LWindow* w, int h, int v) {
  gTestTicks += 600;
  UEventQueue::PostMouseDown(GlobalOf(w, h, v));
  UEventQueue::PostMouseUp(GlobalOf(w, h, v));
  IdeApp()->ProcessMessages();
}

inline std::string TextOf(VRichEdit* v) {
  std::unique_ptr<char[]> copy(v->GetTextCopy());
  return std::string(copy.get());
}
