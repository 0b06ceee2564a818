// The array editor against plain code in the same run:
//   - opening a 1000 × 1000 float matrix in the grid up to its first paint, beside filling
//     a QTableView's model with the same numbers and painting the view (both 640 × 480);
//   - drawing a screenful of that grid at the bottom-right corner beside the top-left (also
//     counted in instructions under callgrind, bench/callgrind_counts.py);
//   - widening a boolean copy of 10 000 000 elements to integer, beside a loop that turns
//     the same bits into 32-bit integers;
//   - compacting a nested copy of 100 000 items all held apart (RebuildNest), beside
//     copying the same items into one block with memcpy (both counted in instructions).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/primitives.h"
#include "instruction_count.h"
#include "offscreen_main.h"
#include "ide/editors/array_grid.h"
#include "ide/editors/array_working_copy.h"
#include "marshal/marshal.h"
#include "platform/application.h"
#include "platform/window.h"

namespace {

using kova::ide::ArrayWorkingCopy;
using kova::ide::block_data;
using kova::ide::set_block_word;
namespace blk = kova::ide::blk;

constexpr uint32_t kBits = 10'000'000;
constexpr uint32_t kItems = 100'000;

std::vector<uint8_t> boolean_vector() {
  std::vector<uint8_t> b(16 + 4 * ((kBits + 31) / 32));
  set_block_word(b.data(), blk::length, static_cast<uint32_t>(b.size()));
  b[blk::type] = kova::ty::boolean;
  b[blk::rank4] = 4;
  set_block_word(b.data(), blk::shape, kBits);
  for (size_t i = 16; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 37);
  return b;
}

void BM_PromoteBooleanToInteger(benchmark::State& state) {
  std::vector<uint8_t> source = boolean_vector();
  ArrayWorkingCopy copy;
  for (auto _ : state) {
    state.PauseTiming();
    copy.TakeCopy(source.data());
    state.ResumeTiming();
    benchmark::DoNotOptimize(copy.PromoteArrayType(kova::ty::integer));
  }
}
BENCHMARK(BM_PromoteBooleanToInteger)->Unit(benchmark::kMillisecond);

void BM_PlainBitsToIntegers(benchmark::State& state) {
  std::vector<uint8_t> source = boolean_vector();
  for (auto _ : state) {
    auto* out = static_cast<int32_t*>(std::malloc(16 + 4 * static_cast<size_t>(kBits)));
    const uint8_t* words = source.data() + 16;
    for (uint32_t i = 0; i < kBits; ++i) {
      uint32_t w;
      std::memcpy(&w, words + 4 * (i / 32), 4);
      out[4 + i] = static_cast<int32_t>((w >> (31 - i % 32)) & 1);
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
}
BENCHMARK(BM_PlainBitsToIntegers)->Unit(benchmark::kMillisecond);

// A nested vector of integer scalars, each then replaced by a two-element vector apart;
// `items` receives where each item apart lies.
void make_tagged(ArrayWorkingCopy& copy, std::vector<const uint8_t*>& items) {
  std::vector<uint8_t> b(16 + 4 * kItems + 16 * kItems);
  set_block_word(b.data(), blk::length, static_cast<uint32_t>(b.size()));
  b[blk::type] = kova::ty::nested;
  b[blk::rank4] = 4;
  set_block_word(b.data(), blk::shape, kItems);
  for (uint32_t i = 0; i < kItems; ++i) {
    uint32_t at = 16 + 4 * kItems + 16 * i;
    set_block_word(b.data() + 16, 4 * i, at);
    kova::return_integer_scalar(b.data() + at, static_cast<int32_t>(i));
  }
  copy.TakeCopy(b.data());
  // The integer vector 1 2.
  uint8_t pair[24] = {};
  set_block_word(pair, blk::length, sizeof pair);
  pair[blk::type] = kova::ty::integer;
  pair[blk::rank4] = 4;
  set_block_word(pair, blk::shape, 2);
  set_block_word(pair, blk::shape + 4, 1);
  set_block_word(pair, blk::shape + 8, 2);
  items.resize(kItems);
  for (uint32_t i = 0; i < kItems; ++i) {
    copy.ReplaceItem(i, pair);
    items[i] = copy.ItemAt(i);
  }
}

// Both cases make the same tagged copy before each round, untimed and uncounted, so that
// both read the same items in the same state of the caches: written by the editing that
// placed them apart, not copied by the round before.
void BM_RebuildNestTagged(benchmark::State& state) {
  ArrayWorkingCopy copy;
  std::vector<const uint8_t*> items;
  kova::bench::CountedLoop counted(state, "RebuildNestTagged");
  for (auto _ : state) {
    state.PauseTiming();
    {
      kova::bench::Uncounted setup;
      make_tagged(copy, items);
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(copy.RebuildNest());
  }
}
BENCHMARK(BM_RebuildNestTagged)->Unit(benchmark::kMillisecond);

void BM_MemcpyItems(benchmark::State& state) {
  ArrayWorkingCopy copy;
  std::vector<const uint8_t*> items;
  uint8_t* out = nullptr;
  kova::bench::CountedLoop counted(state, "MemcpyItems");
  for (auto _ : state) {
    state.PauseTiming();
    {
      kova::bench::Uncounted setup;
      std::free(out);  // as the rebuilt copy of the round before goes in make_tagged
      make_tagged(copy, items);
    }
    state.ResumeTiming();
    out = static_cast<uint8_t*>(std::malloc(16 + 4 * kItems + 24 * kItems));
    size_t at = 16 + 4 * kItems;
    for (uint32_t i = 0; i < kItems; ++i) {
      std::memcpy(out + at, items[i], 24);
      set_block_word(out + 16, 4 * i, static_cast<uint32_t>(at));
      at += 24;
    }
    benchmark::DoNotOptimize(out);
  }
  std::free(out);
}
BENCHMARK(BM_MemcpyItems)->Unit(benchmark::kMillisecond);

// --- The grid --------------------------------------------------------------------------

constexpr uint32_t kSide = 1000;

// Numbers of the same few lengths everywhere, so that the two corners draw texts alike.
double matrix_value(uint32_t i) { return 100.125 + (i % 97) * 0.25; }

std::vector<uint8_t> float_matrix() {
  std::vector<uint8_t> b(20 + 8 * static_cast<size_t>(kSide) * kSide);
  set_block_word(b.data(), blk::length, static_cast<uint32_t>(b.size()));
  b[blk::type] = kova::ty::floating;
  b[blk::rank4] = 8;
  set_block_word(b.data(), blk::shape, kSide);
  set_block_word(b.data(), blk::shape + 4, kSide);
  for (uint32_t i = 0; i < kSide * kSide; ++i) {
    double v = matrix_value(i);
    std::memcpy(b.data() + 20 + 8 * static_cast<size_t>(i), &v, 8);
  }
  return b;
}

// The grid host in a window, 640 by 480 pixels of tab control and grid.
struct GridWindow {
  LWindow* window;
  TTabControl* tabs;
  kova::ide::ArrayGridHost* host;
  std::vector<uint8_t> matrix = float_matrix();
  GridWindow() {
    window = new LWindow(Rect{40, 40, 520, 680}, "Bench", windAttr_Enabled | windAttr_Targetable, nullptr);
    window->Show();
    window->Select();
    tabs = new TTabControl(static_cast<TComponent*>(nullptr));
    tabs->PutInside(window);
    tabs->PlaceInSuperFrameAt(0, 0, false);
    tabs->ResizeFrameTo(640, 480, false);
    host = new kova::ide::ArrayGridHost(nullptr, tabs);
    host->mGridFont.Size = 12;
  }
  void Open() {
    host->TakeCopy(matrix.data());
    host->SetupGrid();
    window->UpdatePort();
  }
  void ScrollTo(bool farCorner) {
    TDrawGrid* grid = host->ArrayGrid;
    SDimension32 image;
    grid->GetImageSize(image);
    grid->ScrollPinnedImageTo(farCorner ? image.width : 0, farCorner ? image.height : 0, false);
    window->UpdatePort();
  }
};

GridWindow& Window() {
  static GridWindow* w = new GridWindow;
  return *w;
}

void BM_OpenFloatMatrixToFirstPaint(benchmark::State& state) {
  GridWindow& w = Window();
  for (auto _ : state) {
    w.Open();
    state.PauseTiming();
    w.host->ResetGrid();
    w.host->Release();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenFloatMatrixToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_BaselineQTableViewFillAndPaint(benchmark::State& state) {
  QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    auto* model = new QStandardItemModel(kSide, kSide);
    for (uint32_t row = 0; row < kSide; ++row)
      for (uint32_t col = 0; col < kSide; ++col)
        model->setItem(static_cast<int>(row), static_cast<int>(col),
                       new QStandardItem(QString::number(matrix_value(row * kSide + col))));
    QTableView view;
    view.setModel(model);
    view.resize(640, 480);
    view.render(&image);
    benchmark::DoNotOptimize(image.bits());
    state.PauseTiming();
    view.setModel(nullptr);
    delete model;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BaselineQTableViewFillAndPaint)->Unit(benchmark::kMillisecond);

// Arg 0: the top-left corner; 1: the bottom-right one.
void BM_DrawFloatScreenful(benchmark::State& state) {
  GridWindow& w = Window();
  if (w.host->ArrayGrid == nullptr) w.Open();
  w.ScrollTo(state.range(0) != 0);
  kova::bench::CountedLoop counted(state, "DrawFloatScreenful/" + std::to_string(state.range(0)));
  for (auto _ : state) w.host->ArrayGrid->Draw(nullptr);
}
BENCHMARK(BM_DrawFloatScreenful)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return kova::bench::run_offscreen(argc, argv); }
