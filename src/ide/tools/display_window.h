// TAPLDisplay: a text window holding the boxed picture of a variable or system
// variable, made once when the user asks and never refreshed; only its title follows
// the workspace's name. At most 1000 rows and 1000 columns of the picture are shown.
#pragma once

#include <cstdint>
#include <string>

#include "ide/shell/shell_text.h"
#include "ide/tools/tool_file_menu.h"
#include "task/apl_task.h"

class TMenuItem;

constexpr ResIDT kDisplayWindowID = 1026;
enum class DisplayCommand : CommandT {
  SaveAsText = kToolSaveAsTextCommand,
  PrintWindow = kToolPrintWindowCommand,
  Close = kToolCloseCommand
};

class TAPLDisplay : public TAPLShellText {
 public:
  static constexpr int kNameLength = 119;
  static constexpr int kLimit = 1000;  // rows and columns shown

  // `owner`: the shell's session window; the caller sets mShell before DisplaySymbol.
  explicit TAPLDisplay(TComponent* owner);

  TMenuItem* FileMenu = nullptr;
  TMenuItem* FileSaveAsTextFileItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* FilePrintwindowItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* FileCloseItem = nullptr;
  char DisplayName[kNameLength + 1] = {};

  // Shows the picture of `symbol`, or of `name` (display encoding) when it is 0: 0, or
  // 24 in a packaged application, 12 for an empty name or a symbol that is no variable,
  // the task's code when it gives no picture, 68 when the copy fails. On any other
  // result than 0 the window has not been shown and the caller deletes it.
  int DisplaySymbol(char* name, kova::symbol_ref symbol);

  void FileSaveAsTextFileItemClick(TObject* sender);
  void FilePrintwindowItemClick(TObject* sender);
  void FileCloseItemClick(TObject* sender);

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void UpdateMenuItems() override;
  void AcceptMsg(int msg, int arg, void* data) override;


 private:
  void FinishBorlandForm();
};

// The text of a picture (a character matrix block: rows at 12, columns at 16, the
// characters from 20) as the window shows it, each character through `fontout`.
std::string DisplayPictureText(const uint8_t* picture);

// Opens a display window of `name` (display encoding) in the shell: the window, or null
// when the name cannot be shown (the window is then deleted).
TAPLDisplay* OpenDisplayWindow(APLShell* shell, const char* name);

// The pop-up's Display and the text windows' Display Variable… open display windows
// from now on.
void RegisterDisplayWindows();
