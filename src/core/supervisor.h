// Supervisor entry points: the interpreter's way to the session.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Accept (on ≠ 0) or refuse interrupt requests; refusing forgets a pending
// one. Returns the task's answer.
int sup_attn(int16_t on, ws* w);

}  // namespace kova
