// Lines per second of the line evaluator: short scalar lines tokenised and
// run as the session runs them (output kept by a front end that only counts
// it), and the evaluation alone of a line tokenised once.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/clear.h"
#include "eval/evaluator.h"
#include "core/heap.h"
#include "eval/tokeniser.h"
#include "core/workspace.h"
#include "host/charset.h"
#include "core/task_io.h"
#include "interpreter_bench_main.h"

namespace {

using namespace kova;

struct counting_task : task_io {
  void linein(const uint8_t** text, int32_t* length) override {
    *text = nullptr;
    *length = -1;
  }
  int cget() override { return 3; }
  void csend(uint8_t c) override {
    ++sent;
    w->out_indent = c == 13 ? 0 : static_cast<uint16_t>(w->out_indent + 1);
  }
  void msgout(const uint8_t* text, size_t length) override {
    for (size_t i = 0; i < length; ++i) csend(text[i]);
  }
  void ascii_line_send(const uint8_t* text, size_t length) override { msgout(text, length); }
  void get_cur_line(const uint8_t** text, size_t* length) override {
    *text = nullptr;
    *length = 0;
  }
  void flush_buffer() override {}
  int check_event_attention() override { return 0; }
  int set_attention(int) override { return 0; }
  [[noreturn]] void off(int status) override { throw task_ended{status}; }
  ws* w = nullptr;
  long sent = 0;
};

struct session {
  session() : ctx(1 << 20) {
    clear_ws(ctx.block());
    task.w = ctx.block();
    ctx.task = &task;
  }
  ws* w() { return ctx.block(); }
  ws_context ctx;
  counting_task task;
};

std::vector<uint8_t> internal(const char* utf8) { return utf8_to_internal(utf8).text; }

// Tokenise and run each line of a small script, round and round.
void BM_session_lines(benchmark::State& state) {
  session s;
  const std::vector<std::vector<uint8_t>> script = {
      internal("1+2"), internal("X←5"), internal("X×2"), internal("-3"), internal("2×3 4"),
      internal("X←X+1"), internal("(1+2)×3"), internal("1⋄2"),
  };
  size_t i = 0;
  for (auto _ : state) {
    const auto& line = script[i++ % script.size()];
    if (lexcal(line.data(), static_cast<uint32_t>(line.size()), s.w()) == 4) syntax(mode::new_line, s.w());
  }
  state.SetItemsProcessed(state.iterations());
  benchmark::DoNotOptimize(s.task.sent);
}
BENCHMARK(BM_session_lines);

// The evaluation alone: one line tokenised once, copied into a fresh block
// for each run as a defined function's line is.
void BM_evaluate_line(benchmark::State& state, const char* text) {
  session s;
  ws* w = s.w();
  const auto setup = internal("X←0");
  if (lexcal(setup.data(), static_cast<uint32_t>(setup.size()), w) == 4) syntax(mode::new_line, w);
  const auto line = internal(text);
  if (lexcal(line.data(), static_cast<uint32_t>(line.size()), w) != 4) {
    state.SkipWithError("not an executable line");
    return;
  }
  std::vector<uint8_t> stored(w->at(w->next_line), w->at(w->next_line) + blk_length(w, w->next_line));
  mgarb(w->next_line, w);
  w->next_line = 0;
  stored[1] &= 0x1a;  // the copy holds no symbol uses
  for (auto _ : state) {
    const uint32_t b = heap_alloc(stored.size(), w);
    set_owner(w, b, offsetof(ws, next_line), owner::word);
    std::memcpy(w->at(b + 1), stored.data() + 1, 3);
    std::memcpy(w->at(b + 8), stored.data() + 8, stored.size() - 8);
    *w->at(b) = 0;
    w->next_line = b;
    syntax(mode::new_line, w);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_evaluate_line, one_plus_two, "1+2");
BENCHMARK_CAPTURE(BM_evaluate_line, assign_increment, "X←X+1");
BENCHMARK_CAPTURE(BM_evaluate_line, vector_times, "2×3 4");
BENCHMARK_CAPTURE(BM_evaluate_line, parenthesised, "(1+2)×3");

}  // namespace

KOVA_BENCHMARK_MAIN();
