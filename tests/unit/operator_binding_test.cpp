// Binding / ⌿ \ ⍀ to their operands: the derived-function block, the bits
// and axis a derived entry carries, and the lines whose array operands come
// back to compress and expand, leaving nothing behind; a partition stopped
// by an interrupt while it builds its items leaves the workspace sound.
#include <gtest/gtest.h>

#include "../support/array_builder.h"
#include "core/integrity.h"
#include "core/primitive_flags.h"
#include "eval/operator_framework.h"
#include "operators/reduce.h"
#include "evaluator_support.h"

namespace kova::test {
namespace {

using testing_support::push_primitive;
using testing_support::push_vector;

constexpr uint8_t token_of(uint8_t code) { return static_cast<uint8_t>(2 * code + 1); }
constexpr uint8_t slash = token_of(ch::slash), slash_bar = token_of(ch::slash_bar);
constexpr uint8_t slope = token_of(ch::slope), slope_bar = token_of(ch::slope_bar);
constexpr uint8_t rho = 165, left_shoe = 181, lbracket = 119, rbracket = 79;

class binding : public evaluator_test {
 public:
  // The heap as the clear workspace (and the variables so far) left it.
  uint32_t settled_heap() {
    force_gcol(w);
    return w->heap_top;
  }
};

TEST_F(binding, an_owned_operand_is_copied_inline) {
  push_vector(w, ty::integer, {1, 0, 1});
  w->at(w->sp)[1] = 0x01;  // the operand's own flags go with it
  uint32_t entry = 0;
  const uint32_t d = build_derived(entry, 0, w);
  EXPECT_EQ(entry, w->sp);
  const stack e = read_entry(w, w->sp);
  EXPECT_EQ(e.tag, tag::derived_function);
  EXPECT_EQ(e.value, d);
  EXPECT_EQ(blk_owner(w, d), w->sp);
  EXPECT_EQ(arr_type(w, d), ty::derived_fn);
  EXPECT_EQ(arr_rank4(w, d), 0);
  const stack op = read_entry(w, d + dfx::operand);
  EXPECT_EQ(op.tag, tag::inline_derived);
  EXPECT_EQ(op.flags, 0x01);
  EXPECT_EQ(op.value, dfx::first_inline);
  const uint32_t copy = d + dfx::first_inline;
  EXPECT_EQ(arr_type(w, copy), ty::integer);
  EXPECT_EQ(arr_count(w, copy), 3u);
  EXPECT_EQ(rdi32(w->at(arr_data(w, copy) + 8)), 1);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(binding, a_primitive_operand_is_held_as_its_entry) {
  const uint32_t at = push_primitive(w, ch::plus, 0, 2);
  const stack before = read_entry(w, at);
  uint32_t entry = 0;
  const uint32_t d = build_derived(entry, 0, w);
  const stack op = read_entry(w, d + dfx::operand);
  EXPECT_EQ(op.tag, before.tag);
  EXPECT_EQ(op.value, before.value);
  EXPECT_EQ(blk_length(w, d), 44u);
}

// + bound to each of the four symbols: the reduce bit, the first-axis and
// scan bits by symbol, and the operator's axis kept in the block.
TEST_F(binding, the_symbol_sets_the_derived_bits) {
  struct row {
    uint8_t token, axis, flags;
  };
  const row rows[] = {{slash, 0, 0x20}, {slash_bar, 2, 0x28}, {slope, 1, 0x30}, {slope_bar, 0, 0x38}};
  for (const row& r : rows) {
    const uint32_t bottom = w->sp;
    push_vector(w, ty::integer, {1, 2});
    w->sp -= 6;
    write_entry(w, w->sp, stack{cls::slash, 0, r.token | uint32_t{r.axis} << 16});
    push_primitive(w, ch::plus);
    EXPECT_EQ(do_xrdce(w), mode::reduce);
    const stack e = read_entry(w, w->sp);
    EXPECT_EQ(e.tag, tag::derived_function);
    EXPECT_EQ(e.flags, r.flags) << int{r.token};
    EXPECT_EQ(rd32(w->at(e.value + dfx::reduce_axis)), r.axis);
    EXPECT_EQ(blk_owner(w, e.value), w->sp);
    mgarb(e.value, w);
    mgarb(read_entry(w, w->sp + 6).value, w);
    w->sp = bottom;
  }
}

TEST_F(binding, a_fractional_axis_on_the_symbol_is_an_axis_error) {
  auto a = line();
  a.ints({1}).op(slash).op(lbracket).floats({1.5}).op(rbracket).ints({1, 2});
  run(a, err::axis);
}

// Array operands, temporary or named, on either side: every line ends in
// compress or expand, and the derived functions made on the way are gone.
TEST_F(binding, array_operands_come_back_to_the_primitives) {
  auto setup = line();
  setup.name("X").op(tok::assign).ints({1, 0, 1}).diamond().name("Y").op(tok::assign).ints({5, 6, 7}).diamond();
  setup.name("M").op(tok::assign).ints({2, 2}).op(rho).ints({1, 2, 3, 4});
  run(setup);
  const uint32_t heap = settled_heap();
  struct row {
    const char* what;
    std::function<void(line_builder&)> build;
    std::string shown;
  };
  const row rows[] = {
      {"1 0 1/5 6 7", [](line_builder& b) { b.ints({1, 0, 1}).op(slash).ints({5, 6, 7}); }, "5 7\n"},
      {"X/5 6 7", [](line_builder& b) { b.name("X").op(slash).ints({5, 6, 7}); }, "5 7\n"},
      {"1 0 1/Y", [](line_builder& b) { b.ints({1, 0, 1}).op(slash).name("Y"); }, "5 7\n"},
      {"X/Y", [](line_builder& b) { b.name("X").op(slash).name("Y"); }, "5 7\n"},
      {"(X)/Y", [](line_builder& b) { b.op(tok::lparen).name("X").op(tok::rparen).op(slash).name("Y"); }, "5 7\n"},
      {"X\\1 2", [](line_builder& b) { b.name("X").op(slope).ints({1, 2}); }, "1 0 2\n"},
      {"1 0⌿M", [](line_builder& b) { b.ints({1, 0}).op(slash_bar).name("M"); }, "1 2\n"},
      {"1 0/[1]M", [](line_builder& b) { b.ints({1, 0}).op(slash).op(lbracket).ints({1}).op(rbracket).name("M"); },
       "1 2\n"},
      {"0 1 1⍀[2]M",
       [](line_builder& b) { b.ints({0, 1, 1}).op(slope_bar).op(lbracket).ints({2}).op(rbracket).name("M"); },
       "0 1 2\n0 3 4\n"},
      {"2 1/1 0 1/Y", [](line_builder& b) { b.ints({2, 1}).op(slash).ints({1, 0, 1}).op(slash).name("Y"); },
       "5 5 7\n"},
  };
  for (const row& r : rows) {
    auto b = line();
    r.build(b);
    EXPECT_EQ(run(b), r.shown) << r.what;
    EXPECT_EQ(settled_heap(), heap) << r.what << ": a block was left behind";
  }
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

// A function operand folds, and the derived function goes with the line.
TEST_F(binding, a_function_operand_folds) {
  const uint32_t heap = settled_heap();
  auto a = line();
  a.op(tok::of(prim::plus)).op(slash).ints({1, 2, 3});
  EXPECT_EQ(run(a), "6\n");
  auto b = line();
  b.ints({2}).op(tok::of(prim::plus)).op(slash).ints({1, 2, 3});
  EXPECT_EQ(run(b), "3 5\n");
  auto c = line();
  c.ints({1, 2}).op(tok::of(prim::plus)).op(slash).ints({1, 2, 3});
  run(c, err::length);  // N-wise takes a single N
  EXPECT_EQ(settled_heap(), heap);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

// An interrupt at any of the polls of a partition of a nested argument,
// some of them while its items are being built, abandons the line cleanly.
TEST_F(binding, an_interrupted_partition_leaves_the_workspace_sound) {
  std::vector<int32_t> counts(2500);
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = 1 + static_cast<int32_t>(i % 2);
  auto build = [&](line_builder& b) {
    b.ints(counts).op(left_shoe).ints({2500}).op(rho);
    b.op(tok::lparen).ints({1, 2}).op(tok::rparen).op(tok::lparen).ints({3, 4, 5}).op(tok::rparen);
  };
  const uint32_t heap = settled_heap();
  auto once = line();
  build(once);
  run(once);
  const long polls = g_polls;
  ASSERT_GT(polls, 4);
  wr16(ctx.supervisor() + 474, 1);  // requests are accepted
  // The item copies poll too: a sample of the polls, from the first to
  // the last.
  for (long k = 1; k <= polls; k += 1 + polls / 60) {
    g_polls = 0;
    g_interrupt_after = k;
    auto b = line();
    build(b);
    g_output.clear();
    b.place();
    const int e = run_line(w);
    EXPECT_TRUE(e == 0 || e == err::interrupt) << "poll " << k;
    EXPECT_EQ(w->sp, w->ws_end - 4);
    EXPECT_FALSE(w->eval_flags & evb::nested_build);
    EXPECT_EQ(check_integrity(w), integrity::sound) << "poll " << k;
    EXPECT_EQ(settled_heap(), heap) << "poll " << k;
  }
}

}  // namespace
}  // namespace kova::test
