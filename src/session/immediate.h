// The immediate-execution loop and attention.
//
// `intent` prompts, reads a line through the supervisor, tokenises it and
// runs it with the line evaluator. Its two recovery points are catches:
//  - the line recovery point, around tokenising, catches `line_recovery`
//    (thrown by the caret report of a tokenising error);
//  - the execution recovery point, around evaluation, catches `resume_signal`
//    (thrown by `resume_apl`) and re-enters the evaluator in its mode, and
//    catches `apl_error` (thrown by the error entry points) and hands it to
//    the error handler (`report_error`), which gives the mode to resume with.
// Code that starts the loop afresh from inside it (a clear, a load) throws
// `loop_restart` through the running loop.
#pragma once

#include <cstdint>

#include "core/attention.h"
#include "core/workspace.h"

namespace kova {

// The loop. Never returns; it is left only when the task ends (`task_ended`).
[[noreturn]] void intent(ws* w);
// Abandons the current input and restarts the session loop.
[[noreturn]] void intptr(ws* w);
// No pending line, then the loop.
[[noreturn]] void inten_runtime(ws* w);
// A line to run before the first prompt, then the loop.
[[noreturn]] void inten_with_line(const uint8_t* text, uint32_t length, ws* w);
// The system-command hook that the tokeniser hands a line beginning with )
// (text from the ")"). Knows )OFF; any other command is reported as
// INCORRECT COMMAND. Returns the tokeniser's result for the line.
int syscmd(const uint8_t* text, uint32_t length, ws* w);

// The tokeniser's calls as the session makes them: system commands go to
// the hook above, definition lines and line-bracket commands to the
// definition editor (functions/definition_mode.h).
struct session_lines : line_hooks {
  int syscmd(const uint8_t* text, uint32_t length, ws* w) override;
  void dfnent(ws* w) override;
  void dfnhfx(ws* w) override;
  int lbrksv(lex_cursor& lc, ws* w) override;
  int consider_class_defn_line(ws* w) override;
};

}  // namespace kova
