// The network layer beside plain code on the same data in the same run:
// Base64 of 100 MB beside a plain table-driven loop; 100 MB from a peer in
// 64 KB sends read by a Socket object's receive beside a plain recv loop;
// an HTTPClient get of a 100 MB body from a loopback server (sendfile)
// beside curl on the same URL.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

#include "net/base64.h"
#include "wi/net/qwi_net.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

// Measures Base64 conversion, socket receiving and an HTTP get, each next to a simple counterpart
// that handles the same bytes. data() makes the body once and the encoders, the sending peer and
// the file server all use it; encoded() derives from it the text that both decoders read. The
// socket benchmarks start a fresh peer thread for each iteration on a listener that lasts the
// whole benchmark, while the HTTP pair shares one server thread that lives until the program ends.
// Transfers are checked for length or exit status, and a failed one marks the benchmark as an
// error.
constexpr size_t body_bytes = 100u << 20;
// Divides body_bytes exactly, 104857600 / 65536 = 1600 sends, so the sending loop never reads past
// the end of the data.
constexpr size_t send_bytes = 64u << 10;
constexpr uint32_t receive_room = 1u << 20;

const VGetMail::bytes& data() {
  // A function-local static is initialised once even when threads race for it, which matters
  // because the peer thread also calls data().
  static const VGetMail::bytes d = [] {
    VGetMail::bytes b(body_bytes);
    uint32_t x = 12345;
    // A linear congruential generator with a fixed seed, so each run gets the same bytes. The byte
    // comes from bits 16 to 23, as the low bits of such a generator repeat quickly. The first step
    // gives x = 3554416254, and 3554416254 >> 16 = 54236, whose low byte is 220.
    for (uint8_t& c : b) c = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
    return b;
  }();
  return d;
}

const VGetMail::bytes& encoded() {
  static const VGetMail::bytes e = [] {
    std::unique_ptr<VGetMail::bytes> out;
    VGetMail::Base64Encode(&data(), out, true);
    return *out;
  }();
  return e;
}

void BM_Base64Encode(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<VGetMail::bytes> out;
    VGetMail::Base64Encode(&data(), out, true);
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body_bytes));
}

void BM_PlainEncode(benchmark::State& state) {
  static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const VGetMail::bytes& in = data();
  for (auto _ : state) {
    // Four characters for three bytes, plus two line-end bytes for each 96 bytes of input, which
    // is in.size() / 48; the 8 covers the rounding down. The vector is made inside the loop, so
    // its allocation is timed, as the encoder's own output is above.
    std::vector<uint8_t> out(in.size() * 4 / 3 + in.size() / 48 + 8);
    uint8_t* d = out.data();
    size_t line = 0;
    for (size_t k = 0; k + 3 <= in.size(); k += 3) {
      // Three bytes make a 24-bit group that is cut into four 6-bit indices: 1, 2, 3 give
      // 0x010203, then 0, 16, 8, 3, written as AQID.
      const uint32_t g = uint32_t{in[k]} << 16 | uint32_t{in[k + 1]} << 8 | in[k + 2];
      *d++ = a[g >> 18];
      *d++ = a[(g >> 12) & 63];
      *d++ = a[(g >> 6) & 63];
      *d++ = a[g & 63];
      // 32 groups, or 96 input bytes, fill a line of 128 characters before the carriage return and
      // line feed.
      if ((line += 4) == 128) {
        *d++ = 13;
        *d++ = 10;
        line = 0;
      }
    }
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body_bytes));
}

void BM_Base64Decode(benchmark::State& state) {
  const VGetMail::bytes& e = encoded();
  for (auto _ : state) {
    std::unique_ptr<VGetMail::bytes> out;
    VGetMail::Base64Decode(&e, out);
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body_bytes));
}

void BM_PlainDecode(benchmark::State& state) {
  const VGetMail::bytes& e = encoded();
  uint8_t table[256];
  // 64 marks a byte outside the alphabet; it cannot be mistaken for a real value, since those run
  // from 0 to 63. The fill has to come before the loop that enters the alphabet.
  std::memset(table, 64, sizeof table);
  const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int k = 0; k < 64; ++k) table[static_cast<uint8_t>(a[k])] = static_cast<uint8_t>(k);
  for (auto _ : state) {
    std::vector<uint8_t> out(e.size() * 3 / 4 + 8);
    uint8_t* d = out.data();
    uint32_t acc = 0;
    int n = 0;
    for (uint8_t c : e) {
      if (c == '=') break;
      const uint8_t v = table[c];
      // Passes over the line ends in the encoded text without disturbing the group being gathered.
      if (v == 64) continue;
      // acc is not cleared between groups: after four values the current group fills the low 24
      // bits, and the casts below drop the older bits above them. Values 0, 16, 8, 3 give 0x010203
      // and so the bytes 1, 2, 3.
      acc = acc << 6 | v;
      if (++n == 4) {
        *d++ = static_cast<uint8_t>(acc >> 16);
        *d++ = static_cast<uint8_t>(acc >> 8);
        *d++ = static_cast<uint8_t>(acc);
        n = 0;
      }
    }
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body_bytes));
}

// A listening socket on the loopback and its port.
int listen_loopback(int* port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so the port is 0 and bind picks a free one; getsockname can report it only after the
  // bind.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::listen(s, 16);
  *port = ntohs(a.sin_port);
  return s;
}

int connect_loopback(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // The caller owns the descriptor. A connection completes in the listener's queue, so it does not
  // matter whether the peer thread has reached accept yet.
  return s;
}

// A peer that sends 100 MB in 64 KB sends to whoever connects, then closes.
std::thread sending_peer(int listener) {
  return std::thread([listener] {
    // Blocks until someone connects, so the thread can be joined only after a connection has been
    // made. The close at the end is what lets the receiver see the end of the stream.
    const int fd = ::accept(listener, nullptr, nullptr);
    const uint8_t* p = data().data();
    for (size_t at = 0; at < body_bytes; at += send_bytes)
      if (::send(fd, p + at, send_bytes, MSG_NOSIGNAL) < 0) break;
    ::close(fd);
  });
}


void BM_SocketReceive(benchmark::State& state) {
  install_net_objects();
  QwiSystem sys{nullptr};
  const std::vector<uint8_t> cls = qwi::text_image(qwi::display_to_internal("Socket"));
  sys.QwiNew("S", "", cls.data());
  auto* s = dynamic_cast<QwiSocket*>(sys.child("S"));
  std::vector<uint8_t> result(receive_room);
  int port = 0;
  const int listener = listen_loopback(&port);
  for (auto _ : state) {
    std::thread peer = sending_peer(listener);
    const std::vector<uint8_t> to = qwi::nested_image(
        {qwi::text_image(qwi::display_to_internal("127.0.0.1")), qwi::ints_image({port}, {})}, {2});
    s->SetProperty(273, to.data());
    size_t got = 0;
    for (;;) {
      s->GetProperty(348, result.data(), receive_room);
      uint32_t n = 0;
      // The word at offset 12 of the result is taken as the number of bytes received; 0 ends the
      // loop. The sum must come to body_bytes.
      std::memcpy(&n, result.data() + 12, 4);
      if (n == 0) break;
      got += n;
    }
    peer.join();
    if (got != body_bytes) state.SkipWithError("short");
  }
  ::close(listener);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body_bytes));
}

void BM_PlainRecv(benchmark::State& state) {
  std::vector<uint8_t> buffer(receive_room);
  int port = 0;
  const int listener = listen_loopback(&port);
  for (auto _ : state) {
    std::thread peer = sending_peer(listener);
    const int fd = connect_loopback(port);
    size_t got = 0;
    ssize_t n = 0;
    while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) got += static_cast<size_t>(n);
    ::close(fd);
    peer.join();
    if (got != body_bytes) state.SkipWithError("short");
  }
  ::close(listener);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body_bytes));
}

// A loopback HTTP server that answers every request with the 100 MB body
// through sendfile.
struct file_server {
  int listener = -1, port = 0, file = -1;
  // Written by the destroying thread and read by the server thread, hence atomic.
  std::atomic<bool> stop{false};
  std::thread thread;
  file_server() {
    char name[] = "/tmp/kova-net-bench-XXXXXX";
    // mkstemp writes the final name into the array, so it cannot be a literal. Once unlinked, the
    // file lives only as long as its descriptor and leaves nothing behind even if the run is
    // killed.
    file = ::mkstemp(name);
    ::unlink(name);
    if (::write(file, data().data(), body_bytes) != static_cast<ssize_t>(body_bytes)) return;
    listener = listen_loopback(&port);
    thread = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        // Tested after accept because the thread spends its idle time blocked there; the
        // destructor connects once to wake it.
        if (stop || fd < 0) break;
        char request[4096];
        std::string got;
        ssize_t n = 0;
        // A request can arrive in pieces, so the blank line that ends its header is sought in all
        // the text gathered so far.
        while (got.find("\r\n\r\n") == std::string::npos && (n = ::recv(fd, request, sizeof request, 0)) > 0)
          got.append(request, static_cast<size_t>(n));
        const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 std::to_string(body_bytes) + "\r\n\r\n";
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        // With an offset given, sendfile advances at and leaves the file's own position alone, so
        // each reply starts from byte 0 and a partial send resumes where it stopped.
        off_t at = 0;
        while (at < static_cast<off_t>(body_bytes) && ::sendfile(fd, file, &at, body_bytes - at) > 0) {
        }
        ::close(fd);
      }
    });
  }
  ~file_server() {
    // Set before the waking connection: the other way round, the thread could see false, go back
    // to accept and leave the join waiting for ever.
    stop = true;
    ::close(connect_loopback(port));
    thread.join();
    ::close(listener);
    ::close(file);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/big"; }
};

file_server& server() {
  static file_server s;
  return s;
}

// The resident set now and its peak since the last reset, in kilobytes.
long status_kb(const char* field) {
  // A line such as "VmRSS:   2048 kB" gives 2048, as atol skips the blanks and stops at the unit.
  // The result is 0 if the file cannot be opened or has no such field.
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, std::strlen(field)) == 0) kb = std::atol(line + std::strlen(field));
  std::fclose(f);
  return kb;
}
void reset_peak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    // On Linux, writing 5 here sets the peak resident size, VmHWM, back to the current one.
    std::fputs("5", f);
    std::fclose(f);
  }
}

void BM_HttpClientGet(benchmark::State& state) {
  install_net_objects();
  QwiSystem sys{nullptr};
  const std::vector<uint8_t> cls = qwi::text_image(qwi::display_to_internal("HTTPClient"));
  sys.QwiNew("H", "", cls.data());
  auto* h = dynamic_cast<QwiHTTPClient*>(sys.child("H"));
  // The first call of server() happens here, so building the data and starting the server stay out
  // of the timed loop and out of the memory readings.
  const std::vector<uint8_t> url = qwi::text_image(qwi::display_to_internal(server().url().c_str()));
  double peak = 0;
  for (auto _ : state) {
    const long before = status_kb("VmRSS:");
    reset_peak();
    h->SetProperty(349, url.data());
    if (!sys.kept_aside || sys.kept_aside->size() < body_bytes) state.SkipWithError("short");
    // If the process held 200000 kB before and peaked at 302400 kB, the difference of 102400 kB is
    // exactly one body, 1.0.
    peak = std::max(peak, double(status_kb("VmHWM:") - before) * 1024.0 / double(body_bytes));
    // Drops the body, so that the next iteration's starting size does not already include it.
    sys.kept_aside.reset();
  }
  // The most memory one get held above what the process had before it, in bodies.
  state.counters["peak_over_body"] = peak;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body_bytes));
}

void BM_CurlGet(benchmark::State& state) {
  const std::string command = "curl -s -o /dev/null " + server().url();
  // Each iteration also pays for starting a shell and the curl process.
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body_bytes));
}

// The HTTP pair first, while the process's peak is still that of the data alone.
BENCHMARK(BM_HttpClientGet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlGet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecode)->Unit(benchmark::kMillisecond);
// Wall-clock time, because much of an iteration may be spent waiting for the peer thread, which
// this thread's CPU time would not show.
BENCHMARK(BM_SocketReceive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRecv)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
