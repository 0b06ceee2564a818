// Component files beside plain C++ doing the same file traffic in the same
// run: 10 000 components of 10 KB appended one by one (each a record of 41
// blocks, its directory entry, header, free queue and file table, synced
// before and after the commit), then all of them read; and one component
// of 100 MB written and read. The plain loops make the same writes, syncs
// and reads with pwrite, fsync and pread.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clear.h"
#include "core/supervisor.h"
#include "core/workspace.h"
#include "files/cf_entry.h"
#include "files/cf_ties.h"
#include "host/charset.h"

namespace kova {
namespace {

constexpr uint32_t components = 10'000;
constexpr uint32_t small_bytes = 10'000;
constexpr uint32_t large_bytes = 100'000'000;

struct folder {
  std::string path;
  folder() {
    std::string t = "/tmp/kova_cf_bench_XXXXXX";
    if (::mkdtemp(t.data())) path = t;
  }
  ~folder() { std::filesystem::remove_all(path); }
};

// A character vector's workspace image of about `bytes` bytes.
std::vector<uint8_t> image(uint32_t bytes) {
  std::vector<uint8_t> v((bytes + 255) & ~255u, 'a');
  const uint32_t n = bytes - 16;
  const uint32_t length = (16 + n + 3) & ~3u;
  std::memcpy(v.data() + 4, &length, 4);
  v[8] = 11;
  v[9] = 0;
  const uint16_t rank4 = 4;
  std::memcpy(v.data() + 10, &rank4, 2);
  std::memcpy(v.data() + 12, &n, 4);
  return v;
}

struct session {
  ws_context ctx{64u << 20};
  ws* w = ctx.block();
  session() {
    clear_ws(w);
    sup_wr32(w, sup::user_number, 1000);
  }
  ~session() { comp_untie_all(w); }
};

void write_then_read(benchmark::State& state, uint32_t count, uint32_t bytes) {
  session s;
  const std::vector<uint8_t> value = image(bytes);
  std::vector<uint8_t> out(value.size() + 256);
  for (auto _ : state) {
    folder f;
    const std::vector<uint8_t> name = utf8_to_internal(f.path + "/bench").text;
    int32_t status = static_cast<int32_t>(name.size());
    if (sup_fcreate(1, &status, name.data(), cfe::tie_mode, s.w) != cfe::ok) state.SkipWithError("create");
    for (uint32_t i = 0; i < count; ++i) {
      int32_t tie = 1;
      status = 0;
      if (sup_fwrite(&tie, &status, 0, value.data(), bytes, cfe::tie_mode, s.w) != cfe::ok) state.SkipWithError("write");
    }
    for (uint32_t i = 1; i <= count; ++i) {
      status = static_cast<int32_t>(i);
      if (sup_fread(1, &status, 0, out.data(), static_cast<int32_t>(out.size()), cfe::tie_mode, s.w) != cfe::ok)
        state.SkipWithError("read");
    }
    comp_untie(1, s.w);
  }
}

void plain_write_then_read(benchmark::State& state, uint32_t count, uint32_t bytes) {
  const std::vector<uint8_t> value = image(bytes);
  const uint32_t blocks = static_cast<uint32_t>(value.size() / 256) + 1;
  std::vector<uint8_t> record(size_t{blocks} * 256, 'a'), block(256, 0), queue(512, 0), out(record.size());
  for (auto _ : state) {
    folder f;
    const int fd = ::open((f.path + "/plain").c_str(), O_CREAT | O_RDWR | O_EXCL, 0644);
    if (fd < 0) state.SkipWithError("open");
    for (uint64_t b = 0; b < 6; ++b) (void)!::pwrite(fd, block.data(), 256, static_cast<off_t>(b * 256));
    uint64_t at = 6;
    for (uint32_t i = 0; i < count; ++i) {
      (void)!::pwrite(fd, record.data(), record.size(), static_cast<off_t>(at * 256));
      (void)!::pwrite(fd, queue.data(), 512, 256);
      (void)::fsync(fd);
      (void)!::pwrite(fd, block.data(), 256, 5 * 256);  // directory entry and header
      (void)!::pwrite(fd, block.data(), 256, 4 * 256);  // file table
      (void)::fsync(fd);
      at += blocks;
    }
    at = 6;
    for (uint32_t i = 0; i < count; ++i) {
      (void)!::pread(fd, block.data(), 256, 5 * 256);  // the directory entry
      (void)!::pread(fd, out.data(), record.size(), static_cast<off_t>(at * 256));
      at += blocks;
    }
    ::close(fd);
  }
}

void BM_fappend_fread_10000_of_10KB(benchmark::State& s) { write_then_read(s, components, small_bytes); }
void BM_plain_pwrite_pread_10000_of_10KB(benchmark::State& s) { plain_write_then_read(s, components, small_bytes); }
void BM_fappend_fread_100MB(benchmark::State& s) { write_then_read(s, 1, large_bytes); }
void BM_plain_pwrite_pread_100MB(benchmark::State& s) { plain_write_then_read(s, 1, large_bytes); }
BENCHMARK(BM_fappend_fread_10000_of_10KB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_plain_pwrite_pread_10000_of_10KB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_fappend_fread_100MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_plain_pwrite_pread_100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kova

BENCHMARK_MAIN();
