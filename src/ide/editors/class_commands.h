// What the class editor's commands ask through the dialogs of the class tools: the name of
// a new member, the new parent of a class, and the parent of a class about to be made. The
// dialogs' library installs them; tests stand in for them.
#pragma once

#include <functional>
#include <string>

class APLShell;
class TAPLShellWindow;

struct ClassDialogHooks {
  // The name dialog (window 1042) with its caption and prompt, owned by `owner`: 1 with the
  // name typed (display encoding) after OK, 2 after Cancel, -1 when it cannot be made.
  std::function<int(TAPLShellWindow* owner, const char* caption, const char* prompt, std::string& name)>
      askMemberName;
  // The create-class dialog (window 1041) in reparent mode for `className`: after OK it has
  // given the class its new parent (reporting its own failures) and answers 1; 2 after
  // Cancel; -1 when it cannot be made.
  std::function<int(TAPLShellWindow* owner, const char* className)> reparentClass;
  // The create-class dialog for a new class `name` (the shell's AskCreateClass): 0 or 12
  // after OK, 120 after Cancel, 68 when it cannot be made.
  std::function<int(APLShell* shell, const char* name)> askCreateClass;
};

ClassDialogHooks& class_dialog_hooks();
