// The immediate-execution loop and attention.
#pragma once

#include "core/workspace.h"

namespace kova {

// Polls for an interrupt request; may take the interrupt (does not return then).
void atntrp(ws* w);
// Leaves for the execution recovery point, which re-enters the evaluator in
// `mode`.
[[noreturn]] void resume_apl(int mode, ws* w);

}  // namespace kova
