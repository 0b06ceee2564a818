// The Tree and Combo window objects from APL, with their widgets behind
// them, against the framework in C++ (offscreen): a Tree of 100 000 nodes
// (one root with the rest as its children) set by one "list", then read by
// getinfo ('label' 1 ¯1), against building the same `TTreeNodes` and
// reading their texts; a "list" of 100 000 items set and read on a Combo,
// against filling the same `TComboBox` with them and reading them back. The APL
// side runs through a local task, as a session line runs.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "wi_apl_side.h"
#include "core/values.h"
#include "widgets/controls/form.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/tree_view.h"
#include "widgets/core/string_list.h"

namespace {

using namespace kova;

constexpr int nodes = 100000;
constexpr int items = 100000;


// One interpreter with its window objects (bench/wi_apl_side.h).
bench_wi::apl_side& apl() {
  static bench_wi::apl_side* slot = nullptr;
  return bench_wi::side(slot, 1 << 27, std::vector<std::string>{std::string("'F' ⎕WI 'New' 'Form'"), std::string("'F.T' ⎕WI 'New' 'Tree'"),
          std::string("'F.C' ⎕WI 'New' 'Combo'"), "N←" + std::to_string(nodes), std::string("R←(N,3)⍴0"),
          std::string("R[;1]←⍳N"), std::string("R[;2]←1,(N-1)⍴2"), std::string("R[;3]←⍕¨⍳N"),
          "L←∊(⍕¨⍳" + std::to_string(items) + "),¨⎕TC[2]", std::string("L←¯1↓L")});
}

QwiVisbase* object(const char* dotted_child) {
  auto* sys = dynamic_cast<QwiSystem*>(apl().task->system_object);
  auto* f = sys ? sys->child(qwi::display_to_internal("F").c_str()) : nullptr;
  return f ? dynamic_cast<QwiVisbase*>(f->child(qwi::display_to_internal(dotted_child).c_str())) : nullptr;
}

void BM_apl_tree(benchmark::State& state) {
  apl();
  for (auto _ : state) {
    apl().run("'F.T' ⎕WI 'list' R");
    apl().run("X←'F.T' ⎕WI 'getinfo' ('label' 1 ¯1)");
  }
  auto* tree = dynamic_cast<TTreeView*>(qt_widget_control(object("T")->widget()));
  if (!tree || tree->Count() != nodes) state.SkipWithError("the tree was not built");
  state.SetItemsProcessed(state.iterations() * nodes);
}

void BM_cpp_tree(benchmark::State& state) {
  auto* form = new TForm(nullptr);
  auto* tree = new TTreeView(form);
  tree->Parent = static_cast<LView*>(form);
  size_t seen = 0;
  for (auto _ : state) {
    tree->Items->Clear();
    TTreeNode* root = tree->Items->AddChild(nullptr, AnsiString("1"));
    root->Data = 1;
    for (int i = 2; i <= nodes; ++i) {
      const std::string t = std::to_string(i);
      TTreeNode* n = tree->Items->AddChild(root, AnsiString(t.data(), int(t.size())));
      n->Data = i;
    }
    std::vector<std::string> texts;
    texts.reserve(nodes);
    for (int r = 1; r <= tree->Count(); ++r) {
      const AnsiString& t = tree->GetNodeFromIndex(r)->Text;
      texts.emplace_back(t.c_str(), size_t(t.Length()));
    }
    seen += texts.size();
  }
  benchmark::DoNotOptimize(seen);
  delete form;
  state.SetItemsProcessed(state.iterations() * nodes);
}

void BM_apl_combo(benchmark::State& state) {
  apl();
  for (auto _ : state) {
    apl().run("'F.C' ⎕WI 'list' L");
    apl().run("X←'F.C' ⎕WI 'list'");
  }
  state.SetItemsProcessed(state.iterations() * items);
}

void BM_cpp_combo(benchmark::State& state) {
  // The same widget the Combo object stands on: its items are filled and read
  // back as the object fills and reads them.
  auto* form = new TForm(nullptr);
  auto* combo = new TComboBox(form);
  combo->Parent = static_cast<LView*>(form);
  std::vector<std::string> texts;
  for (int i = 1; i <= items; ++i) texts.push_back(std::to_string(i));
  size_t seen = 0;
  for (auto _ : state) {
    combo->Clear();
    for (const std::string& t : texts) combo->Add(AnsiString(t.data(), int(t.size())));
    std::unique_ptr<char[]> all(combo->GetItemList());
    seen += all ? std::strlen(all.get()) : 0;
  }
  benchmark::DoNotOptimize(seen);
  delete form;
  state.SetItemsProcessed(state.iterations() * items);
}

}  // namespace

BENCHMARK(BM_apl_tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_combo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_combo)->Unit(benchmark::kMillisecond);
