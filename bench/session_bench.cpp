// The session's hot path: 100 000 short scalar lines read, tokenised,
// evaluated and displayed, as a piped session runs them. Reports lines per
// second (items per second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/clear.h"
#include "session/immediate.h"
#include "task/console_task.h"
#include "interpreter_bench_main.h"

namespace {

constexpr int lines = 100000;

std::string script() {
  std::string s;
  for (int i = 0; i < lines; ++i) s += std::to_string(i % 100) + "+" + std::to_string(i % 7) + "\n";
  return s;
}

void BM_SessionLines(benchmark::State& state) {
  char path[] = "/tmp/kova_session_bench_XXXXXX";
  const int fd = mkstemp(path);
  const std::string s = script();
  if (fd < 0 || write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size())) {
    state.SkipWithError("cannot write the script");
    return;
  }
  close(fd);
  const int null_fd = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    // Opened anew in each iteration so that reading starts at the top of the script. The workspace
    // and the task are new as well, and their set-up is part of the measured time.
    const int in = open(path, O_RDONLY);
    kova::ws_context ctx(20480 * 1024 - 10064);
    ctx.lines = std::make_unique<kova::session_lines>();
    kova::console_options o;
    o.in_fd = in;
    o.out_fd = null_fd;
    kova::console_task task(o, ctx.block());
    // A session can end by throwing task_ended; catching it here lets the iteration close its
    // input and the next one start.
    try {
      kova::apl(kova::start_settings{}, ctx.block());
    } catch (const kova::task_ended&) {
    }
    close(in);
  }
  close(null_fd);
  unlink(path);
  // Each iteration counts as 100,000 items, so items per second reads as lines per second.
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_SessionLines)->Unit(benchmark::kMillisecond);

}  // namespace

KOVA_BENCHMARK_MAIN();
