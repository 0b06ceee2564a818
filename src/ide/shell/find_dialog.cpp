/*
 * Writes the find dialog's layout as a window resource, then ties the panes made from it to typed
 * members and handles the dialog's events. AddFindDialogLayout has to run before a dialog is
 * constructed on that resource number, and the two must agree on pane numbers and classes. The
 * dialog itself does no searching: its buttons hand the click to the text window in the static
 * mTarget, and do nothing when there is none. Activation and each edit of either text run the same
 * enabling rules, which compare the target's selection with the search text.
 */
#include "ide/shell/find_dialog.h"

#include <algorithm>
#include <initializer_list>

#include "host/regex.h"
#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_services.h"
#include "ide/shell/shell_text.h"
#include "platform/registrar.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/window.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"

TAPLFindDialog* APLFindDialog = nullptr;

namespace {

constexpr CommandT kCloseWindowCommand = 13100;
constexpr CommandT kKeyboardSwitchCommand = CommandT(ShellTextCommand::UseAPLKeyboard);
constexpr PaneIDT kFindButtonPane = 5001, kCloseButtonPane = 5002, kHelpButtonPane = 5003;
constexpr int kWidth = 440, kHeight = 250;
// The largest value the signed 16-bit limit field of the edit record can hold.
constexpr int16_t kMaxSearchText = 32767;

// The writes here, as in the other Write functions, form one record read back by position, so
// their order and widths are fixed: adding, dropping or resizing one shifts everything after it.
void WriteLabel(LLayoutWriter& w, LStream& s, PaneIDT id, int left, int top, int width, const char* text,
                const char* name) {
  w.BeginObject(FourCC("TLAB"));
  WritePaneInfo(s, StdDialogPane(id, left, top, width, 16));
  for (int i = 0; i < 4; ++i) s.WriteInt32(0);
  s.WritePString(text);
  s.WriteInt16(0);
  s.WritePString(name);
  s.WriteUInt8(0);  // AutoSize
  s.WriteUInt8(0);  // WordWrap
  w.EndObject();
}

// A check box or radio button: its control record with the value (1: on), then its name.
void WriteToggle(LLayoutWriter& w, LStream& s, ClassIDT cls, PaneIDT id, int left, int top, int width,
                 const char* title, bool on, const char* name) {
  w.BeginObject(cls);
  WritePaneInfo(s, StdDialogPane(id, left, top, width, 18));
  s.WriteInt32(0);
  // The value is the second of four 32-bit fields: a toggle that is on writes 0, 1, 0, 1 and one
  // that is off writes 0, 0, 0, 1.
  s.WriteInt32(on ? 1 : 0);
  s.WriteInt32(0);
  s.WriteInt32(1);
  s.WritePString(title);
  s.WriteInt16(0);
  s.WritePString(name);
  w.EndObject();
}

// Writes the box alone. The caller opens a BeginSubPanes and EndSubPanes pair right after it to
// put the radio buttons inside.
void WriteGroup(LLayoutWriter& w, LStream& s, PaneIDT id, int left, int top, int width, int height,
                const char* caption, const char* name) {
  w.BeginObject(FourCC("TGRP"));
  WritePaneInfo(s, StdDialogPane(id, left, top, width, height));
  WriteViewInfo(s, SViewInfo{SDimension32{width, height}, {}, {1, 1}, false});
  s.WriteUInt8(1);
  s.WriteInt16(0);
  s.WritePString(caption);
  s.WritePString(name);
  w.EndObject();
}

void WriteButton(LLayoutWriter& w, LStream& s, PaneIDT id, int left, int top, int width, const char* title,
                 const char* name, bool visible = true, bool bottom = false) {
  w.BeginObject(FourCC("TBUT"));
  WriteStdDialogControl(s, StdDialogPane(id, left, top, width, 20, visible, bottom), title, name);
  w.EndObject();
}

void WriteSearchEdit(LLayoutWriter& w, LStream& s, PaneIDT id, int left, int top, int width, const char* name) {
  w.BeginObject(FourCC("TEDT"));
  WritePaneInfo(s, StdDialogPane(id, left, top, width, 20));
  s.WriteInt32(0);
  s.WriteInt32(0);
  s.WriteInt32(0);
  s.WriteInt32(0);
  s.WritePString("");
  s.WriteInt16(0);
  s.WriteInt16(kMaxSearchText);
  s.WriteUInt8(editAttr_AutoScroll);
  s.WriteUInt8(0);  // not a password
  s.WritePString(name);
  w.EndObject();
}

// A missing pane and a pane of another class both end as a null cast, so either throws here
// instead of leaving a null member to be met later.
template <class T>
T* Pane(TForm* form, PaneIDT id) {
  auto* pane = dynamic_cast<T*>(form->FindPaneByID(id));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the find dialog is missing");
  return pane;
}

}  // namespace

void AddFindDialogLayout(ResIDT id, const char* title) {
  auto& store = LResourceStore::Application();
  // A second call for the same number returns before writing, so the title given first is the one
  // that stays.
  if (store.Find(FourCC("PPob"), id) != nullptr) return;
  constexpr uint32_t kAttributes = windAttr_Regular | windAttr_CloseBox | windAttr_TitleBar | windAttr_Enabled |
                                  windAttr_Targetable | windAttr_GetSelectClick;
  // The window opens at 140, 120 and reaches 580, 370, from the width of 440 and the height of
  // 250.
  AddFormResources(id, MakeRect(140, 120, 140 + kWidth, 120 + kHeight), title,
                   kAttributes, [](LLayoutWriter& w, LStream& s) {
    // The edits run from 96 to 316 and the side buttons from 330 to 424, which leaves 16 at the
    // right edge. The end-of-text box reaches 366, under those buttons, and fits because they stop
    // at 62 and it starts at 72.
    constexpr int kLabelWidth = 70, kEditLeft = 96, kEditWidth = 220, kSideLeft = 330, kSideWidth = 94;
    WriteLabel(w, s, kFindExtraPane, 16, 18, kLabelWidth, "Find:", "FindLabel");
    WriteSearchEdit(w, s, kFindTextPane, kEditLeft, 16, kEditWidth, "EditFind");
    WriteLabel(w, s, kFindReplaceLabelPane, 16, 46, kLabelWidth, "Replace:", "ReplaceLabel");
    WriteSearchEdit(w, s, kFindReplaceTextPane, kEditLeft, 44, kEditWidth, "EditReplace");
    WriteToggle(w, s, FourCC("TCHK"), kFindWholeWordPane, 16, 76, 140, "Whole word", false, "WholeWordBox");
    WriteToggle(w, s, FourCC("TCHK"), kFindCasePane, 16, 96, 140, "Case sensitive", false, "CaseBox");
    WriteToggle(w, s, FourCC("TCHK"), kFindRegexPane, 16, 116, 150, "Regular expression", false, "RegexBox");
    WriteGroup(w, s, kFindDirectionGroupPane, 170, 72, 70, 68, "Direction", "DirectionGroup");
    w.BeginSubPanes();
    // Positions inside a group count from the group's corner: Up at 8, 22 in the box at 170, 72
    // lands at 178, 94 in the window.
    WriteToggle(w, s, FourCC("TRAD"), kFindUpPane, 8, 22, 56, "Up", false, "RadioButtonUp");
    WriteToggle(w, s, FourCC("TRAD"), kFindDownPane, 8, 42, 56, "Down", true, "RadioButtonDown");
    w.EndSubPanes();
    WriteGroup(w, s, kFindEndGroupPane, 246, 72, 120, 68, "At end of text ", "EndGroup");
    w.BeginSubPanes();
    WriteToggle(w, s, FourCC("TRAD"), kFindWrapPane, 8, 22, 100, "Wrap", true, "WrapButton");
    WriteToggle(w, s, FourCC("TRAD"), kFindStopPane, 8, 42, 100, "Stop", false, "StopButton");
    w.EndSubPanes();
    WriteLabel(w, s, kFindStatusPane, 16, 156, kWidth - 32, "Did not wrap", "StatusLabel");
    WriteButton(w, s, kFindReplacePane, kSideLeft, 14, kSideWidth, "Replace", "ReplaceBtn");
    WriteButton(w, s, kFindReplaceAllPane, kSideLeft, 42, kSideWidth, "Replace All", "ReplaceAllBtn");
    // The bottom row starts at 250 - 16 - 20 = 214. Find then covers 354 to 424 and Close 274 to
    // 344, with a gap of 10 between them.
    const int bottom = kHeight - 16 - 20;
    WriteButton(w, s, kFindButtonPane, kWidth - 16 - 70, bottom, 70, "Find", "OKBtn", true, true);
    WriteButton(w, s, kCloseButtonPane, kWidth - 16 - 150, bottom, 70, "Close", "CancelBtn", true, true);
    WriteButton(w, s, kHelpButtonPane, 16, bottom, 70, "Help", "HelpBtn", false, true);
  });
}

// The pane members get their null initializers only after the base constructor has returned, so
// the binding has to be done from this body, and before the edits are used below.
TAPLFindDialog::TAPLFindDialog(TComponent* owner, short resourceId) : TAPLStdDialog(owner, resourceId) {
  FinishBorlandForm();
  // Without a main form the edits keep the font they were made with.
  if (MainForm) {
    EditFind->Font = *MainForm->GetAPLDialogFont();
    EditReplace->Font = *MainForm->GetAPLDialogFont();
  }
  mRegex = nullptr;
  EditFind->SetFocus();
}

TAPLFindDialog::~TAPLFindDialog() {
  CloseRegex();
  // Another dialog may be the registered one by now, so the global is cleared only when it still
  // points here.
  if (APLFindDialog == this) APLFindDialog = nullptr;
}

// Looks up every pane the class uses, makes the dialog the owner of the controls and connects the
// events. A pane that is absent throws out of the constructor.
void TAPLFindDialog::FinishBorlandForm() {
  OnActivate = TNotifyEvent(this, &TAPLFindDialog::FormActivate);
  // The base binds OK and Cancel to the virtual OKBtnClick and CancelBtnClick.
  ReplaceBtn = Pane<TButton>(this, kFindReplacePane);
  ReplaceAllBtn = Pane<TButton>(this, kFindReplaceAllPane);
  EditFind = Pane<TEdit>(this, kFindTextPane);
  EditReplace = Pane<TEdit>(this, kFindReplaceTextPane);
  WholeWordBox = Pane<TCheckBox>(this, kFindWholeWordPane);
  CaseBox = Pane<TCheckBox>(this, kFindCasePane);
  DirectionGroup = Pane<TGroupBox>(this, kFindDirectionGroupPane);
  ExtraPane = Pane<LPane>(this, kFindExtraPane);
  ReplaceLabel = Pane<TLabel>(this, kFindReplaceLabelPane);
  RadioButtonUp = Pane<TRadioButton>(this, kFindUpPane);
  RadioButtonDown = Pane<TRadioButton>(this, kFindDownPane);
  EndGroup = Pane<TGroupBox>(this, kFindEndGroupPane);
  WrapButton = Pane<TRadioButton>(this, kFindWrapPane);
  StopButton = Pane<TRadioButton>(this, kFindStopPane);
  StatusLabel = Pane<TLabel>(this, kFindStatusPane);
  RegexBox = Pane<TCheckBox>(this, kFindRegexPane);
  for (TComponent* c : std::initializer_list<TComponent*>{
           ReplaceBtn, ReplaceAllBtn, EditFind, EditReplace, WholeWordBox, CaseBox, DirectionGroup, ReplaceLabel,
           RadioButtonUp, RadioButtonDown, EndGroup, WrapButton, StopButton, StatusLabel, RegexBox})
    c->Owner = this;
  // This pane is bound as a plain LPane, so it gets an owner only if a control stands behind it.
  if (TControl* extra = TControl::FromPane(ExtraPane)) extra->Owner = this;

  RadioButtonUp->OnClick = TNotifyEvent(this, &TAPLFindDialog::RadioButtonUpClick);
  RadioButtonDown->OnClick = TNotifyEvent(this, &TAPLFindDialog::RadioButtonDownClick);
  ReplaceBtn->OnClick = TNotifyEvent(this, &TAPLFindDialog::ReplaceBtnClick);
  ReplaceAllBtn->OnClick = TNotifyEvent(this, &TAPLFindDialog::ReplaceAllBtnClick);
  // Both edits share one handler, so a change to either text resets the status line and recomputes
  // the buttons.
  EditFind->OnChange = TNotifyEvent(this, &TAPLFindDialog::EditFindChange);
  EditReplace->OnChange = TNotifyEvent(this, &TAPLFindDialog::EditFindChange);
  // Up and Down, Wrap and Stop: each pair a radio group of its box (made inside it).
  StatusLabel->Enabled = false;
}

void TAPLFindDialog::OKBtnClick(TObject* sender) {
  if (mTarget) mTarget->FindDialogFind(sender);
}

void TAPLFindDialog::ReplaceBtnClick(TObject* sender) {
  if (mTarget) mTarget->FindDialogReplace(sender);
}

void TAPLFindDialog::ReplaceAllBtnClick(TObject* sender) {
  if (mTarget) mTarget->FindDialogReplaceAll(sender);
}

void TAPLFindDialog::CancelBtnClick(TObject*) { Close(); }

// Going up, the search runs out at the start of the text, so the caption of the Wrap and Stop box
// follows the direction. The layout's own caption fits Down, which is on at first.
void TAPLFindDialog::RadioButtonUpClick(TObject*) { EndGroup->Caption = AnsiString("At start of text "); }

void TAPLFindDialog::RadioButtonDownClick(TObject*) { EndGroup->Caption = AnsiString("At end of text "); }

// A wrap reported for the previous text says nothing about the new one, so the status goes back to
// its greyed wording before the buttons are refreshed.
void TAPLFindDialog::EditFindChange(TObject* sender) {
  SetStatus("Did not wrap", false);
  FormActivate(sender);
}

void TAPLFindDialog::FormActivate(TObject*) {
  // Having no target counts as read-only. The test order keeps a null mTarget from being followed,
  // and a false result guarantees a target for the code below.
  const bool readOnly = mTarget == nullptr || mTarget->Contents->ReadOnly;
  const std::string text = FindText();
  const bool some = !text.empty();
  GetOKButton()->Enabled = some && mTarget != nullptr;
  ReplaceAllBtn->Enabled = some && !readOnly;
  bool replace = false;
  // Replace is offered only when the target's current selection is itself the search text, so that
  // it acts on a match.
  if (some && !readOnly) {
    VRichEdit* view = mTarget->Contents;
    const int total = view->GetTextLen();
    // Both ends are held inside the text before the copy. With 10 characters, a start of 8 and a
    // length of 5, the start stays 8 and the length becomes 2.
    const int start = std::clamp(int(view->SelStart), 0, total);
    const int length = std::clamp(int(view->SelLength), 0, total - start);
    const std::string selected(view->GetPointerToText() + start, size_t(length));
    if (CaseBox->Checked) {
      replace = selected == text;
    } else {
      // Equal sizes are required first, which also keeps the index within both strings. "Foo"
      // matches "fOO", but not "foo" with a space after it.
      replace = selected.size() == text.size();
      for (size_t i = 0; replace && i < text.size(); ++i) {
        // Folds A to Z only, so 'A' (65) becomes 'a' (97); any other byte has to match exactly.
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        replace = fold(selected[i]) == fold(text[i]);
      }
    }
  }
  ReplaceBtn->Enabled = replace;
  ReplaceLabel->Enabled = !readOnly;
  EditReplace->Enabled = !readOnly;
}

bool TAPLFindDialog::ObeyCommand(CommandT command, void* param) {
  // Once a close is pending, commands are reported as handled and nothing is run on the dialog.
  if (ClosePending()) return true;
  if (command == kCloseWindowCommand) {
    CancelBtnClick(this);
    return true;
  }
  if (command == kKeyboardSwitchCommand) {
    ShellServices& s = shell_services();
    // The argument depends on the setting as it stands before the switch: 4 while the APL keyboard
    // is on, 3 while it is off. The service is optional and skipped when unset.
    if (s.setKeyboardLayout) s.setKeyboardLayout(kova::settings().apl_keyboard ? 4 : 3);
    if (first_apl_shell) first_apl_shell->BroadcastMsg(WindowKind::Any, ShellMessage::KeyboardChanged);
    return true;
  }
  return TAPLStdDialog::ObeyCommand(command, param);
}

// Has to cover the same two commands that ObeyCommand handles itself; others go to the base in
// both methods.
void TAPLFindDialog::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                       std::string& name) {
  if (command == kCloseWindowCommand) {
    enabled = true;
    return;
  }
  if (command == kKeyboardSwitchCommand) {
    enabled = true;
    // The name says what the command will do, so it is the opposite of the current setting.
    name = kova::settings().apl_keyboard ? "Switch to Non-APL Keyboard" : "Switch to APL Keyboard";
    return;
  }
  TAPLStdDialog::FindCommandStatus(command, enabled, usesMark, mark, name);
}

std::string TAPLFindDialog::FindText() const { return EditFind->GetText(); }

std::string TAPLFindDialog::ReplaceText() const { return EditReplace->GetText(); }

void TAPLFindDialog::SetFindText(const std::string& text) { EditFind->SetText(text); }

void TAPLFindDialog::SetStatus(const std::string& text, bool enabled) {
  StatusLabel->Caption = AnsiString(text.c_str());
  StatusLabel->Enabled = enabled;
}

// Resetting the pointer lets this run again, from CompileRegex or the destructor, without closing
// the same handle twice.
void TAPLFindDialog::CloseRegex() {
  kova::regex_close_search(mRegex);
  mRegex = nullptr;
}

bool TAPLFindDialog::CompileRegex() {
  // The previous expression is released first, so after a failed compile mRegex is null and not a
  // stale handle.
  CloseRegex();
  const int flags = kova::rxf::multiline | (CaseBox->Checked ? 0 : kova::rxf::caseless);
  mRegex = kova::regex_open_search(FindText().c_str(), flags, nullptr);
  return mRegex != nullptr;
}

void TAPLFindDialog::ShowForSearch() {
  Show();
  Select();
  EditFind->SetFocus();
  // With the whole text selected, typing replaces the previous search, while Find can still repeat
  // it unchanged.
  EditFind->SelectAll();
}
