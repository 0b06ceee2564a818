// TAPLWatchWindow: a text window that follows the value of one APL expression. It never
// evaluates anything itself: before each prompt the task runs its expression as an input
// line with the output routed here (at a print width that fits the view), and when the
// task then awaits input the output collected replaces the view's text, a marker telling
// whether it differs from the output before. A shell may have any number of them; the
// first to commit an expression is where each pass starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ide/shell/shell.h"
#include "ide/shell/shell_text.h"
#include "ide/tools/tool_file_menu.h"

class TEdit;
class TLabel;
class TMenuItem;

// The watch window's panes and the commands of its File menu.
constexpr ResIDT kWatchWindowID = 1009;
constexpr PaneIDT kWatchLabelID = 5011;
constexpr PaneIDT kWatchChangedID = 5012;
constexpr PaneIDT kWatchExpressionID = 5014;
enum class WatchCommand : CommandT {
  SaveAsText = kToolSaveAsTextCommand,
  PrintWindow = kToolPrintWindowCommand,
  Close = kToolCloseCommand
};

class TAPLWatchWindow : public TAPLShellText, public WatchWindowLink {
 public:
  explicit TAPLWatchWindow(TComponent* owner);
  ~TAPLWatchWindow() override;

  TLabel* Label1 = nullptr;      // 5011
  TEdit* Expression = nullptr;   // 5014
  TLabel* ChangeMarker = nullptr;  // 5012
  TMenuItem* FileMenu = nullptr;
  TMenuItem* FileSaveAsTextFileItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* FilePrintwindowItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* FileCloseItem = nullptr;

  // 0, or 12 when the window cannot watch (a sample window, a packaged application):
  // the caller then destroys it. A null expression shows the window at once, empty;
  // any other (display encoding) goes into the box and is committed.
  int SetWatchExpression(char* expression);
  // The expression in the internal character set, or null (valid until it changes).
  void GetWatchExpression(char** expression);
  bool WatchOn() override { return mHasExpression; }
  void ClearText() override;
  void AddToText(char* text) override;
  void UpdateWatchWindowTitle();

  void ExpressionExit(TObject* sender);
  void ExpressionKeyPress(TObject* sender, char& key);
  void FormDeactivate(TObject* sender);
  void FormEndResize(TObject* sender);
  void ClickInGrow(EventRecord const& event) override;
  void FileSaveAsTextFileItemClick(TObject* sender);
  void FileCloseItemClick(TObject* sender);
  void FormClose(TObject* sender, int& action);

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void UpdateMenuItems() override;
  void AcceptMsg(int msg, int arg, void* data) override;
  void MakePreview() override;

  // What the shell asks of the window.
  TAPLShellWindow* LinkedWindow() override { return this; }
  std::vector<uint8_t> WatchLine() override;
  int ViewWidth() override;
  int MWidth() override;

  // The output shown last (display encoding) and whether there is one; the output
  // being collected; whether the window has been placed and shown.
  const std::string& PreviousOutput() const { return mPrevious; }
  bool HasPreviousOutput() const { return mPreviousLength >= 0; }
  const std::string& CollectedOutput() const { return mCollected; }
  bool ShownOnce() const { return mShownOnce; }

 private:
  void FinishBorlandForm();
  void ShowOutput();
  void SetEnabledState(bool enabled);
  // The box's text, without leading and trailing blanks and tabs.
  std::string BoxText() const;
  std::string DesktopName() const;
  kova::apl_task* Task() const;

  std::string mExpression;  // internal character set
  bool mHasExpression = false;
  std::string mPrevious;
  int32_t mPreviousLength = -1;
  std::string mCollected;
  bool mCollecting = false;
  bool mClosing = false;
  bool mShownOnce = false;
};

// The pop-up's Watch and the windows that open watch windows: a window that already
// watches the expression (display encoding) comes forward, else a new one watches it
// (null: an empty window). The window, or null when none could be made.
TAPLWatchWindow* OpenWatchWindow(APLShell* shell, const char* expression);

// The pop-up's Watch command opens watch windows from now on.
void RegisterWatchWindows();
