// The window objects' standard classes from APL against the widgets behind
// them in C++ (offscreen): a List's "list" of 100 000 items set and read
// back, against filling the same `TListBox`'s string list with the items
// and reading them back. The APL side runs through a local task, as a
// session line runs.
#include <memory>
#include <string>
#include <vector>

#include "wi_apl_side.h"
#include "core/values.h"
#include "widgets/controls/form.h"
#include "widgets/controls/list_box.h"

namespace {

using namespace kova;

constexpr int items = 100000;


// One interpreter with its window objects (bench/wi_apl_side.h).
bench_wi::apl_side& apl() {
  static bench_wi::apl_side* slot = nullptr;
  return bench_wi::side(slot, 1 << 26, std::vector<std::string>{std::string("'F' ⎕WI 'New' 'Form'"), std::string("'F.L' ⎕WI 'New' 'List'"),
                                 "M←(" + std::to_string(items) + " 4⍴'item'),'0123456789'[1+⍉10 10 10 10 10 10⊤⍳" + std::to_string(items) + "]"});
}

// The List's widget behind F.L.
TListBox* list_widget() {
  auto* sys = dynamic_cast<QwiSystem*>(apl().task->system_object);
  auto* f = sys ? sys->child(qwi::display_to_internal("F").c_str()) : nullptr;
  auto* l = f ? dynamic_cast<QwiVisbase*>(f->child(qwi::display_to_internal("L").c_str())) : nullptr;
  return l ? dynamic_cast<TListBox*>(qt_widget_control(l->widget())) : nullptr;
}

void BM_apl_list(benchmark::State& state) {
  bench_wi::apl_side& side = apl();
  TListBox* list = list_widget();
  if (!list) {
    state.SkipWithError("the list was not made with its widget");
    return;
  }
  for (auto _ : state) {
    side.run("'F.L' ⎕WI 'list' M");
    side.run("R←'F.L' ⎕WI 'list'");
  }
  if (list->Items->GetProperty_Count() != items) state.SkipWithError("the list does not hold the items");
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_cpp_list(benchmark::State& state) {
  auto* form = new TForm(nullptr);
  auto* list = new TListBox(form);
  list->Parent = static_cast<LView*>(form);
  // The same texts: "item" and the number in six digits.
  std::vector<std::string> texts;
  for (int i = 1; i <= items; ++i) {
    std::string n = std::to_string(i);
    texts.push_back("item" + std::string(6 - n.size(), '0') + n);
  }
  size_t seen = 0;
  for (auto _ : state) {
    TStrings* strings = list->Items;
    strings->Clear();
    for (const std::string& t : texts) strings->Add(AnsiString(t.data(), int(t.size())));
    std::vector<std::string> back;
    back.reserve(size_t(items));
    const int n = strings->GetProperty_Count();
    for (int i = 0; i < n; ++i) {
      const AnsiString& s = strings->GetProperty_StringByIndex(i);
      back.emplace_back(s.c_str(), size_t(s.Length()));
    }
    seen += back.size();
  }
  benchmark::DoNotOptimize(seen);
  delete form;
  state.SetItemsProcessed(state.iterations() * items);
}

}  // namespace

BENCHMARK(BM_apl_list)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_list)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return kova::bench_wi::run_benchmarks(argc, argv); }
