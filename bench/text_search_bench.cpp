// Find Next in a text window of kova-ide, offscreen, through a 100 000-line text, beside
// std::search over the same bytes in the same run. The text's lines are APL statements in
// the display encoding; the word searched for stands only in the last line, so that each
// search runs through the whole text:
//   plain: Find Next for "QUAGGA" with Case on, against std::search for it;
//   case-blind: the same for "quagga" with Case off;
//   whole word: "ZEBRA", which every 1 000th line holds inside the name ZEBRAS (100 near
//   misses before the last line's word), against std::search run from one past each hit
//   until it reaches the same place.
// Each Find Next runs in a text window of its own, starts from the top of the text (the
// caret put there first) and ends with the word selected; the search engine alone
// (SearchFor) is measured as well.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "host/charset.h"
#include "ide/shell/find_dialog.h"
#include "ide/shell/shell_text.h"
#include "ide_session.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"

namespace {

DEVID* gApp = nullptr;
constexpr int kLines = 100000;

std::string Display(const std::string& utf8) {
  std::string out;
  for (uint8_t c : kova::utf8_to_internal(utf8).text) out += char(kova::fontout(c));
  return out;
}

const std::string& Text() {
  static const std::string text = [] {
    const std::string lines[] = {Display("      R←FOO∆BAR X ⍝ line "), Display("      Y←(⍳N)∘.×⍳M "),
                                 Display("      :If A≡B ⋄ C←'quoted text' ⋄ :EndIf ")};
    std::string t;
    t.reserve(size_t(kLines) * 40);
    for (int i = 0; i < kLines - 1; ++i) {
      t += lines[i % 3];
      t += std::to_string(i);
      if (i % 1000 == 500) t += " ZEBRAS←1";
      t += '\r';
    }
    t += Display("      QUAGGA ZEBRA←0");
    return t;
  }();
  return text;
}

// A text window of its own (the session's selection handling is the session's cost).
TAPLShellText* Window() {
  static TAPLShellText* w = [] {
    constexpr ResIDT kLayout = 5900;
    AddShellTextLayout(kLayout, 600, 400, "Search");
    auto* window = new TAPLShellText(nullptr, kLayout);
    std::string copy = Text();
    window->Contents->SetTextBuf(copy.data());
    window->Show();
    return window;
  }();
  return w;
}

void Settings(const std::string& find, bool caseSensitive, bool wholeWord) {
  TAPLFindDialog* d = APLFindDialog;
  d->SetFindText(find);
  d->CaseBox->Checked = caseSensitive;
  d->WholeWordBox->Checked = wholeWord;
  d->RegexBox->Checked = false;
  d->RadioButtonDown->Checked = true;
  d->StopButton->Checked = true;
}

void FindNext(benchmark::State& state, const char* find, bool caseSensitive, bool wholeWord) {
  TAPLShellText* w = Window();
  Settings(find, caseSensitive, wholeWord);
  const int expected = int(Text().rfind(wholeWord ? "ZEBRA" : "QUAGGA"));
  for (auto _ : state) {
    w->Contents->SetSelectionRange(0, 0);
    w->FindDialogFind(nullptr);
    if (w->Contents->SelStart != expected) state.SkipWithError("not found where it stands");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

void Engine(benchmark::State& state, const char* find, bool caseSensitive, bool wholeWord) {
  TAPLShellText* w = Window();
  const int expected = int(Text().rfind(wholeWord ? "ZEBRA" : "QUAGGA"));
  for (auto _ : state) {
    int length = 0;
    const int at = w->SearchFor(find, 0, false, caseSensitive, wholeWord, false, false, &length);
    benchmark::DoNotOptimize(at);
    if (at != expected) state.SkipWithError("not found where it stands");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

// std::search over the same bytes to the same place: for the whole word, from one past
// each earlier hit.
void StdSearch(benchmark::State& state, const std::string& needle, int hits) {
  const std::string& text = Text();
  const int expected = int(text.rfind(needle));
  for (auto _ : state) {
    auto from = text.begin();
    auto at = text.end();
    for (int i = 0; i < hits; ++i) {
      at = std::search(from, text.end(), needle.begin(), needle.end());
      from = at + 1;
    }
    benchmark::DoNotOptimize(at);
    if (int(at - text.begin()) != expected) state.SkipWithError("not found where it stands");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

int ZebraHits() {
  const std::string& text = Text();
  int hits = 0;
  for (size_t at = text.find("ZEBRA"); at != std::string::npos; at = text.find("ZEBRA", at + 1)) ++hits;
  return hits;
}

void BM_FindNextPlain(benchmark::State& s) { FindNext(s, "QUAGGA", true, false); }
void BM_FindNextCaseBlind(benchmark::State& s) { FindNext(s, "quagga", false, false); }
void BM_FindNextWholeWord(benchmark::State& s) { FindNext(s, "ZEBRA", true, true); }
void BM_SearchForPlain(benchmark::State& s) { Engine(s, "QUAGGA", true, false); }
void BM_SearchForCaseBlind(benchmark::State& s) { Engine(s, "quagga", false, false); }
void BM_SearchForWholeWord(benchmark::State& s) { Engine(s, "ZEBRA", true, true); }
void BM_StdSearchPlain(benchmark::State& s) { StdSearch(s, "QUAGGA", 1); }
void BM_StdSearchWholeWord(benchmark::State& s) { StdSearch(s, "ZEBRA", ZebraHits()); }

BENCHMARK(BM_FindNextPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindNextCaseBlind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindNextWholeWord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchForPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchForCaseBlind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchForWholeWord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSearchPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdSearchWholeWord)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return kova::bench::run_in_ide_session(argc, argv, "/tmp/kova_search_bench_XXXXXX", gApp,
                                         [](DEVID&) { return APLFindDialog != nullptr; });
}
