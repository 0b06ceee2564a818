// Folds through the evaluator (reduce and scan over nested arguments): an
// operand call that fails part of the way, and an interrupt at any of the
// fold's polls, abandon the line and leave nothing behind.
#include <gtest/gtest.h>

#include "core/heap.h"
#include "core/integrity.h"
#include "core/primitives.h"
#include "evaluator_support.h"

namespace kova::test {
namespace {

constexpr uint8_t token_of(uint8_t code) { return static_cast<uint8_t>(2 * code + 1); }
constexpr uint8_t slash = token_of(ch::slash), slope = token_of(ch::slope);

class fold : public evaluator_test {
 public:
  uint32_t settled_heap() {
    force_gcol(w);
    return w->heap_top;
  }
  // f/ or f\ over the strand of the given vectors.
  void build(line_builder& b, uint8_t code, uint8_t op, const std::vector<std::vector<int32_t>>& items) {
    b.op(token_of(code)).op(op);
    for (const auto& v : items) b.op(tok::lparen).ints(v).op(tok::rparen);
  }
};

TEST_F(fold, results_through_the_evaluator) {
  const uint32_t heap = settled_heap();
  struct row {
    uint8_t code, op;
    std::vector<std::vector<int32_t>> items;
    std::string shown;
  };
  const row rows[] = {
      {ch::bar, slash, {{1, 2}, {3, 4}, {5, 6}}, " 3 4 \n"},  // (1 2)-((3 4)-(5 6))
      {ch::comma, slash, {{1}, {2, 3}, {4}}, " 1 2 3 4 \n"},
      {ch::comma, slope, {{1, 2}, {3}}, " 1 2  1 2 3 \n"},
      {ch::plus, slope, {{1, 2}, {3, 4}, {5, 6}}, " 1 2  4 6  9 12 \n"},
  };
  for (const row& r : rows) {
    auto b = line();
    build(b, r.code, r.op, r.items);
    EXPECT_EQ(run(b), r.shown);
  }
  EXPECT_EQ(settled_heap(), heap);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

// (1 2 3)-((3 4)-(5 6)): the second call fails.
TEST_F(fold, an_operand_call_that_fails_midway_leaves_nothing_behind) {
  const uint32_t heap = settled_heap();
  for (uint8_t op : {slash, slope}) {
    auto b = line();
    build(b, ch::bar, op, {{1, 2, 3}, {3, 4}, {5, 6}});
    run(b, err::length);
    EXPECT_EQ(settled_heap(), heap);
    EXPECT_EQ(check_integrity(w), integrity::sound);
  }
}

TEST_F(fold, an_interrupt_at_any_poll_leaves_the_workspace_sound) {
  std::vector<std::vector<int32_t>> items;
  for (int32_t i = 0; i < 40; ++i) items.push_back({i, i + 1});
  const uint32_t heap = settled_heap();
  for (uint8_t op : {slash, slope}) {
    auto once = line();
    build(once, ch::comma, op, items);
    g_polls = 0;
    run(once);
    const long polls = g_polls;
    ASSERT_GT(polls, 40);
    wr16(ctx.supervisor() + 474, 1);  // requests are accepted
    for (long k = 1; k <= polls; k += 1 + polls / 50) {
      g_polls = 0;
      g_interrupt_after = k;
      auto b = line();
      build(b, ch::comma, op, items);
      b.place();
      const int e = run_line(w);
      EXPECT_TRUE(e == 0 || e == err::interrupt) << "poll " << k;
      EXPECT_EQ(w->sp, w->ws_end - 4);
      EXPECT_EQ(check_integrity(w), integrity::sound) << "poll " << k;
      EXPECT_EQ(settled_heap(), heap) << "poll " << k;
    }
    g_interrupt_after = -1;
    wr16(ctx.supervisor() + 474, 0);
  }
}

}  // namespace
}  // namespace kova::test
