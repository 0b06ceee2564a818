// The lexer over a real workspace: the codes its names get from what the
// interpreter defined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_task_support.h"
#include "ide/shell/apl_lexer.h"

namespace kova {
namespace {

using editor_testing::display;

struct APLLexerWorkspace : ::testing::Test, editor_testing::workspace_task {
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
