// Execute levels, ⎕EA, ⎕EC and branches through the real evaluator: what
// the levels leave behind on the stack, the state indicator and the heap.
#include <gtest/gtest.h>

#include <string>

#include "../support/function_fixture.h"
#include "core/clear.h"
#include "core/integrity.h"
#include "core/symbol_table.h"
#include "eval/state_indicator.h"
#include "evaluator_support.h"

namespace kova::test {
namespace {

struct ExecuteTest : ::testing::Test {
  // ctx must stay declared before w, because members are initialised in the order of declaration
  // and w is taken from ctx.
  ExecuteTest() : ctx(1u << 20), w(ctx.block()) {
    clear_ws(w);
    task.w = w;
    ctx.task = &task;
    g_output.clear();
  }
  // Takes a line as typed text, so unlike the hand-built token lines it also goes through the
  // tokeniser.
  std::string run(const std::string& line) {
    g_output.clear();
    run_session_line(line, w);
    return shown_lines();
  }
  test::started_context ctx;
  ws* w;
  test_task task;
};

TEST_F(ExecuteTest, LevelsEndWithTheStackAndHeapAsTheyWere) {
  run("X←1");
  // Taken after a completed line, this is the level that succeeding, trapped and failing lines
  // alike must return to.
  const uint32_t bottom = w->sp;
  const char* lines[] = {"⍎'X←5'", "⍎'1 ⋄ 2'", "⍎5", "⍎''", "'0' ⎕EA '1÷0'", "'0' ⎕EA '2+2'",
                         "⎕EC '2+2'", "⎕EC 'X←2'", "⎕EC ''", "⎕EC '1÷0'", "⎕EC '→'", "⎕EC '⍎''1÷0'''",
                         "⍎'1÷0'", "'1÷0' ⎕EA '1÷0'", "⍎2 2⍴'ab'", "⎕ES 5 4", "'m' ⎕ES 5 4", "⎕ES 0 0"};
  for (const char* l : lines) {
    run(l);
    EXPECT_EQ(w->sp, bottom) << l;
    EXPECT_TRUE(si_empty(w)) << l;
    EXPECT_EQ(w->state & (st::executing | st::quad_input), 0) << l;
    EXPECT_EQ(check_integrity(w), integrity::sound) << l;
  }
}

TEST_F(ExecuteTest, AUseCountExhaustedUnderEaLeavesItsLevelsFirst) {
  run("X←1");
  const uint32_t bottom = w->sp;
  const uint32_t e = sym::entry_of_token(name_token("X", w));
  const uint16_t uses = sym_uses(w, e);
  // The quoted X in the next line is only text to the outer line. The use that goes over the
  // maximum is asked for when ⎕EA tokenises it.
  wr16(w->at(e + sym::f_uses), sym::max_uses);
  const std::string out = run("'0' ⎕EA 'X+1'");
  EXPECT_NE(out.find("SYSTEM LIMIT"), std::string::npos) << out;
  EXPECT_EQ(w->et_major, 1);
  EXPECT_TRUE(si_empty(w));
  EXPECT_EQ(w->sp, bottom);
  EXPECT_EQ(w->trap_word, 0u);
  // The true count goes back before the integrity check, and it lets the last line take its use of
  // X.
  wr16(w->at(e + sym::f_uses), uses);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  EXPECT_EQ(run("X+1"), "2\n");
}

TEST_F(ExecuteTest, AMessageOfAnyLengthOutlivesTheFunctionThatSignalledIt) {
  ASSERT_TRUE(define_function("SIG", {"SIG M", 1, false, 0, {"M ⎕ES 5 4"}}, w));
  const std::string text(150, 'q');
  const std::string out = run("SIG '" + text + "'");
  EXPECT_EQ(out.substr(0, 80), text.substr(0, 80));
  EXPECT_NE(out.find(text.substr(80)), std::string::npos) << out;
  // This is the first number of the event 5 4 that SIG signalled.
  EXPECT_EQ(w->et_major, 5);
  EXPECT_EQ(w->err_code, 116);
  EXPECT_TRUE(si_empty(w)) << "the signalling function is left";
}

}  // namespace
}  // namespace kova::test
