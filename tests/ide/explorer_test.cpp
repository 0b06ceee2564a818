// The workspace explorer's tree over a real task: the categories by kind and flags, the
// upkeep at every prompt and fix that keeps what is still right, and a class's own
// members in their groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer_fixture.h"

namespace {

using Texts = std::vector<std::string>;

class ExplorerTest : public explorer_fixture {};

TEST_F(ExplorerTest, CategoriesFollowKindAndFlagsInSortedOrder) {
  struct Case {
    const char* what;
    Texts setup;
    Texts tree;
  } const cases[] = {
      {"a function and a variable", {"⎕FX 'F' 'X←1'", "V←1 2 3"}, {"Functions", "  F", "Variables", "  V"}},
      {"locked and external",
       {"∇L", "1", "⍫", "⎕NA 'lib|Beep'"},
       {"External Functions", "  Beep", "Functions (locked)", "  L"}},
      {"all nine",
       {"⎕FX 'F' 'X←1'", "V←1", "∇L", "1", "⍫", "⎕NA 'lib|Beep'", "⎕FX 'R←(G OP) Y' 'R←G Y'", "∇R←(G LOP H) Y",
        "R←G Y", "⍫", "800 ⎕SVO 'SV'", ")GROUP GR F", "⎕FX 'Shape {' 'Size←1' '}'"},
       {"Classes", "  Shape", "    Properties", "      Size", "External Functions", "  Beep", "Functions", "  F",
        "Functions (locked)", "  L", "Groups", "  GR", "Operators", "  OP", "Operators (locked)", "  LOP",
        "Shared Variables", "  SV", "Variables", "  V"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(")CLEAR");
    Lines(c.setup);
    TAPLExplorer* e = BringUp();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Tree(e), c.tree);
    EXPECT_STREQ(e->GetWindowTitle(), "WS Explorer CLEAR WS");
    e->Close();
    app.ProcessMessages();
    EXPECT_EQ(Explorer(), nullptr);
  }
}

}  // namespace
