// Runtime helpers: the traps for situations that must never occur at run time.
//
// A trap writes its failed-assertion line to standard error and hands the
// workspace to `sup_syser`, which reports it, clears the workspace and throws
// `system_error`; the process goes on.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Where an operand is listed it is not used.
[[noreturn]] void _tmk_flow_error_trap(ws* w);
[[noreturn]] void _tmk_trapcc(uint32_t operand, ws* w);

}  // namespace kova
