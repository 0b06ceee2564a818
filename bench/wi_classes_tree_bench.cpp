// The Tree and Combo window objects from APL, with their widgets behind
// them, against the framework in C++ (offscreen): a Tree of 100 000 nodes
// (one root with the rest as its children) set by one "list", then read by
// getinfo ('label' 1 ¯1), against building the same `TTreeNodes` and
// reading their texts; a "list" of 100 000 items set and read on a Combo,
// against filling a `TStrings` with them and reading them back. The APL
// side runs through a local task, as a session line runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/function_fixture.h"
#include "core/clear.h"
#include "core/values.h"
#include "eval/host_channel.h"
#include "eval/immediate.h"
#include "platform/application.h"
#include "task/apl_task.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form.h"
#include "widgets/controls/tree_view.h"
#include "widgets/core/string_list.h"
#include "wi/controls/qwi_controls.h"
#include "wi/qt/qwi_qt_backend.h"

namespace {

using namespace kova;

constexpr int nodes = 100000;
constexpr int items = 100000;

struct quiet_application : TApplication {
  void SpendTime(EventRecord const&) override {}
};

// One interpreter with its local task and window objects: a Form with a
// Tree and a Combo, the rows R of the tree and the items L of the combo.
struct apl_side {
  apl_side() : ctx(1 << 27) {
    install_window_objects();
    install_window_controls();
    install_qt_window_widgets();
    w = ctx.block();
    clear_ws(w);
    task = std::make_unique<apl_task_local>(nullptr, w);
    ctx.lines = std::make_unique<session_lines>();
    install_host_channel(w);
    for (const std::string& l :
         {std::string("'F' ⎕WI 'New' 'Form'"), std::string("'F.T' ⎕WI 'New' 'Tree'"),
          std::string("'F.C' ⎕WI 'New' 'Combo'"), "N←" + std::to_string(nodes), std::string("R←(N,3)⍴0"),
          std::string("R[;1]←⍳N"), std::string("R[;2]←1,(N-1)⍴2"), std::string("R[;3]←⍕¨⍳N"),
          "L←∊(⍕¨⍳" + std::to_string(items) + "),¨⎕TC[2]", std::string("L←¯1↓L")})
      test::run_session_line(l, w);
  }
  void run(const std::string& line) { test::run_session_line(line, w); }
  ws_context ctx;
  ws* w = nullptr;
  std::unique_ptr<apl_task_local> task;
};

std::unique_ptr<apl_side>& apl_holder() {
  static std::unique_ptr<apl_side> side;
  return side;
}

apl_side& apl() {
  std::unique_ptr<apl_side>& side = apl_holder();
  if (!side) side = std::make_unique<apl_side>();
  return *side;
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
  TStrings list;
  size_t seen = 0;
  for (auto _ : state) {
    list.Clear();
    for (int i = 1; i <= items; ++i) {
      const std::string t = std::to_string(i);
      list.Add(AnsiString(t.data(), int(t.size())));
    }
    std::string all;
    for (int i = 0; i < list.Count; ++i) {
      const AnsiString& t = list.Strings[i];
      all.append(t.c_str(), size_t(t.Length()));
      all.push_back('\r');
    }
    seen += all.size();
  }
  benchmark::DoNotOptimize(seen);
  state.SetItemsProcessed(state.iterations() * items);
}

}  // namespace

BENCHMARK(BM_apl_tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_combo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_combo)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  LApplication app(argc, argv);
  quiet_application framework;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  apl_holder().reset();
  return 0;
}
