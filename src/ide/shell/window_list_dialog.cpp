/*
 * Lists the windows of the shells chained from first_apl_shell in a modal dialog and returns the
 * row picked. The constructor builds the layout, then binds the list pane and its double-click
 * handler; Execute refills the list at each call and runs the dialog.
 */
#include "ide/shell/window_list_dialog.h"

#include "ide/shell/about_box.h"
#include "ide/shell/app.h"
#include "ide/shell/shell.h"
#include "widgets/controls/list_box.h"

namespace {

ResIDT WindowListLayout() {
  AddStdDialogLayout(TAPLWindowListDialog::kResourceID, 360, 300, "Windows", [](LLayoutWriter& w, LStream& s) {
    WriteDialogList(w, s, StdDialogPane(TAPLWindowListDialog::kListPane, 16, 16, 328, 228), "WindowListBox",
                    false);
  });
  return TAPLWindowListDialog::kResourceID;
}

}  // namespace

TAPLWindowListDialog::TAPLWindowListDialog(TComponent* owner) : TAPLStdDialog(owner, WindowListLayout()) {
  // Must come first: it sets WindowListBox, which the font line uses.
  FinishBorlandForm();
  if (MainForm) WindowListBox->Font = *MainForm->GetAPLDialogFont();
}

void TAPLWindowListDialog::FinishBorlandForm() {
  WindowListBox = dynamic_cast<TListBox*>(TControl::FromPane(FindPaneByID(kListPane)));
  if (WindowListBox == nullptr) throw LException(err_NilPointer, "the window list is missing");
  WindowListBox->Owner = this;
  WindowListBox->OnDblClick = TNotifyEvent(this, &TAPLWindowListDialog::WindowListBoxDblClick);
}

int TAPLWindowListDialog::Execute() {
  WindowListBox->Clear();
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell)
    for (TForm* f = s->GetFirstAppWindow(); f; f = s->GetNextAppWindow()) {
      if (auto* w = dynamic_cast<TAPLShellWindow*>(f))
        WindowListBox->Items->Add(AnsiString(w->GetWindowTitle()));
      else
        WindowListBox->Items->Add(f->Caption);
    }
  if (WindowListBox->Items->Count > 0) WindowListBox->ItemIndex = 0;
  if (ShowModal() != 1) return -1;
  // The row counts on across shells: with two windows in the first, row 2 is the second shell's
  // first window. A caller must walk them in the same order.
  return WindowListBox->ItemIndex;
}

void TAPLWindowListDialog::WindowListBoxDblClick(TObject*) { ModalResult = 1; }
