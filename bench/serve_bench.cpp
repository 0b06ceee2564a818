// `kova --serve` from a front end in another process: a 1007 round trip
// beside a bare 32-byte ping-pong between two processes on loopback TCP, and
// a 1034 of a 10 MB array beside a plain copy of 10 MB between two processes.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/charset.h"
#include "link/apl_link.h"
#include "socket_exact.h"
#include "link/link_codes.h"
#include "link/link_handshake.h"
#include "../tests/link/server_process.h"
#include "interpreter_bench_main.h"

namespace {

using namespace kova;
namespace code = link::code;

// A loopback connection whose other end is served by a child process.
struct child_peer {
  // The listener is opened before the fork, so the port is already listening when the child
  // connects. The child runs serve and leaves through _exit, so it never returns into the
  // benchmark code or runs the exit handlers it inherited. The parent accepts one connection and
  // then closes the listener.
  template <typename F>
  explicit child_peer(F serve) {
    if (open_listener(0) != 0) throw std::runtime_error("listener");
    const int port = listener_port();
    pid = ::fork();
    if (pid == 0) {
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_port = htons(static_cast<uint16_t>(port));
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) ::_exit(1);
      // Set on both ends; otherwise small messages could be held back to be merged, and the round
      // trip would measure that delay.
      const int one = 1;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      serve(s);
      ::_exit(0);
    }
    socket = wait_for_client_connection();
    close_listener();
    const int one = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  // The shutdown comes before waitpid: it ends the child's blocking read, its serve loop stops and
  // it exits. Waiting first would hang, with each process waiting for the other.
  ~child_peer() {
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    ::waitpid(pid, nullptr, 0);
  }
  pid_t pid = -1;
  int socket = -1;
};

void BM_ProcessPingPong32(benchmark::State& state) {
  child_peer p([](int s) {
    char b[32];
    // The last argument of exact is the direction: true receives, false sends. The child receives
    // first and the parent sends first; if both began by receiving, neither would move.
    while (exact(s, b, 32, true) && exact(s, b, 32, false)) {
    }
  });
  char b[32] = {1};
  for (auto _ : state) {
    exact(p.socket, b, 32, false);
    exact(p.socket, b, 32, true);
  }
}
// Real time, because the work is split between two processes and the CPU time of this one would
// leave out the peer's share and the waiting.
BENCHMARK(BM_ProcessPingPong32)->UseRealTime();

constexpr size_t ten_mb = 10u << 20;

void BM_ProcessCopy10MB(benchmark::State& state) {
  child_peer p([](int s) {
    std::vector<char> b(ten_mb);
    char ack = 1;
    // The one-byte answer goes out after the whole block has arrived, so the parent's time covers
    // delivery and not just filling the socket buffers.
    while (exact(s, b.data(), b.size(), true) && exact(s, &ack, 1, false)) {
    }
  });
  std::vector<char> b(ten_mb, 'a');
  char ack;
  for (auto _ : state) {
    exact(p.socket, b.data(), b.size(), false);
    exact(p.socket, &ack, 1, true);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ten_mb));
}
BENCHMARK(BM_ProcessCopy10MB)->UseRealTime()->Unit(benchmark::kMillisecond);

// The server process with a settings folder of its own, started and
// waiting for its first line.
struct served {
  // Connects with the port and token the server process reported, starts the interpreter and
  // returns once it asks for its first line, so a benchmark can send requests straight away.
  served() {
    if (server.port == 0 || !server.have_token) throw std::runtime_error("the server did not start");
    link.Connect("127.0.0.1", server.port, server.token);
    link.OpenRequest(code::StartAPL, 256);
    link.AppendPacketData(link_string, "");
    const int32_t local = 1;
    link.AppendPacketData(link_integer, &local);
    link.SendRequest();
    until_input();
  }
  // Answers the server's callbacks until it asks for a line. Commands other than Linein get an
  // integer, -1 for FlushBuffer and 0 for the rest; Linein gets an empty reply and ends the loop.
  void until_input() {
    for (;;) {
      const uint16_t c = link.AwaitCommand()->command;
      link.OpenResponse(0);
      if (c != code::Linein) {
        const int32_t v = c == code::FlushBuffer ? -1 : 0;
        link.AppendPacketData(link_integer, &v);
      }
      link.ReturnOK();
      if (c == code::Linein) return;
    }
  }
  // Sends one line and returns at the next request for input, so the statement has run by then: X
  // exists when FindSymbol asks for it. The text is converted to the internal character set and
  // ends with a zero, as no length is passed with it.
  void type(const std::string& utf8) {
    std::vector<uint8_t> t = utf8_to_internal(utf8).text;
    t.push_back(0);
    link.OpenRequest(code::InputLine, 4096);
    const int32_t step = 0;
    link.AppendPacketData(link_integer, &step);
    link.AppendPacketData(link_string, t.data());
    link.SendRequest();
    until_input();
  }
  // Declared before link, so the link is destroyed first, while the server process object still
  // exists.
  test::server_process server{false};
  APLLink link;
};

void BM_Serve1007(benchmark::State& state) {
  served s;
  for (auto _ : state) {
    s.link.OpenRequest(code::GetQuadPW, 0);
    s.link.SendRequest();
    benchmark::DoNotOptimize(s.link.GetIntegerData(0));
  }
}
BENCHMARK(BM_Serve1007)->UseRealTime();

void BM_Serve1034Of10MB(benchmark::State& state) {
  served s;
  s.type("      X←10000000⍴'a'");
  std::vector<uint8_t> name = utf8_to_internal("X").text;
  name.push_back(0);
  s.link.OpenRequest(code::FindSymbol, 0);
  s.link.AppendPacketData(link_string, name.data());
  s.link.SendRequest();
  if (s.link.received()->command != link::reply_ok) {
    state.SkipWithError("the server does not find names");
    return;
  }
  // The name is looked up once, before the timing; the loop measures fetching the array by its
  // handle.
  const uint32_t handle = s.link.GetHandleData(0);
  for (auto _ : state) {
    s.link.OpenRequest(code::GetSymbolWSEntry, 0);
    s.link.AppendPacketData(link_handle, &handle);
    s.link.SendRequest();
    if (!s.link.GetWSEntryData(0)) {
      state.SkipWithError("no array came");
      return;
    }
  }
  // The 10,000,000 characters of X plus 16 bytes. The plain copy moves 10,485,760 bytes, so
  // compare the two by bytes per second rather than by time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10000016);
}
BENCHMARK(BM_Serve1034Of10MB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

KOVA_BENCHMARK_MAIN();
