// The line lister: token lines made by the tokeniser list back in their
// canonical form (spacing, constants, quotes, comments, keywords, labels,
// statements, indentation, folding at ⎕PW), with the caret mark that error
// reports use.
#include "format/line_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../unit/ws_fixture.h"
#include "eval/error_handler.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/system_variable_store.h"
#include "eval/tokeniser.h"
#include "format/session_output.h"
#include "host/charset.h"
#include "core/task_io.h"

namespace kova {
namespace {

std::vector<uint8_t> internal(const std::string& utf8) {
  utf8_conversion c = utf8_to_internal(utf8);
  EXPECT_TRUE(c.ok) << utf8;
  return c.text;
}

// Internal-charset text as UTF-8, carriage returns as '\n'.
std::string readable(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    out += p[i] == 13 ? std::string("\n") : internal_to_utf8(std::span<const uint8_t>(p + i, 1));
  return out;
}

struct Listing : ::testing::Test, test::test_ws {
  std::vector<uint8_t> text;

  // Tokenises a line and returns its token line.
  uint32_t lex(const std::string& s) {
    text = internal(s);
    EXPECT_EQ(lexcal(text.data(), static_cast<uint32_t>(text.size()), w), 4) << s;
    return w->next_line;
  }
  void set_pw(uint16_t pw) { set_sysvar_number(w, sysv::qpw, pw); }
  void set_pp(uint16_t pp) { set_sysvar_number(w, sysv::qpp, pp); }

  // Lists the token line into the free space, as the session would see it
  // (folding included), starting at the given column; returns the text.
  std::string list_line(uint32_t line, uint16_t column = 0) {
    const uint32_t start = w->heap_top + 16;
    w->scratch_ptr = start;
    w->out_flags = outb::buffer;
    w->out_indent = column;
    w->msg_lines = 0;
    ldis(line, w);
    w->out_flags = 0;
    return readable(w->at(start), w->scratch_ptr - start);
  }
  // The listing of a typed line, without its final carriage return.
  std::string list(const std::string& s) {
    std::string out = list_line(lex(s));
    EXPECT_FALSE(out.empty()) << s;
    EXPECT_EQ(out.back(), '\n') << s;
    if (!out.empty()) out.pop_back();
    return out;
  }
};

TEST_F(Listing, SpacingIsCanonical) {
  const std::pair<const char*, const char*> cases[] = {
      {"A←B+1 2", "A←B+1 2"},
      {"  A  ←  B  +  1   2  ", "A←B+1 2"},
      {"X Y Z", "X Y Z"},
      {"→(X>0)/L1", "→(X>0)/L1"},
      {"F 2 3", "F 2 3"},
      {"2 3 F X", "2 3 F X"},
      {"ABCDEFGHIJ←LONGERNAME[1;2]", "ABCDEFGHIJ←LONGERNAME[1;2]"},
      {"X←'a' 'b'", "X←'a' 'b'"},
      {"+/⍳10", "+/⍳10"},
      {"≡⍬", "≡⍬"},
      {"A≢⍷⍸⌷B", "A≢⍷⍸⌷B"},
      {"1 ¯ 2", "1¯2"},
      {"X.Y", "X.Y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(list(in), out) << in;
}

TEST_F(Listing, NumericConstants) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.5 2.25", "1.5 2.25"},
      {"¯3 0 42", "¯3 0 42"},
      {"¯2147483648 2147483647", "¯2147483648 2147483647"},
      {"1E10", "10000000000"},
      {"1 0 1 1", "1 0 1 1"},
      {"0", "0"},
      {"¯1.5E¯20", "¯1.5E¯20"},
      {"0.1 ¯0.25", "0.1 ¯0.25"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(list(in), out) << in;

  // Booleans past one 32-bit word.
  std::string bits;
  for (int i = 0; i < 40; ++i) bits += std::string(i ? " " : "") + (i % 3 == 0 ? "1" : "0");
  EXPECT_EQ(list(bits), bits);
}

TEST_F(Listing, FloatsTakeFifteenDigitsWhateverThePrintPrecision) {
  set_pp(3);
  EXPECT_EQ(list("3.14159265358979 0.1"), "3.14159265358979 0.1");
  EXPECT_EQ(list("0.333333333333333333"), "0.333333333333333");
  // The precision request ends with the listing.
  EXPECT_EQ(w->state & st::full_precision, 0);
}

TEST_F(Listing, FloatsWithoutAFiniteValueOrWithAZeroHighWord) {
  const uint32_t line = lex("1.5 2.5 3.5");
  // The data of the three doubles, most significant byte first, lie before
  // the count and the code.
  const uint32_t end = line + 18 + rd16(w->at(line + 18));
  uint8_t* data = w->at(end - 3 - 24);
  const uint8_t inf[8] = {0x7F, 0xF0, 0, 0, 0, 0, 0, 0};
  const uint8_t tiny[8] = {0x80, 0, 0, 0, 0, 0, 0, 1};  // high word (sign aside) zero
  std::copy(inf, inf + 8, data);
  std::copy(tiny, tiny + 8, data + 8);
  EXPECT_EQ(list_line(line), "1.79769313486232E308 0 3.5\n");
}

TEST_F(Listing, QuotedTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"'it''s'", "'it''s'"},
      {"\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"'a\"b'", "'a\"b'"},
      {"\"a'b\"", "\"a'b\""},
      {"''", "''"},
      {"'abc", "'abc'"},
      {"X←'⍝ not a comment ⋄ nor a statement'", "X←'⍝ not a comment ⋄ nor a statement'"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(list(in), out) << in;
}

TEST_F(Listing, SystemNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"⎕IO←0", "⎕IO←0"},
      {"⎕io", "⎕IO"},
      {"⎕ X", "⎕ X"},
      {"⎕←X", "⎕←X"},
      {"⎕FX 'A'", "⎕FX 'A'"},
      {"⎕fx", "⎕fx"},
      {"X←⎕", "X←⎕"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(list(in), out) << in;
}

TEST_F(Listing, CommentsKeepTheirStoredSpacing) {
  const std::pair<const char*, const char*> cases[] = {
      {"X←1 ⍝ c", "X←1 ⍝ c"},
      {"X←1⍝c", "X←1⍝c"},
      {"X←1    ⍝  two  ", "X←1    ⍝  two"},
      {"⍝ only a comment", "⍝ only a comment"},
      {"   ⍝ typed after blanks", "⍝ typed after blanks"},
      {"X ⍝ a ⋄ b", "X ⍝ a ⋄ b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(list(in), out) << in;
}

TEST_F(Listing, CommentsWithoutABlankCount) {
  // A comment whose text does not start with the zero byte of a stored
  // blank count gets one blank unless it starts its statement.
  uint32_t line = lex("X ⍝ abc");
  const uint32_t end = line + 18 + rd16(w->at(line + 18));
  uint8_t* data = w->at(end - 3 - 7);  // zero, blank count (2), " abc"
  const auto qrs = internal("qrs");
  std::copy(qrs.begin(), qrs.end(), data);
  EXPECT_EQ(list_line(line), "X ⍝qrs abc\n");
  line = lex("⍝ abc");
  std::copy(qrs.begin(), qrs.end(), w->at(line + 18 + 3));
  EXPECT_EQ(list_line(line), "⍝qrs abc\n");
}

TEST_F(Listing, Keywords) {
  const std::pair<const char*, const char*> cases[] = {
      {":If A=1", ":If A=1"},
      {":if   A=1", ":If A=1"},
      {":EndIf", ":EndIf"},
      {":For I :In ⍳3", ":For I :In ⍳3"},
      {":While X<10", ":While X<10"},
      {":EndIf ⍝ done", ":EndIf ⍝ done"},
      {":Else⍝x", ":Else⍝x"},
      {":Else    ⍝ x", ":Else    ⍝ x"},
      {"→:GoTo", "→ :GoTo"},
      {":Return", ":Return"},
      {":CaseList 1 2", ":CaseList 1 2"},
      {":Until X", ":Until X"},
      {":Foo", ":Foo"},
      {":If A ⋄ B ⋄ :EndIf", ":If A ⋄ B ⋄ :EndIf"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(list(in), out) << in;
}

TEST_F(Listing, StatementsAndLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"A⋄B", "A ⋄ B"},
      {"A ⋄⋄ B", "A ⋄ B"},
      {"⋄A", "A"},
      {"L1: X←1", "L1:X←1"},
      {"L1:X←1 ⋄ →L1", "L1:X←1 ⋄ →L1"},
      {"⎕IO: 1", "⎕IO 1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(list(in), out) << in;
}

TEST_F(Listing, IndentationTwoBlanksPerLevel) {
  uint32_t line = lex("X←1");
  wr16(w->at(line + 2), 2);
  EXPECT_EQ(list_line(line), "    X←1\n");
  line = lex("L: X←1");
  wr16(w->at(line + 2), 1);
  EXPECT_EQ(list_line(line), "  L:X←1\n");
  w->at(line + 1)[0] |= 0x04;  // not indented
  EXPECT_EQ(list_line(line), "L:X←1\n");
  line = lex("⍝ a comment line");
  wr16(w->at(line + 2), 3);
  EXPECT_EQ(list_line(line), "⍝ a comment line\n");
  line = lex("X ⍝ after a token");
  wr16(w->at(line + 2), 1);
  EXPECT_EQ(list_line(line), "  X ⍝ after a token\n");
}

TEST_F(Listing, LongLinesFoldAtTokenBoundaries) {
  set_pw(30);
  // Each item that would reach column 30 starts a new line of six blanks;
  // the blank before it stays at the end of the line it follows.
  EXPECT_EQ(list("ALPHA←BETA+GAMMA×DELTA-EPSILON÷ZETA"),
            "ALPHA←BETA+GAMMA×DELTA-\n      EPSILON÷ZETA");
  EXPECT_EQ(list("X←10 20 30 40 50 60 70 80 90 100 110"),
            "X←10 20 30 40 50 60 70 80 90 \n      100 110");
  // Texts are left to the output path, which folds at the width itself.
  EXPECT_EQ(list("X←'abcdefghijklmnopqrstuvwxyzABCDEF'"),
            "X←'abcdefghijklmnopqrstuvwxyzA\n      BCDEF'");
}

TEST_F(Listing, CapturedListingIsNeverFolded) {
  set_pw(30);
  const uint32_t line = lex("ALPHA←BETA+GAMMA×DELTA-EPSILON÷ZETA ⍝ x");
  const uint32_t start = w->heap_top + 16;
  w->scratch_ptr = start;
  w->state |= st::capture_on;
  w->out_indent = 0;
  ldis(line, w);
  w->state &= static_cast<uint16_t>(~st::capture_on);
  EXPECT_EQ(readable(w->at(start), w->scratch_ptr - start), "ALPHA←BETA+GAMMA×DELTA-EPSILON÷ZETA ⍝ x");
}

TEST_F(Listing, CapturedCommentKeepsItsLeadingBlanks) {
  // A comment line fixed by ⎕FX keeps the blanks before its ⍝, and the
  // captured listing (as ⎕CR makes it) writes them.
  w->state |= st::fixing;
  const uint32_t line = lex("   ⍝ indented");
  w->state &= static_cast<uint16_t>(~st::fixing);
  EXPECT_EQ(list_line(line), "⍝ indented\n");
  const uint32_t start = w->heap_top + 16;
  w->scratch_ptr = start;
  w->state |= st::capture_on;
  ldis(line, w);
  w->state &= static_cast<uint16_t>(~st::capture_on);
  EXPECT_EQ(readable(w->at(start), w->scratch_ptr - start), "   ⍝ indented");
}

// --- The caret mark ---------------------------------------------------------

TEST_F(Listing, CaretMarkStandsUnderTheNumberedToken) {
  struct caret_case {
    const char* line;
    uint32_t token;  // in the evaluator's reading order
    uint16_t column;
  };
  const caret_case cases[] = {
      {"(1", 1, 7},          // the 1
      {"(1", 2, 6},          // the (
      {"(1", 3, 6},          // the statement's start
      {"X←2+⍳Y", 1, 11},     // Y
      {"X←2+⍳Y", 3, 9},      // +
      {"X←2+⍳Y", 6, 6},      // X
      {"X Y", 1, 8},         // Y, not the blank before it
      {"1.5 2.25÷0", 2, 14},  // ÷
      {"A ⋄ B+1", 1, 6},     // A
      {"A ⋄ B+1", 2, 6},     // the first statement's start
      {"A ⋄ B+1", 3, 12},    // 1
      {"A ⋄ B+1", 4, 11},    // +
      {"A ⋄ B+1", 5, 10},    // B
      {"A ⋄ B+1", 6, 10},    // the second statement's start
      {"L: X 'a'", 1, 10},   // the text, at its quote
      {":If X ⋄ Y", 3, 6},   // the keyword
      {"X←1", 0, 99},        // no token: no mark
      {"X←1", 9, 99},
  };
  for (const auto& c : cases) {
    const uint32_t line = lex(c.line);
    w->tok_index = c.token;
    w->caret_col = 99;
    w->caret_line = 99;
    list_line(line, 6);
    EXPECT_EQ(w->caret_col, c.column) << c.line << " token " << c.token;
    EXPECT_EQ(w->caret_line, c.column == 99 ? 99 : 0) << c.line << " token " << c.token;
  }
}

TEST_F(Listing, CaretMarkOnAFoldedLineGivesItsLine) {
  set_pw(30);
  const uint32_t line = lex("ALPHA←BETA+GAMMA×DELTA-EPSILON÷ZETA");
  w->tok_index = 1;  // ZETA
  list_line(line);
  EXPECT_EQ(w->caret_col, 14);
  EXPECT_EQ(w->caret_line, 1);
}

// --- Single tokens and names ---------------------------------------------------

TEST_F(Listing, NamesComeFromTheSymbolTable) {
  const uint32_t line = lex("AB∆_1←ABCDEFGHIJKLMNOPQRSTUVWXYZ∆⍙1234");  // 30 characters kept
  const uint32_t first = line + 18 + 3;
  uint8_t* end = nullptr;
  fmtnam(static_cast<uint16_t>(w->at(first)[0] << 8 | w->at(first)[1]), end, w);
  EXPECT_EQ(readable(w->out_line, w->out_col), "AB∆_1");
  EXPECT_EQ(end, w->out_line + 5);
  EXPECT_EQ(list_line(line), "AB∆_1←ABCDEFGHIJKLMNOPQRSTUVWXYZ∆⍙12\n");
  // A token outside the symbol table gives an empty name.
  fmtnam(0xFFF0, end, w);
  EXPECT_EQ(w->out_col, 0);
  EXPECT_EQ(end, w->out_line);
}

TEST_F(Listing, SkippingTokensBackwards) {
  const uint32_t line = lex("A 'xyz' 1 0 1 B ¯7 C 2.5 ⍝ c");
  const uint32_t start = line + 18 + 2;  // the start code
  uint32_t p = line + 18 + rd16(w->at(line + 18));
  std::vector<uint32_t> sizes;
  while (p > start + 1) {
    const uint32_t q = skipsl(p, w);
    sizes.push_back(p - q);
    p = q;
  }
  EXPECT_EQ(p, start + 1);
  // Each is its data, the count (2) and the code: the comment (zero, blank
  // count, " c"), a float, a name, an integer, a name, three booleans in
  // one word, a text of three characters, a name.
  EXPECT_EQ(sizes, (std::vector<uint32_t>{5 + 3, 8 + 3, 2, 4 + 3, 2, 4 + 3, 3 + 3, 2}));
}

TEST_F(Listing, DamagedLinesListWhatIsSound) {
  // A constant whose count reaches below its statement's start: only the
  // tokens to its right are listed, and nothing is read outside the line.
  uint32_t line = lex("1 2 3+X");
  const uint32_t end = line + 18 + rd16(w->at(line + 18));
  const uint32_t count_at = end - 2 - 1 - 1 - 2;  // X (2), + (1), code, count
  wr16(w->at(count_at), 60000);
  EXPECT_EQ(list_line(line), "+X\n");
  // A statement length past the block's end ends the listing.
  line = lex("A ⋄ B");
  const uint32_t second = line + 18 + rd16(w->at(line + 18));
  wr16(w->at(second), 40000);
  EXPECT_EQ(list_line(line), "A\n");
}

// --- The error report of a session line ---------------------------------------

// A front end that keeps what reaches the session.
struct recording_task : task_io {
  explicit recording_task(ws* w_) : w(w_) {}
  void linein(const uint8_t**, int32_t* length) override { *length = -1; }
  int cget() override { return 3; }
  void csend(uint8_t c) override {
    sent.push_back(c);
    w->out_indent = c == 13 ? 0 : static_cast<uint16_t>(w->out_indent + 1);
  }
  void msgout(const uint8_t* t, size_t n) override {
    for (size_t i = 0; i < n; ++i) csend(t[i]);
  }
  void ascii_line_send(const uint8_t* t, size_t n) override { msgout(t, n); }
  void get_cur_line(const uint8_t** t, size_t* n) override { *t = nullptr, *n = 0; }
  void flush_buffer() override {}
  int check_event_attention() override { return 0; }
  int set_attention(int) override { return 0; }
  [[noreturn]] void off(int status) override { throw task_ended{status}; }
  ws* w;
  std::vector<uint8_t> sent;
};

TEST_F(Listing, SessionErrorReportShowsTheLineAndTheCaret) {
  recording_task task(w);
  ctx.task = &task;
  struct report_case {
    const char* line;
    uint32_t token;
    void (*raise)(ws*);
    const char* screen;
  };
  const report_case cases[] = {
      {"(1", 3, synter, "SYNTAX ERROR\n      (1\n      ^\n"},
      {"1)", 1, synter, "SYNTAX ERROR\n      1)\n       ^\n"},
      {"A←'it''s' ⋄ 1÷0", 6, domner, "DOMAIN ERROR\n      A←'it''s' ⋄ 1÷0\n                   ^\n"},
  };
  for (const auto& c : cases) {
    task.sent.clear();
    const uint32_t line = lex(c.line);
    // The line becomes the current line, as the evaluator adopts it.
    w->next_line = 0;
    set_owner(w, line, offsetof(ws, cur_line), owner::word);
    w->cur_line = line;
    w->tok_index = c.token;
    w->out_indent = 0;
    try {
      c.raise(w);
    } catch (const apl_error& e) {
      report_error(e, w);
    }
    EXPECT_EQ(readable(task.sent.data(), task.sent.size()), c.screen) << c.line;
  }
  ctx.task = nullptr;
}

}  // namespace
}  // namespace kova
