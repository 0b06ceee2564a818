// The branch arrow on built lines: its trace on a traced line, and that a
// branch goes through the evaluator's modes without unwinding.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/integrity.h"
#include "eval/evaluator.h"
#include "evaluator_support.h"

namespace kova::test {
namespace {

using B = evaluator_test;

TEST_F(B, ATracedBranchShowsItsArrowAndTarget) {
  // →⍬ on a traced line: the lead-in, → and ⍳0; the next statement runs.
  auto a = line();
  a.line_flags |= 0x10;
  a.op(tok::branch).op(tok::zilde).diamond().ints({4});
  // (The fixture shows internal codes as bytes: → is 93, ⍳ is 73.)
  EXPECT_EQ(run(a), "⋄     ]I0\n⋄     4\n");
  // An untraced →⍬ shows nothing.
  auto b = line();
  b.op(tok::branch).op(tok::zilde).diamond().ints({5});
  EXPECT_EQ(run(b), "5\n");
}

TEST_F(B, BranchErrorsByForm) {
  struct { line_builder b; int code; uint16_t major, minor; } cases[] = {
      {line().op(tok::branch).chars("A"), err::domain, 5, 4},
      {line().ints({1}).op(tok::branch).ints({2}), err::syntax, 2, 2},
      {line().op(tok::branch).ints({1}).ints({2}).op(tok::of(prim::rho)).ints({1, 2}), err::rank, 5, 2},
  };
  for (auto& c : cases) {
    run(c.b, c.code);
    EXPECT_EQ(w->et_major, c.major) << "case " << (&c - cases);
    EXPECT_EQ(w->et_minor, c.minor) << "case " << (&c - cases);
  }
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

}  // namespace
}  // namespace kova::test
