// Host shell commands: output to a buffer or the session, the limits on the
// command and its output, time-outs, interrupts, and what the command
// inherits.
#include "host/shell_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {
namespace {

using clock_type = std::chrono::steady_clock;

struct recording_session : shell_session {
  std::vector<std::string> lines;
  int flushes = 0;
  int running = 0;
  clock_type::time_point interrupt_at = clock_type::time_point::max();
  void flush() override { ++flushes; }
  void line(const uint8_t* text, size_t length) override {
    lines.push_back(internal_to_utf8(std::span<const uint8_t>(text, length)));
  }
  bool interrupted() override { return clock_type::now() >= interrupt_at; }
  void command_running(bool on) override { running += on ? 1 : -1; }
};

std::vector<uint8_t> internal(const std::string& utf8) {
  const utf8_conversion c = utf8_to_internal(utf8);
  EXPECT_TRUE(c.ok) << utf8;
  return c.text;
}

struct run_result {
  int32_t r;
  std::vector<uint8_t> output;
  double seconds;
};

run_result run(const std::string& command, int32_t capacity = 4096, uint32_t timeout = 20,
               recording_session* session = nullptr) {
  recording_session local;
  recording_session& s = session ? *session : local;
  const std::vector<uint8_t> c = internal(command);
  std::vector<uint8_t> out(static_cast<size_t>(capacity > 0 ? capacity : 1), 0xEE);
  const auto start = clock_type::now();
  const int32_t r = exec_cmd(c.data(), c.size(), capacity > 0 ? out.data() : nullptr, capacity, timeout, s);
  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  EXPECT_EQ(s.running, 0);
  if (r > 0) out.resize(static_cast<size_t>(r));
  else out.clear();
  return {r, out, seconds};
}

std::string text_of(const std::vector<uint8_t>& t) { return internal_to_utf8(t); }

TEST(ShellCommand, OutputComesBackAsInternalTextWithCarriageReturns) {
  const run_result three = run("printf 'a\\nb\\nc\\n'");
  ASSERT_EQ(three.r, 5);
  EXPECT_EQ(three.output, (std::vector<uint8_t>{ch::a, ch::carriage_return, ch::b, ch::carriage_return, ch::c}));
  EXPECT_EQ(text_of(run("echo hello").output), "hello");
  // APL characters go to the shell in UTF-8 and come back; what the set
  // lacks becomes ?.
  EXPECT_EQ(text_of(run("printf '%s' '⍴⍳x'").output), "⍴⍳x");
  EXPECT_EQ(text_of(run("printf 'a\\377b'").output), "a?b");
  // Standard error comes with standard output.
  EXPECT_EQ(text_of(run("echo out; echo err >&2").output), "out\rerr");
  // ↓ or ↑ before the command is left out.
  EXPECT_EQ(text_of(run("↓echo down").output), "down");
  EXPECT_EQ(run("true").r, 0);
}

TEST(ShellCommand, SessionOutputGoesLineByLine) {
  recording_session s;
  const run_result r = run("printf 'one\\ntwo\\nthree'", 0, 20, &s);
  EXPECT_EQ(r.r, 0);
  EXPECT_EQ(s.lines, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(s.flushes, 2);  // the session's own output before, the command's after
}

TEST(ShellCommand, ACommandOverTheLimitIsRefusedNeverCut) {
  char folder[] = "/tmp/kova_shell_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string marker = std::string(folder) + "/ran";
  // The command that would run if it were cut at 511 bytes.
  std::string command = "touch " + marker + " #";
  command += std::string(shell::command_limit + 1 - command.size(), 'x');
  ASSERT_EQ(command.size(), shell::command_limit + 1);
  EXPECT_EQ(run(command).r, shell::too_long);
  EXPECT_NE(::access(marker.c_str(), F_OK), 0);
  command.pop_back();  // exactly at the limit: runs
  EXPECT_EQ(run(command).r, 0);
  EXPECT_EQ(::access(marker.c_str(), F_OK), 0);
  // The limit is on the bytes the shell gets: ⍴ is three of them.
  std::string apl = "echo ";
  while (apl.size() + 3 <= shell::command_limit) apl += "⍴";
  EXPECT_GT(run(apl).r, 0);
  EXPECT_EQ(run(apl + "⍴").r, shell::too_long);
  ::unlink(marker.c_str());
  ::rmdir(folder);
}

TEST(ShellCommand, OutputThatDoesNotFitStopsTheCommand) {
  const run_result r = run("yes", 1000);
  EXPECT_EQ(r.r, shell::no_room);
  EXPECT_LT(r.seconds, 5);
  // capacity − 1 bytes fit; capacity bytes do not.
  EXPECT_EQ(run("printf abcd", 5).r, 4);
  EXPECT_EQ(run("printf abcde", 5).r, shell::no_room);
}

TEST(ShellCommand, ATimeOutIsAFailureAndStopsWhatTheShellStarted) {
  const run_result r = run("printf early; sleep 30", 4096, 1);
  EXPECT_EQ(r.r, shell::failed);
  EXPECT_LT(r.seconds, 5);
  // The limit counts from the last output.
  EXPECT_EQ(text_of(run("for i in 1 2 3 4; do echo $i; sleep 0.4; done", 4096, 1).output), "1\r2\r3\r4");
  // No limit.
  EXPECT_EQ(text_of(run("sleep 1.2; echo late", 4096, 0).output), "late");
}

TEST(ShellCommand, AnInterruptStopsTheCommand) {
  recording_session s;
  s.interrupt_at = clock_type::now() + std::chrono::milliseconds(300);
  const run_result r = run("sleep 30", 4096, 60, &s);
  EXPECT_EQ(r.r, shell::interrupted);
  EXPECT_LT(r.seconds, 5);
}

TEST(ShellCommand, AShellThatCannotStartIsAFailure) {
  {
    const char* old = std::getenv("SHELL");
    const std::string saved = old ? old : "";
    ::setenv("SHELL", "/no/such/shell", 1);
    EXPECT_EQ(run("echo hi").r, shell::failed);
    ::unsetenv("SHELL");
    // Without SHELL the command runs under bash.
    EXPECT_EQ(text_of(run("echo $BASH_VERSION | cut -c1").output).size(), 1u);
    EXPECT_EQ(text_of(run("echo $0").output), "bash");
    if (old) ::setenv("SHELL", saved.c_str(), 1);
  }
}

TEST(ShellCommand, TheCommandInheritsOnlyItsThreeStandardFiles) {
  const int fd = ::open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(fd, 3);
  const std::string n = std::to_string(fd);
  EXPECT_EQ(text_of(run("[ -e /proc/$$/fd/" + n + " ] && echo open || echo closed").output), "closed");
  ::close(fd);
  // Its input is at its end: a command that reads it does not wait.
  const run_result r = run("cat; echo done", 4096, 20);
  EXPECT_EQ(text_of(r.output), "done");
  EXPECT_LT(r.seconds, 5);
  // It does not wait for what the shell left running.
  const run_result bg = run("sleep 5 & echo started", 4096, 20);
  EXPECT_EQ(text_of(bg.output), "started");
  EXPECT_LT(bg.seconds, 4);
}

}  // namespace
}  // namespace kova
