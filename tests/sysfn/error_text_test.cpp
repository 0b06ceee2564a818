// The ⎕EM matrix from message texts of one to four lines.
#include "sysfn/error_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clear.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/workspace.h"
#include "host/charset_codes.h"

namespace kova {
namespace {

// Puts a text on the value stack as a character vector, passes its block to sfem_common and reads
// the matrix then on top of the stack back as one string per row. The workspace is cleared before
// each test, and a matrix of three rows is expected however many lines the text has.
class ErrorText : public ::testing::Test {
 protected:
  ws_context ctx{64 * 1024};
  ws* w = ctx.block();
  void SetUp() override { clear_ws(w); }

  // The rows of the ⎕EM matrix of `text` ('|' stands for a carriage return,
  // letters are the internal capitals).
  std::vector<std::string> em(const std::string& text) {
    // The first four bytes hold the vector's single axis, so the characters start at p + 4.
    uint8_t* p = oprslt(static_cast<int32_t>(text.size()), 4, ty::character, 0, w);
    wr32(p, static_cast<uint32_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) p[4 + i] = code(text[i]);
    sfem_common(read_entry(w, w->sp).value, w);
    const uint32_t b = read_entry(w, w->sp).value;
    EXPECT_EQ(arr_type(w, b), ty::character);
    EXPECT_EQ(arr_rank(w, b), 2u);
    const uint32_t rows = rd32(w->at(b + arr::shape)), cols = rd32(w->at(b + arr::shape + 4));
    EXPECT_EQ(rows, 3u);
    const uint8_t* d = w->at(arr_data(w, b));
    std::vector<std::string> out;
    for (uint32_t r = 0; r < rows; ++r) {
      std::string s;
      for (uint32_t c = 0; c < cols; ++c) s += letter(d[r * cols + c]);
      out.push_back(s);
    }
    return out;
  }
  static uint8_t code(char c) {
    if (c == '|') return ch::carriage_return;
    if (c == ' ') return ch::blank;
    return static_cast<uint8_t>(ch::capital_a + (c - 'A'));
  }
  static char letter(uint8_t c) { return c == ch::blank ? ' ' : static_cast<char>('A' + (c - ch::capital_a)); }
};

TEST_F(ErrorText, RowsAtTheBottom) {
  using rows = std::vector<std::string>;
  EXPECT_EQ(em(""), (rows{"", "", ""}));
  // One line lands in the middle row, and two lines fill the last two.
  EXPECT_EQ(em("AB"), (rows{"  ", "AB", "  "}));
  EXPECT_EQ(em("AB|CDE"), (rows{"   ", "AB ", "CDE"}));
  EXPECT_EQ(em("A|BC|D"), (rows{"A ", "BC", "D "}));
  // The fourth line is dropped before the width is taken: one column, not four.
  EXPECT_EQ(em("A|B|C|DEFG"), (rows{"A", "B", "C"}));
  // A closing carriage return adds no row, so this equals AB alone.
  EXPECT_EQ(em("AB|"), (rows{"  ", "AB", "  "}));
}

TEST_F(ErrorText, NoMessage) {
  // Block 0 means no message: still three rows, but no columns.
  sfem_common(0, w);
  const uint32_t b = read_entry(w, w->sp).value;
  EXPECT_EQ(rd32(w->at(b + arr::shape)), 3u);
  EXPECT_EQ(rd32(w->at(b + arr::shape + 4)), 0u);
}

}  // namespace
}  // namespace kova
