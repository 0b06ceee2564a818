// Attention (interrupt) requests, and the signals that take the interpreter
// back to the session loop's execution recovery point. Every long loop polls
// attention through these; the session loop (session/immediate.h) catches the
// signals.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Thrown by `resume_apl`; the execution recovery point re-enters the
// evaluator in `mode`.
struct resume_signal {
  int mode;
};
struct loop_restart {};

// Back to the execution recovery point, re-entering the evaluator in `mode`.
[[noreturn]] void resume_apl(int mode, ws* w);

// Attention.
void atntrp(ws* w);
void check_attention(ws* w);
[[noreturn]] void intptr_attn(ws* w);
[[noreturn]] void synatn(uint16_t state, ws* w);

}  // namespace kova
