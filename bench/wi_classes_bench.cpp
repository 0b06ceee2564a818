// The window objects' standard classes from APL against the widgets behind
// them in C++ (offscreen): a List's "list" of 100 000 items set and read
// back, against filling the same `TListBox`'s string list with the items
// and reading them back. The APL side runs through a local task, as a
// session line runs.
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
#include "widgets/controls/list_box.h"
#include "wi/controls/qwi_controls.h"
#include "wi/qt/qwi_qt_backend.h"

namespace {

using namespace kova;

constexpr int items = 100000;

struct quiet_application : TApplication {
  void SpendTime(EventRecord const&) override {}
};

// One interpreter with its local task and window objects: a Form with a
// List, and the items as a matrix of 100 000 rows.
struct apl_side {
  apl_side() : ctx(1 << 26) {
    install_window_objects();
    install_window_controls();
    install_qt_window_widgets();
    w = ctx.block();
    clear_ws(w);
    task = std::make_unique<apl_task_local>(nullptr, w);
    ctx.lines = std::make_unique<session_lines>();
    install_host_channel(w);
    const std::string n = std::to_string(items);
    for (const std::string& l : {std::string("'F' ⎕WI 'New' 'Form'"), std::string("'F.L' ⎕WI 'New' 'List'"),
                                 "M←(" + n + " 4⍴'item'),'0123456789'[1+⍉10 10 10 10 10 10⊤⍳" + n + "]"})
      test::run_session_line(l, w);
  }
  void run(const std::string& line) { test::run_session_line(line, w); }
  ws_context ctx;
  ws* w = nullptr;
  std::unique_ptr<apl_task_local> task;
};

// Made at first use and ended by main while the application still stands:
// its windows' widgets go with it.
std::unique_ptr<apl_side>& apl_holder() {
  static std::unique_ptr<apl_side> side;
  return side;
}

apl_side& apl() {
  std::unique_ptr<apl_side>& side = apl_holder();
  if (!side) side = std::make_unique<apl_side>();
  return *side;
}

// The List's widget behind F.L.
TListBox* list_widget() {
  auto* sys = dynamic_cast<QwiSystem*>(apl().task->system_object);
  auto* f = sys ? sys->child(qwi::display_to_internal("F").c_str()) : nullptr;
  auto* l = f ? dynamic_cast<QwiVisbase*>(f->child(qwi::display_to_internal("L").c_str())) : nullptr;
  return l ? dynamic_cast<TListBox*>(qt_widget_control(l->widget())) : nullptr;
}

void BM_apl_list(benchmark::State& state) {
  apl_side& side = apl();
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
