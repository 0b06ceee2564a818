/*
 * Builds and runs two modal dialogs: one names a class and chooses its parent, the other asks for
 * a member's name. An entry point makes its dialog, fills it, runs it through RunOnce and reads
 * the controls after OK, while the dialog object still exists. The first form serves both creating
 * and reparenting: Populate sets it up for one or the other, and CreateClass or ReparentClass then
 * passes the choice to the shell's task. RegisterClassDialogs has to run first, since the shell
 * and the class editor reach the dialogs through the pointers it fills.
 */
#include "ide/editors/class_dialogs.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/task_services.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "ide/editors/array_dialogs.h"
#include "ide/editors/class_commands.h"
#include "ide/shell/about_box.h"
#include "ide/shell/app.h"
#include "ide/shell/dev_window.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "marshal/marshal.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "task/apl_task.h"
#include "widgets/controls/application.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/list_box.h"

namespace {

// Create-class dialog.
constexpr PaneIDT kCaption = 5004, kClassNameEdit = 5005, kListCaption = 5006, kParents = 5007,
                  kClassNameLabel = 5008;
// New-member dialog.
constexpr PaneIDT kMemberName = 5004, kPrompt = 5005;

constexpr int kClassListCategory = 2;  // CountNames and ListNames: the classes
constexpr int kReparentLabelLeft = 65;
// A TColor holds blue in its high byte and red in its low one, so this value is pure blue.
constexpr uint32_t kBlue = 0xFF0000;
constexpr const char* kNoParent = "<None>";
constexpr const char* kErrorTitle = "KOVA Error";
constexpr int kErrorBox = 65;  // OK, the stop icon
constexpr int kOK = 1, kRefused = 12, kNoMemory = 68, kCancelled = 120;
constexpr int kDescendedResult = 12;

// Gives back its argument so that the constructor can call it inside the base-class initialiser:
// the layout is then registered before TAPLStdDialog receives the id.
ResIDT CreateClassLayout(ResIDT id) {
  AddStdDialogLayout(id, 360, 310, "Create class", [](LLayoutWriter& w, LStream& s) {
    WriteDialogLabel(w, s, StdDialogPane(kCaption, 16, 14, 80, 18), "New class:", "Label1");
    WriteDialogEdit(w, s, StdDialogPane(kClassNameEdit, 100, 12, 244, 20), "EditClassName");
    // Lies over the edit field, at the same left edge and width; Populate shows one of the two and
    // hides the other.
    WriteDialogLabel(w, s, StdDialogPane(kClassNameLabel, 100, 14, 244, 18), "", "LabelClassName");
    WriteDialogLabel(w, s, StdDialogPane(kListCaption, 16, 46, 328, 18), "Parent class:", "Label2");
    WriteDialogList(w, s, StdDialogPane(kParents, 16, 66, 328, 180), "ListParents", false);
  });
  return id;
}

// Pane ids 5004 and 5005 also occur in the create-class layout with other meanings. They do not
// clash, because BoundPane searches within one form.
ResIDT NewMemberLayout(ResIDT id) {
  AddStdDialogLayout(id, 360, 110, "New member", [](LLayoutWriter& w, LStream& s) {
    WriteDialogLabel(w, s, StdDialogPane(kPrompt, 16, 12, 328, 18), "Enter name:", "LabelPrompt");
    WriteDialogEdit(w, s, StdDialogPane(kMemberName, 16, 34, 328, 20), "EditName");
  });
  return id;
}

template <class T>
T* BoundPane(TForm* form, PaneIDT id) {
  // The cast gives null for a control of another type, so a layout that disagrees with its binding
  // throws here and leaves no null field to be met later.
  auto* pane = dynamic_cast<T*>(TControl::FromPane(form->FindPaneByID(id)));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the class dialog is missing");
  pane->Owner = form;
  return pane;
}

void Alert(const char* text) { TApplication::MessageBox(text, kErrorTitle, kErrorBox); }

// A display-encoding text cut to the longest name.
std::string NameText(const char* text) {
  // A null text becomes an empty name, which Populate takes as a request to let the user type one.
  std::string name = text != nullptr ? text : "";
  if (name.size() > TAPLCreateClassDialog::kNameLength) name.resize(TAPLCreateClassDialog::kNameLength);
  return name;
}

// Runs a dialog the caller made and gives back its modal result; a dialog that went away
// during the run counts as cancelled and is left alone.
template <class D>
int RunOnce(std::unique_ptr<D>& dialog) {
  // Taken before the run, because afterwards the dialog may no longer exist to be asked.
  const uint64_t generation = dialog->GetGeneration();
  const int result = dialog->ShowModal();
  // The pointer is let go without deleting, as the form has already been destroyed. The caller's
  // pointer is then null, so a caller must return on a result other than 1 before touching the
  // dialog.
  if (!TForm::FormIsLive(generation)) {
    (void)dialog.release();
    return 2;
  }
  return result;
}

}  // namespace

// --- Create class and reparent -----------------------------------------------------------------

TAPLCreateClassDialog::TAPLCreateClassDialog(TComponent* owner, short resourceId)
    : TAPLStdDialog(owner, CreateClassLayout(resourceId)) {
  // Binds the controls, so it has to come before the fonts are set through them.
  FinishBorlandForm();
  // An owner that is null or not a shell window leaves mShell unset here; AskCreateClass then
  // fills it in.
  if (auto* window = dynamic_cast<TAPLShellWindow*>(owner)) mShell = window->mShell;
  if (MainForm) {
    EditClassName->Font = *MainForm->GetAPLDialogFont();
    ListParents->Font = *MainForm->GetAPLDialogFont();
    LabelClassName->Font = *MainForm->GetAPLDialogFont();
  }
}

void TAPLCreateClassDialog::FinishBorlandForm() {
  Label5004 = BoundPane<TLabel>(this, kCaption);
  EditClassName = BoundPane<TEdit>(this, kClassNameEdit);
  Label5006 = BoundPane<TLabel>(this, kListCaption);
  ListParents = BoundPane<TListBox>(this, kParents);
  LabelClassName = BoundPane<TLabel>(this, kClassNameLabel);
  EditClassName->TabStop = true;
  ListParents->TabStop = true;
  EditClassName->TabOrder = 1;
  ListParents->TabOrder = 2;
  // Keeps the OK button in step with the typed name.
  EditClassName->OnChange = TNotifyEvent(this, &TAPLCreateClassDialog::EditClassNameChange);
}

int TAPLCreateClassDialog::Populate(const char* className, bool reparent) {
  const std::string given = NameText(className);
  if (!given.empty()) {
    // The edit is hidden but still holds the name, because CreateClass and ReparentClass read it
    // from there and not from the label.
    EditClassName->Text = AnsiString(given.c_str());
    EditClassName->Hide();
    LabelClassName->Caption = AnsiString(given.c_str());
    LabelClassName->Font->Color = TColor(kBlue);
    LabelClassName->Show();
    if (reparent) {
      LabelClassName->Left = kReparentLabelLeft;
      Label5004->Caption = AnsiString("Reparent");
      Label5006->Caption = AnsiString("Select new parent:");
      Caption = AnsiString("Reparent class");
    }
  } else {
    EditClassName->Text = AnsiString("");
    EditClassName->Show();
    LCommander::SwitchTarget(EditClassName);
    LabelClassName->Hide();
    // There is no name yet, so OK stays off until EditClassNameChange sees some text.
    GetOKButton()->Enabled = false;
  }

  ListParents->Clear();
  // This entry has to stay in row 0: SelectedParent reads that row as no parent.
  ListParents->Items->Add(AnsiString(kNoParent));
  ListParents->ItemIndex = 0;

  kova::apl_task* task = mShell != nullptr ? mShell->mTask : nullptr;
  // Without a task the dialog still opens, with "<None>" as its sole choice.
  if (task == nullptr) return 0;
  int width = 0;
  const int count = task->CountNames(kClassListCategory, &width);
  if (count <= 0 || width <= 0) return 0;
  std::vector<char> buffer;
  try {
    // One fixed-width row per class and a spare byte: 3 classes at width 8 take 25 bytes.
    buffer.assign(size_t(count) * size_t(width) + 1, ' ');
  } catch (std::bad_alloc const&) {
    kova::out_of_memory("Cannot fetch list of functions", 2);
    return kNoMemory;
  }
  task->ListNames(kClassListCategory, buffer.data(), count * width + 1, count, width);
  // Rows follow one another without terminators, so a name ends at the first blank, at the row's
  // width or at kNameLength. At width 8, row 1 starts at byte 8, and a row holding Tree and four
  // blanks yields "Tree".
  for (int row = 0; row < count; ++row) {
    const char* at = buffer.data() + size_t(row) * size_t(width);
    std::string name;
    for (int i = 0; i < width && name.size() < kNameLength && at[i] != kova::ch::blank; ++i)
      name += char(kova::fontout(uint8_t(at[i])));
    // A class is not offered as its own parent. The comparison comes after fontout, since the
    // given name is in the display encoding too.
    if (name != given) ListParents->Items->Add(AnsiString(name.c_str()));
  }
  return 0;
}

std::string TAPLCreateClassDialog::SelectedParent() {
  const int chosen = ListParents->ItemIndex;
  // No selection (-1) and "<None>" (0) both mean no parent. With three classes listed Count is 4,
  // and rows 1 to 3 name a parent.
  if (chosen <= 0 || chosen >= ListParents->Items->Count) return {};
  return NameText(ListParents->Items->Strings[chosen].c_str());
}

int TAPLCreateClassDialog::CreateClass() {
  kova::apl_task* task = mShell != nullptr ? mShell->mTask : nullptr;
  const std::string name = NameText(EditClassName->Text.c_str());
  const std::string parent = SelectedParent();
  // No parent is passed as a null pointer, not as an empty name.
  const int rc = task != nullptr ? task->CreateEmptyClass(name.c_str(), parent.empty() ? nullptr : parent.c_str())
                                 : kRefused;
  // Whatever code the task gives, a failure is reported here and becomes 12, so the caller sees 0
  // or 12.
  if (rc != 0) {
    Alert("Could not create class");
    return kRefused;
  }
  return 0;
}

// Works on the name Populate left in the hidden edit. Unlike CreateClass, it hands the task's code
// back unchanged.
int TAPLCreateClassDialog::ReparentClass() {
  kova::apl_task* task = mShell != nullptr ? mShell->mTask : nullptr;
  const std::string name = NameText(EditClassName->Text.c_str());
  const std::string parent = SelectedParent();
  const int rc =
      task != nullptr ? task->ReparentClass(name.c_str(), parent.empty() ? nullptr : parent.c_str()) : kRefused;
  if (rc == kDescendedResult) {
    Alert("Could not re-parent - new parent is descended from this class");
  } else if (rc != 0) {
    Alert("Could not set new parent for class");
  }
  return rc;
}

void TAPLCreateClassDialog::EditClassNameChange(TObject*) {
  // Just emptiness is tested here; a name the task refuses shows up as CreateClass's failure
  // message.
  GetOKButton()->Enabled = std::strlen(EditClassName->Text.c_str()) > 0;
}

bool TAPLCreateClassDialog::ObeyCommand(CommandT command, void* param) {
  if (ClosePending()) return true;
  // The editor dialogs' shared commands come before the form's own. FindCommandStatus asks in the
  // same order, so a command's state comes from the side that would obey it.
  if (ObeyEditorDialogCommand(command, this)) return true;
  return TForm::ObeyCommand(command, param);
}

void TAPLCreateClassDialog::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                              std::string& name) {
  if (ClosePending()) return;
  if (EditorDialogCommandStatus(command, enabled, name)) return;
  TForm::FindCommandStatus(command, enabled, usesMark, mark, name);
}

// --- New member --------------------------------------------------------------------------------

TAPLNewMemberDialog::TAPLNewMemberDialog(TComponent* owner, short resourceId)
    : TAPLStdDialog(owner, NewMemberLayout(resourceId)) {
  // Fields are bound here; the caller sets the caption and prompt afterwards.
  FinishBorlandForm();
}

void TAPLNewMemberDialog::FinishBorlandForm() {
  EditName = BoundPane<TEdit>(this, kMemberName);
  LabelPrompt = BoundPane<TLabel>(this, kPrompt);
  EditName->TabStop = true;
  if (MainForm) EditName->Font = *MainForm->GetAPLDialogFont();
  // Typing can start at once, without a click into the field.
  LCommander::SwitchTarget(EditName);
}

bool TAPLNewMemberDialog::ObeyCommand(CommandT command, void* param) {
  if (ClosePending()) return true;
  if (ObeyEditorDialogCommand(command, this)) return true;
  return TForm::ObeyCommand(command, param);
}

void TAPLNewMemberDialog::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                            std::string& name) {
  if (ClosePending()) return;
  if (EditorDialogCommandStatus(command, enabled, name)) return;
  TForm::FindCommandStatus(command, enabled, usesMark, mark, name);
}

// --- Entry points ------------------------------------------------------------------------------

int AskCreateClass(APLShell* shell, const char* name) {
  std::unique_ptr<TAPLCreateClassDialog> dialog;
  try {
    // Only a failed allocation is caught: the exception BoundPane throws for a missing pane passes
    // on to the caller.
    dialog = std::make_unique<TAPLCreateClassDialog>(shell != nullptr ? shell->mSessionWindow : nullptr,
                                                     TAPLCreateClassDialog::kResourceID);
  } catch (std::bad_alloc const&) {
    kova::out_of_memory("Can't create dialog", 2);
    return kNoMemory;
  }
  // A dialog made without an owner window still works through the shell's task.
  if (dialog->mShell == nullptr) dialog->mShell = shell;
  dialog->Populate(name, false);
  // Cancelling and a dialog that vanished during its run both give 120.
  if (RunOnce(dialog) != kOK) return kCancelled;
  // The modal run leaves the form in existence, so its controls can still be read; the unique_ptr
  // destroys it on return.
  return dialog->CreateClass();
}

// Empty when the dialog could not be made or was not confirmed. After OK it holds the task's code,
// which may itself be a failure.
std::optional<int> AskReparentClass(TComponent* owner, const char* className) {
  std::unique_ptr<TAPLCreateClassDialog> dialog;
  try {
    dialog = std::make_unique<TAPLCreateClassDialog>(owner, TAPLCreateClassDialog::kResourceID);
  } catch (std::bad_alloc const&) {
    kova::out_of_memory("Can't create dialog", 2);
    return std::nullopt;
  }
  dialog->Populate(className, true);
  if (RunOnce(dialog) != kOK) return std::nullopt;
  return dialog->ReparentClass();
}

int RunNewMemberDialog(TComponent* owner, const char* caption, const char* prompt, std::string& name) {
  // Cleared first, so that a caller gets no old text back with -1 or 2.
  name.clear();
  std::unique_ptr<TAPLNewMemberDialog> dialog;
  try {
    dialog = std::make_unique<TAPLNewMemberDialog>(owner, TAPLNewMemberDialog::kResourceID);
  } catch (std::bad_alloc const&) {
    // Nothing is reported here, since AskNewMember shows its own message for -1.
    return -1;
  }
  // These replace the general wording of the layout, so one dialog serves both methods and
  // properties.
  dialog->Caption = AnsiString(caption);
  dialog->LabelPrompt->Caption = AnsiString(prompt);
  if (RunOnce(dialog) != kOK) return 2;
  name = NameText(dialog->EditName->Text.c_str());
  return 1;
}

void RegisterClassDialogs() {
  // The shell calls through this static pointer, the class editor through the hooks below.
  APLShell::sAskCreateClass = &AskCreateClass;
  // The class editor's questions.
  ClassDialogHooks& hooks = class_dialog_hooks();
  hooks.askCreateClass = &AskCreateClass;
  hooks.askMemberName = [](TAPLShellWindow* owner, const char* caption, const char* prompt, std::string& name) {
    return RunNewMemberDialog(owner, caption, prompt, name);
  };
  // The reparent dialog reports its own failures: nothing more for the editor to do then.
  hooks.reparentClass = [](TAPLShellWindow* owner, const char* className) {
    // Tests whether there is a result, not what it is: after OK a code of 12 still answers 1, and
    // the editor refreshes its view. A dialog that could not be made answers 2, after
    // out_of_memory has reported it.
    return AskReparentClass(owner, className) ? 1 : 2;
  };
}
