/*
 * Connects the window and debug preference sheets to the form's own copy of the settings, mPrefs.
 * Click handlers copy controls into mPrefs, the refresh methods copy it back, and the default
 * methods load it from the default settings before refreshing. A defaults button instead opens a
 * modal sample window and takes its final rectangle. One row number indexes the table, the makers
 * and the buttons, so all three must keep the same order.
 */
#include "ide/tools/window_debug_sheet.h"

#include <cstring>
#include <new>
#include <string>

#include "core/task_services.h"
#include "ide/editors/function_edit_window.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_text.h"
#include "ide/tools/preferences_dialog.h"
#include "platform/window.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/form_button.h"

using kova::kova_settings;

// Each row names its four settings by member pointers, which lets one handler and one loop serve
// the four kinds of window.
const SampleWindowRowInfo kSampleWindows[kSampleWindowRows] = {
    {kPrefSessionWinDefaultsButton, WindowKind::Session, "Sample APL session window",
     &kova_settings::session_win_default_x, &kova_settings::session_win_default_y,
     &kova_settings::session_win_default_w, &kova_settings::session_win_default_h},
    {kPrefEditWinDefaultsButton, WindowKind::FunctionText, "Sample APL edit window",
     &kova_settings::edit_win_default_x, &kova_settings::edit_win_default_y, &kova_settings::edit_win_default_w,
     &kova_settings::edit_win_default_h},
    {kPrefDebugWinDefaultsButton, WindowKind::Debug, "Sample APL debug window",
     &kova_settings::debug_win_default_x, &kova_settings::debug_win_default_y,
     &kova_settings::debug_win_default_w, &kova_settings::debug_win_default_h},
    {kPrefWatchWinDefaultsButton, WindowKind::Watch, "Sample APL watch window",
     &kova_settings::watch_win_default_x, &kova_settings::watch_win_default_y,
     &kova_settings::watch_win_default_w, &kova_settings::watch_win_default_h},
};

const char kSampleWindowHint[] =
    "Move and resize the sample window in the normal way\r\nto define the default position and size.\r\n\r\n"
    "Close the window when done.";
// The same advice as the hint without the line break inside the sentence, because the view that
// shows it wraps words itself.
const char kSampleWindowText[] =
    "Move and resize the sample window in the normal way to define the default position and size.\r\n\r\n"
    "Close the window when done.";

namespace {

// The layout of the text window that stands for a kind whose own window is not there.
constexpr ResIDT kSampleTextLayoutID = ResIDT(kPreferencesDialogID * 10 + kPreferencesSheetCount);
// The edit window's sample has a layout of its own.
constexpr ResIDT kSampleEditLayoutID = 1008;
// The window class of a movable modal window.
constexpr uint32_t kMovableModal = windAttr_Modal | windAttr_TitleBar;

TAPLShellText* PlainTextSample(TComponent* owner, WindowKind kind) {
  AddShellTextLayout(kSampleTextLayoutID, 420, 260, "Sample");
  auto* window = new TAPLShellText(owner, kSampleTextLayoutID);
  // The class is the plain text window, so the kind it stands for has to be recorded here.
  window->mWindowKind = int32_t(kind);
  return window;
}

}  // namespace

// Returns a reference to the stored maker, so a caller can put another in its place and later
// clicks use that one. The table is built on the first call. The row is not checked and must be a
// valid index.
SampleWindowMaker& SampleWindowMakerFor(SampleWindowRow row) {
  static SampleWindowMaker makers[kSampleWindowRows] = {
      [](TComponent* owner) -> TAPLShellText* { return new TAPLSessionWin(owner); },
      [](TComponent* owner) -> TAPLShellText* { return new TAPLEditWin(owner, kSampleEditLayoutID); },
      [](TComponent* owner) { return PlainTextSample(owner, WindowKind::Debug); },
      [](TComponent* owner) { return PlainTextSample(owner, WindowKind::Watch); },
  };
  return makers[int(row)];
}

void TAPLPreferencesForm::BindWindowDebugSheets() {
  for (TButton* button : {SessionWinDefaultsButton, EditWinDefaultsButton, DebugWinDefaultsButton,
                          WatchWinDefaultsButton})
    button->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::WinDefaultsButtonClick);
  EditWinShrinkCheckBox->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::EditWinShrinkCheckBoxClick);
  WatchWinShrinkCheckBox->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::WatchWinShrinkCheckBoxClick);
  SaveWinPositionsCheckBox->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::SaveWinPositionsCheckBoxClick);
  // The three radio buttons share one handler, which looks at their checked state and not at the
  // sender.
  for (TRadioButton* radio : {DebugErrorReportRadioButton, DebugErrorDebugRadioButton, DebugErrorAskRadioButton})
    radio->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::DebugErrorRadioButtonClick);
}

// Lets the user set a default rectangle by moving a sample window. The steps are finding the row,
// making and preparing the window, running it modally and reading its place back.
void TAPLPreferencesForm::WinDefaultsButtonClick(TObject* sender) {
  TButton* const buttons[kSampleWindowRows] = {SessionWinDefaultsButton, EditWinDefaultsButton,
                                               DebugWinDefaultsButton, WatchWinDefaultsButton};
  int row = -1;
  for (int i = 0; i < kSampleWindowRows; ++i)
    if (sender == static_cast<TObject*>(buttons[i])) row = i;
  // A sender that is none of the four buttons leaves the row at -1, which must not reach the
  // table.
  if (row < 0) return;
  SampleWindowRowInfo const& info = kSampleWindows[row];
  SampleWindowMaker const& make = SampleWindowMakerFor(SampleWindowRow(row));

  TAPLShellText* window = nullptr;
  try {
    // An empty maker leaves the window null, which ends in the same failure message as an
    // exception.
    if (make) window = make(this);
    if (window) window->SetWindowTitle(info.title);
  } catch (std::bad_alloc const&) {
  } catch (LException const&) {
  }
  // The title is read back because an exception may come after the window was made. A window
  // without its title counts as failed, and deleting a null pointer does nothing.
  if (!window || std::strcmp(window->GetWindowTitle(), info.title) != 0) {
    delete window;
    kova::out_of_memory("Cannot create sample window", 2);
    return;
  }

  window->Hide();
  window->MakePreview();
  // It belongs to the first task's shell, but is on none of its lists: no walk or
  // broadcast of the shell reaches it, and it never calls the shell.
  if (first_apl_shell) {
    window->mShell = first_apl_shell;
    window->SetTask(first_apl_shell->mTask);
  }
  // `info.w` is read first, so this is the field of mPrefs that the row names. A width of 0 means
  // no default is stored, and the window keeps the size it was made with.
  if (mPrefs.*info.w != 0) {
    window->Left = mPrefs.*info.x;
    window->Top = mPrefs.*info.y;
    window->Width = mPrefs.*info.w;
    window->Height = mPrefs.*info.h;
  }
  window->Hint = AnsiString(kSampleWindowHint);
  window->ShowHint = true;

  VRichEdit* view = window->Contents;
  // Protection is lifted first so that the text can be replaced.
  view->ProtectText(false);
  view->Clear();
  std::string text = kSampleWindowText;
  view->InsertText(text.data(), int(text.size()), 0);
  view->WordWrap = true;
  view->SetHangingIndent(0);
  // Selection and scrolling go back to the start after the insertion, so the advice is seen from
  // its first line.
  view->SetSelectionRange(0, 0);
  view->ShowCharPosition(0);

  window->SetAttribute(kMovableModal);
  window->Select();
  // Control comes back only when the modal window is done, so the lines below read the place the
  // user left it in. The object must still exist then; it is deleted here, after the reading.
  window->ShowModal();

  mPrefs.*info.x = window->Left;
  mPrefs.*info.y = window->Top;
  mPrefs.*info.w = window->Width;
  mPrefs.*info.h = window->Height;
  // The shell is detached before the deletion, so a destructor that lets go of its shell finds
  // none. The sample was lent the shell and never joined it.
  window->mShell = nullptr;
  delete window;
}

void TAPLPreferencesForm::EditWinShrinkCheckBoxClick(TObject*) {
  mPrefs.edit_win_default_shrink = EditWinShrinkCheckBox->Checked;
}

void TAPLPreferencesForm::WatchWinShrinkCheckBoxClick(TObject*) {
  mPrefs.watch_win_default_shrink = WatchWinShrinkCheckBox->Checked;
}

void TAPLPreferencesForm::SaveWinPositionsCheckBoxClick(TObject*) {
  mPrefs.save_window_positions = SaveWinPositionsCheckBox->Checked;
}

// Report, debug and ask are stored as 0, 1 and 2. If none is checked the setting keeps its value.
void TAPLPreferencesForm::DebugErrorRadioButtonClick(TObject*) {
  if (DebugErrorReportRadioButton->Checked) mPrefs.function_error_action = 0;
  else if (DebugErrorDebugRadioButton->Checked) mPrefs.function_error_action = 1;
  else if (DebugErrorAskRadioButton->Checked) mPrefs.function_error_action = 2;
}

void TAPLPreferencesForm::RefreshWindowSheet() {
  EditWinShrinkCheckBox->Checked = mPrefs.edit_win_default_shrink;
  WatchWinShrinkCheckBox->Checked = mPrefs.watch_win_default_shrink;
  SaveWinPositionsCheckBox->Checked = mPrefs.save_window_positions;
}

void TAPLPreferencesForm::RefreshDebugSheet() {
  switch (mPrefs.function_error_action) {
    case 1:
      DebugErrorDebugRadioButton->Checked = true;
      break;
    case 2:
      DebugErrorAskRadioButton->Checked = true;
      break;
    // A value other than 1 or 2 is shown as Report, while mPrefs itself is not changed here.
    default:
      DebugErrorReportRadioButton->Checked = true;
      break;
  }
}

void TAPLPreferencesForm::DefaultWindowSheet() {
  kova_settings const& d = kova::default_settings();
  // Four rows of four fields reset 16 settings through the member pointers, so a row added to the
  // table is covered without a change here.
  for (SampleWindowRowInfo const& row : kSampleWindows)
    for (auto field : {row.x, row.y, row.w, row.h}) mPrefs.*field = d.*field;
  mPrefs.edit_win_default_shrink = d.edit_win_default_shrink;
  mPrefs.watch_win_default_shrink = d.watch_win_default_shrink;
  mPrefs.save_window_positions = d.save_window_positions;
  // Only the three check boxes need refreshing; the rectangles are next read from mPrefs when a
  // sample window opens.
  RefreshWindowSheet();
}

void TAPLPreferencesForm::DefaultDebugSheet() {
  mPrefs.function_error_action = kova::default_settings().function_error_action;
  RefreshDebugSheet();
}
