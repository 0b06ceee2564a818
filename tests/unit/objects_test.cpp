// Instances, their constructors and their members as whole sessions run
// them: the reference counts every holder keeps, and what a failing
// constructor leaves.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/integrity.h"
#include "core/object_pool.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "objects/classes.h"
#include "objects/dot_notation.h"
#include "host/charset.h"
#include "../support/script_session.h"

namespace kova {
namespace {

std::basic_string<uint8_t> in(const std::string& ascii) {
  std::basic_string<uint8_t> t;
  for (char c : ascii) t.push_back(fontin(static_cast<uint8_t>(c)));
  return t;
}

struct objects : ::testing::Test {
  ws_context ctx{2u << 20};
  ws* w = ctx.block();
  std::string run(const std::string& script) { return testing_support::run_script(script, ctx); }
  uint32_t variable(const std::string& name) { return sym_value(w, wsl::symtab + find_symbol(in(name), w)); }
  // The object a variable's scalar reference names.
  uint32_t object_of(const std::string& name) {
    const uint32_t v = variable(name);
    return v != 0 && arr_type(w, v) == ty::object_ref ? rd32(w->at(arr_data(w, v))) : 0;
  }
  uint32_t count_of(uint32_t n) {
    const uint32_t rec = find_object_instance(n, w);
    return rec ? rd32(w->at(rec + objrec::ref_count)) : 0;
  }
  uint32_t instances() {
    uint32_t n = 0;
    for (int32_t i = 1; i < object_pool_capacity(w); ++i) {
      const uint32_t rec = find_object_instance(static_cast<uint32_t>(i), w);
      if (rec != 0 && w->at(rec)[objrec::type] == objrec::instance) ++n;
    }
    return n;
  }
};

constexpr char point[] =
    "∇Pt {\nX←0\n∇Pt A\nX←⊃A\n∇\n∇R←Get\nR←X\n∇\n∇R←Add N\nR←X+N\n∇\n}\n";

TEST_F(objects, every_holder_counts_and_temporaries_give_theirs_back) {
  run(std::string(point) +
      "P←⎕NEW 'Pt' 5\nQ←P\nZ←P.X\nZ←P.Get\nZ←P.Add 1\nZ←(⎕NEW 'Pt' 9).X\nPs←P P P\nPs.X←1 2 3\nZ←Ps.X\n"
      "Z←(2 3⍴Ps).X\nP.X←P\n");
  const uint32_t p = object_of("P");
  ASSERT_NE(p, 0u);
  // P, Q, the three of Ps and the property that holds P itself.
  EXPECT_EQ(count_of(p), 6u);
  EXPECT_EQ(instances(), 1u) << "the instance made for one read has gone";
  EXPECT_EQ(check_integrity(w), integrity::sound);
  // The holders go: the cycle through its own property is left to the collection.
  run("P.X←0\nQ←Ps←P←0\n");
  EXPECT_EQ(instances(), 0u);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(objects, a_failing_constructor_gives_its_hold_back) {
  const std::string out =
      run("∇Bad {\nX←0\n∇Bad A\nX←1\n÷0\n∇\n}\nP←⎕NEW 'Bad' 1\n)RESET\nP←⎕NEW 'Bad' 1\n→\n");
  EXPECT_NE(out.find("DOMAIN ERROR"), std::string::npos) << out;
  EXPECT_EQ(instances(), 0u) << out;
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(objects, errors_in_member_paths_leave_the_heap_sound) {
  run("1÷0\n∇Circle {\n∇R←Scale N\n∇\n}\nPs←(⎕NEW 'Circle')(⎕NEW 'Circle')(⎕NEW 'Circle')\n"
      "Ps.Radius←1 2 3\nPs.Radius\n(2 3⍴Ps).Radius\n");
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

TEST_F(objects, each_gathers_references_with_one_count_each) {
  run("∇Circle {\nRadius←1\n}\n∇R←Make A\nR←⎕NEW 'Circle'\n∇\nX←⎕NEW¨3⍴⊂'Circle'\nY←Make¨1 2\n");
  for (const char* name : {"X", "Y"}) {
    const uint32_t v = variable(name);
    ASSERT_NE(v, 0u) << name;
    for (uint64_t i = 0; i < arr_count(w, v); ++i)
      EXPECT_EQ(count_of(rd32(w->at(arr_data(w, v) + 4 * static_cast<uint32_t>(i)))), 1u) << name << i;
  }
  EXPECT_EQ(instances(), 5u);
  run("X←Y←0\n");
  EXPECT_EQ(instances(), 0u);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

// A workspace whose free space ends `room` bytes short of the margin, with
// `garbage` bytes the next collection gathers: the next allocation larger
// than `room` collects. The blocks stay on the value stack (give_back).
struct full_heap {
  ws* w;
  uint32_t filler = 0;
  full_heap(ws* w_, uint32_t room, uint32_t garbage) : w(w_) {
    const uint32_t g = heap_alloc(garbage, w);
    w->sp -= 6;  // the filler's entry
    const uint32_t free = w->sp - w->heap_top - wsl::room_margin;
    filler = heap_alloc((free - room - 4) & ~3u, w);
    write_entry(w, w->sp, stack{tag::owned_array, 0, filler});
    set_owner(w, filler, w->sp, owner::stack);
    mgarb(g, w);
  }
  void give_back() {
    mgarb(read_entry(w, w->sp).value, w);
    w->sp += 6;
  }
};

// A property assignment that grows an instance's record keeps the
// instance's number across the allocation; a collection there renumbers
// the pool (300 slots, the instance in the highest), and the number must
// still name the instance. The renumbering waits for the next collection.
TEST_F(objects, a_collection_inside_a_property_assignment_keeps_the_instance) {
  run("∇C {\nA←0\n}\nPs←⎕NEW¨300⍴⊂'C'\nP←⊃¯1↑Ps\nPs←0\n");
  const uint32_t p = object_of("P");
  ASSERT_GT(p, 250u) << "the pool must be waiting for its renumbering";
  const uint16_t token = sym::token_of_entry(wsl::symtab + find_symbol(in("A"), w));
  // The value 7, on the stack.
  const uint32_t v = heap_alloc(array_block_length(0, 4), w);
  set_arr_header(w, v, ty::integer, 0);
  wri32(w->at(arr_data(w, v)), 7);
  w->sp -= 6;
  write_entry(w, w->sp, stack{tag::owned_array, 0, v});
  set_owner(w, v, w->sp, owner::stack);
  const uint32_t value = w->sp;
  full_heap full(w, 40, 1024);
  const uint32_t collections = ctx.collections;
  EXPECT_EQ(internal_assign_property(p, token, value, false, 0, w), 0);
  EXPECT_GT(ctx.collections, collections) << "the assignment must have collected";
  EXPECT_EQ(object_of("P"), p) << "numbers stay while the assignment runs";
  full.give_back();
  mgarb(read_entry(w, w->sp).value, w);
  w->sp += 6;
  EXPECT_EQ(check_integrity(w), integrity::sound);
  // The next collection renumbers.
  force_gcol(w);
  const uint32_t moved = object_of("P");
  EXPECT_LT(moved, 10u);
  const uint32_t rec = find_object_instance(moved, w);
  ASSERT_NE(rec, 0u);
  ASSERT_EQ(rd32(w->at(rec + objrec::members)), 1u);
  EXPECT_EQ(rd16(w->at(objrec::member(rec, 0) + objrec::m_token)), token);
  const uint32_t a = rd32(w->at(objrec::member_value_word(rec, 0)));
  ASSERT_NE(a, 0u);
  EXPECT_EQ(rdi32(w->at(arr_data(w, a))), 7);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

}  // namespace
}  // namespace kova
