// The interpreter's call-back table for the libraries it loads (see
// include/kova_exports.h).
#pragma once

#include "kova_exports.h"

namespace kova {

// The one table, the same for every library; its calls reach the task that
// runs on this thread.
const kova_exports* apl_exports();

}  // namespace kova
