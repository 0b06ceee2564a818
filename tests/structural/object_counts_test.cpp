// Reference counts kept by the primitives: every value that holds an
// object number counts it, whether a variable or a temporary, and an object
// goes when its last holder goes.
#include <gtest/gtest.h>

#include <string>

#include "../unit/evaluator_support.h"
#include "core/integrity.h"
#include "core/object_pool.h"
#include "eval/tokeniser.h"
#include "host/charset.h"

namespace kova::test {
namespace {

struct ObjectCounts : evaluator_test {
  int exec(const std::string& utf8) {
    const auto t = utf8_to_internal(utf8);
    EXPECT_TRUE(t.ok) << utf8;
    g_output.clear();
    if (lexcal(t.text.data(), static_cast<uint32_t>(t.text.size()), w) != 4) return -1;
    return run_line(w);
  }
  uint32_t make() {
    const uint32_t rec = create_object_instance(objrec::record_size(0), w);
    w->at(rec)[objrec::arch] = objrec::arch_apl;
    return rd32(w->at(rec + objrec::number));
  }
  uint32_t count_of(uint32_t n) {
    const uint32_t rec = find_object_instance(n, w);
    return rec ? rd32(w->at(rec + objrec::ref_count)) : 0;
  }
  // The variable R becomes a vector of the two objects, counted.
  void hold(uint32_t a, uint32_t b) {
    const uint32_t v = heap_alloc(array_block_length(4, 8), w);
    set_arr_header(w, v, ty::object_ref, 4);
    wr32(w->at(v + arr::shape), 2);
    wr32(w->at(v + 16), a);
    wr32(w->at(v + 20), b);
    inc_array_reference_counts(v, w);
    const uint32_t e = sym::entry_of_token(line().token_of("R"));
    wr32(w->at(e + sym::f_value), v);
    w->at(e)[sym::f_kind] = sym::variable;
    set_owner(w, v, e, owner::symbol);
  }
};

TEST_F(ObjectCounts, ResultsCountWhatTheyHold) {
  const uint32_t a = make(), b = make();
  hold(a, b);
  ASSERT_EQ(count_of(a), 1u);
  // The line, and how many copies of the first object S holds after it.
  const struct {
    const char* line;
    uint32_t copies;
  } rows[] = {
      {"S←R", 1},          {"S←3⍴R", 2},         {"S←R,R", 2},        {"S←R[1 1 2]", 2},
      {"S←1⌷R", 1},         {"S←⌽R", 1},         {"S←2↑R", 1},
      {"S←1↓R", 0},        {"S←1 0 1/R", 1},     {"S←⊂R", 1},         {"S←R R", 2},
      {"S←⊃R R", 1},       {"S←(⊂R),⊂R", 2},     {"S←R[⍋2 1]", 1},    {"S←⍉2 2⍴R", 2},
  };
  for (const auto& r : rows) {
    ASSERT_EQ(exec(r.line), 0) << r.line;
    EXPECT_EQ(count_of(a), 1 + r.copies) << r.line;
    ASSERT_EQ(exec("S←0"), 0);
    EXPECT_EQ(count_of(a), 1u) << r.line << ": the temporaries gave theirs back";
  }
  // The last holder goes: so do the objects.
  ASSERT_EQ(exec("R←0"), 0);
  EXPECT_EQ(find_object_instance(a, w), 0u);
  EXPECT_EQ(find_object_instance(b, w), 0u);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

}  // namespace
}  // namespace kova::test
