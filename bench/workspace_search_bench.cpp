// The workspace search of kova-ide, offscreen: 2 000 functions of 50 lines searched for
// a plain whole word (one occurrence in each function), beside the same functions'
// texts only loaded into the results window's hidden view one after the other. (A name
// stands in at most 65 535 stored lines: the functions' locals are 16 sets of names, not
// one.)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/charset.h"
#include "ide/tools/search_results.h"
#include "ide_session.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "widgets/text/rich_edit_layer.h"

namespace {

DEVID* gApp = nullptr;
constexpr int kFunctions = 2000, kLines = 50, kNameSets = 16;
std::vector<std::string> gNames;

std::string Display(const std::string& utf8) {
  std::string out;
  for (uint8_t c : kova::utf8_to_internal(utf8).text) out += char(kova::fontout(c));
  return out;
}

// FN0 … FN1999: a header, then lines of names and symbols; COUNT stands once, on line 25,
// and COUNTER, ACOUNT and COUNT_2 elsewhere, which the whole-word search passes over.
bool DefineFunctions(DEVID& app) {
  // Room for the 2 000 functions, and in the symbol table for their names.
  for (const char* line : {")CLEAR 200000000", ")SYMBOLS 5000"}) {
    for (uint8_t c : kova::utf8_to_internal(line).text) app.SessionWindow()->TypeKey(c);
    app.SessionWindow()->Return();
    // The line taken first, then its prompt.
    for (int i = 0; i < 10000 && app.FirstTask() && app.FirstTask()->IsAwaitingInput(); ++i) app.ProcessNextEvent();
    if (!kova::bench::pump_to_prompt(app)) return false;
  }
  kova::apl_task_local* task = app.FirstTask();
  for (int f = 0; f < kFunctions; ++f) {
    const std::string name = "FN" + std::to_string(f);
    const std::string set = std::to_string(f % kNameSets);
    const std::string a = "A" + set, b = "B" + set, c = "C" + set;
    std::string text = "R←" + name + " " + a + ";" + b + ";" + c;
    for (int l = 1; l < kLines; ++l) {
      text += "\r";
      if (l == 25) text += "R←COUNT+" + a + "×" + b + "÷" + c + " ⍝ the total";
      else if (l % 7 == 0) text += "COUNTER←ACOUNT+COUNT_2⌈" + b + "⌊" + c;
      else text += b + "←(" + a + "+" + std::to_string(l) + ")×" + c + "-⍴⍳10 ⍝ line " + std::to_string(l);
    }
    std::string display = Display(text);
    int line = 0;
    if (const int r = task->PutObject(name.c_str(), 0, &line, display.data()); r != 0) {
      std::fprintf(stderr, "%s not fixed: %d (line %d), size %.0f, symbols %d\n", name.c_str(), r, line,
                   task->GetTaskSize(), task->CountSymbols());
      return false;
    }
    gNames.push_back(name);
  }
  return true;
}

TAPLSearchResults* NewWindow() {
  auto* w = new TAPLSearchResults(gApp->SessionWindow());
  w->Show();
  return w;
}

void BM_SearchPlainWholeWord(benchmark::State& state) {
  int hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TAPLSearchResults* w = NewWindow();
    state.ResumeTiming();
    w->DoSearch(const_cast<char*>("COUNT"), false, true, false);
    state.PauseTiming();
    hits = w->Hits.count();
    w->SetModifiedState(false);
    w->Close();
    gApp->ProcessMessages();
    state.ResumeTiming();
  }
  if (hits != kFunctions) state.SkipWithError("not one hit a function");
  state.counters["hits"] = hits;
}

void BM_LoadTextsOnly(benchmark::State& state) {
  TAPLSearchResults* w = NewWindow();
  VRichEdit* view = w->Contents;
  view->OnChange = nullptr;
  view->OnProtectedChange = nullptr;
  view->ProtectText(false);
  const bool redraw = view->SetRedraw(false);
  for (auto _ : state)
    for (const std::string& name : gNames) benchmark::DoNotOptimize(w->LoadFunctionText(name.c_str()));
  view->Clear();
  view->SetRedraw(redraw);
  w->Close();
  gApp->ProcessMessages();
}

BENCHMARK(BM_SearchPlainWholeWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTextsOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return kova::bench::run_in_ide_session(argc, argv, "/tmp/kova_wsearch_bench_XXXXXX", gApp, DefineFunctions);
}
