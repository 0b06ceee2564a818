// The lexer of the development environment, over a task whose names are a
// table of the test's own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "display_text.h"
#include "core/byte_order.h"
#include "core/primitives.h"
#include "host/charset.h"
#include "ide/shell/apl_lexer.h"
#include "ide/shell/app.h"
#include "task/apl_task.h"

namespace kova {
namespace {

using editor_testing::display;

// A task that knows the names of a table: name (UTF-8) → symbol kind.
class names_task : public apl_task {
 public:
  std::map<std::vector<uint8_t>, int> kinds;
  // The empty first entry keeps index 0 out of use, because FindSymbol returns 0 for an unknown
  // name.
  std::vector<std::vector<uint8_t>> entries{{}};
  int lookups = 0;
  void add(const std::string& name, int kind) { kinds[utf8_to_internal(name).text] = kind; }
  // Counts misses as well as hits. Each hit appends an entry, so the same name gets a new
  // reference every time, and earlier references stay valid.
  symbol_ref FindSymbol(const uint8_t* name, size_t length) override {
    ++lookups;
    std::vector<uint8_t> key(name, name + length);
    if (!kinds.count(key)) return 0;
    entries.push_back(key);
    return static_cast<symbol_ref>(entries.size() - 1);
  }
  // Both lookups use at, so asking for the kind of reference 0, or of a name since removed from
  // the table, throws instead of giving a default.
  int GetSymbolType(symbol_ref entry) override { return kinds.at(entries.at(entry)); }
};

// The lexer works on display bytes, so a token is turned back through fontin to internal codes and
// then to UTF-8 before it is compared. The end pointer is exclusive.
std::string readable(const char* from, const char* to) {
  std::vector<uint8_t> codes;
  for (const char* p = from; p != to; ++p) codes.push_back(fontin(static_cast<uint8_t>(*p)));
  return internal_to_utf8(codes);
}

struct token {
  std::string text;
  int code, kind, this_line, after;
};

// Walks the line by feeding each returned pointer back in. A null return means the token just
// classified was the last, and its text runs to the end of the line.
std::vector<token> tokens(APLShellPopUp& lexer, const std::string& line, const uint8_t* members = nullptr) {
  std::string bytes = display(line);
  std::vector<token> out;
  char* p = bytes.data();
  while (p) {
    token t{};
    char* next = lexer.ClassifyString(p, &t.code, &t.kind, &t.this_line, &t.after, members);
    t.text = readable(p, next ? next : bytes.data() + bytes.size());
    out.push_back(t);
    p = next;
    // Stops a lexer that fails to advance from looping for ever; the caller then sees 101 tokens
    // and fails.
    if (out.size() > 100) break;
  }
  return out;
}

std::vector<std::pair<std::string, int>> split(const std::vector<token>& ts) {
  std::vector<std::pair<std::string, int>> out;
  for (const token& t : ts) out.emplace_back(t.text, t.code);
  return out;
}

using pairs = std::vector<std::pair<std::string, int>>;

class APLLexer : public ::testing::Test {
 protected:
  // The task stands before the lexer because members are built in order and the lexer is given its
  // address. Every test gets a new fixture, so names and the lookup count start empty.
  names_task task;
  APLShellPopUp lexer{&task};
};

// Names absent from the table, such as R and X, get code 15. Primitives join with the blanks after
// them into one token, a number breaks at its point, and an open quote runs to the end of the
// line, taking any ⍝ with it.
TEST_F(APLLexer, SplitsLinesIntoTokens) {
  task.add("A", 3);
  task.add("B", 3 | 0x80);
  task.add("F", 2);
  struct row {
    std::string line;
    pairs expected;
  } rows[] = {
      {"R←A+B", {{"R", 15}, {"←", 1}, {"A", 5}, {"+", 1}, {"B", 6}}},
      {":If X>0 ⋄ →L1",
       {{":If", 2}, {" ", 13}, {"X", 15}, {">", 1}, {"0", 11}, {" ", 13}, {"⋄", 14}, {" ", 13},
        {"→", 2}, {"L1", 15}}},
      {"3.5E¯2", {{"3", 11}, {".", 1}, {"5E¯2", 11}}},
      {"1e5", {{"1", 11}, {"e5", 15}}},
      {"¯12 3", {{"¯12", 11}, {" ", 13}, {"3", 11}}},
      {":Foo", {{":", 7}, {"Foo", 15}}},
      {"A + - B", {{"A", 5}, {" ", 13}, {"+ - ", 1}, {"B", 6}}},
      {"'it''s' ⍝ c 'x", {{"'it''s'", 10}, {" ", 13}, {"⍝ c 'x", 12}}},
      {"Z←'open ⍝ no", {{"Z", 15}, {"←", 1}, {"'open ⍝ no", 10}}},
      {"\"say\"\"so\"", {{"\"say\"\"so\"", 10}}},
      {"F⍳3", {{"F", 4}, {"⍳", 1}, {"3", 11}}},
      {"⎕←A", {{"⎕←", 1}, {"A", 5}}},
      {"⎕  A", {{"⎕  ", 13}, {"A", 5}}},
      {"L1:→0", {{"L1", 15}, {":", 7}, {"→", 2}, {"0", 11}}},
      {"A∆_¯1⍙x", {{"A∆_¯1⍙x", 15}}},
  };
  for (const row& r : rows) EXPECT_EQ(split(tokens(lexer, r.line)), r.expected) << r.line;
}

// The two numbers shift the line itself and the lines after it: :else moves out by one and puts
// what follows back in. Case is ignored but the whole word must match, so :Iff yields only its
// colon.
TEST_F(APLLexer, KeywordsGiveTheirIndentation) {
  struct row {
    std::string line;
    int code, this_line, after;
    std::string first;
  } rows[] = {
      {":If X", 2, 0, 1, ":If"},       {":EndIf", 2, -1, 0, ":EndIf"},
      {":ENDIF", 2, -1, 0, ":ENDIF"},  {":else", 2, -1, 1, ":else"},
      {":Until X", 2, -1, 0, ":Until"}, {":Repeat", 2, 0, 1, ":Repeat"},
      {":Leave", 2, 0, 0, ":Leave"},   {":Iff", 7, 0, 0, ":"},
      {":", 7, 0, 0, ":"},
  };
  for (const row& r : rows) {
    const std::vector<token> ts = tokens(lexer, r.line);
    ASSERT_FALSE(ts.empty()) << r.line;
    EXPECT_EQ(ts[0].text, r.first) << r.line;
    EXPECT_EQ(ts[0].code, r.code) << r.line;
    EXPECT_EQ(ts[0].this_line, r.this_line) << r.line;
    EXPECT_EQ(ts[0].after, r.after) << r.line;
  }
  // Pins the size of the keyword table, so adding or removing a keyword means changing this number
  // too.
  EXPECT_EQ(sc_keyword_count, 27u);
}

// Bit 0x80 on a kind leads to code 6 in all the rows that have it, even for 16, which alone gives
// 18. The kind itself is reported unchanged, bit included.
TEST_F(APLLexer, NamesTakeTheirCodeFromTheSymbolKind) {
  struct row {
    int kind, code;
  } rows[] = {
      {0, 4},  {1, 4},  {2, 4},  {11, 4}, {12, 4},  {13, 4},  {14, 4},
      {3, 5},  {7, 5},  {3 | 0x80, 6}, {7 | 0x80, 6}, {10 | 0x80, 6},
      {16, 18}, {16 | 0x80, 6}, {4, 15}, {5, 15}, {8, 15}, {9, 15}, {15, 15}, {17, 15},
  };
  for (const row& r : rows) {
    task.kinds.clear();
    task.add("N", r.kind);
    const std::vector<token> ts = tokens(lexer, "N");
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_EQ(ts[0].code, r.code) << "kind " << r.kind;
    EXPECT_EQ(ts[0].kind, r.kind) << "kind " << r.kind;
  }
  // The table holds only N by now, so Q is unknown and reports kind 15.
  EXPECT_EQ(tokens(lexer, "Q")[0].kind, 15);
}

// With kind 10 the code depends on what follows. Before blanks or primitives the name also joins
// their token, as in D+-, while before a colon, an arrow or a diamond it stays a token of its own.
TEST_F(APLLexer, DerivedNameTakesTheCodeOfTheNextCharacter) {
  task.add("D", 10);
  EXPECT_EQ(split(tokens(lexer, "D:X")), (pairs{{"D", 7}, {":", 7}, {"X", 15}}));
  EXPECT_EQ(split(tokens(lexer, "D  X")), (pairs{{"D  ", 13}, {"X", 15}}));
  EXPECT_EQ(split(tokens(lexer, "D→X")), (pairs{{"D", 2}, {"→", 2}, {"X", 15}}));
  EXPECT_EQ(split(tokens(lexer, "D⋄X")), (pairs{{"D", 14}, {"⋄", 14}, {"X", 15}}));
  EXPECT_EQ(split(tokens(lexer, "D+-X")), (pairs{{"D+-", 1}, {"X", 15}}));
}

// The name is looked up with its ⎕. The code is 3 whether or not the task knows it, although an
// ordinary name of kind 5 gets 15; only the reported kind differs.
TEST_F(APLLexer, QuadNamesAskTheTask) {
  task.add("⎕IO", 5);
  const std::vector<token> ts = tokens(lexer, "⎕IO←⎕XYZ");
  ASSERT_EQ(split(ts), (pairs{{"⎕IO", 3}, {"←", 1}, {"⎕XYZ", 3}}));
  EXPECT_EQ(ts[0].kind, 5);
  EXPECT_EQ(ts[2].kind, 15);
}

// A name is cut at 100 characters and the remaining 5 are classified, and looked up, as a name of
// their own, hence two lookups.
TEST_F(APLLexer, LongNamesContinueAsANewToken) {
  const std::string name(105, 'A');
  const std::vector<token> ts = tokens(lexer, name);
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(ts[0].text.size(), 100u);
  EXPECT_EQ(ts[1].text.size(), 5u);
  EXPECT_EQ(task.lookups, 2);
}

// A nested matrix of rows {name, 0, kind} as the editor holds a class's members.
std::vector<uint8_t> member_table(const std::vector<std::pair<std::string, int>>& rows) {
  // The block has 12 bytes of header, two dimensions at 12 and 16, then one 4 byte slot per cell
  // from byte 20. The items follow the slots.
  const uint32_t columns = 3, n = static_cast<uint32_t>(rows.size());
  std::vector<uint8_t> block(12 + 8 + 4 * n * columns, 0);
  auto header = [](std::vector<uint8_t>& b, size_t at, uint8_t type, uint16_t rank) {
    b[at + 8] = type;
    wr16(&b[at + 10], static_cast<uint16_t>(4 * rank));
  };
  header(block, 0, ty::nested, 2);
  wr32(&block[12], n);
  wr32(&block[16], columns);
  // A slot holds its item's offset from the start of the block, so the size is taken before the
  // item is appended. With a single row {M, 1} the items lie at 32, 52 and 68, and the block ends
  // at 84.
  auto add_item = [&](uint32_t slot, const std::vector<uint8_t>& item) {
    wr32(&block[20 + 4 * slot], static_cast<uint32_t>(block.size()));
    block.insert(block.end(), item.begin(), item.end());
  };
  auto integer = [&](int32_t v) {
    std::vector<uint8_t> b(16, 0);
    wr32(&b[4], 16);
    header(b, 0, ty::integer, 0);
    wr32(&b[12], static_cast<uint32_t>(v));
    return b;
  };
  for (uint32_t r = 0; r < n; ++r) {
    const std::vector<uint8_t> name = utf8_to_internal(rows[r].first).text;
    // The text is padded to a multiple of four, so Mx takes 20 bytes in all. The count at byte 12
    // stays 2, which keeps the padding out of the name.
    std::vector<uint8_t> b(16 + ((name.size() + 3) & ~size_t{3}), 0);
    wr32(&b[4], static_cast<uint32_t>(b.size()));
    header(b, 0, ty::character, 1);
    wr32(&b[12], static_cast<uint32_t>(name.size()));
    std::copy(name.begin(), name.end(), b.begin() + 16);
    add_item(r * columns, b);
    add_item(r * columns + 1, integer(0));
    add_item(r * columns + 2, integer(rows[r].second));
  }
  // Written last, because every item added makes the block longer.
  wr32(&block[4], static_cast<uint32_t>(block.size()));
  return block;
}

// M and P are in both tables with different kinds, so codes 16 and 17 show that the members won;
// the workspace alone would give 5 and 4. An empty member table falls through to the workspace.
TEST_F(APLLexer, ClassMembersComeBeforeTheWorkspace) {
  task.add("M", 3);
  task.add("P", 2);
  const std::vector<uint8_t> members = member_table({{"Mx", 1}, {"M", 1}, {"P", 2}});
  EXPECT_EQ(split(tokens(lexer, "M P Q", members.data())),
            (pairs{{"M", 16}, {" ", 13}, {"P", 17}, {" ", 13}, {"Q", 15}}));
  const std::vector<uint8_t> empty = member_table({});
  EXPECT_EQ(tokens(lexer, "M", empty.data())[0].code, 5);
}

TEST_F(APLLexer, PackagedApplicationClassifiesNothing) {
  is_packaged_ws = true;
  std::string bytes = display("R←A+B");
  // Values the lexer does not give here, so the checks below prove that it set its results even
  // though it returned null.
  int code = -1, kind = -1, a = -1, b = -1;
  EXPECT_EQ(lexer.ClassifyString(bytes.data(), &code, &kind, &a, &b, nullptr), nullptr);
  // The flag is global and would otherwise carry over into the tests that run after this one.
  is_packaged_ws = false;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(kind, 15);
  EXPECT_EQ(a, 0);
  // The lexer must return before it asks the task about any name.
  EXPECT_EQ(task.lookups, 0);
  char empty[1] = {0};
  EXPECT_EQ(lexer.ClassifyString(empty, &code, &kind, &a, &b, nullptr), nullptr);
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace kova
