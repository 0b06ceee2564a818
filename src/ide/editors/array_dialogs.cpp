/*
 * Builds and runs the array editor's modal forms: one asks for a count and an axis, for inserting
 * or deleting rows and columns, the other for a type, rank, shape and fill. A layout function
 * writes the pane records first, as an argument of the base constructor; FinishBorlandForm then
 * finds the panes by their IDs and connects the handlers, and the constructor fills in starting
 * values. Typed numbers are checked when an edit is left and again before OK sets ModalResult, so
 * the caller reads values within range. The array itself is only read here, to start the form and
 * to word a warning.
 */
#include "ide/editors/array_dialogs.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "core/primitives.h"
#include "host/settings.h"
#include "ide/editors/array_working_copy.h"
#include "ide/shell/about_box.h"
#include "ide/shell/dev_window.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_services.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "widgets/controls/application.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/services.h"

namespace {

namespace ty = kova::ty;

// Insert and delete dialogs.
constexpr PaneIDT kRows = 5005, kColumns = 5006, kAfter = 5007, kCountLabel = 5008, kPosition = 5010,
                  kCount = 5032, kCountArrows = 5033;
// Array dialog.
constexpr PaneIDT kTypeLabel = 5004, kRankLabel = 5005, kShapeLabel = 5006, kFillLabel = 5007, kType = 5008,
                  kRank = 5009, kFill = 5015, kFirstAxis = 5032;  // spins 5032, 5034 … arrows one above

constexpr int32_t kLargestAxis = 2147483647;
constexpr int kWarningBox = 130;  // OK and Cancel, the caution icon
constexpr int kCancelAnswer = 2;
constexpr const char* kWarningTitle = "KOVA Warning";

// Keys of a spin edit.
constexpr char kBackspace = 8, kTab = 9, kLineFeed = 10, kReturn = 13, kLeftArrow = 28, kRightArrow = 29,
               kDelete = 127;

// The position in this list is the type index used throughout: by TypeIndex, ConversionWarning and
// both fill lists, whose entries must keep the same order.
const char* const kTypeNames[] = {"Character", "Numeric", "Nested/Mixed", "Object reference"};
const char* const kRankNames[] = {"0 (Scalar)", "1 (Vector)", "2 (Matrix)", "3", "4", "5"};
// Fill items 0 and 1 by type; item 2 is the same for all.
const char* const kAllFill[] = {"All blanks", "All zeroes", "All empty strings", "All null objects"};
const char* const kTakeFill[] = {"Current contents, then blanks (Take)", "Current contents, then zeroes (Take)",
                                 "Current contents, then empty strings (Take)",
                                 "Current contents, then null objects (Take)"};
constexpr const char* kReshapeFill = "Current contents, then wrap (Reshape)";

void WriteSpin(LLayoutWriter& w, LStream& s, SPaneInfo const& info, std::string const& name) {
  w.BeginObject(FourCC("TCSP"));
  WritePaneInfo(s, info);
  for (int i = 0; i < 4; ++i) s.WriteInt32(0);
  s.WritePString("");
  s.WriteInt16(0);
  s.WriteInt16(10);  // the longest text
  s.WriteUInt8(0);
  s.WriteUInt8(0);
  s.WritePString(name);
  w.EndObject();
}

void WriteArrows(LLayoutWriter& w, LStream& s, SPaneInfo const& info, int32_t minimum, int32_t maximum) {
  w.BeginObject(FourCC("TCSA"));
  WritePaneInfo(s, info);
  s.WriteInt32(int32_t(msg_LittleArrows));
  s.WriteInt32(minimum);
  s.WriteInt32(minimum);
  s.WriteInt32(maximum);
  s.WritePString("");
  s.WriteInt16(0);
  w.EndObject();
}

// No entries are written: the list stays empty until the TAPLArrayDialog constructor adds them.
void WriteCombo(LLayoutWriter& w, LStream& s, SPaneInfo const& info, std::string const& name) {
  w.BeginObject(FourCC("TCOM"));
  WritePaneInfo(s, info);
  s.WriteInt32(0);
  s.WriteInt32(1);
  s.WriteInt32(1);
  s.WriteInt32(0);
  s.WritePString("");
  s.WriteInt16(0);
  s.WriteInt16(TComboBox::kItemsMenuID);
  s.WritePString(name);
  w.EndObject();
}

void WriteButton(LLayoutWriter& w, LStream& s, SPaneInfo const& info, std::string const& title,
                 std::string const& name) {
  w.BeginObject(FourCC("TBUT"));
  WriteStdDialogControl(s, info, title, name);
  w.EndObject();
}

// The insert layout and the delete layout: the same panes, the second without the
// second confirming button and the position text.
ResIDT CountDialogLayout(ResIDT id) {
  // Any id but that of the delete dialog gives the insert form. The delete form still gets the
  // After button and the position label, only hidden, because FinishBorlandForm binds both and
  // throws when a pane is missing.
  const bool insert = id != TAPLDeleteDialog::kResourceID;
  constexpr int width = 330, height = 150;
  AddStdDialogLayout(id, width, height, insert ? "Insert" : "Delete", [insert](LLayoutWriter& w, LStream& s) {
    WriteDialogLabel(w, s, StdDialogPane(kCountLabel, 16, 18, 60, 18), insert ? "Insert:" : "Delete:", "Label1");
    WriteSpin(w, s, StdDialogPane(kCount, 80, 16, 60, 20), "SpinEditCount");
    WriteArrows(w, s, StdDialogPane(kCountArrows, 142, 16, 16, 20), 1, TAPLInsertDialog::kMaxCount);
    WriteDialogRadio(w, s, StdDialogPane(kRows, 180, 10, 120, 18), "Row", "RadioButtonRow");
    WriteDialogRadio(w, s, StdDialogPane(kColumns, 180, 32, 120, 18), "Column", "RadioButtonCol");
    WriteDialogLabel(w, s, StdDialogPane(kPosition, 16, 62, 300, 18, insert), "before/after current row",
                     "LabelPosition");
    WriteButton(w, s, StdDialogPane(kAfter, width - 16 - 70, height - 16 - 20 - 30, 70, 20, insert, true), "After",
                "AfterBtn");
  });
  return id;
}

ResIDT ArrayDialogLayout() {
  AddStdDialogLayout(TAPLArrayDialog::kResourceID, 440, 230, "Restructure", [](LLayoutWriter& w, LStream& s) {
    WriteDialogLabel(w, s, StdDialogPane(kTypeLabel, 16, 18, 60, 18), "Type:", "Label1");
    WriteCombo(w, s, StdDialogPane(kType, 80, 16, 180, 20), "ComboType");
    WriteDialogLabel(w, s, StdDialogPane(kRankLabel, 16, 48, 60, 18), "Rank:", "Label2");
    WriteCombo(w, s, StdDialogPane(kRank, 80, 46, 120, 20), "ComboRank");
    WriteDialogLabel(w, s, StdDialogPane(kShapeLabel, 16, 80, 60, 18), "Shape:", "Label3");
    // Each axis takes two IDs, the edit at 5032 + 2k and its arrows one above, and
    // FinishBorlandForm uses the same sums to find them. For k = 2 these are 5036 at left 220 and
    // 5037 at left 272.
    for (int k = 0; k < TAPLArrayDialog::kAxes; ++k) {
      const int left = 80 + 70 * k;
      WriteSpin(w, s, StdDialogPane(PaneIDT(kFirstAxis + 2 * k), left, 78, 50, 20),
                "SpinEdit" + std::to_string(k + 1));
      WriteArrows(w, s, StdDialogPane(PaneIDT(kFirstAxis + 2 * k + 1), left + 52, 78, 16, 20), 0, kLargestAxis);
    }
    WriteDialogLabel(w, s, StdDialogPane(kFillLabel, 16, 114, 60, 18), "Fill:", "Label4");
    WriteCombo(w, s, StdDialogPane(kFill, 80, 112, 300, 20), "ComboFill");
  });
  return TAPLArrayDialog::kResourceID;
}

// Turns a pane ID into the control behind the pane. A control of another type fails the cast and
// throws at once, so the dialog code can use the bound pointers without null checks.
template <class T>
T* BoundPane(TForm* form, PaneIDT id) {
  auto* pane = dynamic_cast<T*>(TControl::FromPane(form->FindPaneByID(id)));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the array dialog is missing");
  pane->Owner = form;
  return pane;
}

template <class T>
T* BoundArrows(TForm* form, PaneIDT id) {
  auto* pane = dynamic_cast<T*>(form->FindPaneByID(id));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the array dialog is missing");
  return pane;
}

LPane* OwnedPane(TForm* form, PaneIDT id) {
  LPane* pane = form->FindPaneByID(id);
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the array dialog is missing");
  if (TControl* control = TControl::FromPane(pane)) control->Owner = form;
  return pane;
}

// A spin edit's text read as a whole number (clamped to what 64 bits hold); false when
// it is not one.
bool WholeNumber(std::string const& text, int64_t& value) {
  // Accepts one leading minus and then digits only, so an empty text, a lone minus, a plus sign or
  // a blank fails and leaves value as it was.
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) at = 1;
  if (at >= text.size()) return false;
  int64_t v = 0;
  for (; at < text.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    // The cap keeps the next step in range: at most INT64_MAX / 20 × 10 + 9, about half of what 64
    // bits hold. It is far beyond 32 bits, so CheckSpin still clamps a very long number to the
    // right end.
    v = std::min<int64_t>(v * 10 + (text[at] - '0'), INT64_MAX / 20);
  }
  value = negative ? -v : v;
  return true;
}

// Leaving a spin edit: an empty text gets the value back, a text that is no whole number
// beeps first, a number is clamped to the range and becomes the value.
void CheckSpin(TCSpinEdit* spin) {
  const std::string text = spin->GetText();
  const int32_t current = spin->Value;
  int64_t typed = 0;
  if (text.empty()) {
    spin->Value = current;
  } else if (!WholeNumber(text, typed)) {
    Beep();
    spin->Value = current;
  } else {
    // Clamped in 64 bits before the narrowing cast: 5000000000 in an axis edit becomes 2147483647,
    // where a cast alone would change it to another number.
    spin->Value = int32_t(std::clamp<int64_t>(typed, spin->MinValue, spin->MaxValue));
  }
}

bool IsNumericType(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }

}  // namespace

// Both dialogs ask this first and pass the command on to TForm when it returns false. Closing the
// window counts as Cancel, so the array dialog then closes without its conversion warning.
bool ObeyEditorDialogCommand(CommandT command, TAPLStdDialog* dialog) {
  if (WindowCommand(command) == WindowCommand::CloseWindow) {
    dialog->CancelBtnClick(dialog);
    return true;
  }
  if (ShellTextCommand(command) == ShellTextCommand::UseAPLKeyboard) {
    kova::SetKeyboardLayout(kova::settings().apl_keyboard ? 4 : 3);
    if (first_apl_shell) first_apl_shell->BroadcastMsg(WindowKind::Any, ShellMessage::KeyboardChanged);
    return true;
  }
  return false;
}

// Must know the same commands as ObeyEditorDialogCommand, or the menu state would not match what
// the dialog obeys. For closing, name is left as it came.
bool EditorDialogCommandStatus(CommandT command, bool& enabled, std::string& name) {
  if (WindowCommand(command) == WindowCommand::CloseWindow) {
    enabled = true;
    return true;
  }
  if (ShellTextCommand(command) == ShellTextCommand::UseAPLKeyboard) {
    enabled = true;
    name = kova::settings().apl_keyboard ? "Switch to Non-APL Keyboard" : "Switch to APL Keyboard";
    return true;
  }
  return false;
}

// --- Insert and delete -------------------------------------------------------------------------

TAPLInsertDialog::TAPLInsertDialog(TComponent* owner, short resourceId)
    : TAPLStdDialog(owner, CountDialogLayout(resourceId)) {
  FinishBorlandForm();
  if (resourceId == TAPLDeleteDialog::kResourceID) {
    GetOKButton()->Caption = AnsiString("Delete");
  } else {
    // In the insert form the standard OK button means Before, and the second button, After, gives
    // a different ModalResult.
    GetOKButton()->Caption = AnsiString("Before");
  }
  SpinEditCount->MinValue = 1;
  SpinEditCount->MaxValue = kMaxCount;
  SpinEditCount->Value = 1;
  LCommander::SwitchTarget(SpinEditCount);
  RadioButtonRow->Checked = true;
  LabelPosition->Caption = AnsiString("before/after current row");
  // Lowered only after the starting value is set. From here on CheckSpin keeps a typed 0, so Count
  // can return 0 and a caller must be ready for it.
  SpinEditCount->MinValue = 0;
  SetRadioCaptions();
}

// All panes are bound before the first handler is attached, because one handler uses several of
// them: RadioClick reaches the edit, both radio buttons and the position label.
void TAPLInsertDialog::FinishBorlandForm() {
  RadioButtonRow = BoundPane<TRadioButton>(this, kRows);
  RadioButtonCol = BoundPane<TRadioButton>(this, kColumns);
  AfterBtn = BoundPane<TButton>(this, kAfter);
  Pane5008 = OwnedPane(this, kCountLabel);
  SpinEditCount = BoundPane<TCSpinEdit>(this, kCount);
  SpinArrows = BoundArrows<TCSpinEditArrows>(this, kCountArrows);
  LabelPosition = BoundPane<TLabel>(this, kPosition);
  SpinEditCount->SetLittleArrows(SpinArrows);
  SpinEditCount->TabStop = true;
  SpinEditCount->WantReturns = true;  // Return only brings the captions up to date
  SpinEditCount->OnChange = TNotifyEvent(this, &TAPLInsertDialog::SpinEditCountChange);
  SpinEditCount->OnExit = TNotifyEvent(this, &TAPLInsertDialog::SpinEditCountExit);
  SpinEditCount->OnKeyPress = TKeyPressEvent(this, &TAPLInsertDialog::SpinEditCountKeyPress);
  RadioButtonRow->OnClick = TNotifyEvent(this, &TAPLInsertDialog::RadioButtonRowClick);
  RadioButtonCol->OnClick = TNotifyEvent(this, &TAPLInsertDialog::RadioButtonColClick);
  // Passes the button itself as sender, which is how OKBtnClick tells After from Before.
  AfterBtn->OnClick = [this](TObject*) { OKBtnClick(AfterBtn); };
  mRadioGroup.AddRadio(RadioButtonRow);
  mRadioGroup.AddRadio(RadioButtonCol);
}

bool TAPLInsertDialog::ColumnsChecked() const { return RadioButtonCol->Checked; }

int32_t TAPLInsertDialog::Count() const { return SpinEditCount->Value; }

// Reads the text, not Value, because this also runs while the user types, before CheckSpin has
// accepted anything. An empty text keeps the captions; 1 or 01 gives the singular, and 0 or an
// unreadable text gives the plural.
void TAPLInsertDialog::SetRadioCaptions() {
  const std::string text = SpinEditCount->GetText();
  if (text.empty()) return;
  int64_t n = 0;
  const bool one = WholeNumber(text, n) && n == 1;
  RadioButtonRow->Caption = AnsiString(one ? "Row" : "Rows");
  RadioButtonCol->Caption = AnsiString(one ? "Column" : "Columns");
}

void TAPLInsertDialog::CheckCount() {
  CheckSpin(SpinEditCount);
  SetRadioCaptions();
}

void TAPLInsertDialog::SpinEditCountChange(TObject*) { SetRadioCaptions(); }

void TAPLInsertDialog::SpinEditCountExit(TObject*) { CheckCount(); }

// Setting key to 0 swallows it. Tab, line feed and Return are swallowed too but refresh the
// captions; digits and the editing keys pass, and a minus sign does not.
void TAPLInsertDialog::SpinEditCountKeyPress(TObject*, char& key) {
  switch (key) {
    case kTab:
    case kLineFeed:
    case kReturn:
      SetRadioCaptions();
      key = 0;
      return;
    case kBackspace:
    case kDelete:
    case kLeftArrow:
    case kRightArrow:
      return;
    default:
      if (key < '0' || key > '9') key = 0;
  }
}

void TAPLInsertDialog::RadioClick() {
  CheckCount();
  LabelPosition->Caption =
      AnsiString(RadioButtonRow->Checked ? "before/after current row" : "before/after current column");
}

void TAPLInsertDialog::RadioButtonRowClick(TObject*) { RadioClick(); }

void TAPLInsertDialog::RadioButtonColClick(TObject*) { RadioClick(); }

// The count is checked before ModalResult is set, as the caller reads Count once the dialog ends.
// Any sender but AfterBtn, null included, gives 1, the answer for Before and for Delete.
void TAPLInsertDialog::OKBtnClick(TObject* sender) {
  CheckCount();
  ModalResult = sender != nullptr && dynamic_cast<TButton*>(sender) == AfterBtn ? kInsertAfterResult : 1;
}

bool TAPLInsertDialog::ObeyCommand(CommandT command, void* param) {
  if (ClosePending()) return true;
  if (ObeyEditorDialogCommand(command, this)) return true;
  return TForm::ObeyCommand(command, param);
}

void TAPLInsertDialog::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                         std::string& name) {
  if (ClosePending()) return;
  if (EditorDialogCommandStatus(command, enabled, name)) return;
  TForm::FindCommandStatus(command, enabled, usesMark, mark, name);
}

TAPLDeleteDialog::TAPLDeleteDialog(TComponent* owner) : TAPLInsertDialog(owner, kResourceID) {}

// --- Change of type, rank and shape ------------------------------------------------------------

TAPLArrayDialog::TAPLArrayDialog(TComponent* owner) : TAPLStdDialog(owner, ArrayDialogLayout()) {
  FinishBorlandForm();
  // The owner has to be the working copy for its array to be seen; with another owner, or no
  // array, the form starts as a nested scalar. The pointer is borrowed, so the working copy must
  // keep this block while the dialog is open.
  if (auto* copy = dynamic_cast<kova::ide::ArrayWorkingCopy*>(owner)) mArray = copy->mWorkArray;
  for (const char* name : kTypeNames) ComboType->Items.Add(AnsiString(name));
  for (const char* name : kRankNames) ComboRank->Items.Add(AnsiString(name));
  ComboFill->Items.Add(AnsiString(kAllFill[1]));
  ComboFill->Items.Add(AnsiString(kTakeFill[1]));
  ComboFill->Items.Add(AnsiString(kReshapeFill));
  int type = 2, rank = 0;
  if (mArray != nullptr) {
    const uint8_t t = kova::ide::block_type(mArray);
    type = IsNumericType(t) ? 1 : t == ty::character ? 0 : t == ty::object_ref ? 3 : 2;
    rank = std::min(kova::ide::block_rank(mArray), kAxes);
  }
  ComboType->ItemIndex = type;
  ComboRank->ItemIndex = rank;
  for (int k = 0; k < kAxes; ++k)
    SpinAxis[k]->Value = mArray != nullptr && k < rank ? int32_t(kova::ide::block_axis(mArray, k)) : 1;
  ComboFill->ItemIndex = 1;
  // Called by hand, before OnChange is connected, to bring the fill texts, axis lengths and
  // visible edits in line with the chosen entries.
  ComboTypeChange(ComboType);
  ComboRankChange(ComboRank);
  ComboType->OnChange = TNotifyEvent(this, &TAPLArrayDialog::ComboTypeChange);
  ComboRank->OnChange = TNotifyEvent(this, &TAPLArrayDialog::ComboRankChange);
  OnCloseQuery = TCloseQueryEvent(this, &TAPLArrayDialog::FormCloseQuery);
}

void TAPLArrayDialog::FinishBorlandForm() {
  Pane5004 = OwnedPane(this, kTypeLabel);
  Pane5005 = OwnedPane(this, kRankLabel);
  Pane5007 = OwnedPane(this, kFillLabel);
  LabelShape = OwnedPane(this, kShapeLabel);
  ComboType = BoundPane<TComboBox>(this, kType);
  ComboRank = BoundPane<TComboBox>(this, kRank);
  ComboFill = BoundPane<TComboBox>(this, kFill);
  for (int k = 0; k < kAxes; ++k) {
    SpinAxis[k] = BoundPane<TCSpinEdit>(this, PaneIDT(kFirstAxis + 2 * k));
    SpinArrows[k] = BoundArrows<TCSpinEditArrows>(this, PaneIDT(kFirstAxis + 2 * k + 1));
    SpinAxis[k]->SetLittleArrows(SpinArrows[k]);
    SpinAxis[k]->MinValue = 0;
    SpinAxis[k]->MaxValue = kLargestAxis;
    SpinAxis[k]->TabStop = true;
    SpinAxis[k]->WantReturns = true;  // Return is swallowed, never the default button
    SpinAxis[k]->TabOrder = k + 1;
    SpinAxis[k]->OnKeyPress = TKeyPressEvent(this, &TAPLArrayDialog::SpinEditKeyPress);
    SpinAxis[k]->OnExit = TNotifyEvent(this, &TAPLArrayDialog::SpinEditExit);
  }
}

int TAPLArrayDialog::TypeIndex() const { return ComboType->ItemIndex; }
int TAPLArrayDialog::RankIndex() const { return ComboRank->ItemIndex; }
int TAPLArrayDialog::FillIndex() const { return ComboFill->ItemIndex; }
// axis counts from 0 and should be below RankIndex: a hidden edit keeps whatever length it last
// had.
int32_t TAPLArrayDialog::AxisLength(int axis) const { return SpinAxis[axis]->Value; }

// Without a chosen type, as with index -1, the type falls back to 2, nested. Only the texts of
// fill entries 0 and 1 are exchanged, so the chosen fill index keeps its meaning.
void TAPLArrayDialog::ComboTypeChange(TObject*) {
  int type = ComboType->ItemIndex;
  if (type != 0 && type != 1 && type != 3) {
    type = 2;
    if (ComboType->ItemIndex != type) ComboType->ItemIndex = type;
  }
  ComboFill->Items.Strings[0] = AnsiString(kAllFill[type]);
  ComboFill->Items.Strings[1] = AnsiString(kTakeFill[type]);
}

// Lines the axes up from the last one backwards. A 3 by 4 matrix taken to rank 3 gives axis = 2 -
// 3 + k - 1, that is -1, 0, 1, and so the shape 1 3 4; taken to rank 1 it gives axis 1 and the
// length 4. Lengths typed earlier are overwritten by a change of rank.
void TAPLArrayDialog::ComboRankChange(TObject*) {
  const int r = std::clamp<int>(ComboRank->ItemIndex, 0, kAxes);
  const int rank = mArray != nullptr ? kova::ide::block_rank(mArray) : 0;
  for (int k = 1; k <= kAxes; ++k) {
    TCSpinEdit* spin = SpinAxis[k - 1];
    if (r >= k) {
      const int axis = rank - r + k - 1;
      spin->Value = axis >= 0 && axis < rank ? int32_t(kova::ide::block_axis(mArray, axis)) : 1;
      spin->Show();
    } else {
      spin->Hide();
    }
  }
  if (r >= 1) {
    LabelShape->Show();
  } else {
    LabelShape->Hide();
  }
}

void TAPLArrayDialog::SpinEditKeyPress(TObject*, char& key) {
  if ((key >= '0' && key <= '9') || key == kBackspace || key == kDelete || key == kLeftArrow || key == kRightArrow)
    return;
  key = 0;
}

void TAPLArrayDialog::SpinEditExit(TObject* sender) {
  for (TCSpinEdit* spin : SpinAxis)
    if (sender != nullptr && dynamic_cast<TCSpinEdit*>(sender) == spin) CheckSpin(spin);
}

// Every edit is checked, not just the one left last, before ModalResult offers the shape to the
// caller.
void TAPLArrayDialog::OKBtnClick(TObject*) {
  for (TCSpinEdit* spin : SpinAxis) CheckSpin(spin);
  ModalResult = 1;
}

void TAPLArrayDialog::CancelBtnClick(TObject*) {
  // Set before ModalResult so that FormCloseQuery finds it and lets the dialog close without a
  // question.
  mCancelled = true;
  ModalResult = 2;
}

// An empty string means no warning is due: the type stays in its group, as from integer to
// numeric, or goes to nested. From a nested array the loss is partial, so those texts name only
// the elements that do not fit the new type.
std::string TAPLArrayDialog::ConversionWarning(uint8_t oldType, int typeIndex) {
  const bool toCharacter = typeIndex == 0, toNumeric = typeIndex == 1, toReference = typeIndex == 3;
  if (IsNumericType(oldType)) {
    if (toCharacter) return "Converting numeric array to character - all existing data will be replaced with blanks.";
    if (toReference)
      return "Converting numeric array to object references - all existing data will be replaced with null objects.";
  } else if (oldType == ty::character) {
    if (toNumeric) return "Converting character array to numeric - all existing data will be replaced with zeroes.";
    if (toReference)
      return "Converting character array to object references - all existing data will be replaced with null "
             "objects.";
  } else if (oldType == ty::object_ref) {
    if (toNumeric) return "Converting object array to numeric - all existing data will be replaced with zeroes.";
    if (toCharacter) return "Converting object array to character - all existing data will be replaced with blanks.";
  } else if (oldType == ty::nested) {
    if (toNumeric)
      return "Converting nested array to numeric - elements which are not single numbers will be replaced with "
             "zeroes.";
    if (toReference)
      return "Converting nested array to object references - elements which are not scalar object references "
             "will be replaced with null objects.";
    if (toCharacter)
      return "Converting nested array to character - elements which are not single characters will be replaced "
             "with blanks.";
  }
  return {};
}

// Cancel needs no question, and neither does fill 0, which replaces the whole contents by the
// user's choice.
void TAPLArrayDialog::FormCloseQuery(TObject*, bool& canClose) {
  if (mCancelled || FillIndex() == 0 || mArray == nullptr) return;
  const int rank = kova::ide::block_rank(mArray);
  // An axis of length 0 means the array has no elements to lose. A scalar has no axes, skips the
  // loop and still gets its warning.
  for (int k = 0; k < rank; ++k)
    if (kova::ide::block_axis(mArray, k) == 0) return;
  const std::string warning = ConversionWarning(kova::ide::block_type(mArray), TypeIndex());
  if (warning.empty()) return;
  // Only a refusal writes canClose; the form then stays open so that another type or fill can be
  // chosen.
  if (TApplication::MessageBox(warning.c_str(), kWarningTitle, kWarningBox) == kCancelAnswer) canClose = false;
}

bool TAPLArrayDialog::ObeyCommand(CommandT command, void* param) {
  if (ClosePending()) return true;
  if (ObeyEditorDialogCommand(command, this)) return true;
  return TForm::ObeyCommand(command, param);
}

void TAPLArrayDialog::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                        std::string& name) {
  // While the dialog is closing, the status values stay as the caller passed them in.
  if (ClosePending()) return;
  if (EditorDialogCommandStatus(command, enabled, name)) return;
  TForm::FindCommandStatus(command, enabled, usesMark, mark, name);
}
