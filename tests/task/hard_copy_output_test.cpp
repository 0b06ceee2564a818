// The task's side of the session hard copy: ⎕HC handed to the session, the output
// path giving all output (and each line feed) to the printer while the hard
// copy prints and to the session unless it is print-only, and the task's end closing
// its hard copy.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "host/charset_codes.h"
#include "task/apl_task.h"
#include "task_support.h"

namespace kova {
namespace {

// A session with a printer: records what is shown, printed and asked.
struct printing_sink final : task_testing::silent_sink {
  std::string shown, printed;
  int line_feeds = 0, closes = 0;
  int32_t code = 0;
  void append(const uint8_t* t, size_t n, bool) override { shown.append(t, t + n); }
  void line_feed() override { ++line_feeds; }
  int quadhc(apl_task& task, int32_t c, int32_t* answer) override {
    code = c;
    task.set_hard_copy_state(c);
    *answer = 5;
    return 0;
  }
  void write_printer(apl_task&, const uint8_t* t, size_t n) override { printed.append(t, t + n); }
  void close_qhc(apl_task& task) override {
    ++closes;
    task.set_hard_copy_state(0);
    task.set_print_only(false);
  }
};

TEST(HardCopyOutput, OutputGoesToThePrinterWhilePrintingAndToTheSessionUnlessPrintOnly) {
  const struct {
    int32_t state;
    bool print_only;
    const char* shown;
    const char* printed;
    int line_feeds;
  } cases[] = {
      {1, false, "12" "3\r", "12\n3\r", 1},
      {1, true, "", "12\n3\r", 0},  // the line feed still reaches the printer
      {-1, false, "12" "3\r", "", 1},
      {0, false, "12" "3\r", "", 1},
  };
  for (const auto& c : cases) {
    printing_sink s;
    task_testing::workspace ws;
    task_testing::test_task t(&s, ws.w(), [](task_testing::test_task&) {});
    t.set_hard_copy_state(c.state);
    t.set_print_only(c.print_only);
    EXPECT_EQ(apl_task::hard_copy_open(), c.state != 0);
    for (uint8_t b : {uint8_t('1'), uint8_t('2'), ch::line_feed, uint8_t('3'), ch::carriage_return}) t.csend(b);
    t.flush_buffer();
    EXPECT_EQ(s.shown, c.shown) << c.state << c.print_only;
    EXPECT_EQ(s.printed, c.printed) << c.state << c.print_only;
    EXPECT_EQ(s.line_feeds, c.line_feeds) << c.state << c.print_only;
    t.set_hard_copy_state(0);
  }
}

TEST(HardCopyOutput, QuadHCIsTheSessionsAnswerAndTheTasksEndClosesIt) {
  {
    task_testing::silent_sink s;  // a session without a printer
    task_testing::workspace ws;
    task_testing::test_task t(&s, ws.w(), [](task_testing::test_task&) {});
    int32_t answer = -2;
    EXPECT_EQ(t.quadhc(1, &answer), 24);
  }
  printing_sink s;
  task_testing::workspace ws;
  int32_t answer = 0;
  int error = -1;
  task_testing::test_task t(&s, ws.w(), [&](task_testing::test_task& me) { error = me.quadhc(-1, &answer); });
  t.start_thread();
  for (int i = 0; i < 1000 && t.state() != apl_task::thread_state::finished; ++i) apl_task::spend_time();
  ASSERT_EQ(t.state(), apl_task::thread_state::finished);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(answer, 5);
  EXPECT_EQ(s.code, -1);
  EXPECT_EQ(s.closes, 1);
  EXPECT_EQ(t.hard_copy_state(), 0);
}

}  // namespace
}  // namespace kova
