// The digest of a received message: a 20 MB reply with three base64
// attachments split into its parts, decoded and saved, beside decoding the
// same three bodies with the Base64 coder alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/base64.h"
#include "net/mail/mail_digest.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

constexpr size_t attachment_bytes = 5 * 1024 * 1024;  // three of them: 20 MB encoded

// Built on the first call and then shared, so both benchmarks decode the same text.
std::vector<std::string>& encoded_bodies() {
  static std::vector<std::string> bodies = [] {
    std::vector<std::string> out;
    for (int k = 0; k < 3; ++k) {
      VGetMail::bytes raw(attachment_bytes);
      // k makes the three files differ, and i / 4096 shifts the 256-byte pattern every 4096 bytes:
      // with k = 1, byte 0 is 1 and byte 4096 is 2.
      for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 31 + k + i / 4096);
      std::unique_ptr<VGetMail::bytes> coded;
      VGetMail::Base64Encode(&raw, coded, true);
      out.emplace_back(coded->begin(), coded->end());
    }
    return out;
  }();
  return bodies;
}

const std::string& reply() {
  static const std::string text = [] {
    // The first part has no headers of its own, so a blank line follows its boundary at once.
    std::string m = "From: a@kova.test\r\nSubject: Three files\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                    "--b\r\n\r\nThe text.\r\n";
    for (int k = 0; k < 3; ++k)
      m += "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"f" +
           std::to_string(k) + ".bin\"\r\n\r\n" + encoded_bodies()[k] + "\r\n";
    return m + "--b--\r\n";
  }();
  return text;
}

void BM_DigestReply(benchmark::State& state) {
  const std::string& text = reply();
  std::string folder = (fs::temp_directory_path() / "kova-digest-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so folder holds the real path from here on.
  if (!mkdtemp(folder.data())) {
    state.SkipWithError("no folder");
    return;
  }
  for (auto _ : state) {
    VGetMail m;
    m.SetAttachPath(folder);
    m.DigestMessage(parse_mime(text));
    benchmark::DoNotOptimize(m.GetAttachments().size());
    // Deleting the saved files is left out of the time, and each pass starts with an empty folder.
    state.PauseTiming();
    for (const std::string& p : m.GetAttachments()) fs::remove(p);
    state.ResumeTiming();
  }
  fs::remove_all(folder);
  // Counts the encoded message, not the smaller decoded files.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_DecodeBodiesAlone(benchmark::State& state) {
  // Called only for its side effect: it builds the encoded bodies before timing starts.
  reply();
  for (auto _ : state) {
    for (const std::string& body : encoded_bodies()) {
      // The copy into a byte vector is timed along with the decoding.
      const VGetMail::bytes in(body.begin(), body.end());
      std::unique_ptr<VGetMail::bytes> out;
      VGetMail::Base64Decode(&in, out);
      benchmark::DoNotOptimize(out->data());
    }
  }
}

// Real time includes waiting on file writes, which CPU time would miss.
BENCHMARK(BM_DigestReply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeBodiesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kova

BENCHMARK_MAIN();
