// TAPLEditDialog: the modal choice of what to edit. It lists the functions, variables or
// classes of the opening window's workspace, lets the user pick several or type names,
// and on OK opens an editor for each name (bringing forward one already open), each new
// one 16 pixels down and right of the one before.
#pragma once

#include <cstdint>

#include "ide/shell/std_dialog.h"
#include "platform/button_panes.h"

class APLShell;
class TEdit;
class TListBox;
class TRadioButton;
class TAPLShellText;

class TAPLEditDialog : public TAPLStdDialog {
 public:
  static constexpr ResIDT kResourceID = 1005;

  // `owner`: the window that opens the dialog (its shell's workspace is listed).
  explicit TAPLEditDialog(TComponent* owner);

  TListBox* lb_names = nullptr;
  TRadioButton* rb_function = nullptr;
  TRadioButton* rb_variable = nullptr;
  TEdit* ed_name = nullptr;
  LPane* Pane5004 = nullptr;
  LPane* Pane5005 = nullptr;
  TRadioButton* rb_class = nullptr;
  int32_t mListKind = 0;  // 0 functions, 1 variables, 2 classes
  APLShell* mOwnerShell = nullptr;
  bool mSettingName = false;

  void FinishBorlandForm();
  void populate_list_box();
  void rb_functionClick(TObject*);
  void rb_variableClick(TObject*);
  void rb_classClick(TObject*);
  void lb_namesClick(TObject*);
  void lb_namesDblClick(TObject*);
  void lb_namesOnEnter(TObject*);
  void ed_nameChange(TObject*);
  void OKBtnClick(TObject* sender) override;

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

 private:
  void ShowKind(int32_t kind);
  LRadioGroup mRadioGroup;
};

// The text windows' Edit command opens the dialog from now on.
void RegisterEditDialog();
