// What the editor tests over a real workspace share: a task over a clear workspace of its
// own whose session shows nothing, the lines run in it, and a text in the display
// encoding the windows give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../support/function_fixture.h"
#include "../task/task_support.h"
#include "eval/immediate.h"
#include "host/charset.h"
#include "task/apl_task.h"

namespace kova::editor_testing {

struct silent_sink final : session_sink {
  void append(const uint8_t*, size_t, bool) override {}
  void caret_line(std::vector<uint8_t>& line) override { line.clear(); }
  void line_feed() override {}
  void fake_syscmd(apl_task&, const std::vector<uint8_t>&) override {}
  void broadcast(int) override {}
  int one_keystroke(apl_task&) override { return 3; }
  bool poll_input(apl_task&, int) override { return false; }
};

inline std::string display(const std::string& utf8) {
  std::string out;
  for (uint8_t c : utf8_to_internal(utf8).text) out += static_cast<char>(fontout(c));
  return out;
}

struct workspace_task {
  workspace_task() : task(&sink, space.w()) {
    space.ctx.lines = std::make_unique<session_lines>();
    task.FlushBuffer();
  }
  void run(const std::string& line) {
    test::run_session_line(line, space.w());
    task.FlushBuffer();
  }
  silent_sink sink;
  task_testing::workspace space;
  apl_task_local task;
};

}  // namespace kova::editor_testing
