// The immediate-execution loop and attention.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Thrown by `resume_apl`; the execution recovery point re-enters the
// evaluator in `mode`.
struct resume_signal {
  int mode;
};

// Back to the execution recovery point, re-entering the evaluator in `mode`.
[[noreturn]] void resume_apl(int mode, ws* w);

// Attention.
void atntrp(ws* w);

}  // namespace kova
