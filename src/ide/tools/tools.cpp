#include "ide/tools/tools.h"

#include "ide/tools/debug_window.h"

void RegisterDebugTools() {
  // The debugger: the debug window, the stopped and breakpoints dialogs.
  TAPLDebugWin::Register();
}
