// The session output path, the display of simple arrays and the console
// task's line handling, seen through the text a piped session writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/piped_session.h"
#include "core/supervisor.h"
#include "format/session_output.h"
#include "host/charset_codes.h"

namespace kova {
namespace {

using testing_support::piped_session;

// A continuation row spends six of its columns on the blanks, so a width of 40 leaves 34 for text
// there: 75 characters split as 40 + 34 + 1.
TEST(SessionOutput, FoldsAtPrintWidthWithSixBlanks) {
  piped_session s;
  s.set_pw(40);
  std::string line;
  for (int i = 0; i < 75; ++i) line += static_cast<char>('a' + i % 26);
  s.write(line);
  cdisp(13, s.w);
  EXPECT_EQ(s.text(), line.substr(0, 40) + "\n      " + line.substr(40, 34) + "\n      " + line.substr(74) + "\n");
}

TEST(SessionOutput, CodeOneChangesNothingAndLineFeedKeepsTheColumn) {
  piped_session s;
  s.write("ab");
  cdisp(1, s.w);
  // Two characters put the column at 2 and code 1 leaves it there. Code 10 then starts a new row
  // at that same column, which is why two blanks stand before the caret in the final text.
  EXPECT_EQ(s.w->out_indent, 2);
  cdisp(10, s.w);
  s.write("^   ");
  cdisp(13, s.w);
  EXPECT_EQ(s.text(), "ab\n  ^\n");  // trailing blanks are dropped
}

TEST(SessionOutput, CaptureStoresNoLineEndAndDoublesQuotes) {
  piped_session s;
  s.w->scratch_ptr = s.w->heap_top + 16;
  s.w->state |= st::capture_on;
  s.w->out_flags |= outb::double_quotes;
  for (uint8_t c : {uint8_t{97}, uint8_t{13}, uint8_t{75}}) cdisp(c, s.w);
  s.w->state &= static_cast<uint16_t>(~st::capture_on);
  // Three bytes are stored from three codes: 97 takes one, 13 none, and 75 two because
  // double_quotes is on, so the pointer goes from +16 to +19.
  EXPECT_EQ(s.w->scratch_ptr, s.w->heap_top + 19);
  EXPECT_EQ(*s.w->at(s.w->heap_top + 17), 75);
  EXPECT_EQ(*s.w->at(s.w->heap_top + 18), 75);
  EXPECT_EQ(s.text(), "");
}

TEST(DisplaySimple, Layouts) {
  {
    piped_session s;
    s.show(s.ints({2, 3}, {1, 22, 333, -4, 5, 6}));
    // Each column gets the width of its widest entry, here 2, 2 and 3, with one blank between
    // columns and the numbers set to the right.
    EXPECT_EQ(s.text(), " 1 22 333\n¯4  5   6\n");
  }
  {
    piped_session s;
    s.show(s.ints({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(s.text(), "1 2\n3 4\n\n5 6\n7 8\n");
  }
  {
    piped_session s;
    s.show(s.ints({0}, {}));
    s.show(s.ints({0, 3}, {}));
    // The two displays share one session: the empty vector writes an empty line, the 0 by 3 matrix
    // nothing, so a single line end is left.
    EXPECT_EQ(s.text(), "\n");
  }
  {
    piped_session s;
    s.show(s.floats({2, 1}, {1.5, 22.25}));
    // The decimal points line up, so 1.5 moves one column right.
    EXPECT_EQ(s.text(), " 1.5\n22.25\n");
  }
  {
    piped_session s;
    s.set_pw(40);
    std::vector<int32_t> v(12, 123);
    s.show(s.ints({12}, v));
    // Ten numbers with the blank after each take the 40 columns.
    EXPECT_EQ(s.text(), "123 123 123 123 123 123 123 123 123 123\n      123 123\n");
  }
}

TEST(Supervisor, LineSendReadsOnlyTheCallersText) {
  piped_session s;
  const uint8_t text[3] = {97, 98, 99};
  // The end pointer is exclusive: 99 must be neither shown nor overwritten, although a line end is
  // added to the output.
  sup_lsend(text, text + 2, s.w);
  EXPECT_EQ(text[2], 99);
  EXPECT_EQ(s.text(), "AB\n");  // internal 97 and 98 are the capitals
}

TEST(ConsoleTask, RequestsAreCountedAndOneLeftOverEndsTheNextWait) {
  ws_context ctx(1u << 20);
  ws* w = ctx.block();
  clear_ws(w);
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  // Both lines are in the pipe and its write end is closed before the task exists, so linein never
  // has to wait for a writer.
  ASSERT_EQ(::write(in[1], "1\n2\n", 4), 4);
  close(in[1]);
  console_options o;
  o.in_fd = in[0];
  o.out_fd = out[1];
  {
    console_task t(o, w);
    sup_attn(1, w);
    console_task::request_interrupt();
    console_task::request_interrupt();
    EXPECT_EQ(t.check_event_attention(), 2) << "two requests before a poll are two";
    EXPECT_EQ(t.check_event_attention(), 0);
    const uint8_t* text = nullptr;
    int32_t length = 0;
    t.linein(&text, &length);
    ASSERT_EQ(length, 1);
    EXPECT_EQ(text[0], ch::digit(1));
    // A request that no poll took before the wait: no line, and nothing of
    // the input read ahead is lost.
    console_task::request_interrupt();
    t.linein(&text, &length);
    EXPECT_EQ(length, -1);
    // The wait that answered -1 used up the request, so the poll finds none.
    EXPECT_EQ(t.check_event_attention(), 0);
    t.linein(&text, &length);
    ASSERT_EQ(length, 1);
    EXPECT_EQ(text[0], ch::digit(2));
  }
  // The inner block has already ended the console task, so no descriptor is closed while the task
  // still holds it.
  close(in[0]);
  close(out[0]);
  close(out[1]);
}

TEST(Supervisor, QuadAiHasSevenItemsTheFifth700) {
  piped_session s;
  uint32_t ai[7] = {};
  sup_qai(ai, s.w);
  EXPECT_EQ(ai[4], 700u);
}

}  // namespace
}  // namespace kova
