// TAPLDebugWin: the debug window (window kind 16), where the programmer meets a
// suspended program. It is a function editor showing the function at the top of the
// state indicator with an arrow at the line where execution resumes, the call stack
// beside it, why execution stopped (message and icon), and the tool buttons that resume,
// step over, step in, run to the end of the function, interrupt and clear the state
// indicator. It reads the workspace only through the task's queries and drives
// execution by the task's step mode and lines typed for the session (the branch arrow
// and the resume line); it hears of the task's progress only through shell messages.
// Each shell has at most one.
#pragma once

#include <cstdint>
#include <string>

#include "ide/editors/function_edit_window.h"

class TSpeedButton;
class TImage;
class TLabel;
class TListBox;
class TCSpinEdit;
class TCSpinEditArrows;
class TMenuItem;

// The window resource and its panes beyond the function editor's.
constexpr ResIDT kDebugWindowID = 1011;
constexpr PaneIDT kDebugBtnRunID = 5016;
constexpr PaneIDT kDebugBtnStepID = 5017;
constexpr PaneIDT kDebugBtnStepInID = 5018;
constexpr PaneIDT kDebugBtnStepOutID = 5019;
constexpr PaneIDT kDebugBtnStopID = 5020;
constexpr PaneIDT kDebugStopIconID = 5023;
constexpr PaneIDT kDebugBtnQuitID = 5024;
constexpr PaneIDT kDebugLineLabelID = 5026;
constexpr PaneIDT kDebugCallStackID = 5030;
constexpr PaneIDT kDebugStopMessageID = 5031;
constexpr PaneIDT kDebugLineSpinEditID = 5032;
constexpr PaneIDT kDebugStackPanelID = 5060;
constexpr PaneIDT kDebugLineArrowsID = 5101;
constexpr PaneIDT kDebugResizeHandleID = 5102;

// The commands of the Debug menu.
enum class DebugCommand : int32_t {
  Interrupt = 14801,
  Resume = 14802,
  ClearStack = 14803,
  StepOver = 14804,
  StepIn = 14805,
  RunToEnd = 14806,
  Breakpoints = 14807,
  Watch = 14808,
};

// One pane of the window resource as the code describes it: its id, its kind, its
// component name and the pane it sits in (0: the window).
struct DebugPaneDescription {
  PaneIDT id;
  ClassIDT kind;
  const char* name;
  PaneIDT owner;
};
// The panes of resource 1011 beyond the function editor's, in the order they are written.
extern const DebugPaneDescription kDebugWindowPanes[];
extern const size_t kDebugWindowPaneCount;
// Writes resource 1011 once; `skip` leaves that pane out (0: none), for what a damaged
// resource does. Writing it again with another `skip` replaces it.
void AddDebugWindowLayout(PaneIDT skip = 0);

class TAPLDebugWin : public TAPLEditWin, public CGutterDebuggerLink {
 public:
  explicit TAPLDebugWin(TComponent* owner);
  ~TAPLDebugWin() override;

  TSpeedButton* BtnRun = nullptr;
  TSpeedButton* BtnStep = nullptr;
  TSpeedButton* BtnStepIn = nullptr;
  TSpeedButton* BtnStepOut = nullptr;
  TSpeedButton* BtnStop = nullptr;
  TLabel* StopMessage = nullptr;
  TImage* StopIcon = nullptr;
  TSpeedButton* BtnQuit = nullptr;
  TCSpinEdit* LineSpinEdit = nullptr;
  TCSpinEditArrows* LineArrows = nullptr;
  TLabel* LineLabel = nullptr;
  TListBox* CallStack = nullptr;
  LView* StackPanel = nullptr;
  CResizeHandle* DebugResizeHandle = nullptr;

  TMenuItem* DebugMenu = nullptr;
  TMenuItem* DebugInterruptItem = nullptr;
  TMenuItem* DebugResumeItem = nullptr;
  TMenuItem* DebugSIClearItem = nullptr;
  TMenuItem* DebugStepOverItem = nullptr;
  TMenuItem* DebugStepInItem = nullptr;
  TMenuItem* DebugRunEndItem = nullptr;
  TMenuItem* DebugBreakpoint = nullptr;
  TMenuItem* DebugWatchItem = nullptr;

  static constexpr size_t kFunctionNameLength = 99;
  std::string StoppedFunction;
  int32_t ResumeLine = -1;
  std::string ShownFunction;
  int32_t ShownLine = -1;
  int32_t StopReason = 0;
  bool ResumePending = false;
  // The view's background as last set (the framework's 0x00BBGGRR).
  uint32_t mBackgroundColour = 0xFFFFFFFF;

  // Called by the shell each time the task reports a stop, before message 203.
  // `message`: the error report (display encoding, lines ended by CR LF) or null.
  void SetStoppedAt(int reason, const char* message);
  void AcceptMsg(int msg, int arg, void* data) override;
  // Resume (0), step over (1), step in (2), run to the end of the function (3).
  void ResumeExecution(int mode);
  void SetCallStack(const std::string& text);
  void ShowSelectedFunction();
  void UpdateStoppedIndicator();
  int sup_fix() override;
  void SetIcon(int icon);

  void CallStackClick(TObject* sender);
  void LineSpinEditExit(TObject* sender);
  void LineSpinEditKeyPress(TObject* sender, char& key);
  void BtnRunClick(TObject*) { ResumeExecution(0); }
  void BtnStepClick(TObject*) { ResumeExecution(1); }
  void BtnStepInClick(TObject*) { ResumeExecution(2); }
  void BtnStepOutClick(TObject*) { ResumeExecution(3); }
  void BtnStopClick(TObject* sender);
  void BtnQuitClick(TObject* sender);
  void DebugBreakpointClick(TObject* sender);
  void DebugWatchItemClick(TObject* sender);

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void UpdateMenuItems() override;
  void DebugMenuClick();
  void FormClose(TObject* sender, int& action);

  // The gutter's current-line arrow was dragged to a line.
  void SetResumeLine(int32_t line) override;
  void SetStoppedIndicatorLine(int32_t line) override;

  // The shell's debugger: its stopped dialog, its debug window and the breakpoints
  // dialog, installed at start-up.
  static void Register();

 private:
  void FinishBorlandForm();
  bool HasUnsavedChanges();
  // The name for the questions: the parsed header's, else the one the view was loaded with.
  std::string EditedFunctionName();
  void ReadOnlyLook(bool editable);
  void NothingToDebug(bool full, bool damaged);
  void SetTitle(bool withFunction);
  void FakeInput(const std::string& utf8);
  void SetViewText(const char* text);
  kova::calendar_time mLoadedFixTime{};
  bool mHasLoaded = false;
};
