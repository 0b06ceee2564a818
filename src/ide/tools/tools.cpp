#include "ide/tools/tools.h"

#include "ide/tools/preferences_dialog.h"

void RegisterDebugTools() {
  // The preferences dialog behind the text windows' Preferences command.
  RegisterPreferencesDialog();
}
