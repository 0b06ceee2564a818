// What the task tests share: a local task whose fiber runs a given body, and
// a clear workspace of its own.
#pragma once

#include <functional>
#include <utility>

#include "core/clear.h"
#include "eval/eval_hooks.h"
#include "task/apl_task.h"

namespace kova::task_testing {

struct test_task final : apl_task_local {
  test_task(session_sink* s, ws* w, std::function<void(test_task&)> b) : apl_task_local(s, w), body(std::move(b)) {}
  void Run() override { body(*this); }
  std::function<void(test_task&)> body;
};

// The hooks are filled first, as an interpreter's start fills them, so that the block is
// made with the object hooks of the classes.
struct workspace {
  workspace() : ctx((install_eval_hooks(), 1u << 20)) { clear_ws(ctx.block()); }
  ws_context ctx;
  ws* w() { return ctx.block(); }
};

}  // namespace kova::task_testing
