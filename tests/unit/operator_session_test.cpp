// Each and outer product with a defined operand that fails part-way: the
// session goes on, and the workspace is sound afterwards (the control block
// and the stored call results go with the abandoned line).
#include <gtest/gtest.h>

#include <string>

#include "core/integrity.h"
#include "../support/script_session.h"

namespace {

using kova::testing_support::run_script;

TEST(OperatorSession, DefinedOperandFailingPartWayLeavesTheWorkspaceSound) {
  kova::ws_context ctx(4u << 20);
  const std::string out = run_script(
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
