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
#include "eval/classes.h"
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
