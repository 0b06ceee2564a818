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
#include "widgets/controls/list_box.h"

namespace {

constexpr PaneIDT kLabel = 5004, kList = 5006;
constexpr int kCascadeStep = 16;

ResIDT ChartDialogLayout() {
  AddStdDialogLayout(TAPLChartDlg::kResourceID, 300, 300, "Chart Variable", [](LLayoutWriter& w, LStream& s) {
    WriteDialogLabel(w, s, StdDialogPane(kLabel, 16, 12, 260, 18), "Variables:", "Label1");
    WriteDialogList(w, s, StdDialogPane(kList, 16, 32, 268, 200), "ListBox1", true);
  });
  return TAPLChartDlg::kResourceID;
}

}  // namespace

TAPLChartDlg::TAPLChartDlg(TComponent* owner) : TAPLStdDialog(owner, ChartDialogLayout()) {
  FinishBorlandForm();
  if (auto* window = dynamic_cast<TAPLShellWindow*>(owner)) shell = window->mShell;
  if (MainForm)
    if (TFont* font = MainForm->GetAPLDialogFont()) variableList->Font = *font;
  GetOKButton()->Enabled = false;
  FillList();
  if (variableList->Items->Count > 0) {
    variableList->Selected[0] = true;
    GetOKButton()->Enabled = true;
  }
}

void TAPLChartDlg::FinishBorlandForm() {
  Pane5004 = FindPaneByID(kLabel);
  auto* list = dynamic_cast<TListBox*>(TControl::FromPane(FindPaneByID(kList)));
  if (!Pane5004 || !list) throw LException(err_NilPointer, "a pane of the chart dialog is missing");
  variableList = list;
  variableList->Owner = this;
  if (TControl* label = TControl::FromPane(Pane5004)) label->Owner = this;
  variableList->MultiSelect = true;
  variableList->OnClick = TNotifyEvent(this, &TAPLChartDlg::ListBox1Click);
  variableList->OnDblClick = TNotifyEvent(this, &TAPLChartDlg::ListBox1DblClick);
}

void TAPLChartDlg::FillList() {
  kova::apl_task* task = shell ? shell->mTask : nullptr;
  if (!task) return;
  task->OpenSymbolTable();
  std::vector<uint8_t> name;
  for (kova::symbol_ref entry = task->GetNextSymbol(); entry != 0; entry = task->GetNextSymbol()) {
    if (!task->CanChartSymbol(entry)) continue;
    task->GetSymbolName(entry, name);
    std::string shown;
    for (uint8_t c : name) shown.push_back(char(kova::fontout(c)));
    variableList->Items->Add(AnsiString(shown.c_str()));
  }
  task->CloseSymbolTable();
}

void TAPLChartDlg::ListBox1Click(TObject*) { GetOKButton()->Enabled = variableList->SelCount > 0; }

void TAPLChartDlg::ListBox1DblClick(TObject*) { OKBtnClick(GetOKButton()); }

void TAPLChartDlg::OKBtnClick(TObject*) {
  kova::kova_settings& s = kova::settings();
  const int32_t savedX = s.watch_win_default_x, savedY = s.watch_win_default_y;
  const Rect screen = LWindow::ScreenClientRect();
  const int count = variableList->Items->Count;
  for (int i = 0; i < count && shell; ++i) {
    if (!variableList->Selected[i]) continue;
    if (s.watch_win_default_y < screen.top || s.watch_win_default_y > screen.bottom - kCascadeStep)
      s.watch_win_default_y = screen.top;
    if (s.watch_win_default_x < screen.left || s.watch_win_default_x > screen.right - kCascadeStep)
      s.watch_win_default_x = screen.left;
    TAPLChart* window = nullptr;
    try {
      window = new TAPLChart(shell->mSessionWindow);
    } catch (const std::bad_alloc&) {
      kova::out_of_memory("Cannot chart variable", 2);
      break;
    }
    window->mShell = shell;
    const std::string name = variableList->Items->Strings[i].c_str();
    if (window->ChartSymbol(name.c_str(), 0) != 0) {
      if (window->mShell) shell->DeleteWindowFromShell(window);
      window->mShell = nullptr;
      delete window;
      continue;
    }
    s.watch_win_default_x += kCascadeStep;
    s.watch_win_default_y += kCascadeStep;
  }
  s.watch_win_default_x = savedX;
  s.watch_win_default_y = savedY;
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
  if (!TForm::FormIsLive(generation)) (void)dialog.release();
}
