#include "ide/tools/tools.h"

#include "ide/tools/search_dialog.h"

void RegisterDebugTools() {
  // The workspace search and its results.
  RegisterWorkspaceSearch();
}
