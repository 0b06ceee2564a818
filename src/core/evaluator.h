// The line evaluator (declaration used by the immediate-execution loop).
#pragma once

#include "core/workspace.h"

namespace kova {

// Runs modes from `start_mode` until mode 18.
void syntax(int start_mode, ws* w);

}  // namespace kova
