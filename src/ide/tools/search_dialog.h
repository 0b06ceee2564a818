// TAPLSearchDialog: the workspace search's dialog, the find dialog under its own window
// resource with its OK action replaced: it opens a results window for the target
// window's shell and runs the search there with the text and the three options (match
// case, whole word, regular expression). The application keeps one, made on first use
// by a text window's Search Workspace command and shown modally.
#pragma once

#include "ide/shell/find_dialog.h"

constexpr ResIDT kSearchDialogResourceID = 1039;

class TAPLSearchResults;

class TAPLSearchDialog : public TAPLFindDialog {
 public:
  explicit TAPLSearchDialog(TComponent* owner);

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void OKBtnClick(TObject* sender) override;

  // The results window the last search opened (null: none, or it failed).
  TAPLSearchResults* mLastResults = nullptr;
};

// The application's one search dialog (null until first used).
extern TAPLSearchDialog* APLSearchDialog;

// The text window's Search Workspace command: the dialog made when needed, `window` its
// target, shown modally.
void ShowSearchDialog(TAPLShellText* window);
// Installs that command.
void RegisterWorkspaceSearch();
