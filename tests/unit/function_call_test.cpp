// Defined-function calls, the state indicator and localisation, through the
// real evaluator and error handler; functions are made by the fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/function_fixture.h"
#include "core/clear.h"
#include "core/integrity.h"
#include "core/supervisor.h"
#include "core/system_variable_store.h"
#include "functions/erase.h"
#include "eval/state_indicator.h"
#include "evaluator_support.h"

namespace kova::test {
namespace {

struct FunctionTest : ::testing::Test {
  // The size is a parameter so that the recursion fixtures below can choose which limit is met
  // first.
  explicit FunctionTest(uint32_t size = 1u << 20) : ctx(size), w(ctx.block()) {
    clear_ws(w);
    bind_test_task(task, ctx);
  }
  // What a session line shows, lines joined by \n (trailing blanks cut).
  std::string run(const std::string& line) {
    g_output.clear();
    run_session_line(line, w);
    return shown_lines();
  }
  void define(const std::string& name, const function_spec& f) { ASSERT_TRUE(define_function(name, f, w)); }
  // Follows the links from the newest frame until it meets the zero word that ends the chain. With
  // no frame, si_frame points at that word itself and the count is 0.
  uint32_t frames() {
    uint32_t n = 0;
    for (uint32_t link = w->si_frame; rd32(w->at(link)) != 0; link = rd32(w->at(link))) ++n;
    return n;
  }

  ws_context ctx;
  ws* w;
  test_task task;
};

TEST_F(FunctionTest, CallsWithAndWithoutArgumentsAndResult) {
  // The fields are the header, the number of arguments, whether there is a result, the number of
  // localised names and the body lines; later specs add the labels by line and the lock.
  define("PLUS", {"R←A PLUS B", 2, true, 0, {"R←A+B"}});
  define("DOUBLE", {"R←DOUBLE X", 1, true, 0, {"R←X+X"}});
  define("FIVE", {"R←FIVE", 0, true, 0, {"R←5"}});
  define("NORES", {"NORES X", 1, false, 0, {"X+1"}});
  define("THREE", {"R←THREE", 0, true, 0, {"R←1", "R←R+1", "R←R+1"}});
  // Taken before the first call. The comparison after the series of calls shows that arguments,
  // results and frames were popped again.
  const uint32_t stack_bottom = w->sp;
  EXPECT_EQ(run("2 PLUS 3"), "5\n");
  EXPECT_EQ(run("DOUBLE 4"), "8\n");
  EXPECT_EQ(run("FIVE+1"), "6\n");
  EXPECT_EQ(run("DOUBLE FIVE"), "10\n");
  // Evaluated from the right: 2 PLUS 5 is 7, doubled it is 14, and 1 more makes 15.
  EXPECT_EQ(run("1 PLUS DOUBLE 2 PLUS FIVE"), "15\n");
  EXPECT_EQ(run("THREE"), "3\n");
  EXPECT_EQ(run("V←10 20 ⋄ V PLUS V"), "20 40\n");
  EXPECT_EQ(run("V"), "10 20\n") << "a named argument is passed by value";
  EXPECT_EQ(run("NORES 1"), "2\n");
  EXPECT_EQ(w->sp, stack_bottom);
  EXPECT_TRUE(si_empty(w));
  // A function without result gives no value to its caller.
  EXPECT_EQ(run("1+NORES 1").substr(0, 14), "2\nVALUE ERROR\n");
  EXPECT_EQ(run("1 DOUBLE 2").substr(0, 14), "VALENCE ERROR\n");
  EXPECT_TRUE(si_empty(w));
}

TEST_F(FunctionTest, LocalNamesAndSystemVariablesAreRestoredOnExit) {
  define("F", {"R←F X;⎕IO;Y", 1, true, 2, {"⎕IO←1", "Y←X", "R←⍳Y"}});
  define("G", {"R←G X;Z", 1, true, 1, {"R←X+Z"}});
  run("Y←7");
  // With the outer origin 0, ⍳3 would give 0 1 2. The result 1 2 3 shows that F used its own ⎕IO,
  // and the 0 read afterwards that the outer one came back.
  set_sysvar_number(w, sysv::qio, 0);
  EXPECT_EQ(run("F 3"), "1 2 3\n");
  EXPECT_EQ(run("Y"), "7\n");
  EXPECT_EQ(get_qio(w), 0);
  // A local without value hides the outer value.
  run("Z←1");
  // Z is 1 outside, but inside G the local Z has no value and X+Z fails. G stays suspended, so the
  // state indicator is cleared before Z is read again.
  EXPECT_EQ(run("G 1").substr(0, 12), "VALUE ERROR\n");
  siclr(w);
  EXPECT_EQ(run("Z"), "1\n");
}

TEST_F(FunctionTest, LocalisedSystemVariablesComeBack) {
  // The frame is built by hand, so localising and restoring are tested without a function call.
  // The records are stacked downwards from the frame's base, one lcl::size apart.
  const uint32_t base = build_si_entry(100, 200, 4, w);
  uint16_t own = 0;
  uint32_t r = base;
  for (uint16_t t : {sysv::qio, sysv::qct, sysv::qrl, sysv::qpw}) {
    r -= lcl::size;
    local(t, lcl::active, r, base, own, w);
  }
  const flt80 ct = w->qct;
  // Each of the four variables gets a value different from its outer one, so a record that
  // restored nothing would show.
  set_sysvar_number(w, sysv::qio, 0);
  set_sysvar_number(w, sysv::qpw, 40);
  w->qct = flt80{};
  w->qrl = 5;
  // Starts at the lowest record, the one made last, and works up to the base, undoing the
  // localisations in reverse order.
  for (uint32_t rec = r; rec < base; rec += lcl::size) unlcl(rec, base, w);
  EXPECT_EQ(get_qio(w), 1);
  EXPECT_EQ(get_qpw(w), 80);
  EXPECT_EQ(w->qrl, 16807u);
  EXPECT_EQ(std::memcmp(&w->qct, &ct, sizeof ct), 0);
  quadus(w);
  EXPECT_TRUE(si_empty(w));
}

TEST_F(FunctionTest, AnErrorSuspendsTheFunctionUntilTheStateIndicatorIsCleared) {
  define("FOO", {"FOO;⎕IO;Y", 0, false, 2, {"⎕IO←0 ⋄ Y←5 ⋄ 1÷0", "Y←6"}});
  run("Y←7");
  EXPECT_EQ(run("FOO"), "DOMAIN ERROR\nFOO[1] ⎕IO←0 ⋄ Y←5 ⋄ 1÷0\n                     ^\n");
  EXPECT_EQ(frames(), 1u);
  EXPECT_EQ(run("⎕LC"), "1\n");
  // The session runs inside the suspended function's names.
  EXPECT_EQ(run("Y,⍳2"), "5 0 1\n");
  // Calling FOO again while it is suspended adds a second frame above the first, so ⎕LC then shows
  // two levels.
  EXPECT_EQ(run("FOO").substr(0, 13), "DOMAIN ERROR\n");
  EXPECT_EQ(run("⎕LC"), "1 1\n");
  siclr(w);
  EXPECT_TRUE(si_empty(w));
  // With the state indicator empty the stack is back at its bottom, 4 bytes below the workspace's
  // end.
  EXPECT_EQ(w->sp, w->ws_end - 4);
  EXPECT_EQ(run("Y,⍳2"), "7 1 2\n");
  EXPECT_EQ(run("⍴⎕LC"), "0\n");
}

TEST_F(FunctionTest, LineCounterListsEveryLevel) {
  define("INNER", {"R←INNER", 0, true, 0, {"R←⎕LC"}});
  define("OUTER", {"R←OUTER", 0, true, 0, {"R←0", "R←INNER"}});
  EXPECT_EQ(run("OUTER"), "1 2\n");
}

TEST_F(FunctionTest, AnErrorInALockedFunctionIsTheCallersDomainError) {
  define("LK", {"LK X", 1, false, 0, {"X⍴⍳"}, {}, true});
  define("CALLER", {"CALLER", 0, false, 0, {"LK 2"}});
  // The failing line inside LK is not shown. The error is reported at the call, and LK leaves no
  // frame behind.
  EXPECT_EQ(run("LK 1"), "DOMAIN ERROR\n      LK 1\n      ^\n");
  EXPECT_TRUE(si_empty(w));
  EXPECT_EQ(run("CALLER"), "DOMAIN ERROR\nCALLER[1] LK 2\n          ^\n");
  EXPECT_EQ(frames(), 1u);
  EXPECT_EQ(w->et_major, 5);
  EXPECT_EQ(w->et_minor, 4);
  siclr(w);
}

TEST_F(FunctionTest, LabelsAreLocalConstants) {
  define("LB", {"R←LB", 0, true, 0, {"R←0", "R←R,AT", "R←R,THERE"}, {"", "AT", "THERE"}});
  EXPECT_EQ(run("LB"), "0 2 3\n");
  EXPECT_EQ(run("AT").substr(0, 12), "VALUE ERROR\n");
}

TEST_F(FunctionTest, TooManyRecordsAreASystemLimit) {
  define("BIG", {"BIG", 0, false, 0, {"1"}});
  const uint32_t header = sym_value(w, sym::entry_of_token(name_token("BIG", w)));
  // The counts are written straight into the stored header, because a definition with 65000 locals
  // would be impractical to type. The call must be refused before anything stays on the stack.
  wr16(w->at(header + fnh::locals), 65000);
  wr16(w->at(header + fnh::depth), 600);
  const uint32_t sp = w->sp;
  EXPECT_EQ(run("BIG"), "SYSTEM LIMIT\n      BIG\n      ^\n");
  EXPECT_TRUE(si_empty(w));
  EXPECT_EQ(w->sp, sp);
}

TEST_F(FunctionTest, ALocalWhoseUseCountIsExhaustedAbandonsTheCall) {
  define("H", {"H;Q", 0, false, 1, {"Q←1"}});
  run("Q←5");
  const uint32_t e = sym::entry_of_token(name_token("Q", w));
  const uint16_t uses = sym_uses(w, e);
  // 65535 is the most a 16-bit use count can hold, and localising the name takes one more use. The
  // true count is put back below before Q is read.
  wr16(w->at(e + sym::f_uses), 65535);
  EXPECT_EQ(run("H").substr(0, 13), "SYSTEM LIMIT\n");
  EXPECT_TRUE(si_empty(w));
  wr16(w->at(e + sym::f_uses), uses);
  EXPECT_EQ(run("Q"), "5\n");

  // The right argument's name: the argument's block and the message of the
  // error before go with the call, and the workspace stays sound.
  define("K", {"K X", 1, false, 0, {"X"}});
  const uint32_t x = sym::entry_of_token(name_token("X", w));
  const uint16_t x_uses = sym_uses(w, x);
  wr16(w->at(x + sym::f_uses), 65535);
  EXPECT_EQ(run("K ⍳3").substr(0, 13), "SYSTEM LIMIT\n");
  EXPECT_TRUE(si_empty(w));
  EXPECT_EQ(check_integrity(w), integrity::sound);
  wr16(w->at(x + sym::f_uses), x_uses);
  EXPECT_EQ(run("K 7"), "7\n");
}

TEST_F(FunctionTest, ALocalisedTabTableComesBackWhole) {
  // A flag byte, three bytes, then the bitmap of positions 1 to 160.
  constexpr uint32_t used = 24;
  uint8_t* tabs = sup_field(w, sup::tab_stops);
  // The bytes run 0x11, 0x22 and so on, cut to 8 bits: the 24th is 0x198, stored as 0x98. No two
  // are equal and none is zero, so a byte missed by the restore differs after the memset.
  for (uint32_t i = 0; i < used; ++i) tabs[i] = static_cast<uint8_t>(0x11 * (i + 1));
  const std::vector<uint8_t> outer(tabs, tabs + used);
  const uint32_t base = build_si_entry(100, 200, 4, w);
  uint16_t own = 0;
  local(sysv::qht, lcl::active, base - lcl::size, base, own, w);
  std::memset(tabs, 0, used);
  unlcl(base - lcl::size, base, w);
  EXPECT_EQ(std::vector<uint8_t>(tabs, tabs + used), outer) << "all 160 positions";
  uint32_t b;
  uint16_t c;
  quadus_frame(b, c, w);
  // The same 4 that was handed to build_si_entry comes back when the frame is taken off.
  EXPECT_EQ(c, 4);
  EXPECT_TRUE(si_empty(w));
}

TEST_F(FunctionTest, AnExecuteLevelIsLeftWithItsState) {
  const uint32_t sp = w->sp;
  const uint16_t state = w->state;
  // Set before the level is entered so that both halves can be followed: entering hides the error,
  // leaving brings back 5 and 4.
  w->et_major = 5;
  w->et_minor = 4;
  const uint16_t inner = quadsu(w);
  EXPECT_EQ(inner & (st::quad_input | st::immediate), st::quad_input | st::immediate);
  EXPECT_EQ(w->cur_fn_index, 0xFFFF);
  EXPECT_EQ(w->et_major, 0) << "a level entered from the session starts without an error";
  EXPECT_EQ(level_bottom(w), w->sp);
  EXPECT_EQ(leave_level(w), 3);
  EXPECT_TRUE(si_empty(w));
  EXPECT_EQ(w->sp, sp);
  EXPECT_EQ(w->state, state);
  EXPECT_EQ(w->cur_fn_index, 0);
  EXPECT_EQ(w->et_major, 5);
  EXPECT_EQ(w->et_minor, 4);
}

struct RecursionTest : FunctionTest {
  // 32 MB leave room for tens of thousands of frames, so the recursion meets the system's limit
  // before it runs out of space.
  RecursionTest() : FunctionTest(32u << 20) {}
};

TEST_F(RecursionTest, RunawayRecursionStopsAtTheLimitAndTheSessionGoesOn) {
  define("REC", {"R←REC X", 1, true, 0, {"R←REC X"}});
  const std::string out = run("REC 1");
  EXPECT_EQ(out.substr(0, 13), "SYSTEM LIMIT\n");
  EXPECT_NE(out.find("REC[1] R←REC X"), std::string::npos);
  EXPECT_GT(frames(), 60000u);
  EXPECT_EQ(run("1+1"), "2\n");
  siclr(w);
  EXPECT_TRUE(si_empty(w));
  EXPECT_EQ(w->sp, w->ws_end - 4);
  EXPECT_EQ(run("REC 1").substr(0, 13), "SYSTEM LIMIT\n") << "the uses came back";
  siclr(w);
}

struct SmallWorkspaceTest : FunctionTest {
  // With 256 KB the space is gone long before the frame limit, and the same function ends in WS
  // FULL instead.
  SmallWorkspaceTest() : FunctionTest(256u << 10) {}
};

TEST_F(SmallWorkspaceTest, RunawayRecursionFillsTheWorkspace) {
  define("REC", {"R←REC X", 1, true, 0, {"R←REC X"}});
  EXPECT_EQ(run("REC 1").substr(0, 8), "WS FULL\n");
  siclr(w);
  EXPECT_EQ(run("1+1"), "2\n");
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

TEST_F(FunctionTest, NamingAndErasing) {
  const auto name = utf8_to_internal("LONGNAME").text;
  // 12 bytes of header and one integer. A scalar has no shape words, so its value stands where the
  // shape would begin.
  const uint32_t b = heap_alloc(16, w);
  set_arr_header(w, b, ty::integer, 0);
  wri32(w->at(b + arr::shape), 42);
  EXPECT_EQ(assign_var(static_cast<uint32_t>(name.size()), name.data(), b, w), 0);
  EXPECT_EQ(run("LONGNAME+1"), "43\n");
  const uint32_t e = sym::entry_of_token(name_token("LONGNAME", w));
  EXPECT_EQ(erase_object(e, w), 1u);
  // This is the sign and exponent word of 1 in the 80-bit format, whose exponent bias is 16383. A
  // refused erase leaves 0 there, as checked for SUSP below.
  EXPECT_EQ(w->right.value.se, 16383);
  EXPECT_EQ(run("LONGNAME").substr(0, 12), "VALUE ERROR\n");
  EXPECT_EQ(erase_object(e, w), 0u) << "nothing behind the name";

  define("SUSP", {"SUSP", 0, false, 0, {"1÷0"}, {}, false});
  define("OTHER", {"OTHER", 0, false, 0, {"1"}, {}, false});
  run("SUSP");
  // Its frame still stands in the state indicator. Once siclr has removed the frame, the same call
  // succeeds.
  EXPECT_EQ(erase_object(sym::entry_of_token(name_token("SUSP", w)), w), 0u) << "suspended";
  EXPECT_EQ(w->right.value.se, 0);
  EXPECT_EQ(erase_object(sym::entry_of_token(name_token("OTHER", w)), w), 1u);
  siclr(w);
  EXPECT_EQ(erase_object(sym::entry_of_token(name_token("SUSP", w)), w), 1u);
  EXPECT_EQ(erase_object(sym::entry_of_token(sysv::qio), w), 0u) << "a system variable";
  // A name that is a function cannot become a variable.
  define("FN", {"FN", 0, false, 0, {"1"}, {}, false});
  const auto fn = utf8_to_internal("FN").text;
  const uint32_t c = heap_alloc(16, w);
  set_arr_header(w, c, ty::integer, 0);
  EXPECT_EQ(assign_var(2, fn.data(), c, w), err::syntax);
  // The refused assignment did not take the block over, so the test gives it back itself.
  mgarb(c, w);
}

}  // namespace
}  // namespace kova::test
