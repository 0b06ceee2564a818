// The error handler (declaration used by the execution recovery point).
#pragma once

#include "core/errors.h"
#include "core/workspace.h"

namespace kova {

// Handles the error that was thrown and returns the evaluator mode to
// resume with.
int report_error(const apl_error& e, ws* w);

}  // namespace kova
