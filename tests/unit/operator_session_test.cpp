// Each and outer product with a defined operand that fails part-way: the
// session goes on, and the workspace is sound afterwards (the control block
// and the stored call results go with the abandoned line).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/clear.h"
#include "core/integrity.h"
#include "eval/immediate.h"
#include "task/console_task.h"

namespace {

// Runs `script` as a piped session; returns what it wrote, and leaves the
// workspace for the checks.
std::string run(const std::string& script, kova::ws_context& ctx) {
  char in_path[] = "/tmp/kova_operator_test_in_XXXXXX";
  char out_path[] = "/tmp/kova_operator_test_out_XXXXXX";
  const int in_fd = mkstemp(in_path);
  const int out_fd = mkstemp(out_path);
  EXPECT_EQ(write(in_fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  lseek(in_fd, 0, SEEK_SET);
  ctx.lines = std::make_unique<kova::session_lines>();
  kova::console_options o;
  o.in_fd = in_fd;
  o.out_fd = out_fd;
  {
    kova::console_task task(o, ctx.block());
    try {
      kova::apl(kova::start_settings{}, ctx.block());
    } catch (const kova::task_ended&) {
    }
  }
  std::string out(static_cast<size_t>(lseek(out_fd, 0, SEEK_END)), '\0');
  EXPECT_EQ(pread(out_fd, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
  close(in_fd);
  close(out_fd);
  unlink(in_path);
  unlink(out_path);
  return out;
}

TEST(OperatorSession, DefinedOperandFailingPartWayLeavesTheWorkspaceSound) {
  kova::ws_context ctx(4u << 20);
  const std::string out = run(
      "∇R←A G X\nR←A-X\nR←R÷A-2\n∇\n"
      "Z←1 2 3 G¨4\n"
      "Z←1 2∘.G 5 6 7\n"
      "Z←(⍳40)G¨(⍳40)+1\n"
      "3 G¨4 5\n"
      ")OFF\n",
      ctx);
  EXPECT_NE(out.find("G[2] R←R÷A-2"), std::string::npos) << out;
  EXPECT_NE(out.find("¯1 ¯2"), std::string::npos) << out;
  EXPECT_EQ(kova::check_integrity(ctx.block()), kova::integrity::sound);
}

}  // namespace
