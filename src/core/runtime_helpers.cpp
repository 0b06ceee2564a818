// Runtime helpers: the traps for situations that must never occur at run time.
#include "core/runtime_helpers.h"

#include <cstdio>

#include "core/errors.h"

namespace kova {

namespace {

// The failed-assertion line, then the system error: the workspace is
// cleared and the session goes on.
[[noreturn]] void trap(int line, const char* message, ws* w) {
  std::fprintf(stderr, "c_src/tmk68k.c:%d: failed assertion `\"%s\" == NULL'\n", line, message);
  std::fflush(stderr);
  sup_syser("tmk68k", line, w);
}

}  // namespace

void _tmk_flow_error_trap(ws* w) {
  trap(74, "Tunmark exception: Flow error - this code should not be executed", w);
}

void _tmk_trapcc(uint32_t, ws* w) {
  trap(102, "Tunmark exception: TRAPcc - this code should not be executed", w);
}

}  // namespace kova
