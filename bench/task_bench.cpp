// Interpreter tasks: a fiber switch and a hand-over round trip (task → main
// side → task) beside a mutex and condition-variable baton between two OS
// threads; the :For loop of a million passes inside a task and outside one
// (the poll's tick test); characters per second of session output.
//
// The switch, the round trip and the baton measure the process's CPU time
// (the baton's two threads both count), each with a counter "each", the
// CPU time of one switch there and back, round trip or baton pass. For a
// median under load:
//   build-bench/bench/bench_task --benchmark_filter='Switch|RoundTrip|Baton'
//     --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
//     --benchmark_report_aggregates_only=true
// The :For loops are counted loops (bench/instruction_count.h), compared by
// their instructions under callgrind:
//   bench/callgrind_counts.py build-bench/bench/bench_task --benchmark_filter=ForLoop
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ucontext.h>

#include "../tests/support/function_fixture.h"
#include "instruction_count.h"
#include "quiet_task.h"
#include "core/clear.h"
#include "session/immediate.h"
#include "task/apl_task.h"
#include "task/fiber.h"
#include "interpreter_bench_main.h"

namespace {

using namespace kova;

// A session that takes output and does nothing else.
struct null_sink final : session_sink {
  size_t chars = 0;
  void append(const uint8_t*, size_t n, bool) override { chars += n; }
  void caret_line(std::vector<uint8_t>& line) override { line.clear(); }
  void fake_syscmd(apl_task&, const std::vector<uint8_t>&) override {}
  int one_keystroke(apl_task&) override { return 3; }
  bool poll_input(apl_task&, int) override { return true; }
  void broadcast(int) override { ++messages; }
  size_t messages = 0;
};

struct bench_task final : apl_task_local {
  bench_task(session_sink* s, ws* w, std::function<void(bench_task&)> b) : apl_task_local(s, w), body(std::move(b)) {}
  void Run() override { body(*this); }
  std::function<void(bench_task&)> body;
};

bool stop = false;

// The CPU time of one of `n` items.
benchmark::Counter each(double n) { return benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert); }

void fiber_loop(void*) {
  while (!stop) fiber::to_main();
}

void BM_FiberSwitch(benchmark::State& state) {
  stop = false;
  fiber f(fiber_loop, nullptr);
  for (auto _ : state) f.resume();  // there and back
  stop = true;
  f.resume();
  state.SetItemsProcessed(state.iterations());
  state.counters["each"] = each(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FiberSwitch)->MeasureProcessCPUTime();

// What the fibers' switch replaced: swapcontext there and back, with its
// signal-mask system call each way.
ucontext_t swap_main, swap_side;
void swap_loop() {
  while (!stop) ::swapcontext(&swap_side, &swap_main);
}

void BM_SwapcontextSwitch(benchmark::State& state) {
  stop = false;
  std::vector<char> stack(1 << 16);
  ::getcontext(&swap_side);
  swap_side.uc_stack.ss_sp = stack.data();
  swap_side.uc_stack.ss_size = stack.size();
  swap_side.uc_link = &swap_main;
  ::makecontext(&swap_side, swap_loop, 0);
  for (auto _ : state) ::swapcontext(&swap_main, &swap_side);
  stop = true;
  ::swapcontext(&swap_main, &swap_side);
  state.SetItemsProcessed(state.iterations());
  state.counters["each"] = each(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SwapcontextSwitch)->MeasureProcessCPUTime();

void BM_SynchronizeRoundTrip(benchmark::State& state) {
  ws_context ctx(1 << 20);
  clear_ws(ctx.block());
  null_sink sink;
  bool done = false;
  bench_task t(&sink, ctx.block(), [&](bench_task& self) {
    while (!done) self.Synchronize(&apl_task::GUINewWSID);
  });
  t.start_thread();
  for (auto _ : state) apl_task::spend_time();  // round trips for 3 ticks
  done = true;
  apl_task::spend_time();
  state.SetItemsProcessed(static_cast<int64_t>(sink.messages));
  state.counters["each"] = each(static_cast<double>(sink.messages));
}
BENCHMARK(BM_SynchronizeRoundTrip)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ThreadBaton(benchmark::State& state) {
  std::mutex m;
  std::condition_variable cv;
  int turn = 0;  // 0 main, 1 worker, 2 end
  std::thread worker([&] {
    std::unique_lock lock(m);
    for (;;) {
      cv.wait(lock, [&] { return turn != 0; });
      if (turn == 2) return;
      turn = 0;
      cv.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock lock(m);
    turn = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return turn == 0; });
  }
  {
    std::lock_guard lock(m);
    turn = 2;
  }
  cv.notify_all();
  worker.join();
  state.SetItemsProcessed(state.iterations());
  state.counters["each"] = each(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ThreadBaton)->MeasureProcessCPUTime();

const std::vector<std::string> loop_lines = {"∇LOOP", "R←0", ":For I :In ⍳1000000", "R←R+I", ":EndFor", "∇"};

void BM_ForLoopOutsideATask(benchmark::State& state) {
  ws_context ctx(1 << 22);
  ws* w = ctx.block();
  clear_ws(w);
  bench::quiet_task quiet;
  quiet.w = w;
  ctx.task = &quiet;
  ctx.lines = std::make_unique<session_lines>();
  for (const auto& l : loop_lines) test::run_session_line(l, w);
  bench::CountedLoop counted(state, "ForLoopOutsideATask");
  for (auto _ : state) test::run_session_line("LOOP", w);
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ForLoopOutsideATask)->Unit(benchmark::kMillisecond);

void BM_ForLoopInsideATask(benchmark::State& state) {
  ws_context ctx(1 << 22);
  ws* w = ctx.block();
  clear_ws(w);
  ctx.lines = std::make_unique<session_lines>();
  null_sink sink;
  bool done = false;
  bench_task t(&sink, w, [&](bench_task& self) {
    for (const auto& l : loop_lines) test::run_session_line(l, w);
    self.Suspend();
    while (!done) {
      test::run_session_line("LOOP", w);
      self.Suspend();
    }
  });
  t.start_thread();
  {
    bench::CountedLoop counted(state, "ForLoopInsideATask");
    for (auto _ : state) {
      t.Resume();
      // The polls give way every 12 ticks: the main side lets the task run on.
      while (t.state() == apl_task::thread_state::ready || t.state() == apl_task::thread_state::suspended) {
        if (t.state() == apl_task::thread_state::suspended) {
          apl_task::spend_time();
          if (t.state() == apl_task::thread_state::suspended) break;
        }
        if (t.state() == apl_task::thread_state::ready) t.Resume();
      }
    }
  }
  done = true;
  t.Resume();
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ForLoopInsideATask)->Unit(benchmark::kMillisecond);

void BM_CSendCharacters(benchmark::State& state) {
  ws_context ctx(1 << 20);
  clear_ws(ctx.block());
  null_sink sink;
  constexpr int per_pass = 1000000;
  bool done = false;
  bench_task t(&sink, ctx.block(), [&](bench_task& self) {
    while (!done) {
      for (int i = 0; i < per_pass; ++i) self.csend(i % 71 == 70 ? 13 : static_cast<uint8_t>(97 + i % 26));
      self.FlushBuffer();
      self.Suspend();
    }
  });
  t.start_thread();
  for (auto _ : state) {
    while (t.state() != apl_task::thread_state::suspended || apl_task::spend_time() == 0) {
    }
    t.Resume();
  }
  done = true;
  state.SetItemsProcessed(state.iterations() * per_pass);
}
BENCHMARK(BM_CSendCharacters)->Unit(benchmark::kMillisecond);

}  // namespace

KOVA_BENCHMARK_MAIN();
