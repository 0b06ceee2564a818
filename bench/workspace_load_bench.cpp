// )LOAD of a 100 MB workspace with its checks: 30 000 variables (about as
// many names as the symbol table holds), an 80 MB array, defined functions,
// and a class with 10 000 instances whose seven members each hold a value
// (70 000 more named values). Beside it, a plain read of the same file.
// Built from an older tree the same file gives that tree's )LOAD, the
// baseline of the checks' cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/function_fixture.h"
#include "commands/workspace_file.h"
#include "core/clear.h"
#include "core/object_pool.h"
#include "core/supervisor.h"
#include "session/immediate.h"
#include "session/system_commands.h"
#include "host/charset.h"
#include "interpreter_bench_main.h"

namespace {

constexpr uint32_t block_size = 160u << 20;
const std::string file = "/tmp/kova_bench_load_" + std::to_string(getpid());

kova::ws_context& big() {
  static std::unique_ptr<kova::ws_context> c = [] {
    auto p = std::make_unique<kova::ws_context>(block_size);
    p->lines = std::make_unique<kova::session_lines>();  // ⎕FX reads class lines as the session does
    kova::ws* w = p->block();
    kova::clear_ws(w);
    kova::sup_wr16(w, 2, 80);
    const auto symbols = kova::utf8_to_internal(")SYMBOLS 32022").text;
    kova::dispatch_command(symbols.data(), static_cast<uint32_t>(symbols.size()), w);
    auto line = [&](const char* text) { kova::test::run_session_line(text, w); };
    line("⎕FX 'MAKE N;I' 'I←0' 'L:I←I+1' '⍎''V'',(⍕I),''←I 2 3''' '→L×⍳I<N'");
    line("MAKE 30000");
    line("⎕FX 'Rec {' 'A←1' 'B←2' 'C←3' 'D←4' 'E←5' 'F←6' 'G←7' '∇R←Sum' 'R←A+B+C+D+E+F+G' '∇' '}'");
    line("⎕FX 'R←FILL N;I;O' 'R←⍬' 'I←0' 'L:I←I+1' 'O←⎕NEW ''Rec''' "
         "'O.A←I ⋄ O.B←I 2 ⋄ O.C←''C'' ⋄ O.D←I×2 ⋄ O.E←⍳3 ⋄ O.F←1.5 ⋄ O.G←I' 'R←R,O' '→L×⍳I<N'");
    line("OBJECTS←FILL 10000");
    line("A←10000000⍴0.5 1.25");  // 80 MB
    line("N←(1 2)('AB' (⊂3 4.5)) ⋄ C←'TEXT'");
    if (kova::wsfile::save_workspace(file, w) != kova::wsfile::status::ok) std::fprintf(stderr, "save failed\n");
    return p;
  }();
  return *c;
}

void BM_LoadWorkspaceChecked(benchmark::State& state) {
  kova::ws* w = big().block();
  for (auto _ : state)
    if (kova::wsfile::load_workspace(file, w) != kova::wsfile::status::ok) state.SkipWithError("load failed");
  state.counters["MB"] = double(w->heap_top + (w->ws_end - w->sp)) / (1 << 20);
  state.counters["objects"] = kova::object_pool_count(w) - 1;  // the class and its instances
}
BENCHMARK(BM_LoadWorkspaceChecked)->Unit(benchmark::kMillisecond);

void BM_PlainReadOfTheFile(benchmark::State& state) {
  kova::ws* w = big().block();
  std::vector<uint8_t> buffer(w->heap_top + w->ws_end - w->sp);
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (::read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size())) state.SkipWithError("read");
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_PlainReadOfTheFile)->Unit(benchmark::kMillisecond);

struct remove_file {
  ~remove_file() { std::remove(file.c_str()); }
} removing;

}  // namespace

KOVA_BENCHMARK_MAIN();
