/*
 * Connects the controls of two preference sheets to mPrefs, the settings copy the dialog edits.
 * Binding comes first, since it tags the library controls with their numbers and installs the
 * handlers. The Refresh methods then carry mPrefs into the controls, and the Default methods load
 * defaults into mPrefs and refresh. Typed text travels back when an edit loses the focus, unless
 * the focus went to the Cancel button. Browse buttons write mPrefs first and show the result,
 * whereas a keymap editor run fills the edit first and has it read back.
 */
#include "ide/tools/library_keyboard_sheet.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "core/task_services.h"
#include "host/host_files.h"
#include "host/host_paths.h"
#include "ide/tools/preferences_dialog.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/controls/form_button.h"

// A row's position must equal its library number. Tags are set from the library field, but the
// browse handler uses the tag as an index into this table, so after a reordering it would show the
// chosen folder in another library's edit.
const LibDirRow _libDirControls[kLibDirRows] = {
    {0, "Lib0Edit", "Lib0Button"}, {1, "Lib1Edit", "Lib1Button"}, {2, "Lib2Edit", "Lib2Button"},
    {3, "Lib3Edit", "Lib3Button"}, {4, "Lib4Edit", "Lib4Button"}, {5, "Lib5Edit", "Lib5Button"},
    {6, "Lib6Edit", "Lib6Button"}, {7, "Lib7Edit", "Lib7Button"}, {8, "Lib8Edit", "Lib8Button"},
    {9, "Lib9Edit", "Lib9Button"},
};

// Returns a reference so that a runner can be installed by assignment. Until then the
// std::function is empty and tests false, which CustomiseKeymap treats as NotMade.
KeymapEditorRunner& KeymapEditorHook() {
  static KeymapEditorRunner runner;
  return runner;
}

TOpenDialog* PreferencesKeymapChooser() {
  static TOpenDialog* chooser = new TOpenDialog(nullptr);  // no owner: it lives for the run
  return chooser;
}

namespace {

// The row a control was tagged with; -1 for none.
int RowOf(TComponent* control) {
  if (control == nullptr) return -1;
  const intptr_t row = control->Tag;
  return row >= 0 && row < kLibDirRows ? int(row) : -1;
}

// Shows the text with the caret after its last character.
void ShowAtEnd(TEdit* edit, std::string const& text) {
  edit->Text = AnsiString(text.c_str(), int(text.size()));
  edit->SelStart = int32_t(text.size());
}

// The setting takes the edit's text when it differs.
void TakeText(std::string& setting, TEdit* edit) {
  const AnsiString& text = edit->Text;
  std::string now(text.c_str(), size_t(text.Length()));
  if (now != setting) setting = now;
}

}  // namespace

void TAPLPreferencesForm::BindLibKeyboardSheets() {
  PreferencesKeymapChooser();
  for (LibDirRow const& row : _libDirControls) {
    // The library controls are looked up by name, and one that is missing or of another type is
    // passed over. The keymap and DozidEva controls below are used without such a check, so they
    // must exist before this runs.
    auto* edit = dynamic_cast<TEdit*>(FindComponent(AnsiString(row.editName)));
    auto* button = dynamic_cast<TButton*>(FindComponent(AnsiString(row.buttonName)));
    if (edit) {
      edit->Tag = row.library;
      edit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::LibNEditExit);
    }
    if (button) {
      button->Tag = row.library;
      button->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::LibNBrowseButtonClick);
    }
  }
  StdKeymapEdit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::StdKeymapEditExit);
  UniKeymapEdit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::UniKeymapEditExit);
  StdKeymapBrowseButton->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::StdKeymapBrowseButtonClick);
  UniKeymapBrowseButton->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::UniKeymapBrowseButtonClick);
  StdKeymapCustomiseButton->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::StdKeymapCustomiseButtonClick);
  UniKeymapCustomiseButton->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::UniKeymapCustomiseButtonClick);
  DozidEvaCheckBox->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::DozidEvaCheckboxClick);
  // With no function key for DozidEva the list shows no item.
  DozidEvaComboBox->SetMinValue(0);
  DozidEvaComboBox->OnChange = TNotifyEvent(this, &TAPLPreferencesForm::DozidEvaComboChanged);
}

// --- Library directories --------------------------------------------------------------

void TAPLPreferencesForm::RefreshLibDirSheet() {
  for (LibDirRow const& row : _libDirControls)
    if (auto* edit = dynamic_cast<TEdit*>(FindComponent(AnsiString(row.editName))))
      edit->Text = AnsiString(mPrefs.library[row.library].c_str());
}

void TAPLPreferencesForm::DefaultLibDirSheet() {
  for (LibDirRow const& row : _libDirControls)
    mPrefs.library[row.library] = kova::default_settings().library[row.library];
  RefreshLibDirSheet();
}

void TAPLPreferencesForm::ReadLibNEdit(TEdit* edit) {
  // A sender that is no TEdit arrives here as null, and RowOf turns it into -1, so nothing is
  // stored.
  const int row = RowOf(edit);
  if (row < 0) return;
  TakeText(mPrefs.library[row], edit);
}

void TAPLPreferencesForm::LibNEditExit(TObject* sender) {
  // Relies on the active control already being the one that gains the focus. Text left behind by a
  // click on Cancel is not taken into mPrefs.
  if (TComponent::GetActiveControl() == CancelBtn) return;
  ReadLibNEdit(dynamic_cast<TEdit*>(sender));
}

void TAPLPreferencesForm::LibNBrowseButtonClick(TObject* sender) {
  const int row = RowOf(dynamic_cast<TComponent*>(sender));
  if (row < 0) return;
  auto* edit = dynamic_cast<TEdit*>(FindComponent(AnsiString(_libDirControls[row].editName)));
  char title[64];
  std::snprintf(title, sizeof title, "Select APL user library %d", _libDirControls[row].library);
  SStdDialog chooser;
  chooser.kind = EStdDialog::Folder;
  chooser.title = title;
  std::string& setting = mPrefs.library[row];
  const std::string start = host_process_filename(setting.c_str(), 0);
  std::error_code error;
  // The error_code overload reports a failed lookup as false instead of throwing. A folder that is
  // gone or unreadable just leaves the chooser without a starting folder.
  if (!start.empty() && std::filesystem::is_directory(start, error)) chooser.folder = start;
  SStdDialogReply reply = RunStdDialog(chooser);
  if (reply.result != 0 || reply.files.empty()) return;
  AnsiString path;
  TOpenDialog::SetFileName(reply.files[0], path);
  std::string folder(path.c_str(), size_t(path.Length()));
  // "/data/apl" becomes "/data/apl/", while "/" stays as it is. An empty path gets no slash and is
  // stored empty.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  setting = folder;
  if (edit) ShowAtEnd(edit, folder);
}

// --- Keyboard -------------------------------------------------------------------------

void TAPLPreferencesForm::RefreshKeyboardSheet() {
  // Assigning ItemIndex may raise the combo's change event. With key 0 its handler would tick the
  // check box again, so it returns early while this flag is set.
  mRefreshing = true;
  ShowAtEnd(StdKeymapEdit, mPrefs.std_keymap);
  ShowAtEnd(UniKeymapEdit, mPrefs.unified_keymap);
  const int32_t key = mPrefs.menu_key_dozideva;
  DozidEvaCheckBox->Checked = key != 0;
  // Keys count from 1 and list items from 0: key 5 selects item 4, and key 0 gives -1, no item.
  DozidEvaComboBox->ItemIndex = key - 1;
  DozidEvaComboBox->Enabled = key != 0;
  mRefreshing = false;
}

void TAPLPreferencesForm::DefaultKeyboardSheet() {
  kova::kova_settings const& defaults = kova::default_settings();
  mPrefs.std_keymap = defaults.std_keymap;
  mPrefs.unified_keymap = defaults.unified_keymap;
  mPrefs.menu_key_dozideva = defaults.menu_key_dozideva;
  RefreshKeyboardSheet();
}

void TAPLPreferencesForm::ReadStdKeymapEdit() { TakeText(mPrefs.std_keymap, StdKeymapEdit); }

void TAPLPreferencesForm::ReadUniKeymapEdit() { TakeText(mPrefs.unified_keymap, UniKeymapEdit); }

void TAPLPreferencesForm::StdKeymapEditExit(TObject*) {
  if (TComponent::GetActiveControl() != CancelBtn) ReadStdKeymapEdit();
}

void TAPLPreferencesForm::UniKeymapEditExit(TObject*) {
  if (TComponent::GetActiveControl() != CancelBtn) ReadUniKeymapEdit();
}

namespace {

// The shared chooser on the keymap file of `setting`: its file, or the program's keymaps
// folder when there is none. True with the file chosen in `setting`.
bool ChooseKeymapFile(std::string& setting) {
  // The standard and unified keymaps share this chooser, so both FileName and InitialDir are set
  // on either path. Otherwise the file or folder of the previous use would show through.
  TOpenDialog* chooser = PreferencesKeymapChooser();
  if (!setting.empty()) {
    chooser->FileName = AnsiString(setting.c_str());
    chooser->InitialDir = AnsiString();
  } else {
    chooser->InitialDir = AnsiString(kova::get_apl_path("keymaps", "").c_str());
    chooser->FileName = AnsiString();
  }
  // A cancelled chooser leaves the setting untouched, and the callers then leave their edit alone
  // too.
  if (!chooser->Execute()) return false;
  setting.assign(chooser->FileName.c_str(), size_t(chooser->FileName.Length()));
  return true;
}

}  // namespace

void TAPLPreferencesForm::StdKeymapBrowseButtonClick(TObject*) {
  if (ChooseKeymapFile(mPrefs.std_keymap)) ShowAtEnd(StdKeymapEdit, mPrefs.std_keymap);
}

void TAPLPreferencesForm::UniKeymapBrowseButtonClick(TObject*) {
  if (ChooseKeymapFile(mPrefs.unified_keymap)) ShowAtEnd(UniKeymapEdit, mPrefs.unified_keymap);
}

// The editor works on a copy of the edit's text, so a cancelled or failed run changes neither the
// edit nor mPrefs. Running out of memory or an LException counts as NotMade and brings up the
// message; other exceptions pass through. Cancelling returns false silently. On true only the edit
// has the new name, and the caller must read it into mPrefs.
bool TAPLPreferencesForm::CustomiseKeymap(TEdit* edit, bool standard) {
  KeymapEditorResult result = KeymapEditorResult::NotMade;
  std::string fileName = edit->Text.c_str();
  if (KeymapEditorRunner const& run = KeymapEditorHook()) {
    try {
      result = run(this, fileName, standard);
    } catch (std::bad_alloc const&) {
      result = KeymapEditorResult::NotMade;
    } catch (LException const&) {
      result = KeymapEditorResult::NotMade;
    }
  }
  if (result == KeymapEditorResult::NotMade) {
    kova::out_of_memory("Can't create keyboard editor window", 2);
    return false;
  }
  if (result != KeymapEditorResult::Kept) return false;
  ShowAtEnd(edit, fileName);
  return true;
}

void TAPLPreferencesForm::StdKeymapCustomiseButtonClick(TObject*) {
  if (!CustomiseKeymap(StdKeymapEdit, true)) return;
  ReadStdKeymapEdit();
  // Set even when the file name is unchanged, because the editor may have saved new contents under
  // the same name.
  mKeymapCustomised = true;
}

void TAPLPreferencesForm::UniKeymapCustomiseButtonClick(TObject*) {
  if (!CustomiseKeymap(UniKeymapEdit, false)) return;
  ReadUniKeymapEdit();
  mKeymapCustomised = true;
}

void TAPLPreferencesForm::DozidEvaCheckboxClick(TObject*) {
  const bool checked = DozidEvaCheckBox->Checked;
  // Item 4 stores key 5. When no item is selected, -1 + 1 stores 0, so ticking the box alone
  // chooses no key until an item is picked from the list, which the next line enables.
  mPrefs.menu_key_dozideva = checked ? int32_t(DozidEvaComboBox->ItemIndex) + 1 : 0;
  DozidEvaComboBox->Enabled = checked;
}

void TAPLPreferencesForm::DozidEvaComboChanged(TObject*) {
  // Only a change outside a refresh counts as a choice; it stores the key and ticks the box to
  // match.
  if (mRefreshing) return;
  mPrefs.menu_key_dozideva = int32_t(DozidEvaComboBox->ItemIndex) + 1;
  DozidEvaCheckBox->Checked = true;
  DozidEvaComboBox->Enabled = true;
}
