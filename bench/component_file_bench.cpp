// Component files against plain host calls: 10 000 appends of 10 KB values
// and reading them all back, and one 100 MB component written and read,
// each beside a plain loop of the same pwrites, fsyncs and preads.
//
// The engine syncs twice per write (before its commit and at the end); the
// plain loop makes the same writes, syncs and reads without the engine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clear.h"
#include "core/primitives.h"
#include "core/supervisor.h"
#include "files/cf_entry.h"
#include "files/cf_ties.h"
#include "host/charset.h"
#include "interpreter_bench_main.h"

namespace kova {
namespace {

std::string folder() {
  static const std::string f = [] {
    std::string t = (std::filesystem::temp_directory_path() / "kova_cf_bench_XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    return t;
  }();
  return f;
}

std::vector<uint8_t> char_image(uint32_t n) {
  std::vector<uint8_t> b((16 + n + 3) & ~3u, 0);
  const uint32_t length = static_cast<uint32_t>(b.size());
  std::memcpy(b.data() + 4, &length, 4);
  b[8] = ty::character;
  const uint16_t rank4 = 4;
  std::memcpy(b.data() + 10, &rank4, 2);
  std::memcpy(b.data() + 12, &n, 4);
  for (uint32_t i = 0; i < n; ++i) b[16 + i] = static_cast<uint8_t>(97 + i % 26);
  return b;
}

struct engine {
  ws_context ctx{1 << 20};
  ws* w = ctx.block();
  std::string path = folder() + "/bench.aqf";
  engine() {
    clear_ws(w);
    sup_wr32(w, sup::user_number, 1000);
    std::filesystem::remove(path);
    std::vector<uint8_t> name = utf8_to_internal(path).text;
    int32_t status = static_cast<int32_t>(name.size());
    if (sup_fcreate(1, &status, name.data(), 1000, w) != 4) std::abort();
  }
  ~engine() {
    comp_untie_all(w);
    std::filesystem::remove(path);
  }
};

void append_and_read(benchmark::State& state, uint32_t count, uint32_t size) {
  const std::vector<uint8_t> value = char_image(size);
  std::vector<uint8_t> buffer(value.size() + 512);
  for (auto _ : state) {
    engine e;
    for (uint32_t i = 0; i < count; ++i) {
      int32_t tie = 1, status = 0;
      if (sup_fwrite(&tie, &status, 0, value.data(), static_cast<uint32_t>(value.size()), 1000, e.w) != 4)
        std::abort();
    }
    for (uint32_t i = 1; i <= count; ++i) {
      int32_t status = static_cast<int32_t>(i);
      if (sup_fread(1, &status, 0, buffer.data(), static_cast<int32_t>(buffer.size()), 1000, e.w) != 4) std::abort();
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * count * size * 2);
}

// A plain loop of the same host calls as the engine makes: for each write
// the record's header block and data, the free queue, a sync, the file
// header and the file table, a sync; for each read the master directory,
// user table, file table, file header, component header and data.
void plain(benchmark::State& state, uint32_t count, uint32_t size) {
  const std::vector<uint8_t> value = char_image(size);
  const size_t data = (value.size() + 255) / 256 * 256;
  const size_t record = data + 256;
  std::vector<uint8_t> out(data, 0), in(data), block(512, 1);
  std::memcpy(out.data(), value.data(), value.size());
  const std::string path = folder() + "/plain";
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    const off_t first = 6 * 256;
    for (uint32_t i = 0; i < count; ++i) {
      const off_t at = first + off_t(i) * off_t(record);
      bool ok = ::pwrite(fd, block.data(), 256, at) == 256 && ::pwrite(fd, out.data(), data, at + 256) == ssize_t(data);
      ok = ok && ::pwrite(fd, block.data(), 512, 256) == 512;
      ::fsync(fd);
      ok = ok && ::pwrite(fd, block.data(), 256, 5 * 256) == 256 && ::pwrite(fd, block.data(), 256, 4 * 256) == 256;
      ::fsync(fd);
      if (!ok) std::abort();
    }
    for (uint32_t i = 0; i < count; ++i) {
      const off_t at = first + off_t(i) * off_t(record);
      for (off_t b : {off_t(0), off_t(3 * 256), off_t(4 * 256), off_t(5 * 256), at})
        if (::pread(fd, block.data(), 256, b) != 256) std::abort();
      if (::pread(fd, in.data(), data, at + 256) != ssize_t(data)) std::abort();
      benchmark::DoNotOptimize(in.data());
    }
    ::close(fd);
    std::filesystem::remove(path);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * count * size * 2);
}

void BM_EngineAppendRead10k(benchmark::State& s) { append_and_read(s, 10000, 10 * 1024); }
void BM_PlainAppendRead10k(benchmark::State& s) { plain(s, 10000, 10 * 1024); }
void BM_EngineOne100MB(benchmark::State& s) { append_and_read(s, 1, 100 << 20); }
void BM_PlainOne100MB(benchmark::State& s) { plain(s, 1, 100 << 20); }

BENCHMARK(BM_EngineAppendRead10k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainAppendRead10k)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EngineOne100MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainOne100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kova

KOVA_BENCHMARK_MAIN();
