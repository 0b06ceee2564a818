// Interpreter tasks over a fake session: the fibers and the scheduler, the
// hand-over, line input, session output, attention and the task's memory.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clear.h"
#include "core/stack_guard.h"
#include "core/supervisor.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/host_ticks.h"
#include "task/apl_task.h"
#include "task_support.h"

namespace kova {
namespace {

// A session that records what it is given.
struct fake_sink final : session_sink {
  std::vector<uint8_t> text;           // everything appended
  std::vector<size_t> appends;         // the length of each append
  std::vector<int> messages;
  std::vector<std::string>* log = nullptr;  // the sink's name per append, for ordering
  std::string name;
  // The name goes into a log that several sinks can share, which shows the order of appends across
  // tasks.
  void append(const uint8_t* t, size_t n, bool) override {
    text.insert(text.end(), t, t + n);
    appends.push_back(n);
    if (log) log->push_back(name);
  }
  void caret_line(std::vector<uint8_t>& line) override { line.clear(); }
  void line_feed() override { text.push_back(ch::line_feed); }
  // A command is handed straight back to the task as if it had been typed.
  void fake_syscmd(apl_task& task, const std::vector<uint8_t>& c) override { task.ExecuteInputLine(c.data(), c.size()); }
  void broadcast(int m) override { messages.push_back(m); }
  int one_keystroke(apl_task&) override { return 3; }
  bool poll_input(apl_task&, int) override { return false; }
  std::string utf8() const { return internal_to_utf8(text); }
};

using task_testing::test_task;
using task_testing::workspace;

// Global because the tick source is a plain function and cannot carry state of its own.
uint32_t fake_ticks = 0;
uint32_t read_fake_ticks() { return fake_ticks; }

// Puts the fake tick source in place for one test. The hand-over clock starts at 0, long before
// tick 1000, so the first clock read is already due. The destructor takes the source away again,
// or later tests would read a clock that stands still.
struct manual_clock {
  manual_clock() {
    fake_ticks = 1000;
    set_tick_source(read_fake_ticks);
    apl_task::reset_handover_clock(0, 0);
  }
  ~manual_clock() { set_tick_source(nullptr); }
};

std::vector<uint8_t> internal(const std::string& s) { return utf8_to_internal(s).text; }

TEST(AplTask, TasksListInCreationOrderAndLeaveIt) {
  workspace a, b;
  fake_sink s;
  // Held by pointer so that it can be destroyed while the second task lives on. Construction
  // enters a task in the list and destruction removes it.
  auto first = std::make_unique<test_task>(&s, a.w(), [](test_task&) {});
  test_task second(&s, b.w(), [](test_task&) {});
  ASSERT_EQ(apl_task::first_task(), first.get());
  EXPECT_EQ(first->next_task(), &second);
  EXPECT_EQ(second.CountTasks(), 2);
  first.reset();
  EXPECT_EQ(apl_task::first_task(), &second);
  EXPECT_EQ(second.CountTasks(), 1);
}

TEST(AplTask, FibersSwitchAndTheRunningTaskIsCurrent) {
  workspace a;
  fake_sink s;
  std::vector<std::string> trace;
  test_task t(&s, a.w(), [&](test_task& self) {
    trace.push_back(apl_task::running_task() == &self && current_task() == &self ? "in task" : "wrong task");
    EXPECT_TRUE(stack_short() == false);
    apl_task::Yield();
    trace.push_back("after yield");
    self.Suspend();
    trace.push_back("after resume");
  });
  // Cleared first, so that the later check shows that the switch back to the main side leaves no
  // task behind.
  current_task() = nullptr;
  // The body runs at once, on its own fiber, and control returns here at its first Yield.
  t.start_thread();
  EXPECT_EQ(trace, (std::vector<std::string>{"in task"}));
  EXPECT_EQ(apl_task::running_task(), nullptr);
  EXPECT_EQ(current_task(), nullptr) << "on the main side there is no task";
  EXPECT_EQ(t.state(), apl_task::thread_state::ready);
  // A yielded task is ready and gets its turn from any pass. Once suspended, it goes on only
  // through Resume.
  apl_task::Yield();  // the main side runs ready tasks once
  EXPECT_EQ(t.state(), apl_task::thread_state::suspended);
  EXPECT_EQ(trace.back(), "after yield");
  t.Resume();
  EXPECT_EQ(trace.back(), "after resume");
  EXPECT_EQ(t.state(), apl_task::thread_state::finished);
}

TEST(AplTask, ResumeOfARunningOrFinishedTaskIsRefused) {
  workspace a;
  fake_sink s;
  test_task t(&s, a.w(), [](test_task&) {});
  t.start_thread();  // runs to its end at once
  EXPECT_EQ(t.state(), apl_task::thread_state::finished);
  EXPECT_THROW(t.Resume(), std::logic_error);
  t.ResumeAPL();  // does nothing, raises nothing
}

TEST(AplTask, ExceptionStateIsKeptPerFiber) {
  workspace a;
  fake_sink s;
  bool rethrown = false;
  test_task t(&s, a.w(), [&](test_task& self) {
    try {
      throw std::runtime_error("task's own");
    } catch (const std::exception&) {
      // The C++ runtime keeps the exceptions being handled per thread, not per fiber. Each switch
      // therefore has to save and restore that state.
      self.Suspend();  // away while catching
      try {
        throw;
      } catch (const std::runtime_error& e) {
        rethrown = std::string(e.what()) == "task's own";
      }
    }
  });
  t.start_thread();
  // Throws and catches on the main side while the task is still inside its handler. With shared
  // state, the task's bare throw would no longer find its own exception.
  try {
    throw std::logic_error("main's");
  } catch (const std::logic_error&) {
  }
  t.Resume();
  EXPECT_TRUE(rethrown);
  EXPECT_EQ(t.state(), apl_task::thread_state::finished);
}

TEST(AplTask, AFailureEndsItsTaskOnly) {
  workspace a;
  fake_sink s;
  // The exception leaves the task's body and must stop at the edge of the fiber. It shows up as
  // exit status 1, and the main side carries on.
  test_task t(&s, a.w(), [](test_task&) { throw std::bad_alloc(); });
  t.start_thread();
  EXPECT_EQ(t.state(), apl_task::thread_state::finished);
  EXPECT_EQ(t.exit_status(), 1);
  EXPECT_EQ(apl_task::first_task(), nullptr) << "the ended task left the list";
}

TEST(AplTask, TheFiberStackIsMeasuredNotTheMainOne) {
  workspace a;
  fake_sink s;
  size_t depth = 0;
  // Each call puts at least 4 KB on the stack, and volatile keeps the array from being optimised
  // away. The recursion ends when stack_short reports the limit, and the depth reached is noted.
  std::function<void(size_t)> down = [&](size_t n) {
    volatile char pad[4096];
    pad[0] = 0;
    if (stack_short()) {
      depth = n;
      return;
    }
    down(n + 1);
    (void)pad[0];
  };
  test_task t(&s, a.w(), [&](test_task&) { down(0); });
  t.start_thread();
  // 64 MB less the reserve, in frames of a little more than 4 KB: far more
  // than the main thread's 8 MB would allow.
  EXPECT_GT(depth * 4096, size_t{16} << 20);
  // Both bounds in frames: more than 4096 and fewer than 16384.
  EXPECT_LT(depth * 4096, size_t{64} << 20);
}

TEST(AplTask, IdleSleepIsThreeWhenAllWaitAndZeroWhileOneComputes) {
  workspace a, b;
  fake_sink s;
  bool stop = false;
  test_task waiting(&s, a.w(), [](test_task& self) {
    const uint8_t* line = nullptr;
    int32_t n = 0;
    self.Linein(&line, &n);
  });
  test_task computing(&s, b.w(), [&](test_task&) {
    while (!stop) apl_task::Yield();
  });
  waiting.start_thread();
  // The value is how long the caller may sleep. It is 0 as soon as one task is ready to compute.
  EXPECT_EQ(apl_task::spend_time(), 3) << "the prologue is served, then the task waits for input";
  EXPECT_TRUE(waiting.IsAwaitingInput());
  computing.start_thread();
  EXPECT_EQ(apl_task::spend_time(), 0);
  stop = true;
  // Lets the computing task see the flag and run to its end, so that only the waiting one is left.
  apl_task::Yield();
  EXPECT_EQ(apl_task::spend_time(), 3);
  // A quit request ends the wait for input, so the fiber finishes before the objects it uses go
  // out of scope.
  waiting.request_quit();
  waiting.ResumeAPL();
  EXPECT_EQ(waiting.state(), apl_task::thread_state::finished);
}

TEST(AplTask, ALineTypedBeforeThePromptIsTakenWithoutWaiting) {
  workspace a;
  fake_sink s;
  std::string got;
  test_task t(&s, a.w(), [&](test_task& self) {
    // Keeps the task away from Linein while the line arrives.
    self.Suspend();
    const uint8_t* line = nullptr;
    int32_t n = 0;
    self.Linein(&line, &n);
    got.assign(reinterpret_cast<const char*>(line), static_cast<size_t>(n));
    self.Suspend();
  });
  t.start_thread();
  const auto line = internal("1+2");
  t.ExecuteInputLine(line.data(), line.size());  // the task is busy: the line is kept
  t.Resume();
  apl_task::spend_time();  // serves the prologue and the epilogue
  EXPECT_EQ(got, std::string(line.begin(), line.end()));
  EXPECT_EQ(t.state(), apl_task::thread_state::suspended);
  EXPECT_FALSE(t.IsAwaitingInput());
  // The prompt is announced as usual although the line is already there; task_busy follows when it
  // is taken.
  EXPECT_EQ(s.messages, (std::vector<int>{shell_msg::awaiting_input, shell_msg::new_ws_name, shell_msg::task_busy}));
}

// Front ends hand the next line when the task waits for one. It does not while the
// prompt's hand-over is still to be served, nor once a line is handed and not yet
// taken: a second line handed then would replace the first.
TEST(AplTask, ItWaitsForALineOnlyAfterThePromptsHandOverAndUntilOneIsHanded) {
  workspace a;
  fake_sink s;
  std::vector<std::string> got;
  test_task t(&s, a.w(), [&](test_task& self) {
    for (int i = 0; i < 2; ++i) {
      const uint8_t* line = nullptr;
      int32_t n = 0;
      self.Linein(&line, &n);
      got.emplace_back(reinterpret_cast<const char*>(line), static_cast<size_t>(n));
    }
    self.Suspend();
  });
  t.start_thread();
  // Waiting for input begins with the prompt, before the main side has served the hand-over;
  // WaitsForLine becomes true only after that.
  EXPECT_TRUE(t.IsAwaitingInput());
  EXPECT_FALSE(t.WaitsForLine()) << "the prologue is not served yet";
  const auto first = internal("1+2");
  t.ExecuteInputLine(first.data(), first.size());
  EXPECT_FALSE(t.WaitsForLine()) << "a line is handed and not yet taken";
  // This one call serves the first prompt, lets the task take the line, and brings it to its
  // second prompt with that hand-over served too.
  apl_task::spend_time();
  EXPECT_TRUE(t.WaitsForLine());
  const auto second = internal("3");
  t.ExecuteInputLine(second.data(), second.size());
  apl_task::spend_time();
  EXPECT_EQ(got, (std::vector<std::string>{std::string(first.begin(), first.end()),
                                           std::string(second.begin(), second.end())}));
  // Both lines are taken and the task is suspended without a prompt.
  EXPECT_FALSE(t.WaitsForLine());
}

TEST(AplTask, AnInterruptEndsTheWaitWithNoLine) {
  workspace a;
  fake_sink s;
  int32_t got = 0;
  test_task t(&s, a.w(), [&](test_task& self) {
    const uint8_t* line = nullptr;
    self.Linein(&line, &got);
  });
  t.start_thread();
  // Serves the prompt first, so that the interrupt meets a task that is really waiting.
  apl_task::spend_time();
  ASSERT_TRUE(t.IsAwaitingInput());
  t.SetAttnPending(true);
  t.ResumeAPL();
  apl_task::spend_time();
  // The length -1 marks a wait that ended without a line; an empty line would have length 0.
  EXPECT_EQ(got, -1);
  EXPECT_FALSE(t.attention_pending()) << "the interrupt was the wait's";
}

TEST(AplTask, TwoFlushesAreServedInOnePassInListOrder) {
  workspace a, b;
  fake_sink s1, s2;
  std::vector<std::string> log;
  s1.name = "first";
  s2.name = "second";
  s1.log = s2.log = &log;
  auto body = [](test_task& self) {
    self.csend(ich::capital_a);
    // FlushBuffer only stops the task at its hand-over. The text reaches the sink when the main
    // side serves it, which is why the log is still empty after both starts.
    self.FlushBuffer();
    self.Suspend();
  };
  test_task one(&s1, a.w(), body);
  test_task two(&s2, b.w(), body);
  // Both start and stop at their hand-over, then one pass serves both.
  one.start_thread();
  two.start_thread();
  EXPECT_TRUE(log.empty());
  apl_task::spend_time();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(one.state(), apl_task::thread_state::suspended);
  EXPECT_EQ(two.state(), apl_task::thread_state::suspended);
}

TEST(AplTask, PollsHandOverAtMostEveryTwelveTicks) {
  manual_clock clock;
  workspace a;
  fake_sink s;
  std::vector<uint32_t> handovers;
  test_task t(&s, a.w(), [&](test_task& self) {
    for (uint32_t tick = 1000; tick <= 1050; tick += 5) {
      fake_ticks = tick;
      // The clock is read once in this many polls, so the inner loop makes exactly one read per
      // tick value.
      for (uint32_t i = 0; i < apl_task::polls_per_clock_read; ++i) self.check_event_attention();  // one clock read
    }
  });
  t.start_thread();
  // Each poll that yields comes back here: note its tick and run it on.
  while (t.state() == apl_task::thread_state::ready) {
    handovers.push_back(fake_ticks);
    t.Resume();
  }
  // After the hand-over at 1000, the reads at 1005 and 1010 are only 5 and 10 ticks later. 1015 is
  // the first at least 12 ticks on, and the same step repeats from there.
  EXPECT_EQ(handovers, (std::vector<uint32_t>{1000, 1015, 1030, 1045}));
}

TEST(AplTask, AWrappedTickCountHandsOver) {
  manual_clock clock;
  // The second value is the first plus 12. At tick 2 the count has wrapped: 18 ticks have passed,
  // yet 2 is smaller than both values, so a plain comparison would hold the task back for a very
  // long time.
  apl_task::reset_handover_clock(0xFFFFFFF0u, 0xFFFFFFFCu);
  workspace a;
  fake_sink s;
  int yields = 0;
  test_task t(&s, a.w(), [&](test_task& self) {
    fake_ticks = 2;
    for (uint32_t i = 0; i < apl_task::polls_per_clock_read; ++i) self.check_event_attention();
  });
  t.start_thread();
  while (t.state() == apl_task::thread_state::ready) {
    ++yields;
    t.Resume();
  }
  EXPECT_EQ(yields, 1);
}

TEST(AplTask, AttentionOffKeepsTheInterruptPending) {
  workspace a;
  fake_sink s;
  apl_task_local t(&s, a.w());
  t.set_attention(1);
  t.set_attn_on(false);
  t.SetAttnPending(true);
  // With attention off, a poll reports the request but does not use it up, so a second poll sees
  // it again. Once it is on, the next poll reports it one last time and clears it.
  EXPECT_EQ(t.check_event_attention(), 1);
  EXPECT_EQ(t.check_event_attention(), 1);
  EXPECT_TRUE(t.attention_pending());
  t.set_attn_on(true);
  EXPECT_EQ(t.check_event_attention(), 1);
  EXPECT_FALSE(t.attention_pending());
  EXPECT_EQ(t.check_event_attention(), 0);
  // Switching attention off cancels a waiting request.
  t.SetAttnPending(true);
  t.set_attention(0);
  EXPECT_FALSE(t.attention_pending());
}

TEST(AplTask, SleepAWhileSleepsAtMostATenthOfASecond) {
  workspace a;
  fake_sink s;
  int slept = 0;
  uint32_t ticks = 0;
  test_task t(&s, a.w(), [&](test_task& self) {
    const uint32_t from = tick_count();
    slept = self.sleep_a_while(250);
    ticks = tick_count() - from;
  });
  t.start_thread();
  EXPECT_EQ(t.state(), apl_task::thread_state::sleeping);
  // The main side may sleep this long; a tenth of a second comes to six or seven ticks.
  EXPECT_LE(apl_task::ticks_to_next_wake(), 7);
  while (t.state() != apl_task::thread_state::finished) apl_task::Yield();
  EXPECT_EQ(slept, 100);
  EXPECT_GE(ticks, 6u);
  EXPECT_EQ(sleep_a_while(250), 100) << "on the main side too";
}

// An internal code shown as a control character (not a line end or the bell).
uint8_t control_code() {
  // Searches the table instead of naming a code. The mask also leaves out the line feed code with
  // its high bit set. If nothing fits, the result is 0.
  for (int c = 1; c < 256; ++c)
    if (unicode_table[c] < 0x20 && c != ch::carriage_return && (c & 0x7f) != ch::line_feed && c != 135)
      return static_cast<uint8_t>(c);
  return 0;
}

TEST(AplTask, SessionOutputThroughCSend) {
  struct row {
    std::string typed;
    std::string shown;
  };
  // Blanks at a line end go (those still buffered); control characters show
  // as blanks and take a column.
  const row rows[] = {
      {"ABC   \r", "ABC\r"},
      {"A  B\r", "A  B\r"},
      {"\x01X", " X"},
  };
  for (const row& r : rows) {
    // A new workspace and task for each row, so that the column starts at 0.
    workspace a;
    fake_sink s;
    apl_task_local t(&s, a.w());
    std::vector<uint8_t> in;
    for (char c : r.typed) {
      if (c == '\r') in.push_back(ch::carriage_return);
      else if (c == '\x01') in.push_back(control_code());
      else for (uint8_t u : internal(std::string(1, c))) in.push_back(u);
    }
    for (uint8_t c : in) t.csend(c);
    // Without a flush the last characters would still be in the task's buffer, not in the sink.
    t.FlushBuffer();
    std::string shown;
    for (uint8_t c : s.text) shown += c == ch::carriage_return ? std::string("\r") : internal_to_utf8(std::vector<uint8_t>{c});
    EXPECT_EQ(shown, r.shown) << r.typed;
    // The column counts what stands after the last line end: the control character and X give 2, a
    // closing return gives 0. The row's length serves as the count because rows without a closing
    // return hold no other return.
    EXPECT_EQ(a.w()->out_indent, r.typed.back() == '\r' ? 0 : r.typed.size());
  }
}

TEST(AplTask, The513thCharacterFlushesTheFirst512) {
  workspace a;
  fake_sink s;
  apl_task_local t(&s, a.w());
  // A full buffer is not flushed by itself; only the next character forces it out and then becomes
  // the first of the new buffer.
  for (int i = 0; i < 512; ++i) t.csend(ich::capital_a);
  EXPECT_TRUE(s.appends.empty());
  t.csend(ich::capital_a);
  EXPECT_EQ(s.appends, std::vector<size_t>{512});
  EXPECT_EQ(t.output_buffer().size(), 1u);
}

TEST(AplTask, OutputIsDroppedWhileAnInterruptWaits) {
  workspace a;
  fake_sink s;
  apl_task_local t(&s, a.w());
  t.SetAttnPending(true);
  t.csend(ich::capital_a);
  EXPECT_TRUE(t.output_buffer().empty());
}

TEST(AplTask, ResizeBelowFiftyKilobytesEndsTheTask) {
  workspace a;
  fake_sink s;
  apl_task_local t(&s, a.w());
  // The refusal is raised as task_ended, after the message has reached the session.
  EXPECT_THROW(t.ReAllocateTaskMemory(40000), task_ended);
  EXPECT_EQ(s.utf8(), std::string("Could not allocate memory for the workspace") + internal_to_utf8(std::vector<uint8_t>{ch::carriage_return}));
  EXPECT_TRUE(t.ended());
  t.EndAPLTask();  // a second time: returns at once
}

TEST(AplTask, ResizeCarriesTheTaskToNewMemory) {
  fake_sink s;
  apl_task_local t(&s, nullptr, start_settings{});
  t.AllocateTaskMemory(1 << 20);
  ASSERT_NE(t.GetWSBase(), nullptr);
  EXPECT_EQ(t.GetTaskSize(), 1 << 20);
  // The new memory needs a valid workspace in it before it can be resized.
  clear_ws(t.GetWSBase());
  // 300000 bytes are cut to whole kilobytes: 292 × 1024 = 299008.
  EXPECT_EQ(t.ReAllocateTaskMemory(300000), 292 * 1024);
  // The base is asked for again because the resize can move the memory. The context found there
  // must lead back to the same task.
  EXPECT_EQ(context_of(t.GetWSBase()).task, &t);
}

TEST(AplTask, BaseOperationsRaise) {
  // The base class keeps the attention flag itself, but operations that need a workspace raise.
  apl_task t;
  EXPECT_THROW(t.GetWSState(), unexpected_call);
  EXPECT_THROW(t.StartAPL(""), unexpected_call);
  EXPECT_STREQ(unexpected_call{}.what(), "Unexpected call to base class");
  t.SetAttnPending(true);  // kept by the base
  EXPECT_TRUE(t.attention_pending());
}

TEST(AplTask, WorkspaceReaders) {
  workspace a;
  fake_sink s;
  apl_task_local t(&s, a.w());
  EXPECT_EQ(t.GetQuadPW(), 80);
  EXPECT_EQ(t.GetWSState(), a.w()->state);
  // Without memory there is no workspace to read, so the readers fall back to a width of 80, state
  // 0 and an empty name.
  apl_task_local none(&s, nullptr, start_settings{});
  EXPECT_EQ(none.GetQuadPW(), 80);
  EXPECT_EQ(none.GetWSState(), 0);
  std::string name;
  none.GetWSName(name);
  EXPECT_EQ(name, "");
}

TEST(AplTask, WorkspaceNameWithoutFolderAndExtension) {
  struct named final : interpreter_entry {
    std::string name;
    // start and clear throw, which shows that allocating memory and reading the name call neither.
    void start(const start_settings&, ws*) override { throw std::logic_error("no"); }
    void clear(ws*) override { throw std::logic_error("no"); }
    std::string workspace_name(ws*) override { return name; }
  } entry;
  // The folder ends at the last slash, backslash or colon, and only a name with a folder loses its
  // extension: "lib:sub\Work.aws" becomes "Work", while "a.aws" stays whole.
  const std::pair<std::string, std::string> rows[] = {
      {"dir/Tools.AWS", "Tools"}, {"a.aws", "a.aws"}, {"lib:sub\\Work.aws", "Work"}, {"CLEAR WS", "CLEAR WS"}};
  fake_sink s;
  apl_task_local t(&s, &entry, start_settings{});
  t.AllocateTaskMemory(1 << 20);
  for (const auto& [given, shown] : rows) {
    // The task holds a pointer to entry, so each new name is seen by the next call.
    entry.name = given;
    std::string out;
    t.GetWSName(out);
    EXPECT_EQ(out, shown) << given;
  }
}

}  // namespace
}  // namespace kova
