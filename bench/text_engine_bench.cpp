// The styled text view's layout on a 100 000-line text: a full layout in one style and in
// mixed styles against a rich-text document's layout at the same width, appending a line
// at 1 000 and at 100 000 lines, a character typed in the middle of a view that is
// shown in a window (insert, layout, the redraw at once and the caret), and the page keys
// and the jump to the last line near the top and near the end. The typing cases and the
// memmoves they are held to also count their instructions under callgrind, a measure the
// machine's load does not move (bench/callgrind_counts.py).
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>
#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "instruction_count.h"
#include "offscreen_main.h"
#include "platform/application.h"
#include "platform/window.h"
#include "widgets/text/text_edit.h"

namespace {

constexpr int kFrameWidth = 600;

std::string Lines(int count) {
  std::string text;
  text.reserve(size_t(count) * 41);
  for (int i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i) + " of the text to lay out here";
    line.resize(40, '.');
    text += line;
    text += '\r';
  }
  return text;
}

// mixed: every 20 characters 5 bold ones; heights: also 3 larger ones, so that lines
// differ in height.
std::unique_ptr<VTextEdit> MakeView(int lines, bool mixed, bool heights = false) {
  auto v = std::make_unique<VTextEdit>(static_cast<TComponent*>(nullptr));
  TextTraitsRecord traits;
  traits.fontNumber = 2000;
  traits.size = 12;
  v->SetAllTextToFont(traits);
  v->ResizeFrameTo(kFrameWidth, 400, false);
  std::string text = Lines(lines);
  v->SetRecalculate(false);
  v->SetRedraw(false);
  v->InsertText(text.data(), int(text.size()), -1);
  if (mixed)
    for (int at = 0; at < v->mTextLength; at += 20) v->SetTextStyle(at, 5, 1);
  if (heights)
    for (int at = 10; at < v->mTextLength; at += 20) v->SetTextFontPointSize(at, 3, 16);
  v->SetRecalculate(true);
  v->SetRedraw(true);
  return v;
}

void BM_FullLayoutSingleStyle(benchmark::State& state) {
  auto v = MakeView(100000, false);
  for (auto _ : state) v->RecalculateText(false, 0);
  state.counters["lines"] = v->mLineCount;
}
BENCHMARK(BM_FullLayoutSingleStyle)->Unit(benchmark::kMillisecond);

void BM_FullLayoutMixedStyle(benchmark::State& state) {
  auto v = MakeView(100000, true);
  for (auto _ : state) v->RecalculateText(false, 0);
  state.counters["lines"] = v->mLineCount;
}
BENCHMARK(BM_FullLayoutMixedStyle)->Unit(benchmark::kMillisecond);

void BM_BaselineDocumentLayout(benchmark::State& state) {
  std::string text = Lines(100000);
  QString plain = QString::fromLatin1(text.data(), int(text.size())).replace('\r', '\n');
  QFont font("DejaVu Sans Mono", 12);
  for (auto _ : state) {
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setTextWidth(kFrameWidth);
    doc.setPlainText(plain);
    benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
  }
}
BENCHMARK(BM_BaselineDocumentLayout)->Unit(benchmark::kMillisecond);

void BM_AppendLine(benchmark::State& state) {
  auto v = MakeView(int(state.range(0)), false);
  std::string line(40, 'x');
  line += '\r';
  for (auto _ : state) {
    v->SetInsertionPoint(v->mTextLength, false);
    v->InsertText(line.data(), int(line.size()), -1);
  }
}
BENCHMARK(BM_AppendLine)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A character typed in the middle line, and removed again.
void BM_TypeInTheMiddle(benchmark::State& state) {
  const int lines = int(state.range(0));
  auto v = MakeView(lines, false);
  const int at = v->mLineStarts[size_t(lines / 2)] + 10;
  char x[] = "x";
  kova::bench::CountedLoop counted(state, "TypeInTheMiddle/" + std::to_string(lines));
  for (auto _ : state) {
    v->SetInsertionPoint(at, false);
    v->InsertText(x, 1, -1);
    v->DeleteText(at, 1, false);
  }
}
BENCHMARK(BM_TypeInTheMiddle)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same in a view shown in a window: the change is drawn at once, the caret kept in
// view. Typed at line 500 of 1 000 and at line 50 000 of 100 000.
void BM_TypeInTheMiddleShown(benchmark::State& state) {
  const int lines = int(state.range(0));
  auto* window = new LWindow(Rect{80, 100, 560, 740}, "Bench",
                             windAttr_Enabled | windAttr_Targetable, nullptr);
  window->Show();
  window->Select();
  auto v = MakeView(lines, false);
  v->PutInside(window);
  v->PlaceInSuperFrameAt(0, 0, false);
  v->ResizeFrameTo(kFrameWidth, 400, false);
  const int at = v->mLineStarts[size_t(lines / 2)] + 10;
  v->SetInsertionPoint(at, false);
  v->Draw(nullptr);
  char x[] = "x";
  {
    kova::bench::CountedLoop counted(state, "TypeInTheMiddleShown/" + std::to_string(lines));
    for (auto _ : state) {
      v->SetInsertionPoint(at, false);
      v->InsertText(x, 1, -1);
      v->DeleteText(at, 1, false);
    }
  }
  v->PutInside(nullptr);
  v.reset();
  delete window;
}
BENCHMARK(BM_TypeInTheMiddleShown)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A view of the 100 000-line text shown in a window, the target, for the page keys.
struct ShownView {
  LWindow* window;
  std::unique_ptr<VTextEdit> view;
  explicit ShownView(bool mixed)
      : window(new LWindow(Rect{80, 100, 560, 740}, "Bench", windAttr_Enabled | windAttr_Targetable,
                           nullptr)),
        view(MakeView(100000, mixed, mixed)) {
    window->Show();
    window->Select();
    view->PutInside(window);
    view->PlaceInSuperFrameAt(0, 0, false);
    view->ResizeFrameTo(kFrameWidth, 400, false);
    LCommander::SwitchTarget(view.get());
    view->Draw(nullptr);
  }
  ~ShownView() {
    LCommander::SwitchTarget(nullptr);
    view->PutInside(nullptr);
    view.reset();
    delete window;
  }
  void Key(uint8_t c, uint16_t modifiers = 0) {
    EventRecord e;
    e.what = keyDown;
    e.message = c;
    e.modifiers = modifiers;
    view->HandleKeyPress(e);
  }
};

// Page Down with the frame's top at a line (put back there, untimed, after each key). At
// line 100 and at line 99 000, in one style and in mixed styles of more than one height.
void BM_PageDown(benchmark::State& state) {
  ShownView shown(state.range(1) != 0);
  VTextEdit& v = *shown.view;
  SRect32 box;
  v.GetCharRectangle(v.mLineStarts[size_t(state.range(0))], box);
  for (auto _ : state) {
    state.PauseTiming();
    v.ScrollImageTo(0, box.top, false);
    state.ResumeTiming();
    shown.Key(12);
  }
}
BENCHMARK(BM_PageDown)
    ->Args({100, 0})
    ->Args({99000, 0})
    ->Args({100, 1})
    ->Args({99000, 1})
    ->Unit(benchmark::kMicrosecond);

// Command-Down from the top to the last line (the view put back at the top, untimed).
void BM_JumpToTheLastLine(benchmark::State& state) {
  ShownView shown(state.range(0) != 0);
  VTextEdit& v = *shown.view;
  for (auto _ : state) {
    state.PauseTiming();
    v.SetInsertionPoint(0, false);
    v.ScrollImageTo(0, 0, false);
    state.ResumeTiming();
    shown.Key(31, 0x0100);
  }
}
BENCHMARK(BM_JumpToTheLastLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The baseline of the above: moving the text and style arrays behind the middle line by
// one place, as the insertion and the deletion each do once.
void BM_MemmoveBehindTheMiddle(benchmark::State& state) {
  const size_t behind = size_t(state.range(0)) / 2 * 41;
  std::vector<uint8_t> text(behind + 16);
  std::vector<uint16_t> styles(behind + 16);
  kova::bench::CountedLoop counted(state, "MemmoveBehindTheMiddle/" + std::to_string(state.range(0)));
  for (auto _ : state) {
    std::memmove(text.data() + 1, text.data(), behind);
    std::memmove(styles.data() + 1, styles.data(), behind * 2);
    std::memmove(text.data(), text.data() + 1, behind);
    std::memmove(styles.data(), styles.data() + 1, behind * 2);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemmoveBehindTheMiddle)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return kova::bench::run_offscreen(argc, argv); }
