// The class editor's two small modal dialogs. The create-class dialog asks for the parent
// of a class about to be made (the shell asks it when a name to be edited as a class does
// not exist yet) and, in its reparent mode, for a new parent of an existing class. The
// new-member dialog asks for the name of a new method or property; its caller captions
// it and checks the name. Both live for one modal run, made and destroyed by the entry
// points below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ide/shell/std_dialog.h"

class APLShell;
class TEdit;
class TLabel;
class TListBox;

class TAPLCreateClassDialog : public TAPLStdDialog {
 public:
  static constexpr ResIDT kResourceID = 1041;
  static constexpr size_t kNameLength = 100;

  TAPLCreateClassDialog(TComponent* owner, short resourceId);

  TLabel* Label5004 = nullptr;         // the first caption line; "Reparent" when reparenting
  TEdit* EditClassName = nullptr;      // pane 5005: the name when none was given
  TLabel* Label5006 = nullptr;         // the list's caption
  TListBox* ListParents = nullptr;     // pane 5007: "<None>", then the candidate parents
  TLabel* LabelClassName = nullptr;    // pane 5008: the given name, in blue
  // The shell of the owner window, through whose task the dialog works.
  APLShell* mShell = nullptr;

  // Prepares the dialog for `className` (display encoding; null or empty: the user types
  // the name) and lists the workspace's classes, the class itself left out. 0, or 68 when
  // the list could not be fetched (reported).
  int Populate(const char* className, bool reparent);
  // The class of the edit's name made with the selected parent: 0, or 12 (reported).
  int CreateClass();
  // The selected parent given to the class of the edit's name: the task's result, a
  // failure reported.
  int ReparentClass();
  void EditClassNameChange(TObject*);

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

 private:
  void FinishBorlandForm();
  // The selected parent's name, empty for "<None>" or no selection.
  std::string SelectedParent();
};

class TAPLNewMemberDialog : public TAPLStdDialog {
 public:
  static constexpr ResIDT kResourceID = 1042;

  TAPLNewMemberDialog(TComponent* owner, short resourceId);

  TEdit* EditName = nullptr;     // pane 5004
  TLabel* LabelPrompt = nullptr;  // pane 5005

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

 private:
  void FinishBorlandForm();
};

// --- What the shell and the class editor call ------------------------------------------

// The create dialog for `name` (display encoding) over the shell's session window, run
// once: OK creates the class. 0 when it was made, 12 when the task refused (reported),
// 120 on Cancel, 68 when the dialog could not be made (reported).
int AskCreateClass(APLShell* shell, const char* name);

// The reparent dialog for the class `className` of the owner window's shell: on OK the
// class gets the chosen parent and the task's result comes back (a failure reported);
// nothing on Cancel or when the dialog could not be made (reported).
std::optional<int> AskReparentClass(TComponent* owner, const char* className);

// The name dialog with its caption and prompt, run once: 1 with the name typed (display
// encoding) after OK, 2 after Cancel, -1 when it cannot be made. The class editor checks
// the name.
int RunNewMemberDialog(TComponent* owner, const char* caption, const char* prompt, std::string& name);
// The shell asks its create-class question, and the class editor its three, through these
// dialogs from now on.
void RegisterClassDialogs();
