/*
 * Lets the user choose names from a shell's workspace and opens a general edit window for each
 * one. RegisterEditDialog installs the function that builds the dialog and runs it modally; the
 * constructor binds the panes, connects the events and fills the list for the current kind.
 * Picking rows writes their names into the name field, and typing in the field clears the picked
 * rows, with mSettingName telling the two apart. OK reads the name field alone, so picked and
 * typed names take the same path.
 */
#include "ide/editors/edit_dialog.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/task_services.h"
#include "host/charset.h"
#include "host/settings.h"
#include "ide/editors/general_edit_window.h"
#include "ide/shell/about_box.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "platform/window.h"
#include "task/apl_task.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/list_box.h"

namespace {

constexpr PaneIDT kNamesLabel = 5004, kNameLabel = 5005, kList = 5006, kFunctions = 5007, kVariables = 5008,
                  kName = 5009, kClasses = 5099;
// Applies both to names read from the workspace and to names split from the field on OK.
constexpr size_t kNameLength = 100;
constexpr int kCascadeStep = 16;

// Called in the argument of the base constructor, so the layout is registered before the base
// class is built from its number.
ResIDT EditDialogLayout() {
  AddStdDialogLayout(TAPLEditDialog::kResourceID, 360, 330, "Edit", [](LLayoutWriter& w, LStream& s) {
    WriteDialogLabel(w, s, StdDialogPane(kNamesLabel, 16, 12, 200, 18), "Names:", "Label1");
    WriteDialogList(w, s, StdDialogPane(kList, 16, 32, 200, 200), "lb_names", true);
    WriteDialogRadio(w, s, StdDialogPane(kFunctions, 232, 40, 120, 18), "Functions", "rb_function");
    WriteDialogRadio(w, s, StdDialogPane(kVariables, 232, 62, 120, 18), "Variables", "rb_variable");
    WriteDialogRadio(w, s, StdDialogPane(kClasses, 232, 84, 120, 18), "Classes", "rb_class");
    WriteDialogLabel(w, s, StdDialogPane(kNameLabel, 16, 244, 60, 18), "Name:", "Label2");
    WriteDialogEdit(w, s, StdDialogPane(kName, 76, 242, 268, 20), "ed_name");
  });
  return TAPLEditDialog::kResourceID;
}

// A control of another type ends in the same exception as a missing one, because dynamic_cast
// gives null for both.
template <class T>
T* BoundPane(TForm* form, PaneIDT id) {
  auto* pane = dynamic_cast<T*>(TControl::FromPane(form->FindPaneByID(id)));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the edit dialog is missing");
  pane->Owner = form;
  return pane;
}

// Used for the labels, which are kept as plain panes: one without a control behind it is accepted
// and merely gets no owner.
LPane* OwnedPane(TForm* form, PaneIDT id) {
  LPane* pane = form->FindPaneByID(id);
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the edit dialog is missing");
  if (TControl* control = TControl::FromPane(pane)) control->Owner = form;
  return pane;
}

void SwitchKeyboard() {
  kova::SetKeyboardLayout(kova::settings().apl_keyboard ? 4 : 3);
  if (first_apl_shell) first_apl_shell->BroadcastMsg(WindowKind::Any, ShellMessage::KeyboardChanged);
}

}  // namespace

TAPLEditDialog::TAPLEditDialog(TComponent* owner) : TAPLStdDialog(owner, EditDialogLayout()) {
  FinishBorlandForm();
  // When the owner is not a shell window, the shell stays null; the list is then empty and OK
  // closes the dialog without opening anything.
  if (auto* window = dynamic_cast<TAPLShellWindow*>(owner)) mOwnerShell = window->mShell;
  mListKind = 0;
  // mListKind is already 0 here, so if the check raises a click, ShowKind returns at once and the
  // list is not filled before its font is set.
  rb_function->Checked = true;
  if (MainForm) {
    ed_name->Font = *MainForm->GetAPLDialogFont();
    lb_names->Font = *MainForm->GetAPLDialogFont();
  }
  populate_list_box();
  LCommander::SwitchTarget(ed_name);
  GetOKButton()->Enabled = false;
  mSettingName = false;
}

void TAPLEditDialog::FinishBorlandForm() {
  Pane5004 = OwnedPane(this, kNamesLabel);
  Pane5005 = OwnedPane(this, kNameLabel);
  lb_names = BoundPane<TListBox>(this, kList);
  rb_function = BoundPane<TRadioButton>(this, kFunctions);
  rb_variable = BoundPane<TRadioButton>(this, kVariables);
  rb_class = BoundPane<TRadioButton>(this, kClasses);
  ed_name = BoundPane<TEdit>(this, kName);
  lb_names->MultiSelect = true;
  lb_names->TabStop = true;
  ed_name->TabStop = true;
  lb_names->TabOrder = 1;
  ed_name->TabOrder = 2;
  lb_names->OnClick = TNotifyEvent(this, &TAPLEditDialog::lb_namesClick);
  lb_names->OnDblClick = TNotifyEvent(this, &TAPLEditDialog::lb_namesDblClick);
  lb_names->OnEnter = TNotifyEvent(this, &TAPLEditDialog::lb_namesOnEnter);
  rb_function->OnClick = TNotifyEvent(this, &TAPLEditDialog::rb_functionClick);
  rb_variable->OnClick = TNotifyEvent(this, &TAPLEditDialog::rb_variableClick);
  rb_class->OnClick = TNotifyEvent(this, &TAPLEditDialog::rb_classClick);
  ed_name->OnChange = TNotifyEvent(this, &TAPLEditDialog::ed_nameChange);
  for (TRadioButton* radio : {rb_function, rb_variable, rb_class}) mRadioGroup.AddRadio(radio);
}

// The task is asked first for the number of names and the width of the longest row, then for all
// names as one block of fixed-width rows. With a width of 8, row 2 starts at byte 16. A missing
// task or a count or width of 0 leaves the list empty.
void TAPLEditDialog::populate_list_box() {
  lb_names->Clear();
  kova::apl_task* task = mOwnerShell ? mOwnerShell->mTask : nullptr;
  if (!task) return;
  int width = 0;
  const int count = task->CountNames(mListKind, &width);
  if (count <= 0 || width <= 0) return;
  std::vector<char> buffer;
  try {
    buffer.assign(size_t(count) * size_t(width) + 1, ' ');
  } catch (std::bad_alloc const&) {
    kova::out_of_memory("Cannot fetch list of functions", 2);
    return;
  }
  task->ListNames(mListKind, buffer.data(), count * width + 1, count, width);
  for (int row = 0; row < count; ++row) {
    const char* at = buffer.data() + size_t(row) * size_t(width);
    std::string name;
    // A name ends at its first blank, at the full width or after 100 characters. The blank is
    // tested on the internal byte, before conversion.
    for (int i = 0; i < width && name.size() < kNameLength && at[i] != ' '; ++i)
      name += char(kova::fontout(uint8_t(at[i])));
    lb_names->Items->Add(AnsiString(name.c_str()));
  }
}

void TAPLEditDialog::ShowKind(int32_t kind) {
  if (kind == mListKind) return;
  mListKind = kind;
  populate_list_box();
}

void TAPLEditDialog::rb_functionClick(TObject*) { ShowKind(0); }
void TAPLEditDialog::rb_variableClick(TObject*) { ShowKind(1); }
void TAPLEditDialog::rb_classClick(TObject*) { ShowKind(2); }

// Rows A and C picked give "A C", the blank-separated form that OK splits again. mSettingName is
// on while the field is written; otherwise ed_nameChange would clear the very selection the text
// came from.
void TAPLEditDialog::lb_namesClick(TObject*) {
  mSettingName = true;
  std::string names;
  const int count = lb_names->Items->Count;
  for (int i = 0; i < count; ++i) {
    if (!lb_names->Selected[i]) continue;
    if (!names.empty()) names += ' ';
    names += lb_names->Items->Strings[i].c_str();
  }
  ed_name->Text = AnsiString(names.c_str());
  GetOKButton()->Enabled = !names.empty();
  mSettingName = false;
}

// Entering the list with nothing picked takes the first row. Since typing clears the selection,
// moving from a typed name into a filled list replaces that name with the first one listed.
void TAPLEditDialog::lb_namesOnEnter(TObject*) {
  if (lb_names->Items->Count > 0 && lb_names->SelCount == 0) {
    lb_names->Selected[0] = true;
    lb_namesClick(lb_names);
  }
}

void TAPLEditDialog::lb_namesDblClick(TObject*) { OKBtnClick(GetOKButton()); }

void TAPLEditDialog::ed_nameChange(TObject*) {
  if (mSettingName) return;
  const int count = lb_names->Items->Count;
  for (int i = 0; i < count; ++i)
    if (lb_names->Selected[i]) lb_names->Selected[i] = false;
  GetOKButton()->Enabled = std::strlen(ed_name->Text.c_str()) > 0;
}

void TAPLEditDialog::OKBtnClick(TObject*) {
  const std::string text = ed_name->Text.c_str();
  if (text.empty()) return;
  kova::kova_settings& s = kova::settings();
  // The default window position in the settings is borrowed to place each new window. It is put
  // back on both ways out below, so the cascade does not move the user's own default.
  const int32_t savedX = s.edit_win_default_x, savedY = s.edit_win_default_y;
  auto restore = [&] {
    s.edit_win_default_x = savedX;
    s.edit_win_default_y = savedY;
  };

  std::vector<std::string> names;
  // Runs of blanks produce no empty names: "A  BC" gives "A" and "BC". A word over 100 characters
  // is cut, and its rest is skipped rather than taken as another name, because the scan goes on
  // from the word's real end.
  for (size_t at = 0; at < text.size();) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    names.push_back(text.substr(at, std::min(end - at, kNameLength)));
    at = end;
  }

  for (std::string& name : names) {
    if (!mOwnerShell) break;
    const int open = mOwnerShell->FindNamedEditWindow(name.c_str());
    if (open >= 0) {
      mOwnerShell->ActivateWindow(open, nullptr);
      continue;
    }
    const Rect screen = LWindow::ScreenClientRect();
    // Each axis wraps on its own once less than one step is left. With a right edge of 800, an x
    // of 784 stays and 785 goes back to the left edge.
    if (s.edit_win_default_x < screen.left || s.edit_win_default_x > screen.right - kCascadeStep)
      s.edit_win_default_x = screen.left;
    if (s.edit_win_default_y < screen.top || s.edit_win_default_y > screen.bottom - kCascadeStep)
      s.edit_win_default_y = screen.top;
    TAPLGeneralEditWin* window = nullptr;
    try {
      window = new TAPLGeneralEditWin(mOwnerShell->mSessionWindow, kGeneralEditWindowID);
    } catch (std::bad_alloc const&) {
      kova::out_of_memory("Cannot open edit window", 2);
      restore();
      // The dialog closes here too; windows opened for earlier names stay open.
      ModalResult = 1;
      return;
    }
    // No class editor among the windows yet: a class opens as a function would.
    const int kind = mListKind == 2 ? 0 : mListKind;
    // A name that cannot be opened costs only its own window. The loop goes on with the next name,
    // and the cascade does not advance, because the step is added only after a window is shown.
    if (window->OpenEditWindow(name.data(), kind, mOwnerShell) != 0) {
      delete window;
      continue;
    }
    window->Show();
    s.edit_win_default_x += kCascadeStep;
    s.edit_win_default_y += kCascadeStep;
  }
  restore();
  ModalResult = 1;
}

// While the dialog is closing, commands are reported as handled and dropped. Closing the window
// runs the Cancel button's handler, so both ways of leaving behave alike.
bool TAPLEditDialog::ObeyCommand(CommandT command, void* param) {
  if (ClosePending()) return true;
  switch (ShellTextCommand(command)) {
    case ShellTextCommand::UseAPLKeyboard:
      SwitchKeyboard();
      return true;
    default:
      break;
  }
  if (WindowCommand(command) == WindowCommand::CloseWindow) {
    CancelBtnClick(this);
    return true;
  }
  return TForm::ObeyCommand(command, param);
}

void TAPLEditDialog::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                       std::string& name) {
  if (ClosePending()) return;
  if (WindowCommand(command) == WindowCommand::CloseWindow) {
    enabled = true;
    return;
  }
  if (ShellTextCommand(command) == ShellTextCommand::UseAPLKeyboard) {
    enabled = true;
    // The caption names the keyboard the command would switch to, not the one in use.
    name = kova::settings().apl_keyboard ? "Switch to Non-APL Keyboard" : "Switch to APL Keyboard";
    return;
  }
  TForm::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void RegisterEditDialog() {
  TAPLShellText::sShowEditDialog = [](TAPLShellText* window) {
    std::unique_ptr<TAPLEditDialog> dialog;
    try {
      dialog = std::make_unique<TAPLEditDialog>(window);
    } catch (std::bad_alloc const&) {
      kova::out_of_memory("Cannot open edit window", 2);
      return;
    }
    // The dialog may already be destroyed when ShowModal returns, so its generation is read
    // beforehand. If that generation is no longer live, the pointer is released instead of
    // deleted, which would destroy the dialog twice.
    const uint64_t generation = dialog->GetGeneration();
    dialog->ShowModal();
    if (!TForm::FormIsLive(generation)) (void)dialog.release();
  };
}
