#include "ide/tools/tools.h"

#include "ide/tools/display_window.h"
#include "ide/tools/watch_window.h"

void RegisterDebugTools() {
  // Watch and display windows.
  RegisterWatchWindows();
  RegisterDisplayWindows();
}
