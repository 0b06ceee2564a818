// Function headers and the stored form of a definition: the kind, valence
// and local count a header gives, the names it records, the headers refused,
// indentation levels, the time stamp's block, line numbers, and the state
// indicator's part in reopening a function.
#include "functions/function_header.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/defined_function.h"
#include "core/errors.h"
#include "core/integrity.h"
#include "core/symbol_table.h"
#include "functions/definition_mode.h"
#include "session/immediate.h"
#include "eval/tokeniser.h"
#include "core/clear.h"
#include "core/task_io.h"
#include "host/charset.h"
#include "ws_fixture.h"
#include "eval/eval_hooks.h"

namespace kova {
namespace {

using bytes = std::vector<uint8_t>;

bytes internal(const std::string& utf8) {
  utf8_conversion c = utf8_to_internal(utf8);
  EXPECT_TRUE(c.ok) << utf8;
  return c.text;
}

// The fixture feeds lines to the tokeniser as the session does and reads the finished function
// straight from the workspace. Definition mode is kept in the workspace, so a sequence of line
// calls works like one editing session.
struct session_ws : test::test_ws {
  explicit session_ws(uint32_t size = 256 * 1024) : test_ws(size) {
    install_eval_hooks();  // as an interpreter's start does
    ctx.lines = std::make_unique<session_lines>();
  }
  bytes text;
  // Tokenises one line as the session does; the error code, 0 for none.
  uint16_t line(const std::string& s) {
    text = internal(s);
    try {
      // A refused line leaves lexcal by an exception, and by then the error code is in the
      // workspace. Without the handler the test itself would end here.
      lexcal(text.data(), static_cast<uint32_t>(text.size()), w);
    } catch (const line_recovery&) {
      return w->err_code;
    }
    return 0;
  }
  void define(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) ASSERT_EQ(line(l), 0) << l;
  }
  // defn_aux3 keeps the token of the function last opened, also after the closing ∇, which is what
  // lets the tests inspect a function once it is finished.
  uint32_t entry() const { return sym::entry_of_token(w->defn_aux3); }
  uint32_t hdr() const { return sym_value(w, entry()); }
  // Collects the line blocks in chain order; a next link of 0 ends the chain. The addresses are
  // valid only until something moves the blocks, so tests fetch them anew after an edit.
  std::vector<uint32_t> lines_of() const {
    std::vector<uint32_t> out;
    for (uint32_t l = dfn_first_line(w, hdr()); l != 0; l = dfn_next(w, l)) out.push_back(l);
    return out;
  }
  uint16_t token(const std::string& name) {
    const bytes n = internal(name);
    // symfnd takes the name from the scratch area of the workspace, so it has to be copied there
    // first. Entries are 8 bytes apart in the token's count, hence the division.
    std::memcpy(w->at(sym::scratch_name), n.data(), n.size());
    uint32_t e = 0, off = 0;
    EXPECT_EQ(symfnd(e, off, static_cast<uint32_t>(n.size()), w), 0) << name;
    return static_cast<uint16_t>(off / 8);
  }
};

struct Definition : ::testing::Test, session_ws {};

TEST_F(Definition, HeaderKindsValenceAndLocals) {
  struct row {
    const char* header;
    uint8_t kind;
    uint16_t valence;
    uint16_t locals;
  };
  // In the valence word 0x8000 marks a result and the low bits count the arguments, so R←A FOO B
  // gives 0x8002. Kinds 11 and 12 are operators with one operand, 13 and 14 with two; the higher
  // of each pair has a left argument as well.
  const row rows[] = {
      {"∇FOO", 0, 0, 0},
      {"∇R←FOO", 0, 0x8000, 0},
      {"∇FOO B", 1, 1, 0},
      {"∇R←A FOO B;X;⎕IO", 2, 0x8002, 2},
      {"∇FOO;A;B;C ⍝ three", 0, 0, 3},
      {"∇R←(F OP G) B", 13, 0x8001, 0},
      {"∇R←A (F OP) B", 12, 0x8002, 0},
      {"∇(F OP) B;L", 11, 1, 1},
      {"∇A (F OP G) B", 14, 2, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.header);
    // Cleared for each row, because FOO would otherwise still exist and a full header for an
    // existing function is refused.
    clear_ws(w);
    ASSERT_EQ(line(r.header), 0);
    EXPECT_TRUE(w->state & st::defining);
    EXPECT_EQ(w->defn_aux1, dfn::line_one);
    ASSERT_EQ(line("∇"), 0);
    EXPECT_FALSE(w->state & st::defining);
    EXPECT_EQ(sym_kind(w, entry()), r.kind);
    EXPECT_EQ(dfn_valence_word(w, hdr()), r.valence);
    EXPECT_EQ(dfn_local_count(w, hdr()), r.locals);
    EXPECT_TRUE(dfn_flags(w, hdr()) & dfn::header_mark);
    // The symbol entry and the header block point at each other; the header's address may change,
    // so both directions matter.
    EXPECT_EQ(blk_owner(w, hdr()), entry());
    EXPECT_EQ(blk_flags(w, hdr()) & blk::kind_mask, owner::symbol);
  }
  EXPECT_EQ(check_integrity(w), 0);
}

TEST_F(Definition, HeaderNames) {
  // The definition is left open here: the names can be read from the header before the closing ∇.
  define({"∇R←A (F OP G) B;X;Y"});
  header_names h;
  ASSERT_EQ(read_header_names(w, hdr(), h), 0u);
  EXPECT_TRUE(h.is_operator);
  EXPECT_EQ(h.result, token("R"));
  EXPECT_EQ(h.left, token("A"));
  EXPECT_EQ(h.left_operand, token("F"));
  EXPECT_EQ(h.name, token("OP"));
  EXPECT_EQ(h.right_operand, token("G"));
  EXPECT_EQ(h.right, token("B"));
  ASSERT_EQ(h.local_count, 2);
  EXPECT_EQ(header_local(w, h, 0), token("X"));
  EXPECT_EQ(header_local(w, h, 1), token("Y"));
  EXPECT_EQ(header_kind(h), 14);
}

TEST_F(Definition, HeadersRefused) {
  // PLUS and LOCKED must exist for the rows that name them: an existing function opens by its bare
  // name, not by a header with arguments, and one closed with ⍫ does not open at all.
  define({"∇R←A PLUS B", "R←A+B", "∇", "∇LOCKED", "⍫"});
  const char* bad[] = {
      "∇(F OP G)",   "∇A B C D",  "∇FOO;A B",   "∇FOO ⋄ X",   "∇L:FOO",     "∇⎕IO FOO B", "∇FOO;⎕A",
      "∇X←⎕IO",      "∇R←A←B",    "∇(F)B",      "∇",          "∇NEW[⎕]",    "∇PLUS X",    "∇R←A PLUS B",
      "∇LOCKED",     "∇R←",       "∇FOO;",      "∇A (B C D E) F", "∇1 FOO",
  };
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    EXPECT_EQ(line(b), err::defn);
    // A refused header has to leave definition mode off; if it stayed on, the next row would be
    // taken for a body line.
    EXPECT_FALSE(w->state & st::defining);
    EXPECT_EQ(w->defn_flags, 0);
  }
  EXPECT_EQ(check_integrity(w), 0);
}

TEST_F(Definition, ANewHeaderMovesTheLinesToTheNewName) {
  define({"∇H1", "A", "B", "[0]R←H2 Y"});
  EXPECT_EQ(w->defn_aux1, dfn::line_one);
  define({"∇"});
  EXPECT_EQ(sym_kind(w, entry()), 1);
  EXPECT_EQ(lines_of().size(), 2u);
  // The lines belong to the header block, so after the change of name their owner must be the new
  // header.
  EXPECT_EQ(blk_owner(w, lines_of()[0]), hdr());
  // H1 was named only by its own header: its entry went with it.
  const bytes h1 = internal("H1");
  std::memcpy(w->at(sym::scratch_name), h1.data(), h1.size());
  uint32_t e = 0, off = 0;
  EXPECT_EQ(symfnd(e, off, 2, w), 1);
  EXPECT_EQ(check_integrity(w), 0);
  // A name that has a value cannot take the function.
  define({"∇G", "∇", "∇H2"});
  // G was closed as a function and so is in use. The refusal ends neither the definition of H2 nor
  // its open state, and ∇ can still close it.
  EXPECT_EQ(line("[0]G"), err::defn);
  EXPECT_TRUE(w->state & st::defining);
  define({"∇"});
  EXPECT_EQ(check_integrity(w), 0);
}

TEST_F(Definition, IndentationLevels) {
  define({"∇S", ":If X", ":If Y ⋄ Z ⋄ :EndIf", ":For I :In 1 2", "B", ":EndFor", ":Else", "C", ":EndIf", "D",
          "∇"});
  const std::vector<uint32_t> l = lines_of();
  ASSERT_EQ(l.size(), 9u);
  // The opening and closing lines of a block stand at the outer level and its contents one deeper,
  // with :Else back at the level of its :If. The second line opens and closes its own :If, so it
  // adds no level for the lines after it and carries the single-line flag.
  const uint16_t levels[] = {0, 1, 1, 2, 1, 0, 1, 0, 0};
  for (size_t i = 0; i < l.size(); ++i) {
    EXPECT_EQ(dfn_level(w, l[i]), levels[i]) << "line " << i + 1;
    EXPECT_EQ((dfn_flags(w, l[i]) & dfn::single_line) != 0, i == 1) << "line " << i + 1;
  }
  EXPECT_EQ(dfn_max_level(w, hdr()), 2);
  define({"∇T", "X", "∇"});
  // A negative level means that the function has no control structures, as distinct from level 0.
  EXPECT_LT(dfn_max_level(w, hdr()), 0);
}

TEST_F(Definition, TimeStampMovesTheHeaderAndKeepsTheLines) {
  define({"∇F", "X", "Y"});
  // The stamp is added when the definition closes. Its 8 bytes hold the time and the date, and
  // making room for them can move the header block.
  EXPECT_FALSE(dfn_has_stamp(w, hdr()));
  const uint32_t before = blk_length(w, hdr());
  define({"∇"});
  ASSERT_TRUE(dfn_has_stamp(w, hdr()));
  EXPECT_EQ(blk_length(w, hdr()), before + 8);
  const std::vector<uint32_t> l = lines_of();
  ASSERT_EQ(l.size(), 2u);
  // The lines named the old header block as their owner, so they must follow it when it is
  // replaced.
  EXPECT_EQ(blk_owner(w, l[0]), hdr());
  uint32_t time = 0, date = 0;
  EXPECT_FALSE(get_timestamp(time, date, hdr(), w));
  // The time is in milliseconds, and a day has 86,400,000 of them. The date is packed as month,
  // day, year: 5 March 2024 is 30524, and the smallest, in January, is still above 10000.
  EXPECT_LT(time, 86400000u);
  EXPECT_GT(date, 10000u);
  // Closing again stamps in place.
  define({"∇F", "∇"});
  EXPECT_EQ(blk_length(w, hdr()), before + 8);
  EXPECT_EQ(check_integrity(w), 0);
}

TEST_F(Definition, LineNumbers) {
  // Numbers are packed decimal digits, four for the whole part and four for the fraction. The step
  // is one unit of the last digit in use: 1 after 5, 0.1 after 5.1 and 0.01 after 5.25.
  EXPECT_EQ(line_number_step(dfn_line_number(5)), dfn::line_one);
  EXPECT_EQ(line_number_step(0x00051000), 0x1000u);
  EXPECT_EQ(line_number_step(0x00052500), 0x0100u);
  EXPECT_EQ(line_number_step(0), dfn::line_one);
  // The addition carries in decimal: 2.9 and 0.1 make 3.0, where plain binary addition would give
  // 0x0002A000. At the top it stops at number_max instead of wrapping.
  EXPECT_EQ(dfn_number_add(0x00029000, 0x1000), 0x00030000u);
  EXPECT_EQ(dfn_number_add(0x99999999, 1), dfn::number_max);
  define({"∇F", "A", "[2.5]B", "C", "[1]Z", "[∆2]"});
  std::vector<uint32_t> numbers;
  for (uint32_t l : lines_of()) numbers.push_back(dfn_number(w, l));
  EXPECT_EQ(numbers, (std::vector<uint32_t>{0x00010000, 0x00025000, 0x00026000}));
  EXPECT_EQ(w->defn_aux1, 0x00030000u);
  define({"∇"});
  // Reopening renumbers 1, 2, 3 and the next is 4.
  define({"∇F"});
  numbers.clear();
  for (uint32_t l : lines_of()) numbers.push_back(dfn_number(w, l));
  EXPECT_EQ(numbers, (std::vector<uint32_t>{0x00010000, 0x00020000, 0x00030000}));
  EXPECT_EQ(w->defn_aux1, 0x00040000u);
  define({"∇"});
  EXPECT_EQ(check_integrity(w), 0);
}

// Random edits against a model of the line chain: numbers stay sorted, each
// line keeps its text, owners stay consistent, through collections.
TEST_F(Definition, RandomEditsKeepTheChain) {
  std::map<uint32_t, int> model;  // packed number -> the value its line assigns
  // The fixed seed makes a failing step repeat exactly.
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  define({"∇F"});
  for (int step = 0; step < 1500; ++step) {
    const uint32_t whole = 1 + next(30);
    const uint32_t frac = next(3) == 0 ? next(10) : 0;
    const uint32_t number = dfn_line_number(whole) | frac << 12;
    const std::string n = std::to_string(whole) + (frac ? "." + std::to_string(frac) : "");
    // Half the steps enter a line, new or replacing one with the same number. Deleting, collecting
    // and reopening get a sixth each.
    switch (next(6)) {
      case 0:
      case 1:
      case 2:
        // The value contains the step number, so no two entered lines carry the same constant and
        // a mixed-up text is noticed.
        ASSERT_EQ(line("[" + n + "]X←" + std::to_string(step + 1000)), 0);
        model[number] = step + 1000;
        break;
      case 3:
        // The number may not exist; the line is accepted all the same, and erase on the model
        // likewise does nothing.
        ASSERT_EQ(line("[∆" + n + "]"), 0);
        model.erase(number);
        break;
      case 4:
        force_gcol(w);
        break;
      default:
        // Close and reopen: the lines are renumbered 1, 2, 3 ...
        ASSERT_EQ(line("∇"), 0);
        ASSERT_EQ(line("∇F"), 0);
        std::map<uint32_t, int> renumbered;
        uint32_t k = 0;
        // The map runs in rising order of the packed number, which is also line order, so counting
        // up gives the numbers a reopened function has.
        for (const auto& [num, v] : model) renumbered[dfn_line_number(++k)] = v;
        model.swap(renumbered);
        break;
    }
    // The chain as the model says.
    std::vector<uint32_t> numbers;
    for (uint32_t l : lines_of()) numbers.push_back(dfn_number(w, l));
    std::vector<uint32_t> expected;
    for (const auto& [num, v] : model) expected.push_back(num);
    ASSERT_EQ(numbers, expected) << "step " << step;
  }
  ASSERT_EQ(line("∇"), 0);
  // Each line still holds its own constant.
  size_t i = 0;
  for (const auto& [num, v] : model) {
    const uint32_t l = lines_of()[i++];
    const uint32_t seg = l + dfn::f_segments;
    // The segment begins with its own length in 16 bits, so adding it gives the end, and the byte
    // before the end is the code of the last item.
    const uint32_t end = seg + rd16(w->at(seg));
    ASSERT_EQ(*w->at(end - 1), tok::integers);
    // [data][count][code]: one integer, most significant byte first.
    const uint8_t* d = w->at(end - 7);
    EXPECT_EQ(static_cast<int>(d[0] << 24 | d[1] << 16 | d[2] << 8 | d[3]), v);
  }
  EXPECT_EQ(check_integrity(w), 0);
}

// A definition that fills the workspace can still be closed: lines are
// refused (WS FULL) while the room to close is left.
TEST(DefinitionRoom, AFullWorkspaceStillCloses) {
  // Only 16 KB above the smallest workspace, so a few hundred lines at most fill it.
  session_ws s(min_ws_size + 16384);
  ASSERT_EQ(s.line("∇BIG"), 0);
  int refused = 0;
  for (int i = 0; i < 2000 && refused < 20; ++i) {
    // The names repeat after L39, so from then on it is the lines and not new symbols that use up
    // the room.
    const uint16_t e = s.line("L" + std::to_string(i % 40) + "←1000 1001 1002 1003 1004 1005");
    if (e != 0) {
      EXPECT_EQ(e, err::ws_full);
      ++refused;
    }
  }
  // The loop also stops after 2000 lines; 20 refusals show that it ended because the workspace was
  // full.
  EXPECT_EQ(refused, 20);
  EXPECT_EQ(s.line("[∆1]"), 0);
  EXPECT_EQ(s.line("∇"), 0);
  EXPECT_FALSE(s.w->state & st::defining);
  EXPECT_TRUE(dfn_has_stamp(s.w, s.hdr()));
  EXPECT_EQ(check_integrity(s.w), 0);
}

// A front end that keeps what reaches the session.
struct recording_task : task_io {
  explicit recording_task(ws* w_) : w(w_) {}
  void linein(const uint8_t**, int32_t* length) override { *length = -1; }
  int cget() override { return 3; }
  void csend(uint8_t c) override {
    sent.push_back(c);
    // Keeps the output column as a real front end would: a carriage return sets it to 0 and other
    // bytes move it on by one.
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
  // May not return, so the end of the session reaches the test as an exception carrying the
  // status.
  [[noreturn]] void off(int status) override { throw task_ended{status}; }
  std::string text() {
    std::string t = internal_to_utf8(sent);
    for (char& c : t)
      if (c == '\r') c = '\n';
    // Emptied with each reading, so the next call gives what was sent since.
    sent.clear();
    return t;
  }
  ws* w;
  std::vector<uint8_t> sent;
};

TEST_F(Definition, TimeStampStyles) {
  recording_task task(w);
  ctx.task = &task;
  struct style {
    uint8_t time_byte, date_byte;
    const char* shown;
  };
  // 14:05:09 on 5 March 2024.
  const style styles[] = {
      {1, 0, "  14:05:09 3/05/24"},
      {0, 1, "  14.05.09 3/05/2024"},
      {3, 2, "  2:05:09 PM 5/03/24"},
      {0x81, 4, "  2024-03-05 14:05:09"},
      {2, 3, "  0.05.09 AM 5/03/2024"},
  };
  for (const style& st : styles) {
    w->at(offsetof(ws, tfmt))[0] = st.time_byte;
    w->at(offsetof(ws, tfmt))[1] = st.date_byte;
    // The row with time byte 2 uses 00:05:09, 309,000 ms, to show that this clock writes
    // midnight's hour as 0 and not 12. The others use 14:05:09, which is 50,709,000 ms.
    const uint32_t time = st.time_byte == 2 ? 5 * 60000 + 9000 : ((14 * 60 + 5) * 60 + 9) * 1000;
    w->out_indent = 0;
    print_timestamp(time, 30524, w);
    EXPECT_EQ(task.text(), st.shown);
  }
  // The task is a local object, so the pointer to it is dropped before it goes out of scope.
  ctx.task = nullptr;
}

// A state-indicator frame of the function, built in the free space below
// the value stack as a call would leave it.
struct SiFrame : Definition {
  uint32_t base = 0;
  uint32_t chain_end = w->si_frame;  // the zero word that ends the chain
  void frame(uint16_t fn, uint16_t saved_state) {
    // Far enough below the stack pointer to leave the stack's own contents alone.
    base = w->sp - 400;
    std::memset(w->at(base - 24), 0xFF, 24);
    wr16(w->at(base + sif::count), 1);
    wr16(w->at(base + sif::cur_fn_index), fn);
    wr16(w->at(base + sif::state), saved_state);
    wri32(w->at(base + sif::line_no), 3);
    *w->at(base + sif::frame_kind) = 1;
    // Linked directly to the zero word, so this is the only frame a walk can meet.
    wr32(w->at(base + sif::link), chain_end);
    w->si_frame = base + sif::link;
  }
  ~SiFrame() override { w->si_frame = chain_end; }
};

TEST_F(SiFrame, RedefiningAnActiveFunctionMarksItsFrames) {
  define({"∇F", "X", "∇"});
  // A saved state with the immediate bit stands for a function suspended in the session. It may be
  // edited, and the damage is reported at the closing ∇, not at the edit itself.
  frame(w->defn_aux3, st::immediate);
  recording_task task(w);
  ctx.task = &task;
  define({"∇F", "[1]Y"});
  EXPECT_EQ(task.text(), "");
  define({"∇"});
  EXPECT_EQ(task.text(), "SI DAMAGE\n");
  EXPECT_EQ(rdi32(w->at(base + sif::line_no)), -1);
  ctx.task = nullptr;
}

TEST_F(SiFrame, APendentFunctionCannotBeOpened) {
  define({"∇F", "X", "∇"});
  // Without the immediate bit the function is waiting for a call to return, so opening it is
  // refused and the frame keeps its line number 3.
  frame(w->defn_aux3, 0);
  EXPECT_EQ(line("∇F"), err::defn);
  EXPECT_FALSE(w->state & st::defining);
  EXPECT_EQ(rdi32(w->at(base + sif::line_no)), 3);
}

// The function suspended at the top: its label records are matched with the
// labelled lines; a label that only moved takes its new line number, one
// that is gone is damage.
struct Suspended : SiFrame {
  uint32_t label_value = 0;
  void suspend(const std::string& label) {
    // The frame on the chain stands for the session below, with function index 0. The suspended
    // function itself is described by the workspace's current fields, set at the end.
    frame(0, st::immediate);
    const uint16_t fn = w->defn_aux3;
    const uint16_t l = token(label);
    // The first record lies directly under the frame's base. It saves the outer meaning of the
    // label's name, here no value, while the symbol entry holds the label's own value.
    uint8_t* rec = w->at(base - lcl::size);
    std::memset(rec, 0, lcl::size);
    rec[0] = lcl::label;
    wr16(rec + 2, l);
    rec[8] = sym::no_value;
    const uint32_t e = sym::entry_of_token(l);
    label_value = getspc(8, w);
    *w->at(label_value + 8) = ty::integer;
    wr16(w->at(label_value + 10), 0);
    wri32(w->at(label_value + 12), 2);
    wr32(w->at(e + sym::f_value), label_value);
    *w->at(e + sym::f_kind) = 0x84;
    wr16(w->at(e + sym::f_uses), static_cast<uint16_t>(sym_uses(w, e) + 1));  // the record's hold
    set_owner(w, label_value, e, owner::symbol);
    w->cur_fn_index = fn;
    w->frame_kind = 1;
    w->line_no = 2;
  }
};

TEST_F(Suspended, AMovedLabelTakesItsNewLine) {
  define({"∇F", "X", "L:Y", "∇"});
  suspend("L");
  define({"∇F", "[0.5]Z", "∇"});
  EXPECT_EQ(rdi32(w->at(label_value + 12)), 3);
  EXPECT_EQ(w->line_no, 2);
}

TEST_F(Suspended, ALostLabelIsDamage) {
  define({"∇F", "X", "L:Y", "∇"});
  suspend("L");
  define({"∇F", "[∆2]", "∇"});
  EXPECT_EQ(w->line_no, -1);
}

TEST_F(Suspended, AnErrorInTheEditorKeepsTheCheck) {
  define({"∇F", "X", "L:Y", "∇"});
  suspend("L");
  define({"∇F", "[∆2]"});
  // The failed command leaves the definition open. The loss of L must still be noticed at the
  // closing ∇, though an error came between.
  EXPECT_EQ(line("[∆0]"), err::defn);
  define({"∇"});
  EXPECT_EQ(w->line_no, -1);
}

TEST_F(Suspended, ANewHeaderIsDamage) {
  define({"∇F", "X", "L:Y", "∇"});
  suspend("L");
  // The lines and the label are untouched here; the changed header alone is enough to mark the
  // function as damaged.
  define({"∇F", "[0]R←F", "∇"});
  EXPECT_EQ(w->line_no, -1);
}

// Below the word that ends the chain lie the value stack's bytes, no frame.
// Here they are made to look like a frame of F entered from the session and
// a record of G under it: the walks must not take them for one.
struct PastTheEnd : Suspended {
  uint32_t below = 0;
  void fake_frame() {
    // Placed so that the false frame's link field falls exactly on the zero word. A walk that
    // tested the link only after using the frame would take these bytes for a real one.
    below = chain_end - sif::link;
    std::memset(w->at(below - lcl::size), 0, sif::size + lcl::size);
    wr16(w->at(below + sif::cur_fn_index), w->defn_aux3);
    wr16(w->at(below + sif::state), st::immediate);
    // A value no real frame here has, so a walk that marked the false frame would be seen by the
    // change from 7.
    wri32(w->at(below + sif::line_no), 7);
    *w->at(below + sif::frame_kind) = 1;
    wr16(w->at(below - lcl::size + lcl::token), token("G"));
    *w->at(below - lcl::size + lcl::kind) = sym::no_value;
  }
};

TEST_F(PastTheEnd, AFunctionSuspendedOnlyAtTheTopIsNotActiveBelow) {
  define({"∇F", "X", "L:Y", "G", "∇"});
  suspend("L");
  fake_frame();
  recording_task task(w);
  ctx.task = &task;
  define({"∇F", "[0.5]Z", "∇"});
  EXPECT_EQ(task.text(), "") << "a label that only moved, at the top alone, is no damage";
  EXPECT_EQ(rdi32(w->at(label_value + 12)), 3);
  // Had the walk gone past the zero word, F would have counted as active below as well and this
  // number would have changed.
  EXPECT_EQ(rdi32(w->at(below + sif::line_no)), 7);
  EXPECT_EQ(w->line_no, 2);
  ctx.task = nullptr;
}

TEST_F(PastTheEnd, ALocalisedNameIsDefinedInItsOutermostRecord) {
  define({"∇F", "X", "L:Y", "G", "∇"});
  suspend("L");
  fake_frame();
  // The suspended frame localises G (no value outside).
  const uint32_t record = base - 2 * lcl::size;
  std::memset(w->at(record), 0, lcl::size);
  wr16(w->at(record + lcl::token), token("G"));
  *w->at(record + lcl::kind) = sym::no_value;
  const uint32_t g = sym::entry_of_token(token("G"));
  *w->at(g + sym::f_kind) = 0x8F;
  wr16(w->at(g + sym::f_uses), static_cast<uint16_t>(sym_uses(w, g) + 1));
  // While F is suspended the name G means F's local, so the new function is stored as the outer
  // meaning, in the record, and comes into force when F is left.
  define({"∇G", "Z", "∇"});
  EXPECT_EQ(*w->at(record + lcl::kind) & 0x7F, 0) << "the outer slot holds the niladic function";
  EXPECT_NE(rd32(w->at(record + lcl::value)), 0u);
  EXPECT_EQ(rd32(w->at(below - lcl::size + lcl::value)), 0u) << "the stack's bytes are left alone";
  EXPECT_EQ(*w->at(g + sym::f_kind), 0x8F) << "inside the function G is still its local";
}

}  // namespace
}  // namespace kova
