// Calls per second of a one-line defined function: the line R←R+F 1,
// tokenised once and copied into a fresh block for each run as a defined
// function's line is, with F a function whose one line is R←X.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/support/function_fixture.h"
#include "core/clear.h"
#include "core/task_io.h"
#include "eval/state_indicator.h"

namespace {

using namespace kova;

struct quiet_task : task_io {
  void linein(const uint8_t** text, int32_t* length) override {
    *text = nullptr;
    *length = -1;
  }
  int cget() override { return 3; }
  void csend(uint8_t c) override { w->out_indent = c == 13 ? 0 : static_cast<uint16_t>(w->out_indent + 1); }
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
};

void BM_defined_call(benchmark::State& state) {
  ws_context ctx(1 << 20);
  ws* w = ctx.block();
  clear_ws(w);
  quiet_task task;
  task.w = w;
  ctx.task = &task;
  if (!test::define_function("F", {"R←F X", 1, true, 0, {"R←X"}, {}, false}, w)) {
    state.SkipWithError("the function does not tokenise");
    return;
  }
  test::run_session_line("R←0", w);
  const uint32_t line = test::tokenise("R←R+F 1", w);
  if (line == 0) {
    state.SkipWithError("not an executable line");
    return;
  }
  std::vector<uint8_t> stored(w->at(line), w->at(line) + blk_length(w, line));
  mgarb(line, w);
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
  if (!si_empty(w)) state.SkipWithError("the state indicator is not empty");
}

}  // namespace

BENCHMARK(BM_defined_call)->Iterations(1000000);

BENCHMARK_MAIN();
