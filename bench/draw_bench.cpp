// The Draw method's retained list, offscreen: 100 000 mixed commands (pen and brush
// changes, lines, boxes, circles, texts of 10 characters) replayed onto a 1000 × 1000
// canvas, against the same canvas calls made directly in the same run; and from APL, one
// Draw of the list (drawn and recorded as it goes), and its state drawn back after a reset.
#include <string>
#include <vector>

#include "wi_apl_side.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/graphics.h"
#include "wi/draw/qwi_draw.h"

namespace {

using namespace kova;

constexpr int commands = 100000;
constexpr int cycle = 10;
constexpr int side_pixels = 1000;

// The Form F, 1000 pixels square, and L: the ten commands of the cycle repeated.
bench_wi::apl_side& apl() {
  static bench_wi::apl_side* slot = nullptr;
  return bench_wi::side(
      slot, 1u << 27,
      std::vector<std::string>{
          "'F' ⎕WI 'New' 'Form' ('scale' 3) ('size' 1000 1000)",
          "C←('pen' 1 255 0 0 1)('line' (2 2⍴10 10 200 300))('brush' 1 65280)('rect' 10 10 50 80)",
          "C←C,('circle' 500 500 40)('text' 'abcdefghij' 100 100)('pen' 3 0 0 0 1)",
          "C←C,('line' (3 2⍴0 0 100 900 900 100))('brush' 2 (0 0 255))('rect' (200 200 100 100) (400 400 50 60))",
          "L←" + std::to_string(commands) + "⍴C"});
}

// The canvas every side draws on: the replays, the direct calls and the Form's own
// commands (the Form is never shown, so that its window's canvas would draw nothing).
Graphics::TBitmap& surface() {
  static Graphics::TBitmap* bitmap = [] {
    auto* b = new Graphics::TBitmap(16);
    b->Width = side_pixels;
    b->Height = side_pixels;
    return b;
  }();
  return *bitmap;
}

QwiDraw* form_drawing() {
  auto* sys = dynamic_cast<QwiSystem*>(apl().task->system_object);
  auto* f = sys ? dynamic_cast<QwiVisbase*>(sys->child(qwi::display_to_internal("F").c_str())) : nullptr;
  if (!f) return nullptr;
  if (!qt_widget_draw(f->widget())) apl().run("'F' ⎕WI 'Draw' (⊂'default')");
  QwiDraw* d = qt_widget_draw(f->widget());
  if (d) d->canvas = surface().Canvas;
  return d;
}

void BM_replay(benchmark::State& state) {
  form_drawing();
  apl().run("'F' ⎕WI 'Draw' (⊂'reset') ⋄ 'F' ⎕WI 'Draw' L");
  QwiDraw* draw = form_drawing();
  if (!draw || draw->commands.size() != size_t(commands)) {
    state.SkipWithError("the list was not recorded");
    return;
  }
  for (auto _ : state) draw->DrawToCanvas(surface().Canvas);
  state.SetItemsProcessed(state.iterations() * commands);
}

// The calls the replay makes, made directly.
void BM_direct(benchmark::State& state) {
  TCanvas* c = surface().Canvas;
  for (auto _ : state) {
    for (int k = 0; k < commands / cycle; ++k) {
      c->Pen->Style = 0;
      c->Pen->Color = 255;
      c->Pen->Width = 1;
      c->MoveTo(10, 10);
      c->LineTo(300, 200);
      c->Brush->Bitmap = nullptr;
      c->Brush->Style = 0;
      c->Brush->Color = 65280;
      c->Rectangle(10, 10, 90, 60);
      c->Ellipse(460, 460, 540, 540);
      const int32_t style = c->Brush->Style;
      c->Brush->Style = 1;
      c->TextOut(100, 100, AnsiString("abcdefghij"));
      c->Brush->Style = style;
      c->Pen->Style = 1;
      c->Pen->Color = 0;
      c->Pen->Width = 1;
      c->MoveTo(0, 0);
      c->LineTo(900, 100);
      c->LineTo(100, 900);
      c->Brush->Bitmap = nullptr;
      c->Brush->Style = 2;
      c->Brush->Color = 0xFF0000;
      c->Rectangle(200, 200, 300, 300);
      c->Rectangle(400, 400, 460, 450);
    }
  }
  state.SetItemsProcessed(state.iterations() * commands);
}

void BM_apl_draw(benchmark::State& state) {
  form_drawing();
  for (auto _ : state) {
    state.PauseTiming();
    apl().run("'F' ⎕WI 'Draw' (⊂'reset')");
    state.ResumeTiming();
    apl().run("'F' ⎕WI 'Draw' L");
  }
  QwiDraw* draw = form_drawing();
  if (!draw || draw->commands.size() != size_t(commands)) state.SkipWithError("the list was not recorded");
  state.SetItemsProcessed(state.iterations() * commands);
}

void BM_apl_state_drawn_back(benchmark::State& state) {
  form_drawing();
  apl().run("'F' ⎕WI 'Draw' (⊂'reset') ⋄ 'F' ⎕WI 'Draw' L");
  for (auto _ : state) apl().run("S←'F' ⎕WI 'Draw' 'state' ⋄ 'F' ⎕WI 'Draw' 'reset' ⋄ 'F' ⎕WI 'Draw' S");
  QwiDraw* draw = form_drawing();
  if (!draw || draw->commands.size() != size_t(commands)) state.SkipWithError("the list was not rebuilt");
  state.SetItemsProcessed(state.iterations() * commands);
}

BENCHMARK(BM_replay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_draw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_apl_state_drawn_back)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return kova::bench_wi::run_benchmarks(argc, argv); }
