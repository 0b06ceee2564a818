/*
 * Fills a list with the variables the opening window's workspace can chart and opens a chart
 * window for each one selected. The constructor makes the list and finds the shell before filling,
 * since filling needs both. OK and a double click share one path, which creates a window, gives it
 * the shell, has it chart the name and destroys it if that fails.
 */
#include "ide/tools/chart_dialog.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/task_services.h"
#include "host/charset.h"
#include "host/settings.h"
#include "ide/shell/about_box.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "ide/tools/chart_window.h"
#include "platform/window.h"
#include "task/apl_task.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/form_button.h"
#include "ide/tools/variable_dialogs.h"
#include "widgets/controls/list_box.h"

TAPLChartDlg::TAPLChartDlg(TComponent* owner)
    : TAPLStdDialog(owner, variable_dialogs::Layout(kResourceID, "Chart Variable")) {
  FinishBorlandForm();
  if (auto* window = dynamic_cast<TAPLShellWindow*>(owner)) shell = window->mShell;
  FillList();
}

void TAPLChartDlg::FinishBorlandForm() {
  variableList = variable_dialogs::TakeList(this, &Pane5004, "chart dialog",
                                           TNotifyEvent(this, &TAPLChartDlg::ListBox1Click),
                                           TNotifyEvent(this, &TAPLChartDlg::ListBox1DblClick));
}

void TAPLChartDlg::FillList() {
  variable_dialogs::Fill(this, variableList, shell, [](kova::apl_task* task, kova::symbol_ref entry) {
    return task->CanChartSymbol(entry);
  });
}

void TAPLChartDlg::ListBox1Click(TObject*) { GetOKButton()->Enabled = variableList->SelCount > 0; }

void TAPLChartDlg::ListBox1DblClick(TObject*) { OKBtnClick(GetOKButton()); }

void TAPLChartDlg::OKBtnClick(TObject*) {
  // The callback answers 1 for an opened window, 0 for a variable that could not be charted and -1
  // when memory ran out, which it has already reported.
  variable_dialogs::OpenSelected(variableList, shell, [this](const std::string& name) {
    TAPLChart* window = nullptr;
    try {
      window = new TAPLChart(shell->mSessionWindow);
    } catch (const std::bad_alloc&) {
      kova::out_of_memory("Cannot chart variable", 2);
      return -1;
    }
    window->mShell = shell;
    if (window->ChartSymbol(name.c_str(), 0) != 0) {
      if (window->mShell) shell->DeleteWindowFromShell(window);
      window->mShell = nullptr;
      delete window;
      return 0;
    }
    return 1;
  });
  ModalResult = 1;
}

void RunChartDialog(TAPLShellText* window) {
  std::unique_ptr<TAPLChartDlg> dialog;
  try {
    dialog = std::make_unique<TAPLChartDlg>(window);
  } catch (const std::bad_alloc&) {
    kova::out_of_memory("Cannot chart variable", 2);
    return;
  }
  const uint64_t generation = dialog->GetGeneration();
  dialog->ShowModal();
  // The form may have been destroyed while it ran. Its generation, read beforehand, tells this
  // without touching the object, and releasing the pointer then avoids a second delete.
  if (!TForm::FormIsLive(generation)) (void)dialog.release();
}
