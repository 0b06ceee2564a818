// TAPLFindDialog: the one find-and-replace dialog, modeless, made at start-up from window
// resource 1001 and kept in APLFindDialog. It holds the search settings and the compiled
// regular expression; the target text window (the one last activated) does the searching
// and replacing (text_search.cpp). Its OK and Cancel buttons are Find and Close.
#pragma once

#include <string>

#include "ide/shell/std_dialog.h"

class LPane;
class TAPLShellText;
class TButton;
class TCheckBox;
class TEdit;
class TGroupBox;
class TLabel;
class TRadioButton;

namespace kova {
struct regex_handle;
}

constexpr ResIDT kFindDialogResourceID = 1001;

// The dialog's panes.
enum : PaneIDT {
  kFindExtraPane = 5004,
  kFindReplaceLabelPane = 5005,
  kFindStatusPane = 5006,
  kFindDirectionGroupPane = 5007,
  kFindUpPane = 5008,
  kFindDownPane = 5009,
  kFindReplacePane = 5010,
  kFindReplaceAllPane = 5011,
  kFindTextPane = 5012,
  kFindReplaceTextPane = 5013,
  kFindWholeWordPane = 5014,
  kFindCasePane = 5015,
  kFindEndGroupPane = 5016,
  kFindWrapPane = 5017,
  kFindStopPane = 5018,
  kFindRegexPane = 5020,
};

// Adds resource 1001 once: the search and replace texts, Whole word, Case sensitive and
// Regular expression off, Down and Wrap on, the status line, Replace and Replace All,
// Find and Close along the bottom (and the base's Help button, hidden). The same panes
// under another number and title for a dialog that is a find dialog too.
void AddFindDialogLayout(ResIDT id = kFindDialogResourceID, const char* title = "Find and Replace");

class TAPLFindDialog : public TAPLStdDialog {
 public:
  TAPLFindDialog(TComponent* owner, short resourceId);
  ~TAPLFindDialog() override;

  TButton* ReplaceBtn = nullptr;
  TButton* ReplaceAllBtn = nullptr;
  TEdit* EditFind = nullptr;
  TEdit* EditReplace = nullptr;
  TCheckBox* WholeWordBox = nullptr;
  TCheckBox* CaseBox = nullptr;
  TGroupBox* DirectionGroup = nullptr;
  LPane* ExtraPane = nullptr;
  TLabel* ReplaceLabel = nullptr;
  TRadioButton* RadioButtonUp = nullptr;
  TRadioButton* RadioButtonDown = nullptr;
  TGroupBox* EndGroup = nullptr;
  TRadioButton* WrapButton = nullptr;
  TRadioButton* StopButton = nullptr;
  TLabel* StatusLabel = nullptr;
  TCheckBox* RegexBox = nullptr;
  // The text window the dialog acts on (null: none): the last activated or searched.
  static inline TAPLShellText* mTarget = nullptr;
  // The compiled regular expression of the last search (null: none).
  kova::regex_handle* mRegex = nullptr;

  void OKBtnClick(TObject* sender) override;
  void CancelBtnClick(TObject* sender) override;
  void ReplaceBtnClick(TObject* sender);
  void ReplaceAllBtnClick(TObject* sender);
  void RadioButtonUpClick(TObject* sender);
  void RadioButtonDownClick(TObject* sender);
  void EditFindChange(TObject* sender);
  // The enabling rules of Find, Replace, Replace All and the replace text.
  void FormActivate(TObject* sender);

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

  // The search and replace texts, whole, in the display encoding.
  std::string FindText() const;
  std::string ReplaceText() const;
  void SetFindText(const std::string& text);
  // The status line's caption and enabled state.
  void SetStatus(const std::string& text, bool enabled);
  // mRegex closed; compiled from the search text (caseless without Case). False when it
  // does not compile (the wrapper has said why).
  void CloseRegex();
  bool CompileRegex();
  // Shown in front, the search text focused and all of it selected.
  void ShowForSearch();

 private:
  void FinishBorlandForm();
};

extern TAPLFindDialog* APLFindDialog;
