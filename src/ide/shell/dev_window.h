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
  // The Help menu's Contents (13200) and Search (13201) go to the help object.
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

 private:
  // The desktop section "workspace:name", or empty when the window may not use one.
  std::string DesktopSection(char const* name) const;
};
