#include "ide/tools/tools.h"

void RegisterDebugTools() {
}
