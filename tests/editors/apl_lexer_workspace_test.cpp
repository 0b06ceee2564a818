// The lexer over a real workspace: the codes its names get from what the
// interpreter defined.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/function_fixture.h"
#include "../task/task_support.h"
#include "eval/immediate.h"
#include "host/charset.h"
#include "ide/editors/apl_lexer.h"
#include "task/apl_task.h"

namespace kova {
namespace {

struct quiet_sink final : session_sink {
  void append(const uint8_t*, size_t, bool) override {}
  void caret_line(std::vector<uint8_t>& line) override { line.clear(); }
  void line_feed() override {}
  void fake_syscmd(apl_task&, const std::vector<uint8_t>&) override {}
  void broadcast(int) override {}
  int one_keystroke(apl_task&) override { return 3; }
  bool poll_input(apl_task&, int) override { return false; }
};

std::string display(const std::string& utf8) {
  std::string out;
  for (uint8_t c : utf8_to_internal(utf8).text) out += static_cast<char>(fontout(c));
  return out;
}

struct APLLexerWorkspace : ::testing::Test {
  APLLexerWorkspace() : task(&sink, space.w()) {
    space.ctx.lines = std::make_unique<session_lines>();
    task.FlushBuffer();
  }
  void run(const std::string& line) {
    test::run_session_line(line, space.w());
    task.FlushBuffer();
  }
  std::vector<int> codes(const std::string& line) {
    APLShellPopUp lexer(&task);
    std::string bytes = display(line);
    std::vector<int> out;
    for (char* p = bytes.data(); p;) {
      int code, kind, a, b;
      p = lexer.ClassifyString(p, &code, &kind, &a, &b, nullptr);
      out.push_back(code);
    }
    return out;
  }
  quiet_sink sink;
  task_testing::workspace space;
  apl_task_local task;
};

TEST_F(APLLexerWorkspace, NamesAreResolvedInTheTasksWorkspace) {
  run("V←1 2 3");
  run("⎕FX 'Z←F X' 'Z←X'");
  run("⎕FX 'Z←(G OP) X' 'Z←G X'");
  EXPECT_EQ(codes("V F W"), (std::vector<int>{5, 13, 4, 13, 15}));
  EXPECT_EQ(codes("+OP ⎕IO"), (std::vector<int>{1, 4, 13, 3}));
}

}  // namespace
}  // namespace kova
