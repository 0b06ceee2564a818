// TAPLShellWindow: the base of every development window. It belongs to one task's
// shell under a window kind, keeps a title of at most 50 characters as its caption,
// mirrors a modified flag in the window's marker, takes the base shell messages,
// keeps its position in the desktop ini file under "workspace:name", and can be
// turned into a sample window for the preferences.
#pragma once

#include <cstdint>
#include <string>

#include "ide/shell/shell_services.h"
#include "widgets/controls/form.h"

class TMenuItem;

// The commands of the Window and Help items and of the Window menu's own entries.
enum class WindowCommand : int32_t {
#define KOVA_WINDOW_ITEM(field, caption, command, number, tag) command = number,
#define KOVA_WINDOW_COMMAND(command, number) command = number,
#include "ide/shell/window_menu_items.def"
};

// The rows and columns tiling gives `windows` windows.
struct TileGrid {
  int rows = 0, columns = 0;
};
TileGrid TileGridFor(int windows);

class TAPLShellWindow : public TForm {
 public:
  static constexpr int kTitleLength = 50;

  TAPLShellWindow(TComponent* owner, ResIDT resourceId);
  // A window without a resource: its panes are made in code.
  explicit TAPLShellWindow(TComponent* owner);
  ~TAPLShellWindow() override;

  // Window and Help menu items, copied from the shared ones by the menus of the window.
  TMenuItem* HelpWebsSiteItem = nullptr;
  TMenuItem* HelpContextItem = nullptr;
  TMenuItem* WindowMenu = nullptr;
  TMenuItem* HelpContentsItem = nullptr;
  TMenuItem* HelpSearchItem = nullptr;
  TMenuItem* HelpAboutItem = nullptr;

  // The items every development window shares, made by the first (window_menu.cpp).
#define KOVA_WINDOW_MENU(field, caption) static TMenuItem* field;
#define KOVA_WINDOW_ITEM(field, caption, command, number, tag) static TMenuItem* field;
#include "ide/shell/window_menu_items.def"
  // Drops the shared items (for tests that start over).
  static void ForgetWindowMenuItems();

  bool mModified = false;
  bool mIsPreview = false;
  char mTitle[kTitleLength + 3] = {};
  TAPLShellWindow* mNextWindow = nullptr;
  int32_t mWindowKind = int32_t(WindowKind::Any);
  APLShell* mShell = nullptr;

  virtual void AcceptMsg(int msg, int arg, void* data);
  virtual void MakePreview();
  // The name a function window's last parsed header gave, or an object window's edited
  // name (empty: none); a class or instance editor matches by it whatever its kind.
  virtual std::string EditedName() const { return {}; }
  virtual bool IsClassOrGeneralEditor() const { return false; }
  // The task whose events the window's form carries (what event dispatch reads).
  void SetTask(void* task) { mTask = task; }

  void SetWindowTitle(char const* title);
  char* GetWindowTitle() { return mTitle; }
  void SetTitleDrawMode(bool blank);
  bool GetModifiedState() const { return mModified; }
  void SetModifiedState(bool modified);

  void SaveDesktopPosition(char const* name);
  void RestoreDesktopPosition(char const* name);

  void Activate() override;
  void FormClose(TObject* sender, int& action);

  // The Window menu, brought up to date before the menus show (nothing while a close is
  // pending), and its commands; the Help menu's Contents, Search and About.
  void UpdateMenuItems() override;
  void WindowMenuClick(TObject* sender);
  void WindowCloseItemClick(TObject* sender);
  void WindowCloseAllItemClick(TObject* sender);
  void WindowTileItemClick(TObject* sender);
  void WindowCascadeItemClick(TObject* sender);
  void WindowNextWindowClick(TObject* sender);
  void Window0Click(TObject* sender);
  void WindowsMoreWindowsClick(TObject* sender);
  void HelpContentsItemClick(TObject* sender);
  void HelpSearchItemClick(TObject* sender);
  void HelpAboutItemClick(TObject* sender);
  void BringAllToFront();
  // The Window menu's commands, Help's Contents (13200), Search (13201) and About (1).
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

 private:
  // Makes the shared items once, or checks that they are there; copies the menus' items.
  void FinishWindowMenus();
  // The shared item that answers for a command (null: none).
  static TMenuItem* WindowItemOfCommand(CommandT command);
  // The desktop section "workspace:name", or empty when the window may not use one.
  std::string DesktopSection(char const* name) const;
};
