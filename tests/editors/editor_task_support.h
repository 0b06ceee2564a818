// What the editor tests over a real workspace share: a task over a clear workspace of its
// own whose session shows nothing, the lines run in it, and a text in the display
// encoding the windows give.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "../support/function_fixture.h"
#include "../task/task_support.h"
#include "display_text.h"
#include "session/immediate.h"
#include "host/charset.h"
#include "task/apl_task.h"

namespace kova::editor_testing {

struct workspace_task {
  workspace_task() : task(&sink, space.w()) {
    space.ctx.lines = std::make_unique<session_lines>();
    task.FlushBuffer();
  }
  void run(const std::string& line) {
    test::run_session_line(line, space.w());
    task.FlushBuffer();
  }
  task_testing::silent_sink sink;
  task_testing::workspace space;
  apl_task_local task;
};

}  // namespace kova::editor_testing
