// The line evaluator over token lines written by hand, run through the real
// primitive application and display.
#include "eval/evaluator.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/integrity.h"
#include "eval/line_end.h"
#include "evaluator_support.h"

namespace kova::test {
namespace {

using E = evaluator_test;

// Besides returning the text, run checks that the value stack is back at its bottom, that the
// result register owns no block and that cur_line is 0. A failure here can therefore come from
// something a line left behind and not only from a wrong value.
TEST_F(E, ScalarPrimitivesDyadicAndMonadic) {
  auto a = line();
  a.ints({1}).op(tok::of(prim::plus)).ints({2});
  EXPECT_EQ(run(a), "3\n");
  auto b = line();
  b.op(tok::of(prim::minus)).ints({3});
  EXPECT_EQ(run(b), "¯3\n");
  auto c = line();
  // A single integer is a scalar and pairs with both elements of the vector, giving 2×3 and 2×4.
  c.ints({2}).op(tok::of(prim::times)).ints({3, 4});
  EXPECT_EQ(run(c), "6 8\n");
  // Right to left: 2×3+4 is 14, and 2-3-4 is 3.
  auto d = line();
  d.ints({2}).op(tok::of(prim::times)).ints({3}).op(tok::of(prim::plus)).ints({4});
  EXPECT_EQ(run(d), "14\n");
  auto e = line();
  e.ints({2}).op(tok::of(prim::minus)).ints({3}).op(tok::of(prim::minus)).ints({4});
  EXPECT_EQ(run(e), "3\n");
  // A monadic function to the left of a dyadic one: -2×3.
  auto f = line();
  f.op(tok::of(prim::minus)).ints({2}).op(tok::of(prim::times)).ints({3});
  EXPECT_EQ(run(f), "¯6\n");
}

TEST_F(E, ConstantsOfEveryKind) {
  // The smallest integer is written as a subtraction because 2147483648 does not fit in a 32-bit
  // int. The two empty constants still end their line, so a lone line end is shown.
  struct { line_builder b; const char* shown; } cases[] = {
      {line().ints({1, 2, 3}), "1 2 3\n"},
      {line().ints({-2147483647 - 1, 2147483647}), "¯2147483648 2147483647\n"},
      {line().bools({1}), "1\n"},
      {line().floats({1.5, 2.25}), "1.5 2.25\n"},
      {line().floats({-0.125}), "¯0.125\n"},
      {line().chars("It"), "It\n"},
      {line().chars(""), "\n"},
      {line().zilde(), "\n"},
  };
  for (auto& c : cases) EXPECT_EQ(run(c.b), c.shown);
  // 40 booleans: the words come most significant byte first.
  std::vector<int> bits(40, 0);
  // The ones sit at both ends of the first word and at both ends of the eight bits used in the
  // second. The builder packs them as 0x80000001 and 0x81000000, so a mistake in bit or byte order
  // moves a one in the display.
  bits[0] = bits[31] = bits[32] = bits[39] = 1;
  auto b = line();
  b.bools(bits);
  EXPECT_EQ(run(b), "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 1 0 0 0 0 0 0 1\n");
}

TEST_F(E, ConstantsBuildArraysWithTheirTypeShapeAndStrandMark) {
  // rank4 is four times the rank: a single number is a scalar and gives 0, while a vector gives 4,
  // even the empty one.
  struct { line_builder b; uint8_t type; uint16_t rank4; bool strand; } cases[] = {
      {line().ints({7}), ty::integer, 0, true},
      {line().ints({7, 8}), ty::integer, 4, true},
      {line().bools({1, 0}), ty::boolean, 4, true},
      {line().floats({0.5}), ty::floating, 0, true},
      {line().chars("ab"), ty::character, 4, false},
      {line().zilde(), ty::integer, 4, false},
  };
  for (auto& c : cases) {
    c.b.place();
    // xconfx is called without the evaluator around it, so the test itself makes the placed line
    // the current one. next_line is zeroed so that the block is not referred to from two fields.
    w->cur_line = w->next_line;
    w->next_line = 0;
    // Tokens are read from the end of the segment backwards, so the pointer starts at the last
    // byte, the token code. The segment begins at offset 18 with its length: for the single
    // integer 7 that length is 10, which puts the code at 27, the count at 25 and the data at 21.
    w->tok_ptr = rd16(w->at(w->cur_line + 18)) + 18 - 1;
    EXPECT_EQ(xconfx(w), c.type);
    const uint32_t blk = w->result.value;
    EXPECT_EQ(w->result.tag, tag::owned_array);
    EXPECT_EQ(blk_owner(w, blk), wsl::result_slot);
    EXPECT_EQ(arr_type(w, blk), c.type);
    EXPECT_EQ(arr_rank4(w, blk), c.rank4);
    EXPECT_EQ((blk_flags(w, blk) & blk::strand_bit) != 0, c.strand);
    EXPECT_EQ(w->tok_ptr, 21u) << "the token pointer stops at the start of the constant's data";
    // No run_line cleans up here. The constant's block is freed first, then the register is reset
    // so that it no longer names the freed block, and last the line itself goes.
    mgarb(blk, w);
    w->result = stack{};
    mgarb(w->cur_line, w);
    w->cur_line = 0;
  }
}

TEST_F(E, ParenthesesGroupAndVanish) {
  auto a = line();
  a.op(tok::lparen).ints({1}).op(tok::rparen);
  EXPECT_EQ(run(a), "1\n");
  auto b = line();
  b.op(tok::lparen).op(tok::lparen).ints({2}).op(tok::rparen).op(tok::rparen);
  EXPECT_EQ(run(b), "2\n");
  auto c = line();
  // Without the parentheses the right-to-left order would give 1+2×3, which is 7.
  c.op(tok::lparen).ints({1}).op(tok::of(prim::plus)).ints({2}).op(tok::rparen).op(tok::of(prim::times)).ints({3});
  EXPECT_EQ(run(c), "9\n");
  auto d = line();
  // A group on the right agrees with the right-to-left order; the case is about a parenthesised
  // value serving as a right argument.
  d.ints({2}).op(tok::of(prim::times)).op(tok::lparen).ints({1}).op(tok::of(prim::plus)).ints({2}).op(tok::rparen);
  EXPECT_EQ(run(d), "6\n");
  auto e = line();
  e.op(tok::of(prim::minus)).op(tok::lparen).ints({3, 4}).op(tok::rparen);
  EXPECT_EQ(run(e), "¯3 ¯4\n");
}

TEST_F(E, AssignmentIsShyAndTheNameThenHasTheValue) {
  auto a = line();
  a.name("X").op(tok::assign).bools({1});
  EXPECT_EQ(run(a), "");
  auto b = line();
  b.name("X");
  EXPECT_EQ(run(b), "1\n");
  auto c = line();
  // The old X, 1, is read before the new value is stored, so X becomes 42. The next line then
  // gives Y the value 42×42, or 1764. Values pass from line to line because the lines share one
  // workspace.
  c.name("X").op(tok::assign).name("X").op(tok::of(prim::plus)).ints({41});
  EXPECT_EQ(run(c), "");
  auto d = line();
  d.name("Y").op(tok::assign).name("X").op(tok::of(prim::times)).name("X");
  EXPECT_EQ(run(d), "");
  auto e = line();
  e.name("X").op(tok::semicolon).name("Y");
  EXPECT_EQ(run(e), "421764\n") << "values separated by ; are shown on one line";
  // A chain: the value of an assignment goes on to the left.
  auto f = line();
  f.name("Z").op(tok::assign).name("X").op(tok::assign).ints({5});
  EXPECT_EQ(run(f), "");
  auto g = line();
  // Both names hold 5 after the chain, hence 10.
  g.name("Z").op(tok::of(prim::plus)).name("X");
  EXPECT_EQ(run(g), "10\n");
  // A copy of another name's value: changing X leaves Y as it was.
  auto h = line();
  h.name("Y").op(tok::assign).name("X").diamond().name("X").op(tok::assign).ints({6}).diamond().name("Y");
  EXPECT_EQ(run(h), "5\n");
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(E, AReferenceAlreadyShiftedKeepsTheOldValue) {
  auto a = line();
  a.name("A").op(tok::assign).ints({1});
  run(a);
  // (A←5)+A: the right-hand A was read before the assignment ran.
  auto b = line();
  b.op(tok::lparen).name("A").op(tok::assign).ints({5}).op(tok::rparen).op(tok::of(prim::plus)).name("A");
  EXPECT_EQ(run(b), "6\n");
  auto c = line();
  c.name("A");
  EXPECT_EQ(run(c), "5\n");
  // A←A stores nothing and keeps the use count.
  const uint32_t e = wsl::symtab + 8u * c.token_of("A");
  // token_of adds a use of its own, so the count is read only after that call. Building the next
  // line adds two more uses of A, and both must be given back by the time the line has ended.
  const uint16_t uses = sym_uses(w, e);
  auto d = line();
  d.name("A").op(tok::assign).name("A");
  EXPECT_EQ(run(d), "");
  EXPECT_EQ(sym_uses(w, e), uses);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(E, StatementsRunLeftToRight) {
  auto a = line();
  a.ints({1}).diamond().ints({2});
  EXPECT_EQ(run(a), "1\n2\n");
  auto b = line();
  b.name("X").op(tok::assign).ints({1}).diamond().name("X").op(tok::assign).name("X").op(tok::of(prim::plus)).ints({1})
      .diamond().name("X");
  EXPECT_EQ(run(b), "2\n");
  // An empty statement between two diamonds is skipped.
  auto c = line();
  // An empty segment still has its header, two length bytes and the start token, so its length is
  // 3 and not 0.
  c.ints({3}).diamond().diamond().ints({4});
  EXPECT_EQ(run(c), "3\n4\n");
}

TEST_F(E, ExecuteTextHasLongSegments) {
  // The executing bit is set together with long_form, whose segment header takes 7 bytes: two for
  // the marker, four for the length and one for the start token. The empty middle segment
  // therefore has length 7.
  w->state |= st::executing;
  auto a = line();
  a.long_form = true;
  a.ints({1}).diamond().diamond().ints({2}).op(tok::of(prim::plus)).ints({3});
  EXPECT_EQ(run(a), "1\n5\n");
  w->state &= static_cast<uint16_t>(~st::executing);
}

TEST_F(E, ATracedLineShowsEvenAShyValue) {
  auto a = line();
  // The flag has to be added before run, because place copies line_flags into the second byte of
  // the line block. The same assignment without it shows nothing.
  a.line_flags |= 0x10;
  a.name("X").op(tok::assign).ints({7});
  EXPECT_EQ(run(a), "⋄     7\n");
  // A traced empty statement writes the lead-in and ends the line.
  auto b = line();
  b.line_flags |= 0x10;
  b.ints({8}).diamond().comment("");
  EXPECT_EQ(run(b), "⋄     8\n⋄     \n");
}

TEST_F(E, CommentsExecuteNothing) {
  auto a = line();
  a.comment(" note");
  EXPECT_EQ(run(a), "");
  auto b = line();
  // The comment sits at the right end of the segment, so it is the first token met when reading
  // backwards, and 1+2 must still run after it.
  b.ints({1}).op(tok::of(prim::plus)).ints({2}).comment(" c");
  EXPECT_EQ(run(b), "3\n");
}

TEST_F(E, SyntaxErrorsWithTheirEventTypes) {
  struct { line_builder b; uint16_t minor; } cases[] = {
      {line().op(tok::lparen).ints({1}), 2},                  // (1
      {line().ints({1}).op(tok::rparen), 2},                  // 1)
      {line().ints({1}).op(tok::assign).ints({2}), 3},        // 1←2: no name before the arrow
      {line().op(tok::of(prim::plus)), 2},                              // a function alone... shown as a value
      {line().ints({1}).op(tok::not_match).ints({2}), 3},     // ≢ is no token
  };
  for (auto& c : cases) {
    // The event type stays in the workspace after run_line has abandoned the line, so it can be
    // read once run returns. The index in the failure text tells which case it was.
    run(c.b, err::syntax);
    EXPECT_EQ(w->et_major, 2);
    EXPECT_EQ(w->et_minor, c.minor) << "case " << (&c - cases);
  }
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(E, AnUndefinedNameIsAValueError) {
  auto a = line();
  a.ints({1}).op(tok::of(prim::plus)).name("NO");
  run(a, err::value);
  EXPECT_EQ(w->et_major, 3);
  EXPECT_EQ(w->et_minor, 1);
  // The statements before the failing one have run.
  auto b = line();
  // Although the tokens of a statement are taken from the right, the statements go from the left:
  // 7 is shown, NO fails, and 8 is never reached.
  b.ints({7}).diamond().name("NO").diamond().ints({8});
  EXPECT_EQ(run(b, err::value), "7\n");
}

TEST_F(E, PendingReductionsRaiseNonceAndUnwindCleanly) {
  // A branch is not built yet.
  auto b = line();
  b.op(tok::branch).ints({1});
  run(b, err::nonce);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(E, ErrorsFromPrimitivesLeaveTheWorkspaceSound) {
  // Garbage is collected before both readings of heap_top, so that the comparison is between two
  // compacted heaps and not affected by free blocks that happen to lie in between.
  force_gcol(w);
  const uint32_t heap_before = w->heap_top;
  auto a = line();
  // The product 6 8 10 already exists when its length 3 meets the length 2 on the left, so the
  // error has to release a temporary result as well as the constants.
  a.ints({1, 2}).op(tok::of(prim::plus)).op(tok::lparen).ints({3, 4, 5}).op(tok::of(prim::times)).ints({2}).op(tok::rparen);
  run(a, err::length);
  EXPECT_EQ(check_integrity(w), integrity::sound);
  force_gcol(w);
  EXPECT_EQ(w->heap_top, heap_before) << "a block of the failed line was left behind";
}

TEST_F(E, ModesOutsideTheTableAreSystemErrors) {
  for (int m : {4, 5, 6, 7, 8, 11, 20}) {
    try {
      syntax(m, w);
      // Reached only if syntax returns normally; the loop then goes on to the remaining modes.
      ADD_FAILURE() << "mode " << m << " ran";
    } catch (const system_error& e) {
      EXPECT_EQ(e.unit, "aplssyn");
      EXPECT_EQ(e.line, 2448);
    }
  }
}

TEST_F(E, ResumeReentersTheEvaluatorInTheGivenMode) {
  try {
    // The mode travels in the thrown resume_signal. run_line shows the receiving side: it catches
    // the signal and calls syntax again with that mode.
    resume_apl(mode::leave, w);
  } catch (const resume_signal& r) {
    EXPECT_EQ(r.mode, mode::leave);
  }
}

TEST_F(E, AttentionIsPolledAtEveryShiftAndCanInterrupt) {
  auto a = line();
  a.ints({1}).op(tok::of(prim::plus)).ints({2});
  run(a);
  EXPECT_GE(g_polls, 3);
  // The test task compares this count with g_interrupt_after, and run does not reset it. Without
  // the zero, the polls of the first line would already be past the limit of 2.
  g_polls = 0;
  g_interrupt_after = 2;  // every poll from the second on sees a request
  wr16(ctx.supervisor() + 474, 1);  // requests are accepted
  auto b = line();
  b.ints({1}).op(tok::of(prim::plus)).ints({2});
  run(b, err::interrupt);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

// X←1 ⋄ 2 ⋄ X←3, with requests seen at the line's first poll; then X.
struct interrupted_line {
  // The error code and the output belong to the interrupted line; x is what a second line showed
  // when it asked for X.
  int error;
  std::string shown, x;
};
interrupted_line interrupt_line(evaluator_test& t, int requests) {
  wr16(t.ctx.supervisor() + 474, 1);  // requests are accepted
  // The poll count is not reset between the two lines, so the request at poll 1 is not seen again
  // by the line that reads X.
  g_requests_at = {{1, requests}};
  auto a = t.line();
  a.name("X").op(tok::assign).ints({1}).diamond().ints({2}).diamond().name("X").op(tok::assign).ints({3});
  a.place();
  // Braced initialisers are evaluated from left to right, so the line has run before shown() reads
  // its output.
  interrupted_line r{run_line(t.w), shown(), ""};
  t.w->state &= static_cast<uint16_t>(~st::attention_seen);  // as the next input wait does
  auto b = t.line();
  b.name("X");
  // Two requests stop the line before X←1, so X has no value and asking for it is a value error.
  // One request lets the line finish, and X can be read.
  r.x = t.run(b, r.error != 0 && requests > 1 ? err::value : 0);
  return r;
}

TEST_F(E, ASingleRequestStopsTheDisplayAndIsReportedAtTheEndOfTheLine) {
  const interrupted_line r = interrupt_line(*this, 1);
  EXPECT_EQ(r.error, err::interrupt);
  EXPECT_EQ(r.shown, "\n") << "the display of 2 stops before its first element";
  EXPECT_EQ(r.x, "3\n") << "the line ran to its end";
}

TEST_F(E, TwoRequestsSeenByOnePollInterruptAtOnce) {
  const interrupted_line r = interrupt_line(*this, 2);
  EXPECT_EQ(r.error, err::interrupt);
  EXPECT_EQ(r.shown, "");
  EXPECT_EQ(r.x, "") << "X was never assigned";
}

TEST_F(E, TheStatementCountdownStartsAt1024) {
  auto a = line();
  a.ints({1});
  run(a);
  EXPECT_EQ(w->attn_reload, 1024);
  EXPECT_EQ(w->attn_count, 1024);
}

TEST_F(E, ManyLinesInASmallWorkspaceLeaveNothingBehind) {
  // 5000 lines in 64 KiB leave about 13 bytes a line, less than the smallest token line block, so
  // keeping one block per line would exhaust the workspace.
  test_ws small(64 * 1024);
  ws* v = small.w;
  test_task t;
  // The test task updates the output column of the workspace it points to, so the small workspace
  // gets a task of its own.
  t.w = v;
  small.ctx.task = &t;
  const uint32_t heap_before = v->heap_top;
  for (int i = 0; i < 5000; ++i) {
    line_builder b(v);
    // The order matters: V is assigned in case 1 before case 2 first reads it. Case 3 fails on
    // purpose with a value error, so that abandoned lines are mixed with completed ones.
    switch (i % 4) {
      case 0: b.ints({i}).op(tok::of(prim::plus)).ints({1, 2, 3}); break;
      case 1: b.name("V").op(tok::assign).ints({i, i}).op(tok::of(prim::times)).ints({2}); break;
      case 2: b.op(tok::lparen).name("V").op(tok::rparen).op(tok::of(prim::plus)).name("V"); break;
      case 3: b.ints({1}).op(tok::of(prim::plus)).name("UND"); break;
    }
    b.place();
    g_output.clear();
    // The error code is not looked at, since every fourth line is meant to fail.
    run_line(v);
    ASSERT_EQ(v->sp, v->ws_end - 4) << "line " << i;
  }
  EXPECT_EQ(check_integrity(v), integrity::sound);
  // Only V's value is left beyond the heap of the clear workspace (its name
  // come and go with the lines).
  force_gcol(v);
  // V was last assigned at i = 4997 and holds 9994 9994, so two integers and their block header
  // have to fit within this bound.
  EXPECT_LT(v->heap_top - heap_before, 200u);
}

TEST(EvaluatorTables, ClassesOfTokensAndSymbolKinds) {
  // The table is indexed by half the token code, so two neighbouring codes share an entry: 182 and
  // 183 both lead to entry 91.
  EXPECT_EQ(_optran[1 / 2], cls::start);
  EXPECT_EQ(_optran[183 / 2], cls::assign);
  EXPECT_EQ(_optran[91 / 2], cls::primitive);
  EXPECT_EQ(_optran[227 / 2], cls::control);
  EXPECT_EQ(_optran[209 / 2], cls::invalid);
  EXPECT_EQ(_optran[65 / 2], cls::invalid);
  EXPECT_EQ(_optran[21 / 2], cls::constant);
  EXPECT_EQ(_stran[sym::variable], cls::array);
  EXPECT_EQ(_stran[sym::no_value], cls::array);
  EXPECT_EQ(_stran[sym::niladic_fn], cls::resolve);
  EXPECT_EQ(_stran[8], cls::invalid);
  EXPECT_EQ(_stran[40], 0);
  // These positions are plain numbers, so a row or column inserted before them brings other
  // entries under the same indices.
  EXPECT_EQ(_binding[2][1], 2);
  EXPECT_EQ(_binding[11][23], 8);
  EXPECT_EQ(_binding[22][31], 0);
  EXPECT_EQ(_syntab[22][21], 0x122Cu);
  EXPECT_EQ(_syntab[17][4], 0x0E01u);
}

}  // namespace
}  // namespace kova::test
