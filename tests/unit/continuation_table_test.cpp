// The continuation table that continuations.def generates, compared code for
// code with the dispatch it replaced: the switch of x_do_next_opr and the
// codes its eight users named, kept below as data.
#include "eval/continuations.h"

#include <gtest/gtest.h>

#include "eval/dot_notation.h"
#include "eval/each.h"
#include "eval/inner_product.h"
#include "eval/objects.h"
#include "eval/outer_product.h"
#include "eval/reduce.h"
#include "eval/selective_assignment.h"
#include "eval/window_events.h"

namespace kova {
namespace {

// What the old dispatch did with a code.
enum class old_answer { routine, nonce, system_error };
// Where the answer is not routine the pointer is null, so the test can compare both fields for
// every code without looking at the answer first.
struct old_case {
  old_answer answer;
  continuation_routine routine;
};

// The old switch: any number up to 80.
old_case old_dispatch(uint32_t code) {
  // Code 44 is a multiple of four inside the range and is refused all the same. Of the codes that
  // pass, 28 and 40 have no case below and end as nonce.
  if (code > 64 || code == 44 || code % 4 != 0) return {old_answer::system_error, nullptr};
  switch (code) {
    case 12: case 16: return {old_answer::routine, reduce_return};
    case 0: case 4: return {old_answer::routine, each_return};
    case 8: return {old_answer::routine, outer_return};
    case 20: case 24: return {old_answer::routine, inner_return};
    case 32: case 36: return {old_answer::routine, each_empret};
    case 64: return {old_answer::routine, outer_empret};
    case 48: return {old_answer::routine, make_enlist_return};
    case 52: return {old_answer::routine, sfwe_return};
    case 56: return {old_answer::routine, array_method_return};
    case 60: return {old_answer::routine, constructor_return};
    default: return {old_answer::nonce, nullptr};
  }
}

// Puts the table's answer in the old form. Entry code / 4 serves a code, so 12 reads entry 3. An
// entry marked elsewhere is a system error, one with a null routine is nonce, and any other gives
// its routine.
old_case new_dispatch(uint32_t code) {
  const auto table = continuation_table();
  // The size check must come before the entry is read, or a code beyond the table would index past
  // its end.
  if (code % 4 != 0 || code / 4 >= table.size() || table[code / 4].elsewhere)
    return {old_answer::system_error, nullptr};
  const continuation_routine r = table[code / 4].routine;
  return r ? old_case{old_answer::routine, r} : old_case{old_answer::nonce, nullptr};
}

TEST(ContinuationTable, DispatchesEveryCodeAsTheOldSwitch) {
  // Going past 64 also tries 68, 72, 76 and 80, multiples of four that the old switch refused by
  // range alone.
  for (uint32_t code = 0; code <= 80; ++code) {
    const old_case o = old_dispatch(code), n = new_dispatch(code);
    EXPECT_EQ(n.answer, o.answer) << code;
    EXPECT_EQ(n.routine, o.routine) << code;
  }
}

TEST(ContinuationTable, NamesKeepTheOldCodes) {
  struct named {
    uint32_t now, old;
  } names[] = {
      {opk::each_monadic, 0},        {opk::each_dyadic, 4},   {opk::each_monadic_empty, 32},
      {opk::each_dyadic_empty, 36},  {opk::outer_pairs, 8},   {opk::outer_empty, 64},
      {opk::reduce, 12},             {opk::scan, 16},         {opk::identity, 40},
      {opk::inner_product, 20},      {opk::inner_reduce, 24}, {opk::selective_assignment, 44},
      {opk::enlist, 48},             {opk::window_wait, 52},  {opk::array_method, 56},
      {opk::constructor, 60},
  };
  for (const named& n : names) EXPECT_EQ(n.now, n.old);
}

}  // namespace
}  // namespace kova
