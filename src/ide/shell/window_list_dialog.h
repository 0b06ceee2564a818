// TAPLWindowListDialog: the modal list of every application window of every task (each
// shell's development windows, then its APL program's windows), from which the user
// picks the one to bring forward. It only answers the chosen position.
#pragma once

#include "ide/shell/std_dialog.h"

class TListBox;

class TAPLWindowListDialog : public TAPLStdDialog {
 public:
  static constexpr ResIDT kResourceID = 1022;
  static constexpr PaneIDT kListPane = 5004;

  explicit TAPLWindowListDialog(TComponent* owner);

  TListBox* WindowListBox = nullptr;

  // Fills the list, runs the dialog, and answers the chosen line's position counted
  // across all shells, or -1 when it was not closed with OK.
  int Execute();
  void WindowListBoxDblClick(TObject* sender);
  void FinishBorlandForm();
};
