// One line series of 1 000 000 points drawn by the chart's DrawChart on a 1000 × 600
// offscreen canvas, beside QPainter::drawPolyline of the same points, already in pixels,
// on the same canvas in the same run. The data are a slow wave with noise on it, so that
// every pixel column holds about a thousand points going up and down.
#include <benchmark/benchmark.h>

#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "offscreen_main.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/graphics.h"
#include "wi/charts/vchart.h"

namespace {

using namespace kova;

constexpr int kPoints = 1000000;
constexpr int kWidth = 1000;
constexpr int kHeight = 600;
constexpr int kBorder = 16;

Graphics::TBitmap& surface() {
  static Graphics::TBitmap* bitmap = [] {
    auto* b = new Graphics::TBitmap(32);
    b->Width = kWidth;
    b->Height = kHeight;
    return b;
  }();
  return *bitmap;
}

VChart& chart() {
  static VChart* c = [] {
    auto* chart = new VChart(nullptr);
    chart->legendPlace = place_none;
    auto* s = new VChartSeries;
    s->yValues = static_cast<double*>(std::malloc(sizeof(double) * kPoints));
    s->yCount = kPoints;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (int i = 0; i < kPoints; ++i) s->yValues[i] = 5 * std::sin(i / 20000.0) + noise(random);
    chart->AddSeries(s);
    chart->xRange = {0, kPoints - 1.0};
    chart->yRange = {-7, 7};
    return chart;
  }();
  return *c;
}

void draw_chart() { chart().DrawChart(surface().Canvas, kHeight, kWidth, kBorder, kBorder, kBorder, kBorder); }

void BM_DrawChartLineOfAMillionPoints(benchmark::State& state) {
  draw_chart();
  for (auto _ : state) draw_chart();
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_DrawChartLineOfAMillionPoints)->Unit(benchmark::kMillisecond);

void BM_BaselineQPainterPolyline(benchmark::State& state) {
  // The points where the chart's last drawing put them.
  draw_chart();
  VChart& c = chart();
  const VChartSeries* s = c.seriesList->series;
  std::vector<QPoint> points(kPoints);
  for (int i = 0; i < kPoints; ++i) points[size_t(i)] = QPoint(c.UserXtoPixels(i), c.UserYtoPixels(s->yValues[i]));
  QImage& image = surface().GetGWorldPtr()->Image();
  for (auto _ : state) {
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0, 0, 255), 0));
    painter.drawPolyline(points.data(), kPoints);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BaselineQPainterPolyline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return kova::bench::run_offscreen(argc, argv); }
