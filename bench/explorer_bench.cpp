// The workspace explorer of kova-ide, offscreen, over a workspace of 10 000 names (5 000
// functions, 5 000 variables) with "Functions" expanded: the tree brought up to date after
// one new function (and, for comparison, built afresh), beside one pass that reads every symbol's kind and name through the
// task (what any re-population must do at least once).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/charset.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "ide/tools/explorer.h"
#include "ide_session.h"
#include "instruction_count.h"
#include "widgets/controls/tree_view.h"

namespace {

DEVID* gApp = nullptr;
TAPLExplorer* gExplorer = nullptr;
constexpr int kFunctions = 5000, kVariables = 5000;
int gNewFunctions = 0;
// Re-populations per run (KOVA_EXPLORER_ITERATIONS for profiling).
const int gIterations = std::getenv("KOVA_EXPLORER_ITERATIONS") ? std::atoi(std::getenv("KOVA_EXPLORER_ITERATIONS")) : 200;

std::string Display(const std::string& utf8) {
  std::string out;
  for (uint8_t c : kova::utf8_to_internal(utf8).text) out += char(kova::fontout(c));
  return out;
}

bool Type(DEVID& app, const char* line) {
  for (uint8_t c : kova::utf8_to_internal(line).text) app.SessionWindow()->TypeKey(c);
  app.SessionWindow()->Return();
  // The line taken first, then its prompt.
  for (int i = 0; i < 10000 && app.FirstTask() && app.FirstTask()->IsAwaitingInput(); ++i) app.ProcessNextEvent();
  return kova::bench::pump_to_prompt(app);
}

bool Fix(kova::apl_task* task, const std::string& name) {
  std::string text = Display("R←" + name + "\rR←1");
  int line = 0;
  return task->PutObject(name.c_str(), 0, &line, text.data()) == 0;
}

bool MakeWorkspace(DEVID& app) {
  if (!Type(app, ")CLEAR 100000000") || !Type(app, ")SYMBOLS 20000")) return false;
  kova::apl_task_local* task = app.FirstTask();
  for (int f = 0; f < kFunctions; ++f)
    if (!Fix(task, "FN" + std::to_string(f))) return false;
  if (!Type(app, "⎕FX 'MAKE' ':For I :In ⍳5000' '⍎''VAR'',(⍕I),''←I''' ':EndFor'") || !Type(app, "MAKE"))
    return false;
  if (task->CountSymbols() < kFunctions + kVariables) return false;
  RegisterExplorer();
  shell_services().bringUpExplorer(app.FirstShell());
  gExplorer = app.FirstShell()->mExplorerWindow;
  if (!gExplorer || !gExplorer->FunctionsNode || !gExplorer->VariablesNode) return false;
  gExplorer->FunctionsNode->Expand(false);
  std::fprintf(stderr, "%d nodes in the tree\n", int(gExplorer->TreeViewObjects->Count()));
  return true;
}

void BM_RePopulateAfterOneNewFunction(benchmark::State& state) {
  kova::apl_task* task = gApp->FirstTask();
  for (auto _ : state) {
    state.PauseTiming();
    if (!Fix(task, "NEW" + std::to_string(gNewFunctions++))) state.SkipWithError("not fixed");
    state.ResumeTiming();
#ifdef KOVA_HAVE_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;  // only the re-population is counted
#endif
    gExplorer->Populating = true;
    benchmark::DoNotOptimize(gExplorer->RePopulateTree());
    gExplorer->Populating = false;
#ifdef KOVA_HAVE_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
  }
#ifdef KOVA_HAVE_CALLGRIND
  const std::string label = "RePopulateAfterOneNewFunction iterations=" + std::to_string(state.iterations());
  CALLGRIND_DUMP_STATS_AT(label.c_str());
#endif
  if (!gExplorer->FunctionsNode || !bool(gExplorer->FunctionsNode->Expanded)) state.SkipWithError("collapsed");
  state.counters["nodes"] = double(gExplorer->TreeViewObjects->Count());
}

void BM_ReadEveryKindAndName(benchmark::State& state) {
  kova::apl_task* task = gApp->FirstTask();
  std::vector<uint8_t> name;
  kova::bench::CountedLoop counted(state, "ReadEveryKindAndName");
  for (auto _ : state) {
    size_t total = 0;
    task->OpenSymbolTable();
    while (const kova::symbol_ref s = task->GetNextSymbol()) {
      total += size_t(task->GetSymbolType(s));
      task->GetSymbolName(s, name);
      total += name.size();
    }
    task->CloseSymbolTable();
    benchmark::DoNotOptimize(total);
  }
}

// For comparison: the whole tree built afresh, as a rebuild at every prompt would.
void BM_RebuildWholeTree(benchmark::State& state) {
  for (auto _ : state) {
    gExplorer->Populating = true;
    benchmark::DoNotOptimize(gExplorer->PopulateTree());
    gExplorer->Populating = false;
  }
  if (gExplorer->FunctionsNode) gExplorer->FunctionsNode->Expand(false);
}

// The baseline first, over the 10 000 names; each re-population adds one function.
BENCHMARK(BM_ReadEveryKindAndName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RePopulateAfterOneNewFunction)->Unit(benchmark::kMillisecond)->Iterations(gIterations);
BENCHMARK(BM_RebuildWholeTree)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return kova::bench::run_in_ide_session(argc, argv, "/tmp/kova_explorer_bench_XXXXXX", gApp, MakeWorkspace);
}
