// The shared name helpers: the scanner's rules, the row sort's limit and
// order, the string comparison, and function lookup with class paths.
#include "sysfn/name_scan.h"
#include "sysfn/sort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clear.h"
#include "core/symbol_table.h"
#include "core/workspace.h"
#include "host/charset.h"

namespace kova {
namespace {

std::vector<uint8_t> internal(const std::string& utf8) { return utf8_to_internal(utf8).text; }

class NameScan : public ::testing::Test {
 protected:
  ws_context ctx{64 * 1024};
  ws* w = ctx.block();
  void SetUp() override {
    clear_ws(w);
    w->stack_mark = w->sp;  // where a long name's block is taken from
  }
  // Enters a name with the given kind and value word.
  void enter(const std::string& name, uint8_t kind, uint32_t value) {
    const auto t = internal(name);
    std::memcpy(w->at(sym::scratch_name), t.data(), t.size());
    uint32_t entry = 0, offset = 0;
    ASSERT_EQ(symfnd(entry, offset, static_cast<uint32_t>(t.size()), w), 1);
    offset = syment(entry, static_cast<uint32_t>(t.size()), w);
    *w->at(wsl::symtab + offset + sym::f_kind) = kind;
    wr32(w->at(wsl::symtab + offset + sym::f_value), value);
  }
  int scan(const std::string& text) {
    const auto t = internal(text);
    uint32_t slot, entry;
    int found;
    return sffn(t.data(), static_cast<uint32_t>(t.size()), slot, found, entry, w);
  }
};

TEST_F(NameScan, Rules) {
  enter("ABC", sym::variable, 0);
  enter(std::string(30, 'Q'), sym::variable, 0);
  struct Case {
    const char* text;
    int result;
  } cases[] = {
      {"ABC", 8},  {"  ABC\t ", 8}, {"ABD", 4}, {"", 0},  {"   ", 0},    {"1A", 0},  {"A B", 0},
      {"A+", 0},   {"∆x_¯1", 4},    {"⍙", 4},   {"⎕IO", 0}, {"_A", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.text), c.result) << c.text;
  // Characters after the thirtieth are checked, then dropped.
  EXPECT_EQ(scan(std::string(31, 'Q')), 8);
  EXPECT_EQ(scan(std::string(30, 'Q') + "+"), 0);
}

TEST_F(NameScan, FunctionLookup) {
  enter("F", sym::dyadic_fn, 4000);
  enter("OP", sym::monadic_op_dyadic, 5000);
  enter("V", sym::variable, 6000);
  uint8_t c = 99;
  auto look = [&](const std::string& s) {
    const auto t = internal(s);
    return get_header_or_property(t.data(), static_cast<uint32_t>(t.size()), c, w);
  };
  EXPECT_EQ(look("  F  "), 4000u);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(look("OP"), 5000u);
  EXPECT_EQ(c, 4);
  EXPECT_EQ(look("V"), 0u);
  EXPECT_EQ(c, 0);
  // Class paths go to the object layer, which knows no classes yet.
  EXPECT_EQ(look("C.C"), 0u);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(look("A.B.C"), 0u);
  EXPECT_EQ(look(std::string(256, 'F')), 0u);
}

TEST(RowSort, OrderAndLimit) {
  // Internal codes: blank 32, digits 48.., capitals 97.., small letters 225..
  std::vector<uint8_t> rows = {225, 32, 97, 49, 97, 32, 48, 32, 97, 49};
  shell_sort(5, 2, rows.data(), nullptr);
  EXPECT_EQ(rows, (std::vector<uint8_t>{48, 32, 97, 32, 97, 49, 97, 49, 225, 32}));
  // Rows wider than 100 stay as they are.
  std::vector<uint8_t> wide(2 * 101, 97);
  wide[0] = 98;
  const auto before = wide;
  shell_sort(2, 101, wide.data(), nullptr);
  EXPECT_EQ(wide, before);
}

TEST(RowSort, CompareStrings) {
  const uint8_t a[] = {97, 98, 200}, b[] = {97, 98, 100};
  uint8_t greater = 9;
  EXPECT_EQ(compare_strings(3, a, b, &greater), 1);
  EXPECT_EQ(greater, 1);
  EXPECT_EQ(compare_strings(3, b, a, &greater), 0);
  EXPECT_EQ(greater, 0);
  EXPECT_EQ(compare_strings(2, a, b, &greater), 1);
  EXPECT_EQ(greater, 0);
}

}  // namespace
}  // namespace kova
