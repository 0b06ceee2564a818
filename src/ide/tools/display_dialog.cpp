/*
 * Shows the variables of a shell's workspace in a modal list and opens a display window for what
 * the user selects. The constructor takes the shell from the owning window before it fills the
 * list, since the fill asks that shell's task for symbols. A double click takes the same path as
 * OK: one callback builds a window for a given name and reports the outcome as a number. The
 * function at the end runs the dialog and settles who deletes it.
 */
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
#include "ide/tools/variable_dialogs.h"
#include "widgets/controls/list_box.h"

namespace {
// The kind sits in the low seven bits, so higher bits don't affect the test: 0x83 masked with 0x7F
// is 3 and still counts as a variable.
constexpr int kKindMask = 0x7F, kVariableKind = 3;
}  // namespace

TAPLDisplayDlg::TAPLDisplayDlg(TComponent* owner)
    : TAPLStdDialog(owner, variable_dialogs::Layout(kResourceID, "Display Variable")) {
  FinishBorlandForm();
  if (auto* window = dynamic_cast<TAPLShellWindow*>(owner)) mShell = window->mShell;
  FillList();
}

void TAPLDisplayDlg::FinishBorlandForm() {
  ListBox1 = variable_dialogs::TakeList(this, &Pane5004, "display dialog",
                                       TNotifyEvent(this, &TAPLDisplayDlg::ListBox1Click),
                                       TNotifyEvent(this, &TAPLDisplayDlg::ListBox1DblClick));
}

void TAPLDisplayDlg::FillList() {
  variable_dialogs::Fill(this, ListBox1, mShell, [](kova::apl_task* task, kova::symbol_ref entry) {
    return (task->GetSymbolType(entry) & kKindMask) == kVariableKind;
  });
}

void TAPLDisplayDlg::ListBox1Click(TObject*) { GetOKButton()->Enabled = ListBox1->SelCount > 0; }

void TAPLDisplayDlg::ListBox1DblClick(TObject*) { OKBtnClick(GetOKButton()); }

void TAPLDisplayDlg::OKBtnClick(TObject*) {
  variable_dialogs::OpenSelected(ListBox1, mShell, [this](const std::string& name) {
    TAPLDisplay* window = nullptr;
    try {
      window = new TAPLDisplay(mShell->mSessionWindow);
    } catch (const std::bad_alloc&) {
      kova::out_of_memory("Cannot display variable", 2);
      return -1;
    }
    window->mShell = mShell;
    // The temporary string gives the call a writable copy of the name, which lives until the call
    // returns.
    if (window->DisplaySymbol(std::string(name).data(), 0) != 0) {
      window->mShell = nullptr;
      delete window;
      return 0;
    }
    return 1;
  });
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
  // Taken before the modal loop, because the dialog may no longer exist afterwards to be asked. If
  // the form is gone by then, the pointer is released so that it isn't deleted twice.
  const uint64_t generation = dialog->GetGeneration();
  dialog->ShowModal();
  if (!TForm::FormIsLive(generation)) (void)dialog.release();
}
