// What the task tests share: a local task whose fiber runs a given body, and
// a clear workspace of its own.
#pragma once

#include <functional>
#include <utility>

#include "core/clear.h"
#include "task/apl_task.h"

namespace kova::task_testing {

struct test_task final : apl_task_local {
  test_task(session_sink* s, ws* w, std::function<void(test_task&)> b) : apl_task_local(s, w), body(std::move(b)) {}
  void Run() override { body(*this); }
  std::function<void(test_task&)> body;
};

struct workspace {
  workspace() : ctx(1u << 20) { clear_ws(ctx.block()); }
  ws_context ctx;
  ws* w() { return ctx.block(); }
};

}  // namespace kova::task_testing
