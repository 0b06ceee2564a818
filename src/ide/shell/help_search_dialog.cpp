/*
 * Builds the help search window from a layout written in code and passes what the user typed to
 * the help object. The constructor registers the layout, lets the base class build from it, binds
 * the panes to the fields and sets the starting state. The pane numbers are the link between the
 * layout and the binding, so both sides must use the same ones. Button clicks and menu commands
 * meet in the same handlers, and the keyboard command changes a setting shared with the other
 * windows.
 */
#include "ide/shell/help_search_dialog.h"

#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/help.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_services.h"
#include "platform/registrar.h"
#include "platform/stream.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"

namespace {

// Each number is written into the layout once and looked up once in FinishBorlandForm; a pane
// added to one side only makes the constructor throw or stays unbound.
constexpr PaneIDT kWordsPrompt = 5004, kExcludedPrompt = 5005, kMatchPrompt = 5006;
constexpr PaneIDT kWordsField = 5007, kExcludedField = 5008, kAllChoice = 5009, kAnyChoice = 5010;
constexpr CommandT kCloseWindowCommand = 13100;
constexpr CommandT kUseAPLKeyboardCommand = CommandT(ShellTextCommand::UseAPLKeyboard);
// The keyboard modes: APL keeping the standard or unified choice, and not APL.
constexpr int kAPLKeyboard = 3, kNonAPLKeyboard = 4;
constexpr int kWidth = 380, kHeight = 190;

// The values are written without names, so their order and widths are the format: leaving one out
// would shift all that follow.
void WriteField(LLayoutWriter& w, LStream& s, PaneIDT id, int left, int top, int width) {
  w.BeginObject(FourCC("TEDT"));
  WritePaneInfo(s, StdDialogPane(id, left, top, width, 20));
  for (int i = 0; i < 4; ++i) s.WriteInt32(0);  // value message, value, minimum, maximum
  s.WritePString("");                          // the text
  s.WriteInt16(0);                             // text traits
  s.WriteInt16(255);                           // the longest text
  s.WriteUInt8(0);                             // attributes
  s.WriteUInt8(0);                             // not a password
  s.WritePString(id == kWordsField ? "WordsEdit" : "ExcludeEdit");
  w.EndObject();
}

// Serves labels and radio buttons alike. Only a TLAB record carries the two extra bytes, so
// writing them for a TRAD would put bytes into its record that do not belong there.
void WriteCaption(LLayoutWriter& w, LStream& s, ClassIDT cls, PaneIDT id, int left, int top, int width,
                  const char* title, const char* name) {
  w.BeginObject(cls);
  WriteStdDialogControl(s, StdDialogPane(id, left, top, width, 18), title, name);
  if (cls == FourCC("TLAB")) {
    s.WriteUInt8(0);  // not sized to its caption
    s.WriteUInt8(0);  // one line
  }
  w.EndObject();
}

template <class T>
T* FetchPane(TForm* form, PaneIDT id) {
  // The cast gives null for an absent pane as well as for one of another type, so this one test
  // covers both and callers get a usable pointer.
  T* pane = dynamic_cast<T*>(form->FindPaneByID(id));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the help search dialog is missing");
  return pane;
}

}  // namespace

// Positions are left, top, width. A field at 16 with width 348 ends at 364, which leaves the same
// margin of 16 in the window's 380.
void AddHelpSearchDialogLayout() {
  AddStdDialogLayout(TAPLHelpSearchDialog::kLayoutID, kWidth, kHeight, "Search KOVA Help",
                     [](LLayoutWriter& w, LStream& s) {
    WriteCaption(w, s, FourCC("TLAB"), kWordsPrompt, 16, 14, 340, "Find pages containing these words:",
                 "WordsLabel");
    WriteField(w, s, kWordsField, 16, 34, 348);
    WriteCaption(w, s, FourCC("TLAB"), kMatchPrompt, 16, 62, 60, "Match:", "MatchLabel");
    WriteCaption(w, s, FourCC("TRAD"), kAllChoice, 80, 62, 130, "All words", "AllRadio");
    WriteCaption(w, s, FourCC("TRAD"), kAnyChoice, 220, 62, 130, "Any word", "AnyRadio");
    WriteCaption(w, s, FourCC("TLAB"), kExcludedPrompt, 16, 90, 340, "Leave out pages containing:",
                 "ExcludeLabel");
    WriteField(w, s, kExcludedField, 16, 110, 348);
  });
}

// The comma expression registers the layout before the base constructor receives its id;
// registering it in the body would come too late.
TAPLHelpSearchDialog::TAPLHelpSearchDialog(TComponent* owner)
    : TAPLStdDialog(owner, (AddHelpSearchDialogLayout(), kLayoutID)) {
  FinishBorlandForm();
  // Both the main form and its APL font may be absent; the fields then keep the font they were
  // built with.
  if (MainForm != nullptr) {
    if (TFont* font = MainForm->GetAPLDialogFont()) {
      WordsField->Font = *font;
      ExcludedField->Font = *font;
    }
  }
  // The search starts as "All words". FinishBorlandForm must have run by now, since it sets
  // AllChoice and puts both buttons into the group.
  AllChoice->SetValue(1);
  LCommander::SwitchTarget(WordsField);
}

void TAPLHelpSearchDialog::FinishBorlandForm() {
  WordsField = dynamic_cast<TEdit*>(TControl::FromPane(FetchPane<LPane>(this, kWordsField)));
  Pane5004 = FetchPane<LPane>(this, kWordsPrompt);
  Pane5005 = FetchPane<LPane>(this, kExcludedPrompt);
  ExcludedField = dynamic_cast<TEdit*>(TControl::FromPane(FetchPane<LPane>(this, kExcludedField)));
  AllChoice = dynamic_cast<TRadioButton*>(TControl::FromPane(FetchPane<LPane>(this, kAllChoice)));
  AnyChoice = dynamic_cast<TRadioButton*>(TControl::FromPane(FetchPane<LPane>(this, kAnyChoice)));
  Pane5006 = FetchPane<LPane>(this, kMatchPrompt);
  // FetchPane has vouched for the panes, but the casts to control classes can still give null, so
  // the four are tested here before the first use.
  if (!WordsField || !ExcludedField || !AllChoice || !AnyChoice)
    throw LException(err_NilPointer, "a pane of the help search dialog is of another class");
  for (TControl* c : {static_cast<TControl*>(WordsField), static_cast<TControl*>(ExcludedField),
                      static_cast<TControl*>(AllChoice), static_cast<TControl*>(AnyChoice)})
    c->Owner = this;
  // The handlers hold a plain pointer to this dialog, so they must not be called once it is
  // destroyed.
  mOKButton->OnClick = [this](TObject* sender) { OKBtnClick(sender); };
  mCancelBtn->OnClick = [this](TObject* sender) { CancelBtnClick(sender); };
  mRadioGroup.AddRadio(AllChoice);
  mRadioGroup.AddRadio(AnyChoice);
}

void TAPLHelpSearchDialog::OKBtnClick(TObject*) {
  if (HelpObj == nullptr) return;
  // The texts are copied into local strings, so the pointers handed over stay valid for the whole
  // search even if the fields change.
  const std::string words = WordsField->Text.c_str();
  const std::string excluded = ExcludedField->Text.c_str();
  HelpObj->DoSearchMacintoshHelp(words.c_str(), AllChoice->GetValue() != 0, excluded.c_str());
}

void TAPLHelpSearchDialog::CancelBtnClick(TObject*) {
  ModalResult = 2;
  Close();
}

void TAPLHelpSearchDialog::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                             std::string& name) {
  // With a close pending the output arguments stay as the caller set them.
  if (ClosePending()) return;
  if (command == kCloseWindowCommand) {
    enabled = true;
  } else if (command == kUseAPLKeyboardCommand) {
    enabled = true;
    // The name tells what the command will do, not the present state: with the APL keyboard on it
    // offers the non-APL one.
    name = kova::settings().apl_keyboard ? "Switch to Non-APL Keyboard" : "Switch to APL Keyboard";
  } else {
    TForm::FindCommandStatus(command, enabled, usesMark, mark, name);
  }
}

bool TAPLHelpSearchDialog::ObeyCommand(CommandT command, void* param) {
  // Reports the command as handled, so it is dropped and not passed on to the base class.
  if (ClosePending()) return true;
  if (command == kCloseWindowCommand) {
    CancelBtnClick(static_cast<TWinControl*>(this));
    return true;
  }
  if (command == kUseAPLKeyboardCommand) {
    const int mode = kova::settings().apl_keyboard ? kNonAPLKeyboard : kAPLKeyboard;
    // An installed service takes the mode in place of the direct call. The broadcast comes
    // afterwards, so that windows told of the change find the new mode.
    if (auto& set = shell_services().setKeyboardLayout) set(mode);
    else kova::SetKeyboardLayout(mode);
    if (first_apl_shell != nullptr)
      first_apl_shell->BroadcastMsg(WindowKind::Any, ShellMessage::KeyboardChanged);
    return true;
  }
  return TForm::ObeyCommand(command, param);
}
