// Waits that let the other work run while a task waits: the console's
// keystroke read on a pseudo-terminal, and a component file's lock retries.
#include <cstdlib>
#include <functional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/clear.h"
#include "files/cf_host.h"
#include "host/charset.h"
#include "task/apl_task.h"
#include "task/console_task.h"

namespace kova {
namespace {

struct waiting_task final : apl_task_local {
  waiting_task(session_sink* s, ws* w, std::function<void(waiting_task&)> b) : apl_task_local(s, w), body(std::move(b)) {}
  void Run() override { body(*this); }
  std::function<void(waiting_task&)> body;
};

// Runs the main side's idle work (due sleepers wake) for about `ms`
// milliseconds or until the task ends; answers the passes made.
int run_main_side(apl_task& t, int ms) {
  int passes = 0;
  for (int waited = 0; waited < ms && t.state() != apl_task::thread_state::finished; waited += 5, ++passes) {
    apl_task::Yield();
    ::poll(nullptr, 0, 5);
  }
  return passes;
}

// A pseudo-terminal whose far end is the console's input and output.
struct terminal {
  terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
  }
  ~terminal() {
    close(slave);
    close(master);
  }
  void type(const std::string& s) { EXPECT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  bool canonical() {
    termios t{};
    tcgetattr(slave, &t);
    return (t.c_lflag & ICANON) != 0;
  }
  int master = -1, slave = -1;
};

// The keystroke wait sleeps the task in steps, so the main side runs while
// no key has come; the key then comes through whole (a character of three
// UTF-8 bytes), and an interrupt ends a wait with 3, leaving the key unread.
TEST(TaskWaits, AKeystrokeWaitLetsTheMainSideRun) {
  terminal term;
  console_options o;
  o.interactive = true;
  o.in_fd = term.slave;
  o.out_fd = term.slave;
  struct { const char* typed; bool interrupt; int key; } cases[] = {
      {"⍳", false, utf8_to_internal("⍳").text.at(0)},
      {"a", true, 3},
  };
  for (const auto& c : cases) {
    ws_context ctx(1u << 20);
    clear_ws(ctx.block());
    console_sink sink(o);
    int key = -1;
    waiting_task t(&sink, ctx.block(), [&](waiting_task& self) { key = self.CGet(); });
    t.start_thread();
    EXPECT_EQ(t.state(), apl_task::thread_state::sleeping) << c.typed;
    EXPECT_GT(run_main_side(t, 250), 10) << "the main side ran during the wait";
    EXPECT_EQ(t.state(), apl_task::thread_state::sleeping) << "no key yet: still waiting";
    EXPECT_FALSE(term.canonical()) << "the key is read as it is typed";
    if (c.interrupt) t.request_attention();
    else term.type(c.typed);
    run_main_side(t, 2000);
    EXPECT_EQ(t.state(), apl_task::thread_state::finished);
    EXPECT_EQ(key, c.key) << c.typed;
    EXPECT_TRUE(term.canonical()) << "the terminal's mode is back";
    if (c.interrupt) {
      pollfd p{term.slave, POLLIN, 0};
      EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing typed was taken";
    }
  }
}

// A lock refused by another open of the file is retried after a sleep of
// the task: the main side and another task run meanwhile, and the lock is
// had once the other open lets it go.
TEST(TaskWaits, ALockRetrySleepsTheTask) {
  char dir[] = "/tmp/kova_waitsXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/f";
  const int holder = open(path.c_str(), O_RDWR | O_CREAT, 0600);
  const int taker = open(path.c_str(), O_RDWR);
  ASSERT_GE(holder, 0);
  ASSERT_GE(taker, 0);
  int result = 0;
  ASSERT_EQ(host_lock_afl(holder, &result, 0), cfh::ok);
  ws_context a(1u << 20), b(1u << 20);
  clear_ws(a.block());
  clear_ws(b.block());
  int got = -1;
  int other_ran = 0;
  waiting_task t(nullptr, a.block(), [&](waiting_task&) {
    int r = 0;
    got = host_lock_afl(taker, &r, 20);
  });
  waiting_task other(nullptr, b.block(), [&](waiting_task&) {
    while (got < 0) {
      ++other_ran;
      apl_task::Yield();
    }
  });
  t.start_thread();
  EXPECT_EQ(t.state(), apl_task::thread_state::sleeping);
  other.start_thread();
  run_main_side(t, 150);
  EXPECT_EQ(got, -1) << "still refused";
  EXPECT_GT(other_ran, 10) << "the other task ran during the retry wait";
  EXPECT_EQ(host_unlock_afl(holder, &result), cfh::ok);
  run_main_side(t, 2000);
  EXPECT_EQ(got, cfh::ok);
  run_main_side(other, 100);
  EXPECT_EQ(other.state(), apl_task::thread_state::finished);
  close(taker);
  close(holder);
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace kova
