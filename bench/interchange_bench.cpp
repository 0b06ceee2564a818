// ⎕IMPORT of a CSV file of 1 000 000 rows of 10 numbers (about 100 MB)
// against a plain two-pass parse with std::from_chars (count the rows and
// cells, then convert), and ⎕EXPORT of that matrix against std::to_chars
// writing the same text. Both sides read or write the same file.
#include <filesystem>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/function_fixture.h"
#include "core/clear.h"
#include "core/supervisor.h"
#include "session/immediate.h"
#include "interpreter_bench_main.h"

namespace {

constexpr uint32_t block_size = 400u << 20;
constexpr size_t rows = 1000000;
constexpr size_t columns = 10;
const std::string folder = "/tmp/kova_bench_interchange_" + std::to_string(getpid());
const std::string source = folder + "/data.csv";
const std::string target = folder + "/out.csv";
struct remove_folder {
  ~remove_folder() { { std::error_code ignored; std::filesystem::remove_all(folder, ignored); } }
} remover;

// Numbers of up to eight digits, three of them decimals.
const std::vector<double>& numbers() {
  static const std::vector<double> v = [] {
    std::mt19937_64 random(23);
    std::uniform_int_distribution<int64_t> thousandths(0, 99999999);
    std::vector<double> d(rows * columns);
    for (double& x : d) x = static_cast<double>(thousandths(random)) / 1000;
    return d;
  }();
  return v;
}

// The CSV text of the numbers, as std::to_chars writes them.
size_t write_text(char* out) {
  const std::vector<double>& v = numbers();
  char* p = out;
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < columns; ++c) {
      if (c > 0) *p++ = ',';
      p = std::to_chars(p, p + 32, v[r * columns + c]).ptr;
    }
    *p++ = '\r';
    *p++ = '\n';
  }
  return static_cast<size_t>(p - out);
}

void write_file(const std::string& path, const char* data, size_t n, bool synced = false) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  for (size_t done = 0; done < n;) {
    const ssize_t k = ::write(fd, data + done, n - done);
    if (k <= 0) break;
    done += static_cast<size_t>(k);
  }
  if (synced) ::fsync(fd);
  ::close(fd);
}

std::vector<char> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  const off_t size = ::lseek(fd, 0, SEEK_END);
  ::lseek(fd, 0, SEEK_SET);
  std::vector<char> data(static_cast<size_t>(size));
  for (size_t done = 0; done < data.size();) {
    const ssize_t k = ::read(fd, data.data() + done, data.size() - done);
    if (k <= 0) break;
    done += static_cast<size_t>(k);
  }
  ::close(fd);
  return data;
}

const std::vector<char>& source_text() {
  static const std::vector<char> text = [] {
    { std::error_code ignored; std::filesystem::create_directories(folder, ignored); }
    std::vector<char> t(rows * columns * 32);
    t.resize(write_text(t.data()));
    write_file(source, t.data(), t.size());
    return t;
  }();
  return text;
}

kova::ws_context& big() {
  static std::unique_ptr<kova::ws_context> c = [] {
    source_text();
    auto p = std::make_unique<kova::ws_context>(block_size);
    p->lines = std::make_unique<kova::session_lines>();
    kova::ws* w = p->block();
    kova::clear_ws(w);
    kova::sup_wr16(w, 2, 80);
    kova::test::run_session_line("X←⎕IMPORT '" + source + "'", w);
    // ⎕EXPORT writes the very text the plain writer does.
    kova::test::run_session_line("X ⎕EXPORT '" + target + "'", w);
    if (read_file(target) != source_text()) {
      std::fprintf(stderr, "the exported text differs from the plain one\n");
      std::abort();
    }
    return p;
  }();
  return *c;
}

void bytes_processed(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source_text().size()));
}

// The previous result goes first, so that no collection moves the new one.
void BM_QuadImport(benchmark::State& state) {
  kova::ws* w = big().block();
  for (auto _ : state) kova::test::run_session_line("⎕EX 'Y' ⋄ Y←⎕IMPORT '" + source + "'", w);
  kova::test::run_session_line("⎕EX 'Y'", w);
  bytes_processed(state);
}

void BM_QuadExport(benchmark::State& state) {
  kova::ws* w = big().block();
  for (auto _ : state) kova::test::run_session_line("X ⎕EXPORT '" + target + "'", w);
  bytes_processed(state);
}

// Reads the file, counts its rows and the cells of its first row, then
// converts every cell.
void BM_PlainParse(benchmark::State& state) {
  source_text();
  for (auto _ : state) {
    const std::vector<char> text = read_file(source);
    const char* p = text.data();
    const char* const end = p + text.size();
    size_t lines = 0, cells = 1;
    for (const char* q = p; q < end; ++q) {
      if (*q == '\n') ++lines;
      else if (*q == ',' && lines == 0) ++cells;
    }
    std::vector<double> values(lines * cells);
    size_t k = 0;
    while (p < end && k < values.size()) {
      p = std::from_chars(p, end, values[k++]).ptr;
      while (p < end && (*p == ',' || *p == '\r' || *p == '\n')) ++p;
    }
    benchmark::DoNotOptimize(values.data());
  }
  bytes_processed(state);
}

// Writes the text with std::to_chars into a new buffer and the buffer to
// the file; then the same made lasting with fsync, as ⎕EXPORT does.
void plain_write(benchmark::State& state, bool synced) {
  source_text();
  for (auto _ : state) {
    const std::unique_ptr<char[]> buffer(new char[rows * columns * 32]);
    write_file(target, buffer.get(), write_text(buffer.get()), synced);
  }
  bytes_processed(state);
}
void BM_PlainWrite(benchmark::State& state) { plain_write(state, false); }
void BM_PlainWriteSynced(benchmark::State& state) { plain_write(state, true); }

BENCHMARK(BM_QuadImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteSynced)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

KOVA_BENCHMARK_MAIN();
