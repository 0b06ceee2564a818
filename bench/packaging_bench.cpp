// Packaging a workspace of 100 MB as an application (the tree built beside
// the target and renamed over the one made before) against a plain C++ copy
// of the same program and the same image into files that are overwritten.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "commands/packaged_ws.h"
#include "session_workspace.h"
#include "interpreter_bench_main.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t block_size = 160u << 20;
// The folder of the copies, made at the start and gone at the end.
struct bench_folder {
  fs::path path = "/tmp/kova_bench_packaging_" + std::to_string(getpid());
  bench_folder() { fs::create_directories(path / "plain"); }
  ~bench_folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
} folder;

// 100 MB of integers and a latent expression.
kova::ws_context& big() {
  static std::unique_ptr<kova::ws_context> c =
      kova::bench::session_workspace(block_size, {"V←25000000⍴⍳1000", "⎕LX←'⍴V'"});
  return *c;
}

uint64_t image_bytes(kova::ws* w) { return uint64_t{w->heap_top} + (w->ws_end - w->sp); }

void BM_Package(benchmark::State& state) {
  kova::ws* w = big().block();
  const std::string target = (folder.path / "App").string();
  for (auto _ : state) {
    if (kova::make_packaged_ws(target, w) != 0) state.SkipWithError("packaging failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image_bytes(w) + fs::file_size("/proc/self/exe")));
}

void BM_PlainCopy(benchmark::State& state) {
  kova::ws* w = big().block();
  const fs::path program = folder.path / "plain" / "program";
  const fs::path image = folder.path / "plain" / "Workspace";
  for (auto _ : state) {
    fs::copy_file("/proc/self/exe", program, fs::copy_options::overwrite_existing);
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    const uint32_t size_word = 20480;
    out.write(reinterpret_cast<const char*>(&size_word), 4);
    out.write(reinterpret_cast<const char*>(w->at(0)), w->heap_top);
    out.write(reinterpret_cast<const char*>(w->at(w->sp)), w->ws_end - w->sp);
    out.close();
    if (!out) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image_bytes(w) + fs::file_size("/proc/self/exe")));
}

BENCHMARK(BM_Package)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

KOVA_BENCHMARK_MAIN();
