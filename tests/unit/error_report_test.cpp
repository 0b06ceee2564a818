// Reports of errors found while a line is tokenised: the message, the text
// up to the failing character and a caret under it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/session_standin.h"
#include "../unit/ws_fixture.h"
#include "commands/cmd_helpers.h"
#include "core/errors.h"
#include "core/integrity.h"
#include "eval/error_report.h"

namespace kova {

namespace {

class CaretReport : public test::ws_fixture {
 protected:
  void SetUp() override {
    standin::reset();
  }
  void TearDown() override { context_of(w).lex_text = nullptr; }

  // The text being tokenised; returns `at`, the index of the failing character.
  uint32_t tokenising(const std::string& utf8, uint32_t at) {
    text = standin::internal(utf8);
    context_of(w).lex_text = text.data();
    return at;
  }

  template <class F>
  void report(F raise) {
    EXPECT_THROW(raise(), line_recovery);
  }

  std::vector<uint8_t> text;
};

TEST_F(CaretReport, MessageThenTheTextUpToTheFailingCharacterThenTheCaret) {
  struct report_case {
    const char* line;
    uint32_t at;
    std::vector<std::string> screen;
  };
  const report_case cases[] = {
      {"      X←2+", 10, {"SYNTAX ERROR", "      X←2+", "          ^"}},
      {"      'abc", 6, {"SYNTAX ERROR", "      ", "      ^"}},
      {"X←2+", 2, {"SYNTAX ERROR", "X←", "  ^"}},
  };
  for (const auto& c : cases) {
    standin::reset();
    const uint32_t at = tokenising(c.line, c.at);
    w->err_code = err::syntax;
    report([&] { ercrt(at, 0, w); });
    EXPECT_EQ(standin::screen(), c.screen) << c.line;
    EXPECT_EQ(w->state & st::writing_error, 0);
  }
  // The caret goes out as line feed, caret, carriage return.
  EXPECT_EQ(std::vector<uint8_t>(standin::sent.end() - 3, standin::sent.end()),
            (std::vector<uint8_t>{10, 41, 13}));
}

TEST_F(CaretReport, AnErrorAtTheFirstCharacterWritesNoLineAndNoCaret) {
  const uint32_t at = tokenising("∇X∇", 0);
  report([&] { dfn1er(at, 0, w); });
  EXPECT_EQ(standin::screen(), std::vector<std::string>{"DEFN ERROR"});
}

TEST_F(CaretReport, EachRaiserSetsItsNumbers) {
  struct raiser_case {
    void (*raise)(uint32_t, uint32_t, ws*);
    uint16_t code, major, minor;
    uint32_t number;
    const char* message;
  };
  const raiser_case cases[] = {
      {dfn1er, 112, 0, 2, 14, "DEFN ERROR"},
      {symtab_full, 108, 1, 4, 12, "SYMBOL TABLE FULL"},
      {xwsfll, 4, 1, 3, 1, "WS FULL"},
      {limit_error, 104, 1, 13, 10, "SYSTEM LIMIT"},
  };
  for (const auto& c : cases) {
    standin::reset();
    const uint32_t at = tokenising("AB", 1);
    report([&] { c.raise(at, 0, w); });
    EXPECT_EQ(w->err_code, c.code);
    EXPECT_EQ(w->et_major, c.major);
    EXPECT_EQ(w->et_minor, c.minor);
    EXPECT_EQ(w->err_event, c.number);
    EXPECT_EQ(standin::screen(), (std::vector<std::string>{c.message, "A", " ^"}));
  }
}

TEST_F(CaretReport, NothingIsShownWhileAFunctionRunsOrOutputIsCaptured) {
  const uint32_t at = tokenising("X←", 1);
  w->trap_word = 0x10000000;
  report([&] { xwsfll(at, 0, w); });
  EXPECT_TRUE(standin::sent.empty());
  EXPECT_EQ(w->err_code, err::ws_full);

  w->trap_word = 0;
  w->state |= 0x0800;  // capturing: neither message nor line
  report([&] { xwsfll(at, 0, w); });
  EXPECT_TRUE(standin::sent.empty());

  w->state |= 0x0100;  // the capture's owner checks overflow: the message only
  report([&] { xwsfll(at, 0, w); });
  EXPECT_EQ(standin::screen(), std::vector<std::string>{"WS FULL"});
}

TEST_F(CaretReport, LongLinesFoldAndTheCaretStaysUnderTheFailingCharacter) {
  const std::string line = "      " + std::string(100, 'A') + "∇";
  const uint32_t at = tokenising(line, 106);
  report([&] { dfn1er(at, 0, w); });
  const auto s = standin::screen();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[1].size(), 80u);
  EXPECT_EQ(s[2], "      " + std::string(26, 'A'));
  EXPECT_EQ(s[3], std::string(32, ' ') + "^");
}

TEST_F(CaretReport, TheTokenLineUnderConstructionIsEndedAndFreed) {
  // A line started at the heap top as the tokeniser starts it, with two
  // one-byte tokens written.
  const uint32_t line = w->heap_top;
  uint8_t* p = w->at(line);
  wr32(p - 4, offsetof(ws, next_line));
  p[0] = 0;
  p[1] = 0x42;
  wr32(p + 4, 23);
  std::memset(p + 8, 0, 10);
  wr16(p + 18, 5);
  p[20] = 1;
  p[21] = 91;
  p[22] = 147;
  w->next_line = line;
  w->stack_mark = w->sp;  // no long names were taken during the line
  const uint32_t top = w->heap_top;
  const uint32_t at = tokenising("2+⍳", 1);
  w->defn_flags = 0xff;
  report([&] { limit_error(at, line + 23, w); });
  EXPECT_EQ(w->next_line, 0u);
  EXPECT_EQ(check_integrity(w), 0);  // the name blocks were moved into the heap
  EXPECT_EQ(p[23], 0);
  EXPECT_EQ(p[24], 0);
  EXPECT_EQ(blk_length(w, line), 28u);  // (2 token bytes + 23 + 3) rounded down to a word
  EXPECT_TRUE(blk_flags(w, line) & blk::free_bit);
  EXPECT_EQ(w->heap_top, top);  // the freed last block leaves the heap
  EXPECT_EQ(w->defn_flags, 0);
}

TEST_F(CaretReport, AnOpenDefinitionKeepsItsFlags) {
  const uint32_t at = tokenising("X", 0);
  w->state |= st::defining;
  w->defn_flags = 0xff;
  report([&] { dfn1er(at, 0, w); });
  EXPECT_EQ(w->defn_flags, 0x01 | 0x04 | 0x10 | 0x20 | 0x40);
}

}  // namespace
}  // namespace kova
