// TAPLBreakpointsDlg: lists every breakpoint of the workspace, one entry per line that
// carries one ("NAME[L] " padded to 14, then the line's text), and clears a selection of
// them or all: cleared entries wait in a second list until OK removes their stops and
// tells the windows (401); Cancel clears none.
#pragma once

#include <string>

#include "ide/shell/std_dialog.h"

class APLShell;
class TAPLShellWindow;
class TListBox;
class TButton;

constexpr ResIDT kBreakpointsDialogID = 1006;
constexpr PaneIDT kBreakpointsListID = 5004;
constexpr PaneIDT kBreakpointsClearID = 5005;
constexpr PaneIDT kBreakpointsClearAllID = 5006;
constexpr PaneIDT kBreakpointsToClearID = 5007;

// Writes resource 1006 once; `skip` leaves that pane out (0: none).
void AddBreakpointsDialogLayout(PaneIDT skip = 0);

// One entry: "%s[%d] " padded with blanks to 14, then the line (display encoding), at
// most 200 characters in all.
std::string BreakpointEntry(const std::string& name, int line, const std::string& lineText);

class TAPLBreakpointsDlg : public TAPLStdDialog {
 public:
  // The owner is the opening window's form; the dialog takes that window's shell.
  TAPLBreakpointsDlg(TComponent* owner, APLShell* shell);

  TListBox* ListBoxBreaks = nullptr;
  TButton* ClearBtn = nullptr;
  TButton* ClearAllBtn = nullptr;
  TListBox* ListBoxToClear = nullptr;
  APLShell* mShell = nullptr;

  void OKBtnClick(TObject* sender) override;
  void ClearBtnClick(TObject* sender);
  void ClearAllBtnClick(TObject* sender);
  void ListBoxBreaksClick(TObject* sender);
  void SetEnabledState();

 private:
  void FinishBorlandForm();
  void FillList();
};

// Opens the dialog modally for a window of `shell` and destroys it; the out-of-memory
// report when it cannot be made.
void OpenBreakpointsDialog(TAPLShellWindow* opener, APLShell* shell);
