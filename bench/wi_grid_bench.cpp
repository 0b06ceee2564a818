// The Grid object offscreen: setting `value` of a block from a numeric matrix and querying
// it back, at 100 000 and 200 000 cells (one visit a cell, and two); inserting 100 rows
// into a 20-column grid whose cells all have records, at 5 000 and 10 000 rows (each
// cell moves at most once). The first two are counted in instructions too
// (bench/callgrind_counts.py).
#include <benchmark/benchmark.h>

#include <numeric>
#include <string>
#include <vector>

#include "instruction_count.h"
#include "offscreen_main.h"
#include "widgets/controls/application.h"
#include "wi/grid/qwi_grid.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {
namespace {

using V = std::vector<uint8_t>;

V text(const char* s) { return qwi::text_image(qwi::display_to_internal(s)); }
V iota(int32_t n) {
  std::vector<int32_t> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 1);
  return qwi::ints_image(v, {uint32_t(n)});
}

// A Form with a Grid of `rows` data rows and `cols` data columns.
struct grid_fixture {
  QwiSystem sys{nullptr};
  QwiGrid* grid = nullptr;
  grid_fixture(int32_t rows, int32_t cols) {
    install_window_controls();
    install_qt_window_widgets();
    install_grid_objects();
    sys.QwiNew(qwi::display_to_internal("F").c_str(), "", text("Form").data());
    sys.QwiNew(qwi::display_to_internal("F").c_str(), qwi::display_to_internal("G").c_str(), text("Grid").data());
    auto* f = dynamic_cast<QwiObj*>(sys.child(qwi::display_to_internal("F").c_str()));
    grid = dynamic_cast<QwiGrid*>(f->child(qwi::display_to_internal("G").c_str()));
    set("rows", qwi::ints_image({rows}, {}));
    set("cols", qwi::ints_image({cols}, {}));
  }
  ~grid_fixture() { sys.DeleteYourself(); }
  int set(const char* name, const V& v) { return grid->SetProperty(qwi::find_property_id(name), v.data()); }
  // (⍳rows)(⍳cols), with the values matrix when given.
  static V block(int32_t rows, int32_t cols, const V* values) {
    std::vector<V> items{iota(rows), iota(cols)};
    if (values) items.push_back(*values);
    return qwi::nested_image(items, {uint32_t(items.size())});
  }
};

V matrix(int32_t rows, int32_t cols) {
  std::vector<int32_t> m(size_t(rows) * size_t(cols));
  std::iota(m.begin(), m.end(), 0);
  return qwi::ints_image(m, {uint32_t(rows), uint32_t(cols)});
}

void BM_SetValueBlock(benchmark::State& state) {
  const auto rows = int32_t(state.range(0) / 100);
  grid_fixture f(rows, 100);
  const V m = matrix(rows, 100);
  const V arg = grid_fixture::block(rows, 100, &m);
  kova::bench::CountedLoop counted(state, "SetValueBlock/" + std::to_string(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.set("value", arg));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetValueBlock)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_QueryValueBlock(benchmark::State& state) {
  const auto rows = int32_t(state.range(0) / 100);
  grid_fixture f(rows, 100);
  const V m = matrix(rows, 100);
  f.set("value", grid_fixture::block(rows, 100, &m));
  const V arg = grid_fixture::block(rows, 100, nullptr);
  kova::bench::CountedLoop counted(state, "QueryValueBlock/" + std::to_string(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.set("value", arg));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueryValueBlock)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_InsertRows(benchmark::State& state) {
  const auto rows = int32_t(state.range(0));
  grid_fixture f(rows, 20);
  const V m = matrix(rows, 20);
  f.set("value", grid_fixture::block(rows, 20, &m));
  // 100 rows spread through the grid, and the same rows afterwards to take them out.
  std::vector<int32_t> at(100), added(100);
  for (int32_t k = 0; k < 100; ++k) {
    at[size_t(k)] = 1 + k * (rows / 100);
    added[size_t(k)] = at[size_t(k)] + k;
  }
  const V insert = qwi::ints_image(at, {100});
  const V remove = qwi::ints_image(added, {100});
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.set("insertrows", insert));
    state.PauseTiming();
    f.set("deleterows", remove);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertRows)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kova

int main(int argc, char** argv) { return kova::bench::run_offscreen(argc, argv); }
