/*
 * Builds the dialog's layout resource in code, then opens a form on it and ties its check boxes to
 * their handlers. The constructor registers the layout before the base class is built from it,
 * then binds the panes, and only then sets the boxes and the OK button, which need the bound
 * pointers. A click on the clear-all box goes through SetDependentControls to DoOKEnable; a click
 * on a position box goes to DoOKEnable alone. No keymap is changed here: the result is the state
 * of the boxes.
 */
#include "ide/tools/keymap_clear_dialog.h"

#include <string>

#include "ide/shell/about_box.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/form_button.h"

namespace {

constexpr PaneIDT kClearAllPane = 5004, kShiftPane = 5005, kPlainPane = 5006, kOptionShiftPane = 5007,
                  kOptionPane = 5008, kPromptPane = 5009;

void WriteCheckBox(LLayoutWriter& w, LStream& s, PaneIDT id, int left, int top, int width, const char* title,
                   const char* name) {
  w.BeginObject(FourCC("TCHK"));
  WritePaneInfo(s, StdDialogPane(id, left, top, width, 18));
  s.WriteInt32(0);  // value message
  s.WriteInt32(0);  // value: unchecked
  s.WriteInt32(0);  // minimum
  s.WriteInt32(1);  // maximum
  s.WritePString(title);
  s.WriteInt16(0);
  s.WritePString(name);
  w.EndObject();
}

ResIDT ClearDialogLayout() {
  AddStdDialogLayout(TAPLKeymapClearDialog::kResourceID, 320, 160, "Clear Keyboard Symbols",
                     [](LLayoutWriter& w, LStream& s) {
    WriteDialogLabel(w, s, StdDialogPane(kPromptPane, 16, 12, 288, 18), "Clear the symbols of all keys in:",
                     "Label1");
    WriteCheckBox(w, s, kClearAllPane, 16, 36, 200, "All positions", "CheckBoxClearAll");
    WriteCheckBox(w, s, kShiftPane, 36, 62, 120, "Shift", "CheckBoxShift");
    WriteCheckBox(w, s, kOptionShiftPane, 166, 62, 140, "Alt+Shift", "CheckBoxOptionShift");
    WriteCheckBox(w, s, kPlainPane, 36, 86, 120, "Unshifted", "CheckBoxPlain");
    WriteCheckBox(w, s, kOptionPane, 166, 86, 140, "Alt", "CheckBoxOption");
  });
  return TAPLKeymapClearDialog::kResourceID;
}

// The cast also gives null for a control of another type than T, so a layout that disagrees with
// the binding throws here and the handlers can use the members untested.
template <class T>
T* BoundPane(TForm* form, PaneIDT id) {
  auto* pane = dynamic_cast<T*>(TControl::FromPane(form->FindPaneByID(id)));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the clear dialog is missing");
  pane->Owner = form;
  return pane;
}

}  // namespace

TAPLKeymapClearDialog::TAPLKeymapClearDialog(TComponent* owner) : TAPLStdDialog(owner, ClearDialogLayout()) {
  FinishBorlandForm();
  // Cleared before SetDependentControls, which copies these states into the boxes while clear-all
  // is unchecked: the dialog opens with no position checked and OK disabled.
  mSavedPlain = mSavedShift = mSavedOption = mSavedOptionShift = 0;
  SetDependentControls();
  DoOKEnable();
}

void TAPLKeymapClearDialog::FinishBorlandForm() {
  CheckBoxClearAll = BoundPane<TCheckBox>(this, kClearAllPane);
  CheckBoxShift = BoundPane<TCheckBox>(this, kShiftPane);
  CheckBoxPlain = BoundPane<TCheckBox>(this, kPlainPane);
  CheckBoxOptionShift = BoundPane<TCheckBox>(this, kOptionShiftPane);
  CheckBoxOption = BoundPane<TCheckBox>(this, kOptionPane);
  Pane5009 = FindPaneByID(kPromptPane);
  if (Pane5009 == nullptr) throw LException(err_NilPointer, "a pane of the clear dialog is missing");
  if (TControl* control = TControl::FromPane(Pane5009)) control->Owner = this;
  CheckBoxClearAll->OnClick = TNotifyEvent(this, &TAPLKeymapClearDialog::CheckBoxClearAllClick);
  for (TCheckBox* box : {CheckBoxShift, CheckBoxPlain, CheckBoxOptionShift, CheckBoxOption})
    box->OnClick = TNotifyEvent(this, &TAPLKeymapClearDialog::DoOKEnable);
}

// Must run once for each change of clear-all. With only Shift checked, checking clear-all saves 1
// for Shift and 0 for the others; unchecking it leaves Shift alone checked. A second run while
// clear-all stays checked would save the forced checks over the real ones.
void TAPLKeymapClearDialog::SetDependentControls() {
  struct Position {
    TCheckBox* box;
    uint8_t* saved;
  } const positions[] = {{CheckBoxPlain, &mSavedPlain},
                         {CheckBoxShift, &mSavedShift},
                         {CheckBoxOption, &mSavedOption},
                         {CheckBoxOptionShift, &mSavedOptionShift}};
  const bool all = CheckBoxClearAll->Checked;
  for (const Position& p : positions) {
    if (all) {
      *p.saved = p.box->Checked ? 1 : 0;
      p.box->Checked = true;
      p.box->Enabled = false;
    } else {
      p.box->Enabled = true;
      p.box->Checked = *p.saved != 0;
    }
  }
}

void TAPLKeymapClearDialog::DoOKEnable(TObject*) {
  const bool any = CheckBoxPlain->Checked || CheckBoxShift->Checked || CheckBoxOption->Checked ||
                   CheckBoxOptionShift->Checked;
  GetOKButton()->Enabled = any;
}

void TAPLKeymapClearDialog::CheckBoxClearAllClick(TObject*) {
  // The boxes change first, since DoOKEnable judges by their new states.
  SetDependentControls();
  DoOKEnable();
}
