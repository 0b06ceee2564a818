// TAPLHelpSearchDialog: the small non-modal window of the full-text help search. The
// user types the words to look for, chooses whether a page must hold all of them or any,
// and may type words whose pages are left out; OK runs the search (the result page opens
// in the browser) and leaves the dialog as it is for the next one; Cancel hides it with
// its texts and choice kept. The help object makes the one dialog and shows it again.
#pragma once

#include "ide/shell/std_dialog.h"
#include "platform/button_panes.h"

class TEdit;
class TRadioButton;

class TAPLHelpSearchDialog : public TAPLStdDialog {
 public:
  // The dialog's layout, written in code.
  static constexpr ResIDT kLayoutID = 1029;

  explicit TAPLHelpSearchDialog(TComponent* owner);

  void OKBtnClick(TObject* sender) override;
  void CancelBtnClick(TObject* sender) override;
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

  TEdit* WordsField = nullptr;
  LPane* Pane5004 = nullptr;
  LPane* Pane5005 = nullptr;
  TEdit* ExcludedField = nullptr;
  TRadioButton* AllChoice = nullptr;
  TRadioButton* AnyChoice = nullptr;
  LPane* Pane5006 = nullptr;

 private:
  void FinishBorlandForm();
  LRadioGroup mRadioGroup;
};

// Writes the dialog's layout into the application's resources (once).
void AddHelpSearchDialogLayout();
