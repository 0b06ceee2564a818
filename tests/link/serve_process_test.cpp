// `kova --serve` as a process of its own, driven by a front end written here:
// an expression and its output, the end of the session, and peers that do
// not keep to the link, which the server neither serves nor dies of.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/charset.h"
#include "link/apl_link.h"
#include "link/link_codes.h"
#include "link/link_handshake.h"
#include "link_support.h"
#include "server_process.h"

namespace kova {
namespace {

namespace code = link::code;
using test::server_process;

// A plain TCP connection to the server.
int connect_raw(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// True when the peer closes the socket within a few seconds, having sent
// nothing more.
bool closed_without_a_word(int s) {
  timeval tv{5, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  uint8_t b[64];
  const ssize_t n = ::recv(s, b, sizeof b, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// A connection that reads the greeting and then says nothing.
int idle_peer(int port) {
  const int s = connect_raw(port);
  if (s < 0) return -1;
  uint8_t greeting[handshake::hello_size];
  size_t got = 0;
  while (got < sizeof greeting) {
    const ssize_t n = ::recv(s, greeting + got, sizeof greeting - got, 0);
    if (n <= 0) {
      ::close(s);
      return -1;
    }
    got += static_cast<size_t>(n);
  }
  return s;
}

// True when the peer has closed the socket by now (nothing is waiting to be read).
bool closed_by_now(int s) {
  uint8_t b;
  const ssize_t n = ::recv(s, &b, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// The processes whose parent is `pid`.
int children_of(pid_t pid) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (parent == pid) ++n;
  }
  return n;
}

int64_t ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// A front end's session: starts the interpreter, answers its requests, types
// lines and collects what it writes.
struct front_session {
  explicit front_session(server_process& p) { link.Connect("127.0.0.1", p.port, p.token); }
  void start() {
    link.OpenRequest(code::StartAPL, 256);
    link.AppendPacketData(link_string, "");
    const int32_t local = 1;
    link.AppendPacketData(link_integer, &local);
    link.SendRequest();
  }
  // Answers requests until the interpreter asks for a line (true) or ends
  // the session (false).
  bool until_input() {
    for (;;) {
      CSCommand* p = link.AwaitCommand();
      const uint16_t c = p->command;
      if (c == code::FlushBuffer) {
        // The session's text travels in the internal character set.
        const std::string t = link.GetCStringData(0);
        output += internal_to_utf8({reinterpret_cast<const uint8_t*>(t.data()), t.size()});
      }
      if (c == code::EndSession) {
        link.OpenResponse(0);
        link.ReturnOK();
        return false;
      }
      link.OpenResponse(0);
      if (c != code::Linein) {
        const int32_t v = c == code::FlushBuffer ? -1 : 0;
        link.AppendPacketData(link_integer, &v);
      }
      link.ReturnOK();
      if (c == code::Linein) return true;
    }
  }
  void type(const std::string& utf8) {
    std::vector<uint8_t> text = utf8_to_internal(utf8).text;
    text.push_back(0);
    const char* line = reinterpret_cast<const char*>(text.data());
    link.OpenRequest(code::InputLine, 4096);
    const int32_t step = 0;
    link.AppendPacketData(link_integer, &step);
    link.AppendPacketData(link_string, line);
    link.SendRequest();
  }
  // What the interpreter writes for a line, up to its next prompt.
  std::string answer(const std::string& line) {
    output.clear();
    type(line);
    if (!until_input()) ADD_FAILURE() << "the session ended after " << line;
    return output;
  }
  APLLink link;
  std::string output;
};

TEST(ServeProcess, AnExpressionIsAnsweredAndOffEndsTheProcess) {
  server_process p(false);
  ASSERT_GT(p.port, 0);
  ASSERT_TRUE(p.have_token);
  front_session s(p);
  s.start();
  ASSERT_TRUE(s.until_input());
  const std::string out = s.answer("      1+1");
  EXPECT_NE(out.find('2'), std::string::npos) << out;
  EXPECT_EQ(out.find('2'), out.find_first_not_of(" \r")) << out;
  s.type("      )OFF");
  EXPECT_FALSE(s.until_input());
  EXPECT_EQ(p.wait_exit(10000), 0);
}

TEST(ServeProcess, APeerLeavingEndsTheServerWithOneLine) {
  server_process p(false);
  ASSERT_GT(p.port, 0);
  {
    front_session s(p);
    s.start();
    ASSERT_TRUE(s.until_input());
  }
  EXPECT_EQ(p.wait_exit(10000), 1);
  std::string text;
  char c;
  while (::read(p.stderr_fd, &c, 1) == 1) text += c;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// A raw packet after a good handshake.
std::vector<uint8_t> header(uint16_t command, uint32_t length, int16_t count) {
  test::raw_packet r(command);
  r.put32(4, length);
  r.put16(14, static_cast<uint16_t>(count));
  return r.bytes;
}

TEST(ServeProcess, BadPeersAreNeitherServedNorFatal) {
  server_process p(true);
  ASSERT_GT(p.port, 0);
  ASSERT_TRUE(p.have_token);

  {
    // A wrong proof.
    const int s = connect_raw(p.port);
    ASSERT_GE(s, 0);
    uint8_t greeting[38];
    size_t got = 0;
    while (got < sizeof greeting) {
      const ssize_t n = ::recv(s, greeting + got, sizeof greeting - got, 0);
      ASSERT_GT(n, 0);
      got += static_cast<size_t>(n);
    }
    std::vector<uint8_t> login{'L', 'O', 'G'};
    login.resize(3 + 64, 0x5a);
    ::send(s, login.data(), login.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(closed_without_a_word(s));
    ::close(s);
  }

  // Packets that are not sound, after a good handshake: the link fails.
  std::vector<std::vector<uint8_t>> unsound;
  unsound.push_back(header(code::GetQuadPW, 0xffffffe0u, 0));  // a payload of 2^32 - 32
  {
    test::raw_packet r(code::SetQuadPW);
    r.item(0, 28, 1, {80, 0, 0, 0});  // a size not a multiple of 8
    unsound.push_back(r.bytes);
  }
  {
    test::raw_packet r(code::SetQuadPW);
    r.item(0, 16, 1, {});  // under 24
    unsound.push_back(r.bytes);
  }
  {
    test::raw_packet r(code::SetQuadPW);
    r.item(0, 24, 1, {80, 0, 0, 0});
    r.put32(32 + 4, 4096);  // past the payload
    unsound.push_back(r.bytes);
  }
  {
    test::raw_packet r(code::SetQuadPW);
    r.integer(80);
    r.put16(14, static_cast<uint16_t>(-1));  // a negative count
    unsound.push_back(r.bytes);
  }
  {
    // A workspace entry whose length word disagrees with its item.
    std::vector<uint8_t> v = test::int_vector({1, 2, 3});
    const uint32_t claimed = 4096;
    std::memcpy(v.data() + 4, &claimed, 4);
    test::raw_packet r(code::AssignVariable);
    r.item(3, static_cast<uint32_t>(link_item_size(v.size())), 1, v);
    unsound.push_back(r.bytes);
  }
  for (size_t i = 0; i < unsound.size(); ++i) {
    APLLink k;
    try {
      k.Connect("127.0.0.1", p.port, p.token);
    } catch (APLLink*) {
      ADD_FAILURE() << "no connection for packet " << i;
      continue;
    }
    k.send_bytes(unsound[i].data(), unsound[i].size());
    EXPECT_TRUE(closed_without_a_word(k.socket())) << "packet " << i;
  }

  {
    // Requests whose handle or sizes are refused, and the link goes on.
    front_session s(p);
    s.start();
    ASSERT_TRUE(s.until_input());
    s.link.OpenRequest(code::GetSymbolName, 0);
    const uint32_t handle = 1272 + 7;
    s.link.AppendPacketData(link_handle, &handle);
    s.link.SendRequest();
    EXPECT_EQ(s.link.received()->command, link::reply_error);
    s.link.OpenRequest(code::ListNames, 0);
    for (const int32_t v : {1, 65536, 65536}) s.link.AppendPacketData(link_integer, &v);
    s.link.SendRequest();
    EXPECT_EQ(s.link.received()->command, link::reply_error);
    s.link.OpenRequest(code::GetQuadPW, 0);
    s.link.SendRequest();
    EXPECT_EQ(s.link.GetIntegerData(0), 80);
  }

  // The listener lives on and serves a good client.
  EXPECT_TRUE(p.alive());
  front_session s(p);
  s.start();
  ASSERT_TRUE(s.until_input());
  EXPECT_NE(s.answer("      1+1").find('2'), std::string::npos);
  EXPECT_TRUE(p.alive());
}

TEST(ServeProcess, AnIdleConnectionKeepsNoOneOutAndIsClosedAfterTwoSeconds) {
  server_process p(false);
  ASSERT_GT(p.port, 0);
  ASSERT_TRUE(p.have_token);
  {
    const auto opened = std::chrono::steady_clock::now();
    const int idle = idle_peer(p.port);
    ASSERT_GE(idle, 0);
    const int trickle = idle_peer(p.port);  // answers in part, never whole
    ASSERT_GE(trickle, 0);
    ::send(trickle, "LO", 2, MSG_NOSIGNAL);
    EXPECT_TRUE(closed_without_a_word(idle));
    EXPECT_TRUE(closed_without_a_word(trickle));
    const int64_t waited = ms_since(opened);
    EXPECT_GE(waited, 1500);
    EXPECT_LT(waited, 4000);
    ::close(idle);
    ::close(trickle);
  }
  // A front end that comes while a connection sits idle is served at once;
  // the idle one is closed when the server takes its peer.
  const int idle = idle_peer(p.port);
  ASSERT_GE(idle, 0);
  const auto asked = std::chrono::steady_clock::now();
  front_session s(p);
  EXPECT_LT(ms_since(asked), 1000) << "the front end waited for the idle connection";
  s.start();
  ASSERT_TRUE(s.until_input());
  EXPECT_NE(s.answer("      1+1").find('2'), std::string::npos);
  EXPECT_TRUE(closed_without_a_word(idle));
  ::close(idle);
}

TEST(ServeProcess, StayAliveStartsAProcessOnlyForAProvedPeerAndBoundsTheWaiting) {
  server_process p(true);
  ASSERT_GT(p.port, 0);
  ASSERT_TRUE(p.have_token);
  std::vector<int> idle;
  for (int i = 0; i < 70; ++i) {
    const int s = idle_peer(p.port);
    ASSERT_GE(s, 0) << "connection " << i;
    idle.push_back(s);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(children_of(p.pid), 0);
  // 64 wait at once: the six that came first are closed already.
  int closed = 0;
  for (const int s : idle) closed += closed_by_now(s) ? 1 : 0;
  EXPECT_EQ(closed, 6);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(closed_by_now(idle[i])) << i;

  const auto asked = std::chrono::steady_clock::now();
  front_session s(p);
  EXPECT_LT(ms_since(asked), 1000);
  s.start();
  ASSERT_TRUE(s.until_input());
  EXPECT_EQ(children_of(p.pid), 1);
  EXPECT_NE(s.answer("      1+1").find('2'), std::string::npos);
  for (const int i : idle) ::close(i);
}

}  // namespace
}  // namespace kova
