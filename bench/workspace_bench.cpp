// Saving and loading a large workspace (an 80 MB array and 30 000 small
// variables, as many as the symbol table holds) against a plain write +
// fsync + rename and a plain read of the same bytes; converting its image of the other byte
// order against a plain byte-reversal pass over it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/foreign_images.h"
#include "../tests/support/function_fixture.h"
#include "commands/workspace_convert.h"
#include "commands/workspace_file.h"
#include "core/clear.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "session/system_commands.h"
#include "host/charset.h"
#include "interpreter_bench_main.h"

namespace {

constexpr uint32_t block_size = 120u << 20;
const std::string file = "/tmp/kova_bench_ws_" + std::to_string(getpid());

kova::ws_context& big() {
  static std::unique_ptr<kova::ws_context> c = [] {
    auto p = std::make_unique<kova::ws_context>(block_size);
    kova::clear_ws(p->block());
    kova::sup_wr16(p->block(), 2, 80);
    // As many small variables as the symbol table can hold, then the 80 MB array.
    const auto symbols = kova::utf8_to_internal(")SYMBOLS 32022").text;
    kova::dispatch_command(symbols.data(), static_cast<uint32_t>(symbols.size()), p->block());
    kova::test::run_session_line("⎕FX 'MAKE N;I' 'I←0' 'L:I←I+1' '⍎''V'',(⍕I),''←I 2 3''' '→L×⍳I<N'",
                                 p->block());
    kova::test::run_session_line("MAKE 30000", p->block());
    kova::test::run_session_line("A←10000000⍴0.5 1.25", p->block());  // 80 MB
    kova::test::run_session_line("B←⍳1000 ⋄ C←'SMALL' ⋄ D←(1 2)(3 4)", p->block());
    return p;
  }();
  return *c;
}

void BM_SaveWorkspace(benchmark::State& state) {
  kova::ws* w = big().block();
  for (auto _ : state)
    if (kova::wsfile::save_workspace(file, w) != kova::wsfile::status::ok) state.SkipWithError("save failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * (w->heap_top + w->ws_end - w->sp));
}
BENCHMARK(BM_SaveWorkspace)->Unit(benchmark::kMillisecond);

void BM_PlainWriteFsyncRename(benchmark::State& state) {
  kova::ws* w = big().block();
  const uint32_t end = kova::pkws(w);
  std::vector<uint8_t> bytes(w->at(0), w->at(end));
  kova::unpkws(w);
  const std::string temp = file + ".plain~", target = file + ".plain";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("write");
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
  }
  std::remove(target.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PlainWriteFsyncRename)->Unit(benchmark::kMillisecond);

void BM_LoadWorkspace(benchmark::State& state) {
  kova::ws* w = big().block();
  kova::wsfile::save_workspace(file, w);
  for (auto _ : state)
    if (kova::wsfile::load_workspace(file, w) != kova::wsfile::status::ok) state.SkipWithError("load failed");
}
BENCHMARK(BM_LoadWorkspace)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  kova::ws* w = big().block();
  kova::wsfile::save_workspace(file, w);
  std::vector<uint8_t> buffer(w->heap_top + w->ws_end - w->sp);
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (::read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) state.SkipWithError("read");
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

// The image of the big workspace as a machine of the other byte order saves it.
const std::vector<uint8_t>& swapped_image() {
  static const std::vector<uint8_t> image = [] {
    kova::ws* w = big().block();
    const uint32_t end = kova::pkws(w);
    std::vector<uint8_t> b(w->at(0), w->at(end));
    kova::unpkws(w);
    return kova::test::foreign::other_byte_order(std::move(b));
  }();
  return image;
}

void BM_ConvertOtherByteOrder(benchmark::State& state) {
  const auto& image = swapped_image();
  kova::ws_context clear(kova::min_ws_size + 4096);
  kova::clear_ws(clear.block());
  std::vector<uint8_t> b;
  for (auto _ : state) {
    state.PauseTiming();
    b = image;
    state.ResumeTiming();
    if (kova::wsfile::convert_image(b, clear.block(), block_size) != kova::wsfile::status::ok)
      state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_ConvertOtherByteOrder)->Unit(benchmark::kMillisecond);

void BM_PlainByteReversal(benchmark::State& state) {
  const auto& image = swapped_image();
  std::vector<uint8_t> b;
  for (auto _ : state) {
    state.PauseTiming();
    b = image;
    state.ResumeTiming();
    for (size_t at = 0; at + 4 <= b.size(); at += 4) std::reverse(b.begin() + at, b.begin() + at + 4);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_PlainByteReversal)->Unit(benchmark::kMillisecond);
// )COPY of the workspace that holds the 80 MB array into a small active one,
// against the same file traffic done plainly: write the active image (fsync
// and rename), read the source, write the object file, read the active image
// and the object file back, delete both. The plain side runs once through
// heap buffers and once through buffers mapped as the workspace block is
// (2 MB pages, made present at once), since on some hosts the kind of
// memory weighs more than the traffic.
kova::ws_context& small() {
  static std::unique_ptr<kova::ws_context> c = [] {
    auto p = std::make_unique<kova::ws_context>(block_size);
    kova::clear_ws(p->block());
    kova::sup_wr16(p->block(), 2, 80);
    kova::test::run_session_line("X←⍳100 ⋄ Y←'ACTIVE'", p->block());
    return p;
  }();
  return *c;
}

void BM_CopyWorkspace(benchmark::State& state) {
  kova::wsfile::save_workspace(file, big().block());
  kova::ws* w = small().block();
  const auto line = kova::utf8_to_internal(")SCOPY " + file + " A").text;
  for (auto _ : state) {
    kova::dispatch_command(line.data(), static_cast<uint32_t>(line.size()), w);
    state.PauseTiming();
    const uint32_t entry = kova::sym::entry_of_token(kova::test::name_token("A", w));
    const uint32_t a = kova::sym_value(w, entry);
    if (a == 0 || kova::arr_count(w, a) != 10000000) state.SkipWithError("A was not copied");
    kova::test::run_session_line("A←0", w);  // the next copy starts from the same small workspace
    state.ResumeTiming();
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_CopyWorkspace)->Unit(benchmark::kMillisecond);

// A buffer of `n` bytes: plain heap memory, or memory mapped as the
// workspace maps its large fresh stretches (2 MB pages, populated at once),
// so that the plain side can be measured on memory of either kind.
class traffic_buffer {
 public:
  traffic_buffer(size_t n, bool like_workspace) : n_(n) {
    if (!like_workspace) {
      heap_.resize(n);
      p_ = heap_.data();
      return;
    }
    constexpr size_t huge = size_t{2} << 20;
    map_length_ = (n + 2 * huge) & ~(huge - 1);
    void* m = ::mmap(nullptr, map_length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    map_ = static_cast<uint8_t*>(m);
    p_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(map_) + huge - 1) & ~(huge - 1));
    ::madvise(p_, (n + huge - 1) & ~(huge - 1), MADV_HUGEPAGE);
    ::madvise(p_, n, 23 /* MADV_POPULATE_WRITE */);
  }
  ~traffic_buffer() {
    if (map_) ::munmap(map_, map_length_);
  }
  uint8_t* data() { return p_; }
  size_t size() const { return n_; }

 private:
  size_t n_;
  std::vector<uint8_t> heap_;
  uint8_t* map_ = nullptr;
  size_t map_length_ = 0;
  uint8_t* p_ = nullptr;
};

// Write the active image (fsync, rename, as a save does), read the source,
// write the object file, read the image and the object file back, delete
// both temporaries.
void plain_copy_traffic(benchmark::State& state, bool like_workspace) {
  kova::wsfile::save_workspace(file, big().block());
  kova::ws* w = small().block();
  const uint32_t end = kova::pkws(w);
  traffic_buffer active(end, like_workspace);
  std::memcpy(active.data(), w->at(0), end);
  kova::unpkws(w);
  traffic_buffer source(static_cast<size_t>(kova::wsfile::size_ws(file)), like_workspace);
  const std::string image = file + ".atm", image_temp = image + "~", objects = file + ".aff";
  auto read_whole = [&](const std::string& path, traffic_buffer& into) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (::read(fd, into.data(), into.size()) != static_cast<ssize_t>(into.size())) state.SkipWithError("read");
    ::close(fd);
  };
  for (auto _ : state) {
    int fd = ::open(image_temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, active.data(), active.size()) != static_cast<ssize_t>(active.size())) state.SkipWithError("write");
    ::fsync(fd);
    ::close(fd);
    ::rename(image_temp.c_str(), image.c_str());
    read_whole(file, source);
    fd = ::open(objects.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, source.data(), source.size()) != static_cast<ssize_t>(source.size())) state.SkipWithError("write");
    ::close(fd);
    read_whole(image, active);
    read_whole(objects, source);
    benchmark::DoNotOptimize(source.data());
    std::remove(image.c_str());
    std::remove(objects.c_str());
  }
  std::remove(file.c_str());
}

void BM_PlainCopyTraffic(benchmark::State& state) { plain_copy_traffic(state, false); }
BENCHMARK(BM_PlainCopyTraffic)->Unit(benchmark::kMillisecond);

// The same traffic through buffers mapped as the workspace block is.
void BM_PlainCopyTrafficWorkspaceMemory(benchmark::State& state) { plain_copy_traffic(state, true); }
BENCHMARK(BM_PlainCopyTrafficWorkspaceMemory)->Unit(benchmark::kMillisecond);

}  // namespace

KOVA_BENCHMARK_MAIN();
