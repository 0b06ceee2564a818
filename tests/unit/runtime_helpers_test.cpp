/*
 * Fires two trap helpers on a fresh workspace and checks both the system_error that comes back and
 * the line written to stderr. A table pairs each trap with its line number and message, and one
 * checker runs every row.
 */
#include "core/runtime_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"

namespace {

using namespace kova;

// A trap writes its failed-assertion line and ends as a system error of the
// workspace; the process goes on.
void expect_trap(void (*fire)(ws*), int line, const std::string& message) {
  ws_context ctx(min_ws_size);
  testing::internal::CaptureStderr();
  bool thrown = false;
  try {
    fire(ctx.block());
  } catch (const system_error& e) {
    thrown = true;
    EXPECT_EQ(e.unit, "tmk68k");
    EXPECT_EQ(e.line, line);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(thrown) << message;
  std::string want = "c_src/tmk68k.c:" + std::to_string(line) + ": failed assertion `\"" + message +
                     "\" == NULL'\n";
  EXPECT_NE(err.find(want), std::string::npos) << err;
}

TEST(Traps, EachWritesItsLineAndBecomesASystemError) {
  struct { void (*fire)(ws*); int line; const char* message; } cases[] = {
      {[](ws* w) { _tmk_flow_error_trap(w); }, 74,
       "Tunmark exception: Flow error - this code should not be executed"},
      {[](ws* w) { _tmk_trapcc(3, w); }, 102, "Tunmark exception: TRAPcc - this code should not be executed"},
  };
  for (auto c : cases) expect_trap(c.fire, c.line, c.message);
}

}  // namespace
