// A string grid of 1 000 rows by 1 000 columns (an image of 64 000 by 24 000 pixels) shown
// in a window, 640 by 480 pixels of it, against baselines in the same run:
//   - filling all 1 000 000 cells through Cells, beside allocating 1 000 000 short strings
//     with new: cells outside the frame cost no drawing;
//   - drawing a screenful, MouseToCell and a click, at the bottom-right corner beside the
//     same at the top-left;
//   - moving column 2 to the end, beside a memmove of the cell table (also counted in
//     instructions under callgrind, bench/callgrind_counts.py).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "instruction_count.h"
#include "offscreen_main.h"
#include "platform/application.h"
#include "platform/window.h"
#include "widgets/text/string_grid.h"

namespace {

constexpr int kRows = 1000;
constexpr int kCols = 1000;

// Short texts, a thousand of them, so that the writes copy real strings.
const std::vector<AnsiString>& Texts() {
  static const std::vector<AnsiString> texts = [] {
    std::vector<AnsiString> t;
    for (int i = 0; i < 1000; ++i) t.emplace_back(("c" + std::to_string(i)).c_str());
    return t;
  }();
  return texts;
}

struct BigGrid {
  LWindow* window;
  TStringGrid* grid;
  BigGrid() {
    window = new LWindow(Rect{40, 40, 540, 740}, "Bench", windAttr_Enabled | windAttr_Targetable, nullptr);
    window->Show();
    window->Select();
    grid = new TStringGrid(nullptr);
    grid->PutInside(window);
    grid->PlaceInSuperFrameAt(0, 0, false);
    grid->ResizeFrameTo(640, 480, false);
    grid->RowCount = kRows;
    grid->ColCount = kCols;
    Fill();
    window->UpdatePort();
  }
  void Fill() {
    const auto& texts = Texts();
    for (int col = 0; col < kCols; ++col)
      for (int row = 0; row < kRows; ++row) grid->Cells[col][row] = texts[size_t(row + col) % texts.size()];
  }
  // The top-left (false) or bottom-right (true) corner in the frame.
  void ScrollTo(bool farCorner) {
    SDimension32 image;
    grid->GetImageSize(image);
    if (farCorner)
      grid->ScrollPinnedImageTo(image.width, image.height, false);
    else
      grid->ScrollPinnedImageTo(0, 0, false);
    window->UpdatePort();
  }
  // An image point inside the first scrolling cell shown, or inside the last cell.
  SPoint32 Target(bool farCorner) {
    SDimension32 image;
    grid->GetImageSize(image);
    return farCorner ? SPoint32{image.width - 20, image.height - 10} : SPoint32{64 + 20, 24 + 10};
  }
};

BigGrid& Grid() {
  static BigGrid* grid = new BigGrid;
  return *grid;
}

// Each fill starts from empty cells, so that it makes every string anew.
void BM_FillAllCells(benchmark::State& state) {
  BigGrid& g = Grid();
  g.ScrollTo(false);
  for (auto _ : state) {
    state.PauseTiming();
    g.grid->ColCount = 1;
    g.grid->ColCount = kCols;
    state.ResumeTiming();
    g.Fill();
  }
  state.counters["cells"] = double(kRows) * kCols;
}
BENCHMARK(BM_FillAllCells)->Unit(benchmark::kMillisecond);

void BM_BaselineNewShortStrings(benchmark::State& state) {
  const auto& texts = Texts();
  std::vector<AnsiString*> strings(size_t(kRows) * kCols);
  // Once beforehand, so that the heap has grown as the grid's has: no run pays for new pages.
  for (size_t i = 0; i < strings.size(); ++i) strings[i] = new AnsiString(texts[i % texts.size()]);
  for (AnsiString* s : strings) delete s;
  for (auto _ : state) {
    for (size_t i = 0; i < strings.size(); ++i) strings[i] = new AnsiString(texts[i % texts.size()]);
    benchmark::DoNotOptimize(strings.data());
    state.PauseTiming();
    for (AnsiString* s : strings) delete s;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BaselineNewShortStrings)->Unit(benchmark::kMillisecond);

// Arg 0: the top-left corner; 1: the bottom-right one.
void BM_DrawScreenful(benchmark::State& state) {
  BigGrid& g = Grid();
  g.ScrollTo(state.range(0) != 0);
  for (auto _ : state) g.grid->Draw(nullptr);
}
BENCHMARK(BM_DrawScreenful)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MouseToCell(benchmark::State& state) {
  BigGrid& g = Grid();
  bool far = state.range(0) != 0;
  g.ScrollTo(far);
  SPoint32 p = g.Target(far);
  int col = 0, row = 0;
  for (auto _ : state) {
    g.grid->MouseToCell(p.h, p.v, col, row);
    benchmark::DoNotOptimize(col + row);
  }
  state.counters["row"] = row;
}
BENCHMARK(BM_MouseToCell)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// A click on a cell: it is selected alone (and drawn again at the next update).
void BM_Click(benchmark::State& state) {
  BigGrid& g = Grid();
  bool far = state.range(0) != 0;
  g.ScrollTo(far);
  SMouseDownEvent click;
  g.grid->ImageToLocalPoint(g.Target(far), click.whereLocal);
  click.wherePort = click.whereLocal;
  g.grid->LocalToPortPoint(click.wherePort);
  for (auto _ : state) {
    g.grid->ClickSelf(click);
    g.window->UpdatePort();
  }
  state.counters["row"] = static_cast<double>(g.grid->GetProperty_Row());
}
BENCHMARK(BM_Click)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Arg 0: the grid shows; the move leaves the whole grid to the window's next update;
// 1: the grid is hidden, so only the cells, sizes and selection move; 2: shown, and each
// move followed by that update (a screenful drawn per move).
void BM_MoveColumnTwoToTheEnd(benchmark::State& state) {
  BigGrid& g = Grid();
  g.grid->Selection = TGridRect{-1, -1, -1, -1};
  g.ScrollTo(false);
  g.window->UpdatePort();
  if (state.range(0) == 1) g.grid->Hide();
  {
    kova::bench::CountedLoop counted(state, "MoveColumnTwoToTheEnd/" + std::to_string(state.range(0)));
    for (auto _ : state) {
      g.grid->MoveColumn(3, kCols + 1);
      if (state.range(0) == 2) g.window->UpdatePort();
    }
  }
  g.grid->Show();
  g.window->UpdatePort();
}
BENCHMARK(BM_MoveColumnTwoToTheEnd)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_BaselineMemmoveOfTheCellTable(benchmark::State& state) {
  std::vector<uint8_t> table(size_t(kRows) * kCols * sizeof(TDGCellData), 1);
  kova::bench::CountedLoop counted(state, "BaselineMemmoveOfTheCellTable");
  for (auto _ : state) {
    std::memmove(table.data(), table.data() + sizeof(TDGCellData), table.size() - sizeof(TDGCellData));
    benchmark::DoNotOptimize(table.data());
  }
}
BENCHMARK(BM_BaselineMemmoveOfTheCellTable)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return kova::bench::run_offscreen(argc, argv); }
