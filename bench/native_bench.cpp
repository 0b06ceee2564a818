// ⎕NWRITE and ⎕NREAD of 100 MB of doubles with codes 3 (processor order)
// and ¯3 (bytes reversed) against plain write and read of the same bytes
// (with the byte reversal for ¯3).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "session_workspace.h"
#include "interpreter_bench_main.h"

namespace {

// Times moving one 100 MB array of doubles to and from a temporary file, once through interpreter
// lines and once through write and read calls. run_apl executes its line in a single workspace
// that big() builds on first use and that keeps V and T for the whole run; the plain benchmarks
// open the same path themselves and take their numbers from data(). The read benchmarks fill the
// file before their timed loop, so they do not depend on a write benchmark having run first.
constexpr uint32_t block_size = 320u << 20;
constexpr size_t count = 12500000;  // 100 000 000 bytes of doubles
const std::string file = "/tmp/kova_bench_native_" + std::to_string(getpid());
// The file goes when the run ends.
struct remove_file {
  // remover is defined after file and so is destroyed before it: the path string still exists when
  // unlink reads it.
  ~remove_file() { ::unlink(file.c_str()); }
} remover;

kova::ws_context& big() {
  static std::unique_ptr<kova::ws_context> c = kova::bench::session_workspace(
      block_size, {"V←0.5+⍳" + std::to_string(count), "T←'" + file + "' ⎕NCREATE 0"});
  return *c;
}

void run_apl(benchmark::State& state, const std::string& setup, const std::string& line) {
  kova::ws* w = big().block();
  if (!setup.empty()) kova::test::run_session_line(setup, w);
  for (auto _ : state) kova::test::run_session_line(line, w);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 8));
}

void BM_NWrite3(benchmark::State& s) { run_apl(s, "", "V ⎕NWRITE T 3 0"); }
void BM_NWriteReversed(benchmark::State& s) { run_apl(s, "", "V ⎕NWRITE T ¯3 0"); }
void BM_NRead3(benchmark::State& s) { run_apl(s, "V ⎕NWRITE T 3 0", "X←⎕NREAD T 3 ¯1 0"); }
void BM_NReadReversed(benchmark::State& s) { run_apl(s, "V ⎕NWRITE T 3 0", "X←⎕NREAD T ¯3 ¯1 0"); }
BENCHMARK(BM_NWrite3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NWriteReversed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NRead3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NReadReversed)->Unit(benchmark::kMillisecond);

std::vector<double>& data() {
  static std::vector<double> v = [] {
    std::vector<double> d(count);
    for (size_t i = 0; i < count; ++i) d[i] = 1.5 + double(i);
    return d;
  }();
  return v;
}

void reverse(std::vector<uint64_t>& words) {
  // Works on integers because a reversed double can be any bit pattern: 1.5 is 0x3FF8000000000000
  // and becomes 0x000000000000F83F. A second pass over the same words would restore them.
  for (uint64_t& x : words) x = __builtin_bswap64(x);
}

void write_all(int fd, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  ::lseek(fd, 0, SEEK_SET);
  // write may take fewer bytes than asked, so b and n move on by k until nothing is left. The seek
  // before the loop makes each call overwrite the same bytes instead of lengthening the file.
  while (n > 0) {
    const ssize_t k = ::write(fd, b, n);
    if (k <= 0) return;
    b += k;
    n -= size_t(k);
  }
}
void read_all(int fd, void* p, size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  ::lseek(fd, 0, SEEK_SET);
  while (n > 0) {
    const ssize_t k = ::read(fd, b, n);
    // 0 is the end of the file and -1 an error; without this exit a file shorter than n would keep
    // the loop running for ever.
    if (k <= 0) return;
    b += k;
    n -= size_t(k);
  }
}

void BM_PlainWrite(benchmark::State& state) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
  for (auto _ : state) write_all(fd, data().data(), count * 8);
  ::close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 8));
}
void BM_PlainWriteReversed(benchmark::State& state) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
  std::vector<uint64_t> staging(count);
  for (auto _ : state) {
    // reverse works in place, so each pass starts from a fresh copy: data() stays in processor
    // order for the other benchmarks, and a second pass does not undo the first.
    std::memcpy(staging.data(), data().data(), count * 8);
    reverse(staging);
    write_all(fd, staging.data(), count * 8);
  }
  ::close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 8));
}
// Reads the file back (reversing each double when asked).
void plain_read(benchmark::State& state, bool reversed) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
  write_all(fd, data().data(), count * 8);
  std::vector<uint64_t> in(count);
  for (auto _ : state) {
    read_all(fd, in.data(), count * 8);
    if (reversed) reverse(in);
    benchmark::DoNotOptimize(in.data());
  }
  ::close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * 8));
}
void BM_PlainRead(benchmark::State& state) { plain_read(state, false); }
void BM_PlainReadReversed(benchmark::State& state) { plain_read(state, true); }
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteReversed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadReversed)->Unit(benchmark::kMillisecond);

}  // namespace

KOVA_BENCHMARK_MAIN();
