// Sending mail beside plain code on the same data in the same run: a
// message with a 20 MB attachment built and sent by the mail sender to the
// scripted mail server, beside Base64-encoding the same file and writing
// the encoded bytes through a connection in the same SMTP conversation.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "../tests/net/server_process.h"
#include "net/base64.h"
#include "net/connection.h"
#include "net/mail/smtp.h"

namespace kova {
namespace {

constexpr size_t attachment_bytes = 20u << 20;

// The scripted server, keeping no record, for the whole run.
testing_net::server_process& the_server() {
  static testing_net::server_process s;
  static const bool started = (s.start({KOVA_PYTHON, KOVA_SCRIPTED_MAIL, "/nonexistent", "norecord"}), true);
  (void)started;
  return s;
}

const std::string& attachment() {
  static const std::string path = [] {
    std::string p = "/tmp/kova-mail-bench-" + std::to_string(getpid()) + ".bin";
    std::string bytes(attachment_bytes, '\0');
    uint32_t x = 12345;
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    std::ofstream(p, std::ios::binary) << bytes;
    std::atexit([] { std::remove(attachment().c_str()); });
    return p;
  }();
  return path;
}

void BM_SendMailWithAttachment(benchmark::State& state) {
  mail::VSendMail s(the_server().port());
  s.SetMailHost("127.0.0.1");
  s.SetFrom("me@kova.test");
  s.SetTo("you@kova.test");
  s.SetSubject("bench");
  s.SetBody("attached");
  s.SetAttachments({attachment()});
  for (auto _ : state)
    if (s.SendMessage() != 0) state.SkipWithError("the sending failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(attachment_bytes));
}

int reply(net::connection& c) {
  std::string text;
  int code = 0;
  return c.read_reply(text, code) ? -1 : code;
}

void BM_EncodeAndWrite(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream f(attachment(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string file = ss.str();
    const VGetMail::bytes in(file.begin(), file.end());
    std::unique_ptr<VGetMail::bytes> coded;
    VGetMail::Base64Encode(&in, coded, true);
    net::connection c;
    c.timeout_seconds = 60;
    bool ok = c.open("127.0.0.1", the_server().port()) == 0 && reply(c) == 220;
    for (const char* line : {"HELO 127.0.0.1\r\n", "RSET\r\n", "MAIL FROM:<me@kova.test>\r\n",
                             "RCPT TO:<you@kova.test>\r\n", "DATA\r\n"})
      ok = ok && c.send(line, std::strlen(line)) == 0 && reply(c) > 0;
    ok = ok && c.send(coded->data(), coded->size()) == 0 && c.send("\r\n.\r\n") == 0 && reply(c) == 250;
    ok = ok && c.send("QUIT\r\n") == 0 && reply(c) == 221;
    if (!ok) state.SkipWithError("the plain sending failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(attachment_bytes));
}

BENCHMARK(BM_SendMailWithAttachment)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kova

BENCHMARK_MAIN();
