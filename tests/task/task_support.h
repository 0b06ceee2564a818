// What the task tests share: a local task whose fiber runs a given body, and
// a clear workspace of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/clear.h"
#include "eval/eval_hooks.h"
#include "task/apl_task.h"

namespace kova::task_testing {

struct test_task final : apl_task_local {
  test_task(session_sink* s, ws* w, std::function<void(test_task&)> b) : apl_task_local(s, w), body(std::move(b)) {}
  void Run() override { body(*this); }
  std::function<void(test_task&)> body;
};

// A session that shows nothing, has no keys waiting and runs no commands.
struct silent_sink : session_sink {
  void append(const uint8_t*, size_t, bool) override {}
  void caret_line(std::vector<uint8_t>& line) override { line.clear(); }
  void line_feed() override {}
  void fake_syscmd(apl_task&, const std::vector<uint8_t>&) override {}
  void broadcast(int) override {}
  int one_keystroke(apl_task&) override { return 3; }
  bool poll_input(apl_task&, int) override { return false; }
};

// The hooks are filled first, as an interpreter's start fills them, so that the block is
// made with the object hooks of the classes.
struct workspace {
  workspace() : ctx((install_eval_hooks(), 1u << 20)) { clear_ws(ctx.block()); }
  ws_context ctx;
  ws* w() { return ctx.block(); }
};

}  // namespace kova::task_testing
