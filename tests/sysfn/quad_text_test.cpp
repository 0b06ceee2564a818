// System names given as text: what has a value, what replaces what on the
// value stack; results written by a service into the free space.
#include "sysfn/quad_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/clear.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/system_variables.h"
#include "host/charset.h"

namespace kova {
namespace {

class QuadText : public ::testing::Test {
 protected:
  ws_context ctx{64 * 1024};
  ws* w = ctx.block();
  void SetUp() override {
    clear_ws(w);
    // The readers come with the library that keeps the variables.
    sf_sysvar_reader = sysvar_value;
  }
  // Evaluates the text over an entry that owns an integer scalar; returns
  // the value's block (0 when there is none) and checks the stack.
  uint32_t evaluate(const std::string& utf8, uint32_t* replaced = nullptr) {
    const auto t = utf8_to_internal(utf8).text;
    uint32_t slot = 0;
    push_fake(slot, w);
    const uint32_t below = heap_alloc(16, w);
    set_arr_header(w, below, ty::integer, 0);
    write_entry(w, slot, stack{tag::owned_array, 0, below});
    set_owner(w, below, slot, owner::stack);
    const uint32_t sp = w->sp;
    uint32_t old = 0;
    const uint32_t b = evaluate_quad(&old, t.data(), static_cast<uint32_t>(t.size()), w);
    EXPECT_EQ(w->sp, sp) << utf8;
    if (b != 0) {
      EXPECT_EQ(old, below) << utf8;
      EXPECT_EQ(read_entry(w, w->sp).value, b) << utf8;
    } else {
      EXPECT_EQ(read_entry(w, w->sp).value, below) << utf8;
    }
    if (replaced) *replaced = old;
    return b;
  }
};

TEST_F(QuadText, WhatHasAValue) {
  struct Case {
    const char* name;
    uint8_t type;
    uint32_t rank, count;  // of the value; type 0: no value
  } cases[] = {
      {"⎕IO", ty::integer, 0, 1}, {"⎕PP", ty::integer, 0, 1}, {"⎕CT", ty::floating, 0, 1},
      {"⎕io", 0, 0, 0},           {"⎕TS", ty::integer, 1, 7}, {"⎕ts", ty::integer, 1, 7},
      {"⎕A", ty::character, 1, 26}, {"⎕a", ty::character, 1, 26}, {"⎕WSSIZE", ty::integer, 0, 1},
      {"⎕NL", 0, 0, 0},           {"⎕FNAMES", 0, 0, 0},       {"⎕THIS", 0, 0, 0},
      {"⎕XYZ", 0, 0, 0},          {"⎕", 0, 0, 0},             {"⎕ABCDEFGHIJKL", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const uint32_t b = evaluate(c.name);
    if (c.type == 0) {
      EXPECT_EQ(b, 0u) << c.name;
      continue;
    }
    ASSERT_NE(b, 0u) << c.name;
    EXPECT_EQ(arr_type(w, b), c.type) << c.name;
    EXPECT_EQ(arr_rank(w, b), c.rank) << c.name;
    EXPECT_EQ(arr_count(w, b), c.count) << c.name;
  }
}

TEST_F(QuadText, ValuesAreTheVariablesAndTheNames) {
  uint32_t b = evaluate("⎕IO");
  EXPECT_EQ(rdi32(w->at(arr_data(w, b))), 1);
  b = evaluate("⎕a");
  EXPECT_EQ(*w->at(arr_data(w, b)), 225);
  b = evaluate("⎕A");
  EXPECT_EQ(*w->at(arr_data(w, b)), 97);
  // The result slot is left as it was.
  EXPECT_EQ(w->result.value, 0u);
}

TEST_F(QuadText, ServiceResultJoinsTheHeap) {
  const uint32_t b = w->heap_top;
  wr32(w->at(b - 4), 0);
  uint8_t* p = w->at(b);
  p[0] = p[1] = p[2] = p[3] = 0;
  wr32(p + 4, 20);
  set_arr_header(w, b, ty::integer, 4);
  wr32(w->at(b + arr::shape), 1);
  wri32(w->at(b + arr::shape + 4), 42);
  const uint32_t sp = w->sp;
  fix_wsfree_result(w);
  EXPECT_EQ(w->sp, sp - stack_entry_size);
  EXPECT_EQ(w->heap_top, b + 24);
  const stack e = read_entry(w, w->sp);
  EXPECT_EQ(e.tag, tag::owned_array);
  EXPECT_EQ(e.value, b);
  EXPECT_EQ(blk_owner(w, b), w->sp);
  EXPECT_EQ(rdi32(w->at(arr_data(w, b))), 42);
}

}  // namespace
}  // namespace kova
