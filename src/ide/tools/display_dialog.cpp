#include "ide/tools/display_dialog.h"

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
#include "ide/tools/display_window.h"
#include "platform/window.h"
#include "task/apl_task.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/list_box.h"

namespace {

constexpr PaneIDT kLabel = 5004, kList = 5006;
constexpr int kCascadeStep = 16;
constexpr int kKindMask = 0x7F, kVariableKind = 3;

ResIDT DisplayDialogLayout() {
  AddStdDialogLayout(TAPLDisplayDlg::kResourceID, 300, 300, "Display Variable", [](LLayoutWriter& w, LStream& s) {
    WriteDialogLabel(w, s, StdDialogPane(kLabel, 16, 12, 260, 18), "Variables:", "Label1");
    WriteDialogList(w, s, StdDialogPane(kList, 16, 32, 268, 200), "ListBox1", true);
  });
  return TAPLDisplayDlg::kResourceID;
}

}  // namespace

TAPLDisplayDlg::TAPLDisplayDlg(TComponent* owner) : TAPLStdDialog(owner, DisplayDialogLayout()) {
  FinishBorlandForm();
  if (auto* window = dynamic_cast<TAPLShellWindow*>(owner)) mShell = window->mShell;
  if (MainForm)
    if (TFont* font = MainForm->GetAPLDialogFont()) ListBox1->Font = *font;
  GetOKButton()->Enabled = false;
  FillList();
  if (ListBox1->Items->Count > 0) {
    ListBox1->Selected[0] = true;
    GetOKButton()->Enabled = true;
  }
}

void TAPLDisplayDlg::FinishBorlandForm() {
  Pane5004 = FindPaneByID(kLabel);
  auto* list = dynamic_cast<TListBox*>(TControl::FromPane(FindPaneByID(kList)));
  if (!Pane5004 || !list) throw LException(err_NilPointer, "a pane of the display dialog is missing");
  ListBox1 = list;
  ListBox1->Owner = this;
  if (TControl* label = TControl::FromPane(Pane5004)) label->Owner = this;
  ListBox1->MultiSelect = true;
  ListBox1->OnClick = TNotifyEvent(this, &TAPLDisplayDlg::ListBox1Click);
  ListBox1->OnDblClick = TNotifyEvent(this, &TAPLDisplayDlg::ListBox1DblClick);
}

void TAPLDisplayDlg::FillList() {
  kova::apl_task* task = mShell ? mShell->mTask : nullptr;
  if (!task) return;
  task->OpenSymbolTable();
  std::vector<uint8_t> name;
  for (kova::symbol_ref entry = task->GetNextSymbol(); entry != 0; entry = task->GetNextSymbol()) {
    if ((task->GetSymbolType(entry) & kKindMask) != kVariableKind) continue;
    task->GetSymbolName(entry, name);
    std::string shown;
    for (uint8_t c : name) shown.push_back(char(kova::fontout(c)));
    ListBox1->Items->Add(AnsiString(shown.c_str()));
  }
  task->CloseSymbolTable();
}

void TAPLDisplayDlg::ListBox1Click(TObject*) { GetOKButton()->Enabled = ListBox1->SelCount > 0; }

void TAPLDisplayDlg::ListBox1DblClick(TObject*) { OKBtnClick(GetOKButton()); }

void TAPLDisplayDlg::OKBtnClick(TObject*) {
  kova::kova_settings& s = kova::settings();
  const int32_t savedX = s.watch_win_default_x, savedY = s.watch_win_default_y;
  const Rect screen = LWindow::ScreenClientRect();
  const int count = ListBox1->Items->Count;
  for (int i = 0; i < count && mShell; ++i) {
    if (!ListBox1->Selected[i]) continue;
    if (s.watch_win_default_y < screen.top || s.watch_win_default_y > screen.bottom - kCascadeStep)
      s.watch_win_default_y = screen.top;
    if (s.watch_win_default_x < screen.left || s.watch_win_default_x > screen.right - kCascadeStep)
      s.watch_win_default_x = screen.left;
    TAPLDisplay* window = nullptr;
    try {
      window = new TAPLDisplay(mShell->mSessionWindow);
    } catch (const std::bad_alloc&) {
      kova::out_of_memory("Cannot display variable", 2);
      break;
    }
    window->mShell = mShell;
    std::string name = ListBox1->Items->Strings[i].c_str();
    if (window->DisplaySymbol(name.data(), 0) != 0) {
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

void RunDisplayDialog(TAPLShellText* window) {
  std::unique_ptr<TAPLDisplayDlg> dialog;
  try {
    dialog = std::make_unique<TAPLDisplayDlg>(window);
  } catch (const std::bad_alloc&) {
    kova::out_of_memory("Cannot open display window", 2);
    return;
  }
  const uint64_t generation = dialog->GetGeneration();
  dialog->ShowModal();
  if (!TForm::FormIsLive(generation)) (void)dialog.release();
}
