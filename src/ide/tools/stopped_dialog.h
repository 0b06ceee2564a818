// TAPLStoppedDialog: asks what to do when a program stops at a breakpoint, or at an
// error, while no debug window is open: OK opens the debugger (1), Cancel stops as
// without it (2), Ignore runs on past the breakpoint (3; disabled for an error).
#pragma once

#include <functional>
#include <string>

#include "ide/shell/std_dialog.h"

class TLabel;
class TImage;
class TButton;

// (The function editor's window holds 1010.)
constexpr ResIDT kStoppedDialogID = 1045;
constexpr PaneIDT kStoppedLabelID = 5005;
constexpr PaneIDT kStoppedTextID = 5006;
constexpr PaneIDT kStoppedMessageID = 5007;
constexpr PaneIDT kStoppedIconID = 5008;
constexpr PaneIDT kStoppedIgnoreID = 5004;

// Writes resource 1010 once; `skip` leaves that pane out (0: none).
void AddStoppedDialogLayout(PaneIDT skip = 0);

class TAPLStoppedDialog : public TAPLStdDialog {
 public:
  explicit TAPLStoppedDialog(TComponent* owner);

  TLabel* Label = nullptr;
  TLabel* StopText = nullptr;
  TLabel* Message = nullptr;
  TImage* Icon = nullptr;
  TButton* IgnoreBtn = nullptr;

  void SetIcon(int icon);
  void IgnoreBtnClick(TObject* sender);

 private:
  void FinishBorlandForm();
};

// Fills the dialog as the task asks (the caption, and the error text or "Breakpoint hit"),
// shows it modally and gives its result; -1 when it cannot be made.
int ShowStoppedDialog(TComponent* owner, const std::string& caption, const std::string& errorText, bool error);
// Where no one is there to answer (a transcript), the answer the dialog gives without
// showing itself; empty: it is shown.
std::function<int(TAPLStoppedDialog&)>& StoppedDialogScript();
