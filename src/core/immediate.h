// The immediate-execution loop and attention.
#pragma once

#include "core/workspace.h"

namespace kova {

// Polls for an interrupt request; may take the interrupt (does not return then).
void atntrp(ws* w);

}  // namespace kova
