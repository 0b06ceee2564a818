// The file primitives where a transcript cannot reach: the shared files of
// two libraries in folders of their own, users other than 1000 (the user
// number comes from the settings, which a session cannot change), and the
// host channel of logical unit 1000 with a channel installed. Each session
// is a whole interpreter reading its lines from a file, as the terminal
// front end runs it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/clear.h"
#include "core/task_io.h"
#include "session/immediate.h"
#include "engine_fixture.h"
#include "core/host_links.h"
#include "files/cf_prim_entry.h"
#include "task/console_task.h"

namespace kova::test {
namespace {

struct file_primitives : ::testing::Test {
  std::string dir;
  // The host channel each session's context gets (the default when null);
  // it is taken back after the session.
  std::unique_ptr<host_channel> channel;

  void SetUp() override {
    std::string t = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/kova_fp_XXXXXX" : "/tmp/kova_fp_XXXXXX";
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
    for (const char* sub : {"lib0", "lib5", "lib6"}) std::filesystem::create_directory(dir + "/" + sub);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
  }

  // The ⎕MOUNT line that gives libraries 0, 5 and 6 their folders.
  std::string mount_line() const {
    const std::string rows[7] = {dir + "/lib0", "", "", "", "", dir + "/lib5", dir + "/lib6"};
    size_t width = 0;
    for (const std::string& r : rows) width = std::max(width, r.size());
    std::string text;
    for (const std::string& r : rows) text += r + std::string(width - r.size(), ' ');
    return "M←⎕MOUNT 7 " + std::to_string(width) + "⍴'" + text + "'";
  }

  // Runs the lines as user `user`, after the ⎕MOUNT line, and answers the
  // session's log from the first line after it (inputs echoed).
  std::string session(uint32_t user, const std::string& lines) {
    const std::string script = mount_line() + "\n" + lines + ")OFF\n";
    const std::string in_path = dir + "/in", out_path = dir + "/out";
    const int in_fd = ::open(in_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const int out_fd = ::open(out_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(::write(in_fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    ::lseek(in_fd, 0, SEEK_SET);
    {
      ws_context ctx(4u << 20);
      ctx.lines = std::make_unique<session_lines>();
      if (channel) ctx.channel = std::move(channel);
      console_options o;
      o.in_fd = in_fd;
      o.out_fd = out_fd;
      o.echo = true;
      console_task task(o, ctx.block());
      start_settings s;
      s.user_number = user;
      try {
        apl(s, ctx.block());
      } catch (const task_ended&) {
      }
      channel = std::move(ctx.channel);
    }
    std::string out(static_cast<size_t>(::lseek(out_fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(::pread(out_fd, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
    ::close(in_fd);
    ::close(out_fd);
    const size_t mount = out.find("⎕MOUNT");
    const size_t from = mount == std::string::npos ? 0 : out.find('\n', mount) + 1;
    const size_t off = out.rfind("      )OFF");
    return out.substr(from, off == std::string::npos || off < from ? std::string::npos : off - from);
  }
};

TEST_F(file_primitives, EachLibraryHasItsOwnSharedFileAndAnotherUserMeetsTheHolds) {
  EXPECT_EQ(session(1000,
                    "'zero' ⍈ 3 0\n"
                    "'five' ⍈[5] 3 0\n"
                    "⍇ 3 1\n"
                    "⍇[5] 3 1\n"
                    "⎕IO←0\n"
                    "⍇[5] 3 1\n"
                    "(0 ¯1) ⍈[5] ¯3 0\n"
                    "2 ⍐[5] 3 0\n"),
            "      'zero' ⍈ 3 0\n"
            "      'five' ⍈[5] 3 0\n"
            "      ⍇ 3 1\n"
            "zero\n"
            "      ⍇[5] 3 1\n"
            "five\n"
            "      ⎕IO←0\n"
            "      ⍇[5] 3 1\n"
            "five\n"
            "      (0 ¯1) ⍈[5] ¯3 0\n"
            "      2 ⍐[5] 3 0\n"
            "1\n");
  EXPECT_TRUE(std::filesystem::exists(dir + "/lib0/aplsfile.afl"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/lib5/aplsfile.afl"));

  // User 1001 has no files of his own; user 1000's file 3 of library 5 is
  // open to everyone, but held by 1000 for himself alone.
  EXPECT_EQ(session(1001,
                    "⍇[5] 3 1 1000\n"
                    "1 ⍐[5] 3 0 1000\n"
                    "6 ⍇[5] 3 0 1000\n"
                    "⍇[5] 3 1\n"
                    "'x' ⍈[5] 4 0 1000\n"
                    "5 ⍇[5] 0 0 1000\n"
                    "⍐[5] 0 5 1000\n"
                    "'x' ⍈[6] 1 0 1000\n"),
            "      ⍇[5] 3 1 1000\n"
            "FILE OR COMPONENT HELD\n"
            "      ⍇[5]3 1 1000\n"
            "      ^\n"
            "      1 ⍐[5] 3 0 1000\n"
            "0\n"
            "      6 ⍇[5] 3 0 1000\n"
            "0 1000 2\n"
            "      ⍇[5] 3 1\n"
            "UNAUTHORIZED FILE ACCESS\n"
            "      ⍇[5]3 1\n"
            "      ^\n"
            "      'x' ⍈[5] 4 0 1000\n"
            "UNAUTHORIZED FILE ACCESS\n"
            "      'x'⍈[5]4 0 1000\n"
            "      ^\n"
            "      5 ⍇[5] 0 0 1000\n"
            "UNAUTHORIZED FILE ACCESS\n"
            "      5⍇[5]0 0 1000\n"
            "      ^\n"
            "      ⍐[5] 0 5 1000\n"
            "UNAUTHORIZED FILE ACCESS\n"
            "      ⍐[5]0 5 1000\n"
            "      ^\n"
            "      'x' ⍈[6] 1 0 1000\n"
            "FILE NOT IN SYSTEM\n"
            "      'x'⍈[6]1 0 1000\n"
            "      ^\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/lib6/aplsfile.afl"));

  // A hold that lets others read.
  EXPECT_EQ(session(1000, "1 ⍐[5] 3 0\n"), "      1 ⍐[5] 3 0\n1\n");
  EXPECT_EQ(session(1001,
                    "⍇[5] 3 1 1000\n"
                    "'y' ⍈[5] 3 0 1000\n"
                    "1 ⍐[5] 3 1 1000\n"
                    "0 ⍐[5] 3 0 1000\n"),
            "      ⍇[5] 3 1 1000\n"
            "five\n"
            "      'y' ⍈[5] 3 0 1000\n"
            "FILE OR COMPONENT HELD\n"
            "      'y'⍈[5]3 0 1000\n"
            "      ^\n"
            "      1 ⍐[5] 3 1 1000\n"
            "0\n"
            "      0 ⍐[5] 3 0 1000\n"
            "0\n");

  // Released by its holder, the file takes the other user's component hold,
  // which then keeps the owner from the component and the file.
  EXPECT_EQ(session(1000, "0 ⍐[5] 3 0\n"), "      0 ⍐[5] 3 0\n1\n");
  EXPECT_EQ(session(1001, "2 ⍐[5] 3 1 1000\n7 ⍇[5] 3 1 1000\n"),
            "      2 ⍐[5] 3 1 1000\n"
            "1\n"
            "      7 ⍇[5] 3 1 1000\n"
            "1 1001 2\n");
  EXPECT_EQ(session(1000, "'new' ⍈[5] 3 1\n⍇[5] 3 1\n⍗[5] 3 1\n2 ⍐[5] 3 0\n"),
            "      'new' ⍈[5] 3 1\n"
            "FILE OR COMPONENT HELD\n"
            "      'new'⍈[5]3 1\n"
            "      ^\n"
            "      ⍇[5] 3 1\n"
            "FILE OR COMPONENT HELD\n"
            "      ⍇[5]3 1\n"
            "      ^\n"
            "      ⍗[5] 3 1\n"
            "0\n"
            "      2 ⍐[5] 3 0\n"
            "0\n");
}

// A channel that serves one value and takes what is written to it.
struct test_channel : host_channel {
  bytes value;
  bytes written;
  int32_t service = 0, item = 0;
  int rd1000(int32_t s, int32_t& code, int32_t, int32_t, uint8_t* buffer, uint32_t space, ws*) override {
    service = s;
    item = code;
    if (value.size() > space) {
      code = 4;
      return hostch::failed;
    }
    std::memcpy(buffer, value.data(), value.size());
    return hostch::ok;
  }
  int wr1000(int32_t s, int32_t& code, int32_t, int32_t, const uint8_t* v, uint32_t length, ws*) override {
    service = s;
    item = code;
    written.assign(v, v + length);
    return hostch::ok;
  }
};

TEST_F(file_primitives, LogicalUnit1000IsTheHostChannelAndWhatItGivesIsChecked) {
  auto owned = std::make_unique<test_channel>();
  test_channel* served = owned.get();
  served->value = ints({7, 8, 9});
  channel = std::move(owned);
  EXPECT_EQ(session(1000, "⍇[1000] 5 21\n'abc' ⍈[1000] 4 2\n"),
            "      ⍇[1000] 5 21\n"
            "7 8 9\n"
            "      'abc' ⍈[1000] 4 2\n");
  EXPECT_EQ(served->service, 4);
  EXPECT_EQ(served->item, 2);
  ASSERT_GE(served->written.size(), 15u);
  EXPECT_EQ(served->written[8], ty::character);
  EXPECT_EQ(get32(served->written.data() + 12), 3u);

  // A shape that claims more than the image holds.
  served->value = ints({7, 8, 9});
  put32(served->value, 12, 1000);
  EXPECT_EQ(session(1000, "⍇[1000] 5 21\n"),
            "      ⍇[1000] 5 21\n"
            "DATA DAMAGED\n"
            "      ⍇[1000]5 21\n"
            "      ^\n");
}

}  // namespace
}  // namespace kova::test
