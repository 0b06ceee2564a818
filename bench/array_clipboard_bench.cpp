// The array editor's clipboard against plain code in the same run, on a 1000 × 1000
// integer selection:
//   - copying it (the float matrix built from the selection, put on the clipboard as the
//     array image and as tab-separated text that the task converts), beside writing the
//     same tab-separated text with std::to_chars;
//   - pasting it back over an integer copy (the image read from the clipboard, checked,
//     and every cell stored), beside reading the same text with std::from_chars.
// The clipboard is the layer's in-memory store, so that the figures are the editor's and
// not the window system's. The loops are also counted in instructions under callgrind
// (bench/callgrind_counts.py).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/clear.h"
#include "core/primitives.h"
#include "eval/eval_hooks.h"
#include "instruction_count.h"
#include "ide/editors/array_clipboard.h"
#include "ide/editors/array_working_copy.h"
#include "platform/clipboard.h"
#include "task/apl_task.h"
#include "task/session_sink.h"
#include "wi/host/host_clipboard.h"

namespace {

using kova::ide::ArrayWorkingCopy;
namespace blk = kova::ide::blk;

constexpr uint32_t kSide = 1000;

struct quiet_sink : kova::session_sink {
  void append(const uint8_t*, size_t, bool) override {}
  void caret_line(std::vector<uint8_t>& line) override { line.clear(); }
  void fake_syscmd(kova::apl_task&, const std::vector<uint8_t>&) override {}
  int one_keystroke(kova::apl_task&) override { return 3; }
  bool poll_input(kova::apl_task&, int) override { return false; }
};

// A task over a clear workspace of its own, which converts arrays to text.
struct export_task {
  export_task() : ctx((kova::install_eval_hooks(), 1u << 20)), task(&sink, (kova::clear_ws(ctx.block()), ctx.block())) {}
  quiet_sink sink;
  kova::ws_context ctx;
  kova::apl_task_local task;
};

export_task& the_task() {
  static export_task t;
  return t;
}

int32_t value_at(uint32_t i) { return int32_t(i * 7919u % 200000u) - 100000; }

// The 1000 × 1000 integer matrix as a working copy's block.
std::vector<uint8_t> integer_matrix() {
  std::vector<uint8_t> b(20 + 4 * size_t(kSide) * kSide);
  kova::ide::set_block_word(b.data(), blk::length, uint32_t(b.size()));
  b[blk::type] = kova::ty::integer;
  b[blk::rank4] = 8;
  kova::ide::set_block_word(b.data(), blk::shape, kSide);
  kova::ide::set_block_word(b.data(), blk::shape + 4, kSide);
  for (uint32_t i = 0; i < kSide * kSide; ++i) {
    const int32_t v = value_at(i);
    std::memcpy(b.data() + 20 + 4 * size_t(i), &v, 4);
  }
  return b;
}

// The copy as the grid shows a matrix: one fixed row and column.
void take(ArrayWorkingCopy& copy, const std::vector<uint8_t>& block) {
  copy.TakeCopy(block.data());
  copy.mFixedRows = copy.mFixedCols = 1;
}

void BM_CopySelection(benchmark::State& state) {
  LMemoryClipboard store;
  UScrap::SetStore(&store);
  const std::vector<uint8_t> matrix = integer_matrix();
  ArrayWorkingCopy copy;
  take(copy, matrix);
  kova::bench::CountedLoop counted(state, "CopySelection");
  for (auto _ : state) {
    kova::array_image block;
    kova::ide::MakeCopiedBlock(copy, 0, kSide - 1, 0, kSide - 1, block);
    benchmark::DoNotOptimize(kova::write_array_to_clipboard(block.get(), &the_task().task));
  }
  state.counters["text_bytes"] = double(UScrap::GetData(kova::flavour_text));
  UScrap::SetStore(nullptr);
}
BENCHMARK(BM_CopySelection)->Unit(benchmark::kMillisecond);

// The same text, rows ending in CR, written with std::to_chars.
void BM_TextWithToChars(benchmark::State& state) {
  kova::bench::CountedLoop counted(state, "TextWithToChars");
  for (auto _ : state) {
    std::string text(size_t(kSide) * kSide * 12, '\0');
    char* p = text.data();
    for (uint32_t row = 0; row < kSide; ++row) {
      for (uint32_t col = 0; col < kSide; ++col) {
        if (col > 0) *p++ = '\t';
        p = std::to_chars(p, p + 12, value_at(row * kSide + col)).ptr;
      }
      *p++ = '\r';
    }
    text.resize(size_t(p - text.data()));
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_TextWithToChars)->Unit(benchmark::kMillisecond);

void BM_PasteSelection(benchmark::State& state) {
  LMemoryClipboard store;
  UScrap::SetStore(&store);
  const std::vector<uint8_t> matrix = integer_matrix();
  ArrayWorkingCopy copy;
  take(copy, matrix);
  {
    kova::array_image block;
    kova::ide::MakeCopiedBlock(copy, 0, kSide - 1, 0, kSide - 1, block);
    kova::write_array_to_clipboard(block.get(), &the_task().task);
  }
  kova::bench::CountedLoop counted(state, "PasteSelection");
  for (auto _ : state) {
    state.PauseTiming();
    {
      kova::bench::Uncounted setup;
      take(copy, matrix);
    }
    state.ResumeTiming();
    kova::array_image array;
    kova::get_array_from_clipboard(array);
    kova::ide::PlacedArray placed;
    benchmark::DoNotOptimize(kova::ide::PlaceArray(copy, array.get(), 0, 0, placed));
  }
  UScrap::SetStore(nullptr);
}
BENCHMARK(BM_PasteSelection)->Unit(benchmark::kMillisecond);

// The text read back into integers with std::from_chars.
void BM_TextWithFromChars(benchmark::State& state) {
  std::string text;
  for (uint32_t row = 0; row < kSide; ++row) {
    for (uint32_t col = 0; col < kSide; ++col) {
      if (col > 0) text += '\t';
      text += std::to_string(value_at(row * kSide + col));
    }
    text += '\r';
  }
  std::vector<int32_t> out(size_t(kSide) * kSide);
  kova::bench::CountedLoop counted(state, "TextWithFromChars");
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (int32_t& v : out) {
      p = std::from_chars(p, end, v).ptr;
      ++p;  // the tab or the CR
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_TextWithFromChars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
