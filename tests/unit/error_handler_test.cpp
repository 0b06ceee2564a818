// Error entry points, the error tables and the error handler's report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/session_standin.h"
#include "eval/error_handler.h"
#include "core/error_table.h"
#include "core/errors.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "host/charset_codes.h"
#include "ws_fixture.h"

namespace kova {
namespace {

using test::ws_fixture;

// The first byte is the length and the text follows it, so no terminator is needed.
std::string text_of(const uint8_t* counted) {
  return internal_to_utf8(std::span<const uint8_t>(counted + 1, counted[0]));
}

// The message block's text, carriage returns shown as '|'.
std::string em_text(ws* w) {
  // dead_man is the offset of the message block, with 0 for none. The block is a character vector:
  // its length is at offset 12 and its text starts at 16.
  if (w->dead_man == 0) return "<none>";
  const uint32_t b = w->dead_man;
  std::vector<uint8_t> t(w->at(b + 16), w->at(b + 16) + rd32(w->at(b + 12)));
  std::string out;
  for (uint8_t c : t) out += c == 13 ? std::string("|") : internal_to_utf8(std::span<const uint8_t>(&c, 1));
  return out;
}

class ErrorTest : public ws_fixture {
 protected:
  void SetUp() override { standin::reset(); }

  // A current line of one empty statement, owned by `cur_line`, that lists
  // as the given tokens (numbered from the right, as the evaluator reads).
  uint32_t current_line(const std::vector<std::string>& tokens) {
    // The 15 bytes asked for are offsets 8 to 22, past the block's first eight bytes. The writes
    // below fill them all: ten zero bytes, a 16-bit 3, a byte 1 and a 16-bit 0.
    const uint32_t b = getspc(15, w);
    uint8_t* p = w->at(b);
    p[1] = blk::token_line_bit;
    std::memset(p + 8, 0, 10);
    wr16(p + 18, 3);
    p[20] = 1;
    wr16(p + 21, 0);
    // Block and word must name each other: the owner field leads to cur_line, and cur_line holds
    // the block's offset.
    set_owner(w, b, offsetof(ws, cur_line), owner::word);
    w->cur_line = b;
    // The listing is looked up by block offset. Tokens are given left to right but numbered from
    // the right, so in {"1", ")"} the parenthesis is token 1 and the digit token 2.
    auto& l = standin::listing[b];
    for (size_t i = 0; i < tokens.size(); ++i)
      l.push_back({tokens[i], static_cast<uint32_t>(tokens.size() - i)});
    return b;
  }

  // Raises through `raise` and hands the error to the handler, as the
  // session loop's recovery point does.
  template <class F>
  int raise_and_report(F raise) {
    // Returns the handler's resume mode. Only apl_error is caught here, and a raise that returns
    // fails the test and gives -1.
    try {
      raise();
    } catch (const apl_error& e) {
      return report_error(e, w);
    }
    ADD_FAILURE() << "nothing was raised";
    return -1;
  }
};

// --- The tables --------------------------------------------------------------

TEST(ErrorTable, MessagesAreCapitalTextsInOrder) {
  // Entry 0 is empty, which lets error numbers index the table directly from 1.
  EXPECT_EQ(_ertab[0][0], 0);
  EXPECT_EQ(text_of(_ertab[1]), "WS FULL");
  EXPECT_EQ(text_of(_ertab[2]), "SYNTAX ERROR");
  EXPECT_EQ(text_of(_ertab[17]), "FILE I/O ERROR");
  EXPECT_EQ(text_of(_ertab[30]), "INTERRUPT");
  EXPECT_EQ(text_of(_ertab[32]), "STRUCTURED CONTROL ERROR");
  for (uint32_t i = 1; i < error_entries; ++i)
    for (int k = 1; k <= _ertab[i][0]; ++k) {
      const uint8_t c = _ertab[i][k];
      // Besides capitals only the blank (32) and the slash (47) may occur; FILE I/O ERROR needs
      // both.
      EXPECT_TRUE(c == 32 || c == 47 || ch::is_capital(c)) << "entry " << i;
    }
}

TEST(ErrorTable, EventRowsNameKnownErrorNumbers) {
  EXPECT_EQ(error_number(12), 11u);
  EXPECT_EQ(error_number(128), 43u);
  // Codes 132 and -4 have no number of their own. They yield the marker value, so a caller gets a
  // defined answer for a code outside the table.
  EXPECT_EQ(error_number(132), unknown_error_number);
  EXPECT_EQ(error_number(-4), unknown_error_number);
  EXPECT_EQ(error_message(136), nullptr);
  for (const et_row& r : _et_tab) {
    bool known = r.number == 0;
    // A row may carry 0 for no number; any other number has to occur in _ertabn. A new event row
    // therefore needs its number there as well.
    for (uint16_t n : _ertabn) known = known || n == r.number;
    EXPECT_TRUE(known) << r.major << " " << r.minor;
  }
  ASSERT_NE(find_et(5, 4), nullptr);
  EXPECT_EQ(find_et(5, 4)->number, 11);
  EXPECT_EQ(find_et(1, 13)->number, 10);
  EXPECT_EQ(find_et(6, 14)->number, 42);
  // Compares addresses, so this pins the row's place in the table as well as its contents.
  EXPECT_EQ(find_et(2, 10), &_et_tab[21]);
  EXPECT_EQ(find_et(4, 1), nullptr);  // no row for NONCE ERROR's pair family 4
}

// --- Raising -----------------------------------------------------------------

struct raiser_case {
  // Code and number alone do not identify a raiser. limit_error and depth_error share code 104 and
  // number 10 and differ in the minor event, 8 against 10.
  const char* name;
  void (*raise)(ws*);
  uint16_t code, major, minor;
  uint32_t number;
};

TEST_F(ErrorTest, EachRaiserSetsItsCodeEventPairAndNumber) {
  const raiser_case cases[] = {
      {"xwsfll", xwsfll, 4, 1, 3, 1},           {"synter_noarray", synter_noarray, 8, 2, 1, 2},
      {"synter_badline", synter_badline, 8, 2, 2, 2}, {"synter_class", synter_class, 8, 2, 3, 2},
      {"synter", synter, 8, 2, 4, 2},           {"domner", domner, 12, 5, 4, 11},
      {"ranker", ranker, 16, 5, 2, 4},          {"lener", lener, 20, 5, 3, 5},
      {"noncer", noncer, 24, 2, 4, 16},     {"valer", valer, 28, 3, 2, 6},
      {"indxer", indxer, 32, 5, 5, 3},          {"valence_error", valence_error, 92, 5, 1, 7},
      {"axis_error", axis_error, 96, 5, 6, 8},  {"limit_error", limit_error, 104, 1, 8, 10},
      {"depth_error", depth_error, 104, 1, 10, 10}, {"symtab_full", symtab_full, 108, 1, 4, 12},
      {"sc_error", sc_error, 128, 2, 10, 43},   {"interrupt_error", interrupt_error, 120, 1, 1, 13},
  };
  for (const auto& c : cases) {
    // The two halves differ so that the check on err_line can tell them apart: the low half, 3,
    // must be kept and the 7 dropped.
    w->line_no = 0x00070003;
    try {
      c.raise(w);
      // Callers rely on a raiser not coming back, so a plain return counts as a failure.
      ADD_FAILURE() << c.name << " returned";
    } catch (const apl_error& e) {
      EXPECT_EQ(e.code, c.code) << c.name;
      EXPECT_EQ(e.raised, c.code) << c.name;
    }
    EXPECT_EQ(w->err_code, c.code) << c.name;
    EXPECT_EQ(w->et_major, c.major) << c.name;
    EXPECT_EQ(w->et_minor, c.minor) << c.name;
    EXPECT_EQ(w->err_event, c.number) << c.name;
    EXPECT_EQ(w->err_line, 3) << c.name;
  }
}

TEST_F(ErrorTest, RaisingClearsTheBuildAreaBitAndTheOtherResets) {
  const uint32_t old_message = getspc(8, w);
  // Makes the block look like the message of an earlier error, which the next raise has to free.
  own_by_word(old_message, offsetof(ws, dead_man));
  cap();
  // The flag fields are filled with ones so that the checks show both which bits a raise clears
  // and that it leaves the others.
  w->eval_flags = 0xff;
  w->state |= st::poll_attention;
  w->err_flags = 0xff;
  w->this_aux = 77;
  w->cmd_flags = 0xff;
  EXPECT_THROW(lener(w), apl_error);
  EXPECT_EQ(w->eval_flags, 0xff & ~(0x01 | 0x04 | 0x08));
  EXPECT_EQ(w->state & st::poll_attention, 0);
  EXPECT_EQ(w->err_flags, 0x7f);
  EXPECT_EQ(w->this_aux, 0u);
  EXPECT_EQ(w->cmd_flags, 0xff & ~0x02);
  EXPECT_EQ(w->dead_man, 0u);
  // The block is reached through the saved offset, because dead_man is already 0.
  EXPECT_TRUE(blk_flags(w, old_message) & blk::free_bit);
}

TEST_F(ErrorTest, ServiceAndPlainRaisesRoundTheCode) {
  // Codes are cut down to a multiple of four: 13 becomes 12 here, and 139 becomes 136 below.
  // sv_error also sets the event pair to 0 and 1.
  try { sv_error(13, w); } catch (const apl_error& e) { EXPECT_EQ(e.code, 12); }
  EXPECT_EQ(w->et_major, 0);
  EXPECT_EQ(w->et_minor, 1);
  EXPECT_EQ(w->err_event, 11u);

  // error leaves the pair alone, so a caller has to set it beforehand. These values can be told
  // from the 0 and 1 just left by sv_error.
  w->et_major = 6;
  w->et_minor = 9;
  try { error(139, w); } catch (const apl_error& e) { EXPECT_EQ(e.code, 136); }
  EXPECT_EQ(w->et_major, 6);  // left as the caller set it
  EXPECT_EQ(w->et_minor, 9);
  EXPECT_EQ(w->err_code, 136);
  EXPECT_EQ(w->err_event, unknown_error_number);
}

TEST_F(ErrorTest, ExtendedErrorsShowTheirTextThenRaise) {
  const auto text = standin::internal("BAD THING");
  std::vector<uint8_t> z(text);
  // This entry point takes text in the internal character set that ends with a zero byte.
  z.push_back(0);
  try { raise_extended_error(12, z.data(), w); } catch (const apl_error& e) { EXPECT_EQ(e.code, 12); }
  EXPECT_EQ(w->et_major, 0);
  EXPECT_EQ(w->et_minor, 1);
  EXPECT_EQ(standin::screen(), std::vector<std::string>{"BAD THING"});
  EXPECT_EQ(w->state & st::writing_error, 0);

  standin::reset();
  try { raise_extended_error_ascii(104, "limit", w); } catch (const apl_error& e) { EXPECT_EQ(e.code, 104); }
  EXPECT_EQ(w->et_major, 1);
  EXPECT_EQ(w->et_minor, 8);
  // Five letters and the byte that ends the line.
  EXPECT_EQ(standin::sent.size(), 6u);

  standin::reset();
  // With trap_word set the text is held back, but the error is still raised with its event pair.
  w->trap_word = 9;  // a trapping frame shows nothing
  EXPECT_THROW(raise_extended_error(8, z.data(), w), apl_error);
  EXPECT_EQ(w->et_minor, 4);
  EXPECT_TRUE(standin::sent.empty());
}

// --- The report --------------------------------------------------------------

TEST_F(ErrorTest, ReportIsMessageLineAndCaretThenThePrompt) {
  current_line({"1", ")"});
  w->tok_index = 1;  // the parenthesis
  w->state |= st::evaluating | st::line_in_progress;
  const int mode = raise_and_report([&] { synter(w); });
  EXPECT_EQ(mode, resume::prompt);
  // The caret has seven blanks before it: six for the immediate-execution prefix and one for the
  // digit 1.
  EXPECT_EQ(standin::screen(), (std::vector<std::string>{"SYNTAX ERROR", "      1)", "       ^"}));
  EXPECT_EQ(standin::sent.back(), 13);
  EXPECT_EQ(em_text(w), "SYNTAX ERROR|      1)|       ^");
  // The session goes on: line freed, stack clear, immediate execution.
  EXPECT_EQ(w->cur_line, 0u);
  // Four bytes below the end of the workspace is where the value stack stands when empty.
  EXPECT_EQ(w->sp, w->ws_end - 4);
  EXPECT_EQ(w->state & (st::writing_error | st::evaluating | st::line_in_progress), 0);
  EXPECT_NE(w->state & st::immediate, 0);
  EXPECT_EQ(w->out_indent, 0);
  EXPECT_EQ(standin::polls, 1);
  EXPECT_EQ(standin::attn_calls, 2);  // off for the build, back on after it
}

TEST_F(ErrorTest, MessageBlockIsACharacterVectorAtTheHeapTop) {
  current_line({"X"});
  w->tok_index = 1;
  raise_and_report([&] { valer(w); });
  const uint32_t b = w->dead_man;
  ASSERT_NE(b, 0u);
  const uint32_t n = rd32(w->at(b + 12));
  // VALUE ERROR is 11 characters; the line and the caret line are six blanks and one character
  // each, and two carriage returns part them, 27 in all.
  EXPECT_EQ(n, 11u + 1 + 7 + 1 + 7);
  EXPECT_EQ(blk_owner(w, b), offsetof(ws, dead_man));
  EXPECT_EQ(blk_flags(w, b) & blk::kind_mask, owner::word);
  // The 16 bytes before the text are included and the sum is rounded up to a multiple of four: 27
  // + 16 = 43 gives 44.
  EXPECT_EQ(blk_length(w, b), (n + 19) & ~3u);
  EXPECT_EQ(arr_type(w, b), ty::character);
  EXPECT_EQ(arr_rank4(w, b), 4);
  EXPECT_EQ(w->heap_top, b + blk_length(w, b) + 4);
  EXPECT_EQ(em_text(w), "VALUE ERROR|      X|      ^");
  // The next error frees it.
  EXPECT_THROW(domner(w), apl_error);
  EXPECT_EQ(w->dead_man, 0u);
}

TEST_F(ErrorTest, CaretStandsUnderTheFailingToken) {
  struct caret_case {
    std::vector<std::string> tokens;
    uint32_t token;
    // Counted from 0 and including the six blanks of the prefix. For token 3 of the first line,
    // X←2 stands before the +, so the column is 6 + 3 = 9.
    size_t column;
  };
  const caret_case cases[] = {
      {{"X", "←", "2", "+", "⍳", "Y"}, 1, 11},  // Y
      {{"X", "←", "2", "+", "⍳", "Y"}, 3, 9},   // +
      {{"X", "←", "2", "+", "⍳", "Y"}, 6, 6},   // X
      {{"1.5", " ", "2.25", "÷", "0"}, 2, 14},  // ÷
      {{"X", "←", "2"}, 0, 6},                  // not reached: under the first character
      {{"X", "←", "2"}, 9, 6},
  };
  for (const auto& c : cases) {
    standin::reset();
    // A report frees the current line, so every case has to build a new one.
    current_line(c.tokens);
    w->tok_index = c.token;
    raise_and_report([&] { domner(w); });
    const auto s = standin::screen();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[2], std::string(c.column, ' ') + "^") << s[1];
  }
}

TEST_F(ErrorTest, LongLinesKeepTheLineWholeInTheMessage) {
  // One hundred one-character tokens, digits and blanks in turn, then + and a quote: 102
  // characters, with the + after the first 100.
  std::vector<std::string> tokens(100, "1");
  for (size_t i = 1; i < tokens.size(); i += 2) tokens[i] = " ";
  tokens.push_back("+");
  tokens.push_back("'");
  current_line(tokens);
  w->tok_index = 2;  // the +
  raise_and_report([&] { domner(w); });
  const std::string em = em_text(w);
  const std::string line2 = em.substr(em.find('|') + 1, em.rfind('|') - em.find('|') - 1);
  const std::string line3 = em.substr(em.rfind('|') + 1);
  EXPECT_EQ(line2.size(), 6u + 102u);  // not folded at ⎕PW
  EXPECT_EQ(line3, std::string(6 + 100, ' ') + "^");
  // On the session both lines fold alike, so the caret stays under the +.
  const auto s = standin::screen();
  // The message takes one row, and the line and caret line two each. The quote follows the +, so
  // the last row of the line is one character longer than that of the caret.
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[2].substr(0, 6), "      ");
  EXPECT_EQ(s[4].size(), s[2].size() - 1);
}

TEST_F(ErrorTest, InterruptWithoutALineWritesNoMessageLine) {
  raise_and_report([&] { interrupt_error(w); });
  // Without a current line the block holds just the six blanks of the prefix: no text, no carriage
  // return and no caret.
  EXPECT_EQ(em_text(w), "      ");
  standin::reset();
  current_line({"⍳", "1000"});
  w->tok_index = 2;
  raise_and_report([&] { interrupt_error(w); });
  EXPECT_EQ(standin::screen(), (std::vector<std::string>{"INTERRUPT", "      ⍳1000", "      ^"}));
}

TEST_F(ErrorTest, UserMessagesReplaceTheFirstLine) {
  current_line({"X"});
  w->tok_index = 1;
  w->cmd_flags |= cmdb::user_message;
  // The report is called directly here, so the code a raise would have stored is set by hand.
  w->err_code = err::domain;
  std::string msg;
  // The message travels as internal character codes, one per char, and not as UTF-8.
  for (uint8_t c : standin::internal("MY ERROR")) msg.push_back(static_cast<char>(c));
  report_error(apl_error{err::domain, err::domain, msg}, w);
  EXPECT_EQ(em_text(w), "MY ERROR|      X|      ^");
  // The report uses the flag up, so the second half has to set it again.
  EXPECT_EQ(w->cmd_flags & cmdb::user_message, 0);

  standin::reset();
  current_line({"X"});
  w->tok_index = 1;
  w->cmd_flags |= cmdb::user_message;
  report_error(apl_error{err::domain, err::domain, ""}, w);
  // An empty user message drops the first line together with its carriage return.
  EXPECT_EQ(em_text(w), "      X|      ^");
}

TEST_F(ErrorTest, ExecuteWithoutTrapPrefixesTheMessage) {
  current_line({"÷", "0"});
  w->tok_index = 2;
  // The executing bit with no trap word set is what brings the ⍎ prefix. It changes the first line
  // only, so the caret keeps its column.
  w->state |= st::executing;
  raise_and_report([&] { domner(w); });
  EXPECT_EQ(em_text(w), "⍎ DOMAIN ERROR|      ÷0|      ^");
}

TEST_F(ErrorTest, MessageGoesStraightToTheSessionWhenTheSpaceRunsOut) {
  current_line({"X", "←", "'", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "'"});
  // Leave about 130 bytes between the heap top and the value stack.
  const uint32_t room = w->sp - w->heap_top;
  // The line is built first because it takes heap space too. Asking for 140 bytes less than the
  // free room leaves a little less than that, as the block has a header of its own.
  const uint32_t big = getspc(room - 140, w);
  own_by_symbol(big, 0);
  w->tok_index = 1;
  raise_and_report([&] { valer(w); });
  EXPECT_EQ(w->dead_man, 0u);
  EXPECT_EQ(w->out_flags & 0x02, 0);
  // The screen shows the same three parts as usual although no block was made. The caret is under
  // the closing quote: 6 + 3 + 26 = 35 blanks before it.
  EXPECT_EQ(standin::screen(), (std::vector<std::string>{
                                   "VALUE ERROR", "      X←'ABCDEFGHIJKLMNOPQRSTUVWXYZ'",
                                   std::string(35, ' ') + "^"}));
}

TEST_F(ErrorTest, APartlyBuiltNestedResultIsRetypedBeforeItIsFreed) {
  const uint32_t b = getspc(16, w);
  // The elements of this block are never filled in. Freeing it as nested would take whatever lies
  // there for references, which is why the type must change to one without any.
  w->at(b)[8] = ty::nested;
  const uint32_t e = own_by_stack(b);
  // This bit in the second byte of the stack entry marks the result as partly built.
  w->at(e)[1] = 0x08;
  raise_and_report([&] { lener(w); });
  EXPECT_TRUE(blk_flags(w, b) & blk::free_bit);
  EXPECT_EQ(w->at(b)[8], ty::integer);
}

TEST_F(ErrorTest, AnErxLineInAFunctionTakesTheError) {
  current_line({"X"});
  w->state &= static_cast<uint16_t>(~st::immediate);
  w->trap_word = 5;
  w->line_no = 2;
  const int mode = raise_and_report([&] { indxer(w); });
  EXPECT_EQ(mode, resume::end_of_line);
  // One less than the trap word of 5, returned together with the end_of_line mode.
  EXPECT_EQ(w->line_no, 4);
  EXPECT_EQ(w->cur_line, 0u);
  EXPECT_EQ(w->state & st::immediate, 0);
  EXPECT_TRUE(standin::sent.empty());
  // Inside a function the prefix is the function and line.
  EXPECT_EQ(em_text(w), "INDEX ERROR|[2] X|    ^");
}

TEST_F(ErrorTest, ClearingTheStateIndicatorForgetsTheError) {
  current_line({"X"});
  raise_and_report([&] { valer(w); });
  // Set after the report, since with a trap word in place the error could have gone the other way
  // and not to the session.
  w->trap_word = 3;
  siclr(w);
  EXPECT_EQ(w->dead_man, 0u);
  EXPECT_EQ(w->et_major, 0);
  EXPECT_EQ(w->et_minor, 0);
  EXPECT_EQ(w->trap_word, 0u);
  EXPECT_EQ(w->err_token_pos, 0);
}

TEST_F(ErrorTest, MessagePieces) {
  w->out_indent = 0;
  tchdck(w);
  EXPECT_EQ(standin::screen(), std::vector<std::string>{"⋄     "});
  standin::reset();
  crlm(w);
  EXPECT_EQ(standin::sent, std::vector<uint8_t>{13});
  crlm(w);
  // A second call at the start of a line sends nothing, so the count stays at 1.
  EXPECT_EQ(standin::sent.size(), 1u);
  // What is thrown is an int, not an apl_error, so a handler for apl_error alone does not stop it.
  EXPECT_THROW(sinten(w), int);
}

}  // namespace
}  // namespace kova
