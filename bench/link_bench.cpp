// The front-end link over a loopback TCP connection: one request and its
// reply through two links (an integer each way, the packets built, sent,
// received and checked) beside a bare 32-byte ping-pong on a connection of
// the same kind.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "link/apl_link.h"
#include "socket_exact.h"
#include "interpreter_bench_main.h"

namespace {

using namespace kova;

// Two ends of one loopback TCP connection.
struct tcp_pair {
  tcp_pair() {
    if (open_listener(0) != 0) throw std::runtime_error("listener");
    a = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(listener_port()));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(a, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) throw std::runtime_error("connect");
    b = wait_for_client_connection();
    close_listener();
    const int one = 1;
    setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  int a = -1, b = -1;
};

void BM_BarePingPong32(benchmark::State& state) {
  tcp_pair p;
  std::thread echo([&] {
    char b[32];
    while (exact(p.b, b, 32, true) && exact(p.b, b, 32, false)) {
    }
  });
  char b[32] = {1};
  for (auto _ : state) {
    exact(p.a, b, 32, false);
    exact(p.a, b, 32, true);
  }
  ::shutdown(p.a, SHUT_RDWR);
  echo.join();
  ::close(p.a);
  ::close(p.b);
}
BENCHMARK(BM_BarePingPong32)->UseRealTime();

void BM_LinkRoundTrip(benchmark::State& state) {
  tcp_pair p;
  APLLink front;
  front.Attach(p.a);
  std::thread server([&] {
    APLLink side;
    side.Attach(p.b);
    try {
      for (;;) {
        side.AwaitCommand();
        if (side.received()->command == 1003) break;
        const int32_t width = side.GetIntegerData(0);
        side.OpenResponse(0);
        side.AppendPacketData(link_integer, &width);
        side.ReturnOK();
        side.CloseResponse();
      }
    } catch (APLLink*) {
    }
  });
  const int32_t width = 80;
  for (auto _ : state) {
    front.OpenRequest(1007, 0);
    front.AppendPacketData(link_integer, &width);
    front.SendRequest();
    benchmark::DoNotOptimize(front.GetIntegerData(0));
  }
  front.OpenRequest(1003, 0);
  front.SendData();
  server.join();
}
BENCHMARK(BM_LinkRoundTrip)->UseRealTime();

}  // namespace

KOVA_BENCHMARK_MAIN();
