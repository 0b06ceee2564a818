// The window objects from APL, with their widgets behind them, against the
// same widgets in C++ (offscreen): 10 000 Buttons made and captioned in one Form and 1 000
// Forms, against as many `TButton`s and `TForm`s; 100 000 caption round
// trips (set, then read) against `Caption` on a `TButton`; 100 000 clicks
// to the Button's `TButton` through the event ring (all but the newest 200
// dropped) and ⎕WE 0 running the 200 handlers, against 100 000 clicks to a
// `TButton` whose OnClick counts; the same clicks made as a user makes them, a press and a
// release through the event queue, on both sides. The APL side runs through a local task,
// as a session line runs.
#include <memory>
#include <string>
#include <vector>

#include "instruction_count.h"
#include "wi_apl_side.h"
#include "core/values.h"
#include "platform/events.h"
#include "platform/ticks.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form.h"
#include "widgets/controls/form_button.h"

namespace {

using namespace kova;

constexpr int buttons = 10000;
constexpr int forms = 1000;
constexpr int trips = 100000;
constexpr int clicks = 100000;


// One interpreter with its window objects (bench/wi_apl_side.h).
bench_wi::apl_side& apl() {
  static bench_wi::apl_side* slot = nullptr;
  return bench_wi::side(slot, 1 << 24, std::vector<std::string>{"∇BUTTONS N;I", "'F' ⎕WI 'create' 'Form'", "I←0", ":While I<N", "('F.B',⍕I) ⎕WI 'New' 'Button' ('caption' 'Go')",
          "I←I+1", ":EndWhile", "∇", "∇FORMS N;I", "'#' ⎕WI 'reset'", "I←0", ":While I<N",
          "('F',⍕I) ⎕WI 'New' 'Form' ('caption' 'Go')", "I←I+1", ":EndWhile", "∇", "∇TRIPS N;I;X", "I←0",
          ":While I<N", "'F.B0' ⎕WI 'caption' 'Go'", "X←'F.B0' ⎕WI 'caption'", "I←I+1", ":EndWhile", "∇"});
}

// Whether the last run made `n` children of the top-level object `top`.
bool made(const char* top, size_t n) {
  auto* sys = dynamic_cast<QwiSystem*>(apl().task->system_object);
  if (!sys) return false;
  if (!*top) return sys->children().size() == n;
  auto* t = dynamic_cast<QwiObj*>(sys->child(qwi::display_to_internal(top).c_str()));
  return t && t->children().size() == n;
}

void BM_apl_buttons(benchmark::State& state) {
  for (auto _ : state) apl().run("BUTTONS " + std::to_string(buttons));
  if (!made("F", buttons)) state.SkipWithError("the buttons were not made");
  state.SetItemsProcessed(state.iterations() * buttons);
}

void BM_cpp_buttons(benchmark::State& state) {
  for (auto _ : state) {
    auto* form = new TForm(nullptr);
    for (int i = 0; i < buttons; ++i) {
      auto* b = new TButton(form);
      b->Parent = static_cast<LView*>(form);
      b->Caption = AnsiString("Go");
    }
    delete form;
  }
  state.SetItemsProcessed(state.iterations() * buttons);
}

void BM_apl_forms(benchmark::State& state) {
  for (auto _ : state) apl().run("FORMS " + std::to_string(forms));
  if (!made("", forms)) state.SkipWithError("the forms were not made");
  state.SetItemsProcessed(state.iterations() * forms);
  apl().run("'#' ⎕WI 'reset'");
}

void BM_cpp_forms(benchmark::State& state) {
  std::vector<TForm*> made;
  for (auto _ : state) {
    for (int i = 0; i < forms; ++i) {
      auto* f = new TForm(nullptr);
      f->Caption = AnsiString("Go");
      made.push_back(f);
    }
    state.PauseTiming();
    for (TForm* f : made) delete f;
    made.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * forms);
}

void BM_apl_caption_trips(benchmark::State& state) {
  apl().run("BUTTONS 1");
  const std::string line = "TRIPS " + std::to_string(trips);
  kova::bench::CountedLoop counted(state, "AplCaptionTrips");
  for (auto _ : state) apl().run(line);
  state.SetItemsProcessed(state.iterations() * trips);
}

void BM_cpp_caption_trips(benchmark::State& state) {
  auto* form = new TForm(nullptr);
  auto* b = new TButton(form);
  b->Parent = static_cast<LView*>(form);
  size_t seen = 0;
  {
    kova::bench::CountedLoop counted(state, "CppCaptionTrips");
    for (auto _ : state) {
      for (int i = 0; i < trips; ++i) {
        b->Caption = AnsiString("Go");
        AnsiString c = b->Caption;
        seen += c.Length();
      }
    }
  }
  benchmark::DoNotOptimize(seen);
  delete form;
  state.SetItemsProcessed(state.iterations() * trips);
}

// The Button B0 of F with the handler N←N+1, and its control; null when it
// could not be made.
TControl* clicked_button(benchmark::State& state, QwiSystem*& sys) {
  apl().run("BUTTONS 1");
  apl().run("'F.B0' ⎕WI 'onClick' 'N←N+1'");
  sys = dynamic_cast<QwiSystem*>(apl().task->system_object);
  auto* f = sys ? sys->child(qwi::display_to_internal("F").c_str()) : nullptr;
  auto* b = f ? dynamic_cast<QwiVisbase*>(f->child(qwi::display_to_internal("B0").c_str())) : nullptr;
  TControl* button = b ? qt_widget_control(b->widget()) : nullptr;
  if (!button) state.SkipWithError("the button was not made with its widget");
  return button;
}

void BM_apl_clicks(benchmark::State& state) {
  QwiSystem* sys = nullptr;
  TControl* button = clicked_button(state, sys);
  if (!button) return;
  kova::bench::CountedLoop counted(state, "AplClicks");
  for (auto _ : state) {
    apl().run("N←0");
    const uint64_t dropped = sys->dropped();
    for (int i = 0; i < clicks; ++i) button->OnClick(button);
    apl().run("⎕WE 0");
    state.counters["dropped"] = static_cast<double>(sys->dropped() - dropped);
  }
  if (sys->queued() != 0) state.SkipWithError("⎕WE 0 left events queued");
  state.SetItemsProcessed(state.iterations() * clicks);
}

// The parts of BM_apl_clicks alone: the clicks into the ring; ⎕WE 0 running
// the 200 handlers the ring holds; the two lines with nothing queued.
void BM_apl_clicks_ring(benchmark::State& state) {
  QwiSystem* sys = nullptr;
  TControl* button = clicked_button(state, sys);
  if (!button) return;
  {
    kova::bench::CountedLoop counted(state, "AplClicksRing");
    for (auto _ : state)
      for (int i = 0; i < clicks; ++i) button->OnClick(button);
  }
  apl().run("⎕WE 0");
  state.SetItemsProcessed(state.iterations() * clicks);
}

void BM_apl_clicks_handlers(benchmark::State& state) {
  QwiSystem* sys = nullptr;
  TControl* button = clicked_button(state, sys);
  if (!button) return;
  apl().run("N←0");
  kova::bench::CountedLoop counted(state, "AplClicksHandlers");
  for (auto _ : state) {
    {
      kova::bench::Uncounted outside;
      state.PauseTiming();
      for (int i = 0; i < qwi::ring_size; ++i) button->OnClick(button);
      state.ResumeTiming();
    }
    apl().run("⎕WE 0");
  }
  if (sys->queued() != 0) state.SkipWithError("⎕WE 0 left events queued");
  state.SetItemsProcessed(state.iterations() * qwi::ring_size);
}

void BM_apl_clicks_lines(benchmark::State& state) {
  QwiSystem* sys = nullptr;
  if (!clicked_button(state, sys)) return;
  kova::bench::CountedLoop counted(state, "AplClicksLines");
  for (auto _ : state) {
    apl().run("N←0");
    apl().run("⎕WE 0");
  }
}

void BM_cpp_clicks(benchmark::State& state) {
  auto* form = new TForm(nullptr);
  auto* b = new TButton(form);
  b->Parent = static_cast<LView*>(form);
  int64_t counted = 0;
  b->OnClick = [&](TObject*) { ++counted; };
  {
    kova::bench::CountedLoop counting(state, "CppClicks");
    for (auto _ : state) {
      for (int i = 0; i < clicks; ++i) b->OnClick(b);
    }
  }
  benchmark::DoNotOptimize(counted);
  delete form;
  state.SetItemsProcessed(state.iterations() * clicks);
}

// Clicks as a user makes them: a press and a release at the middle of the button, through the
// event queue and the application's dispatch, which raise OnClick after the button's tracking.
// The clock moves on between clicks, so that each is a single click and none a double.
uint32_t click_ticks = 1000;
uint32_t click_clock() { return click_ticks; }

struct queued_clicks {
  explicit queued_clicks(TControl* control) {
    auto* pane = dynamic_cast<LPane*>(control);
    Rect r{};
    if (pane && pane->CalcPortFrameRect(r)) {
      where = Point{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
      pane->PortToGlobalPoint(where);
      ok = true;
    }
    SetTickSource(click_clock);
  }
  ~queued_clicks() { SetTickSource(nullptr); }
  queued_clicks(const queued_clicks&) = delete;
  queued_clicks& operator=(const queued_clicks&) = delete;
  void run(int n) const {
    for (int i = 0; i < n; ++i) {
      click_ticks += 600;
      UEventQueue::PostMouseDown(where);
      UEventQueue::PostMouseUp(where);
      TApplication::Instance()->ProcessMessages();
    }
  }
  Point where{};
  bool ok = false;
};

void BM_apl_queued_clicks(benchmark::State& state) {
  QwiSystem* sys = nullptr;
  TControl* button = clicked_button(state, sys);
  if (!button) return;
  const queued_clicks clicking(button);
  if (!clicking.ok) return state.SkipWithError("the button has no place");
  double dropped = 0;
  // The form opens as at the end of a session line.
  apl().task->OpenPendingWindow();
  TApplication::Instance()->ProcessMessages();
  kova::bench::CountedLoop counted(state, "AplQueuedClicks");
  for (auto _ : state) {
    apl().run("N←0");
    const uint64_t before = sys->dropped();
    clicking.run(clicks);
    apl().run("⎕WE 0");
    dropped = static_cast<double>(sys->dropped() - before);
  }
  state.counters["dropped"] = dropped;
  if (dropped != clicks - qwi::ring_size) state.SkipWithError("the clicks did not reach the ring");
  if (sys->queued() != 0) state.SkipWithError("⎕WE 0 left events queued");
  state.SetItemsProcessed(state.iterations() * clicks);
}

void BM_cpp_queued_clicks(benchmark::State& state) {
  auto* form = new TForm(nullptr);
  auto* b = new TButton(form);
  b->Parent = static_cast<LView*>(form);
  form->Show();
  TApplication::Instance()->ProcessMessages();
  int64_t counted = 0;
  b->OnClick = [&](TObject*) { ++counted; };
  {
    const queued_clicks clicking(b);
    if (!clicking.ok) {
      delete form;
      return state.SkipWithError("the button has no place");
    }
    for (auto _ : state) {
      counted = 0;
      clicking.run(clicks);
    }
  }
  state.counters["clicked"] = static_cast<double>(counted);
  if (counted != clicks) state.SkipWithError("the clicks did not reach the button");
  delete form;
  state.SetItemsProcessed(state.iterations() * clicks);
}

}  // namespace

BENCHMARK(BM_apl_buttons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_buttons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_forms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_forms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_caption_trips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_caption_trips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_clicks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_clicks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_clicks_ring)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_clicks_handlers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_clicks_lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_queued_clicks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_queued_clicks)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return kova::bench_wi::run_benchmarks(argc, argv); }
