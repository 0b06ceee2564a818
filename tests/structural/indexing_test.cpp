// Indexing and indexed assignment seen from inside the workspace: the type
// and place of a variable's block after an assignment, a failing
// assignment leaving its target untouched, and index origin 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../unit/evaluator_support.h"
#include "core/integrity.h"
#include "core/system_variable_store.h"
#include "eval/tokeniser.h"
#include "host/charset.h"
#include "structural/indexing.h"

namespace kova::test {
namespace {

struct IndexingTest : evaluator_test {
  // Tokenises and runs a line as the session does; returns the error code.
  int exec(const std::string& utf8) {
    const auto t = utf8_to_internal(utf8);
    EXPECT_TRUE(t.ok) << utf8;
    g_output.clear();
    if (lexcal(t.text.data(), static_cast<uint32_t>(t.text.size()), w) != 4) return -1;
    return run_line(w);
  }
  uint32_t value_of(const std::string& name) {
    const uint32_t e = sym::entry_of_token(line().token_of(name));
    EXPECT_EQ(sym_kind(w, e) & 0x7f, sym::variable) << name;
    return sym_value(w, e);
  }
  std::vector<uint8_t> bytes_of(uint32_t b) { return {w->at(b), w->at(b) + blk_length(w, b)}; }
};

TEST_F(IndexingTest, NestedValuesWhoseItemsAllBecomeSimpleScalarsCollapse) {
  struct row {
    const char* line;
    uint8_t type;
    uint32_t length;
  } rows[] = {
      {"V←1 'a' 3 ⋄ V[2]←2", ty::integer, 3},
      {"V←1 'a' 3 ⋄ V[2]←2.5", ty::floating, 3},
      {"V←1 'a' 3 ⋄ V[2]←1=1", ty::integer, 3},
      {"V←'a' 1 'c' ⋄ V[2]←'b'", ty::character, 3},
      {"V←(1 2) 3 ⋄ V[1 2]←1 0=1", ty::boolean, 2},
      {"V←(1 2) 3 ⋄ V[1]←0", ty::integer, 2},
      {"V←'abc' ⋄ V[1 2 3]←4 5 6", ty::integer, 3},
      {"V←1 2 3 ⋄ V[2]←'a'", ty::nested, 3},
      {"V←1 2 3 ⋄ V[2]←⊂'a'", ty::nested, 3},
  };
  for (const row& r : rows) {
    ASSERT_EQ(exec(r.line), 0) << r.line;
    const uint32_t v = value_of("V");
    EXPECT_EQ(arr_type(w, v), r.type) << r.line;
    EXPECT_EQ(arr_rank(w, v), 1u) << r.line;
    EXPECT_EQ(arr_shape(w, v, 0), r.length) << r.line;
    if (r.type != ty::nested) {
      EXPECT_EQ(blk_length(w, v), array_block_length(4, data_size(r.type, arr_count(w, v)))) << r.line;
    }
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.line;
  }
  ASSERT_EQ(exec("V←1 'a' 3 ⋄ V[2]←2"), 0);
  const uint32_t v = value_of("V");
  EXPECT_EQ(rdi32(w->at(arr_data(w, v) + 4)), 2);
}

// Each assignment fails somewhere among its indices or values: the target's
// block keeps its place, type and every byte.
TEST_F(IndexingTest, AFailingAssignmentLeavesItsTargetAsItWas) {
  struct row {
    const char* setup;
    const char* line;
    int error;
  } rows[] = {
      {"V←⍳10", "V[1 2 99]←7", err::index},
      {"V←⍳10", "V[1 2 1.5]←7", err::domain},
      {"V←⍳10", "V[3 2 0]←'a'", err::index},
      {"V←⍳10", "V[1 2 99]←⊂1 2", err::index},
      {"V←0 1 0", "V[1 9]←2", err::index},
      {"V←0 1 0", "V[1 9]←0.5", err::index},
      {"V←1 'a' 3", "V[2 4]←5", err::index},
      {"V←3 4⍴⍳12", "V[1 2;2 5]←0", err::index},
      {"V←3 4⍴⍳12", "V[1;1 2 3 4 5]←0", err::index},
      {"V←3 4⍴⍳12", "V[1;]←1 2", err::length},
      {"V←'abcd'", "V[4 3 2 1 ¯1]←'x'", err::index},
  };
  for (const row& r : rows) {
    ASSERT_EQ(exec(r.setup), 0) << r.setup;
    const uint32_t before = value_of("V");
    const std::vector<uint8_t> bytes = bytes_of(before);
    EXPECT_EQ(exec(r.line), r.error) << r.line;
    EXPECT_EQ(bytes_of(value_of("V")), bytes) << r.line;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.line;
  }
}

// X fills most of the workspace, so that a copy of it could not be made:
// every store below must go into X's own block.
TEST_F(IndexingTest, ASimpleTargetThatHoldsTheValuesIsChangedInPlace) {
  const uint32_t n = static_cast<uint32_t>((w->sp - w->heap_top) / 4 * 6 / 10);
  ASSERT_EQ(exec("X←⍳" + std::to_string(n)), 0);
  for (const char* line : {"X[5]←0", "X[1 2 3]←7 8 9", "X[10]←1=1", "X[4]←2.0", "X[6 6]←5 6"})
    ASSERT_EQ(exec(line), 0) << line;
  EXPECT_EQ(exec("X[1 2]←2.5"), err::ws_full);  // widening needs a second block
  const uint32_t x = value_of("X");
  EXPECT_EQ(arr_type(w, x), ty::integer);
  const uint8_t* d = w->at(arr_data(w, x));
  EXPECT_EQ(rdi32(d + 4 * 4), 0);
  EXPECT_EQ(rdi32(d + 4 * 2), 9);
  EXPECT_EQ(rdi32(d + 4 * 9), 1);
  EXPECT_EQ(rdi32(d + 4 * 3), 2);
  EXPECT_EQ(rdi32(d + 4 * 5), 6);
  EXPECT_EQ(rdi32(d + 4 * 6), 7);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(IndexingTest, IndexOriginZero) {
  set_sysvar_number(w, sysv::qio, 0);
  ASSERT_EQ(exec("V←10 20 30"), 0);
  EXPECT_EQ(exec("V[0 2]"), 0);
  EXPECT_EQ(shown(), "10 30\n");
  EXPECT_EQ(exec("V[3]"), err::index);
  EXPECT_EQ(exec("V[¯1]"), err::index);
  EXPECT_EQ(exec("(2 3⍴⍳6)[1;0 2]"), 0);
  EXPECT_EQ(shown(), "3 5\n");
  EXPECT_EQ(exec("0⌷V"), 0);
  EXPECT_EQ(shown(), "10\n");
  EXPECT_EQ(exec("1 2⌷2 3⍴⍳6"), 0);
  EXPECT_EQ(shown(), "5\n");
  EXPECT_EQ(exec("V[0]←5 ⋄ V"), 0);
  EXPECT_EQ(shown(), "5 20 30\n");
  EXPECT_EQ(exec("V[3]←5"), err::index);
}

// Object references as the display shows them: a text of 96 characters
// for each (a letter, by the reference, repeated), built into a buffer of
// its own length.
struct long_texts : object_hooks {
  std::string fmt_object(uint32_t ref, size_t limit, ws*) override {
    return std::string(std::min<size_t>(limit, 96), static_cast<char>(ch::capital_a + ref));
  }
};

TEST_F(IndexingTest, ReferencesAreSelectedAndStoredWithTheirWholeTexts) {
  ctx.objects = std::make_unique<long_texts>();
  const uint32_t b = heap_alloc(array_block_length(4, 12), w);
  set_arr_header(w, b, ty::object_ref, 4);
  wr32(w->at(b + arr::shape), 3);
  for (uint32_t i = 0; i < 3; ++i) wr32(w->at(b + 16 + 4 * i), i);
  const uint32_t e = sym::entry_of_token(line().token_of("R"));
  wr32(w->at(e + sym::f_value), b);
  w->at(e)[sym::f_kind] = sym::variable;
  set_owner(w, b, e, owner::symbol);
  // What was shown, the folding of the lines at ⎕PW left out.
  auto letters = [] {
    std::string s = shown();
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
    return s;
  };
  ASSERT_EQ(exec("R[3 1]"), 0);
  EXPECT_EQ(letters(), std::string(96, 'C') + std::string(96, 'A'));
  ASSERT_EQ(exec("R[1]←R[2] ⋄ R"), 0);
  EXPECT_EQ(letters(), std::string(96, 'B') + std::string(96, 'B') + std::string(96, 'C'));
  EXPECT_EQ(arr_type(w, value_of("R")), ty::object_ref);
  ASSERT_EQ(exec("R[2]←5 ⋄ ⍴R"), 0);
  EXPECT_EQ(arr_type(w, value_of("R")), ty::nested);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

}  // namespace
}  // namespace kova::test
