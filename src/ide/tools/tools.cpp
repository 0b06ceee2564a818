#include "ide/tools/tools.h"

#include "ide/tools/debug_window.h"
#include "ide/tools/display_window.h"
#include "ide/tools/preferences_dialog.h"
#include "ide/tools/search_dialog.h"
#include "ide/tools/watch_window.h"

void RegisterDebugTools() {
  // The workspace search and its results.
  RegisterWorkspaceSearch();
  // Watch and display windows.
  RegisterWatchWindows();
  RegisterDisplayWindows();
  // The preferences dialog behind the text windows' Preferences command.
  RegisterPreferencesDialog();
  // The debugger: the debug window, the stopped and breakpoints dialogs.
  TAPLDebugWin::Register();
}
