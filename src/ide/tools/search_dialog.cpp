/*
 * Carries a workspace search from a text window's command to a results window.
 * RegisterWorkspaceSearch has to run first, since it puts ShowSearchDialog in the pointer the
 * command goes through. Each showing sets the target window shared with the find dialog and
 * forgets the last results before the modal run starts. OK follows that target to its shell and
 * session window, opens the results there and ends the modal run; an exception is reported instead
 * and leaves the dialog open.
 */
#include "ide/tools/search_dialog.h"

#include <new>

#include "ide/shell/shell.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell_text.h"
#include "ide/tools/search_results.h"
#include "widgets/controls/application.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"

TAPLSearchDialog* APLSearchDialog = nullptr;

namespace {

constexpr int kErrorBox = 65;
constexpr const char* kErrorTitle = "KOVA Error";

// Called in the base class's constructor arguments, so the layout is registered before
// TAPLFindDialog is built from its id.
ResIDT SearchLayout() {
  AddFindDialogLayout(kSearchDialogResourceID, "Search Workspace");
  return kSearchDialogResourceID;
}

}  // namespace

TAPLSearchDialog::TAPLSearchDialog(TComponent* owner) : TAPLFindDialog(owner, SearchLayout()) {
  GetOKButton()->Caption = AnsiString("Search");
}

bool TAPLSearchDialog::ObeyCommand(CommandT command, void* param) {
  // While a close is pending, commands are swallowed: true reports them as handled, and the base
  // class does not see them.
  if (ClosePending()) return true;
  return TAPLFindDialog::ObeyCommand(command, param);
}

void TAPLSearchDialog::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                         std::string& name) {
  if (ClosePending()) return;
  TAPLFindDialog::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void TAPLSearchDialog::OKBtnClick(TObject*) {
  mLastResults = nullptr;
  TAPLSearchResults* results = nullptr;
  try {
    APLShell* shell = mTarget ? mTarget->mShell : nullptr;
    TComponent* session = shell ? static_cast<TComponent*>(shell->mSessionWindow) : nullptr;
    results = new TAPLSearchResults(session);
    // Fills in the shell when the results window did not get one from its owner.
    if (!results->mShell) results->mShell = shell;
    results->Show();
    // Taken before the search, because DoSearch may close the window. Afterwards the pointer is
    // used only if the form of this generation is still live.
    const uint64_t generation = results->GetGeneration();
    results->DoSearch(FindText().c_str(), CaseBox->Checked, WholeWordBox->Checked, RegexBox->Checked);
    // A search that fails on the way closes its window.
    if (TForm::FormIsLive(generation) && results->IsVisible()) mLastResults = results;
  } catch (...) {
    TApplication::MessageBox("Cannot complete search", kErrorTitle, kErrorBox);
    return;
  }
  ModalResult = 1;
}

void ShowSearchDialog(TAPLShellText* window) {
  if (!APLSearchDialog) APLSearchDialog = new TAPLSearchDialog(nullptr);
  TAPLFindDialog::mTarget = window;
  APLSearchDialog->mLastResults = nullptr;
  APLSearchDialog->ShowModal();
}

void RegisterWorkspaceSearch() { TAPLShellText::sShowSearchDialog = &ShowSearchDialog; }
