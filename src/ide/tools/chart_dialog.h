// TAPLChartDlg: the modal choice of variables to chart. It lists the variables of the
// opening window's workspace that can be charted, in symbol-table order; OK (or a double
// click) opens a chart window for each entry selected, each 16 pixels right of and below
// the one before, leaving the default window corner as it was.
#pragma once

#include "ide/shell/std_dialog.h"

class APLShell;
class LPane;
class TListBox;
class TAPLShellText;

class TAPLChartDlg : public TAPLStdDialog {
 public:
  static constexpr ResIDT kResourceID = 1033;

  // `owner`: the form of the window that opens the dialog (its shell's workspace is listed).
  explicit TAPLChartDlg(TComponent* owner);

  TListBox* variableList = nullptr;  // 5006
  LPane* Pane5004 = nullptr;
  APLShell* shell = nullptr;

  void ListBox1Click(TObject* sender);
  void ListBox1DblClick(TObject* sender);
  void OKBtnClick(TObject* sender) override;

 private:
  void FinishBorlandForm();
  void FillList();
};

// Runs the dialog for a text window, modally, and deletes it.
void RunChartDialog(TAPLShellText* window);
