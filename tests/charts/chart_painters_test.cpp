// The series painters and markers over the recording canvas: a series' pen and
// fill, the marker shapes and sizes, lines, step lines, areas, bars side by
// side and stacked, high-low lines and candlesticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "../platform/platform_test_support.h"
#include "chart_canvas.h"
#include "platform/pixels.h"
#include "widgets/controls/graphics.h"
#include "wi/charts/vchart.h"

using namespace kova;

namespace {

using ints = std::vector<int>;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Returns a malloc block, so it must be released with free, not delete. An empty vector still gets
// room for one double, so the size passed to malloc is above zero.
double* values(const std::vector<double>& v) {
  auto* out = static_cast<double*>(std::malloc(sizeof(double) * (v.size() ? v.size() : 1)));
  for (size_t i = 0; i < v.size(); ++i) out[i] = v[i];
  return out;
}

// Each test gets a fresh chart wired to a recording canvas, calls one painter directly and
// compares the recorded calls. No axis or layout step runs first, so a test that needs another
// range or axis position has to set it before drawing.
class ChartPainterTest : public ::testing::Test {
 protected:
  ChartPainterTest() {
    // A plot area of 510 x 500 pixels inside a 610 x 600 surface (no bar edge
    // falls on a whole pixel); the scale is set by hand, as a drawing would
    // have chosen it.
    chart.canvas = &on;
    chart.height = 600;
    chart.width = 610;
    chart.plotTop = chart.plotBottom = chart.plotLeft = chart.plotRight = 50;
    chart.xRange = {0, 10};
    chart.yRange = {-10, 10};
    chart.xAxisY = 0;
    chart.yAxisX = 0;
  }

  // The order of the add calls matters to the callers: they expect 0xFF0000 for the first series,
  // 0x0000FF for the second and 0x008000 for the third. Without x the xValues and xCount fields
  // stay as constructed, and the points are placed by index.
  VChartSeries* add(std::vector<double> y, std::vector<double> x = {}) {
    auto* s = new VChartSeries;
    s->yValues = values(y);
    s->yCount = static_cast<int>(y.size());
    if (!x.empty()) {
      s->xValues = values(x);
      s->xCount = static_cast<int>(x.size());
    }
    chart.AddSeries(s);
    return s;
  }

  // X and Y read the chart's current ranges, so expected values must be computed after a test has
  // changed xRange or yRange. Expectations built on them check the painter's geometry, not the
  // conversion itself.
  int X(double v) { return chart.UserXtoPixels(v); }
  int Y(double v) { return chart.UserYtoPixels(v); }

  // The moves and lines drawn, each as its numbers.
  std::vector<ints> path() const {
    std::vector<ints> out;
    for (const auto& d : on.calls)
      if (d.op == "move" || d.op == "line") {
        ints e = d.at;
        // The leading 0 or 1 tells a move from a line: a line from (50, 275) to (101, 225) becomes
        // {1, 50, 275, 101, 225}, a move to (50, 275) becomes {0, 50, 275}. Gaps in a series thus
        // show up as extra moves.
        e.insert(e.begin(), d.op == "move" ? 0 : 1);
        out.push_back(e);
      }
    return out;
  }
  ints rect(int i) const { return on.of("rect").at(i).at; }

  // Declared before chart because members are destroyed in reverse order: the canvas that
  // chart.canvas points to outlives the chart.
  chart_test::recording_canvas on;
  VChart chart{nullptr};
};

TEST_F(ChartPainterTest, TheSeriesPenAndFillFollowMonochromeAndTheSetFlags) {
  // Two points give exactly one line, which the size check below relies on.
  VChartSeries* first = add({1, 2});
  VChartSeries* second = add({1, 2});  // line type dot, fill pattern backward diagonal
  chart.lineWidth = 3;
  chart.foreColour = 0x123456;
  // An ownWidth of -1 falls back to chart.lineWidth, 3 here, while the 2 in the second row wins
  // over it. The second series' line type and fill pattern show only when their set flags are on
  // or the chart is monochrome: its pen style is 0 in the second row and 2 in the third.
  struct Case {
    VChartSeries* s;
    bool mono, lineTypeSet, fillSet;
    int ownWidth;
    TColor colour;
    int penStyle, penWidth, brushStyle;
  } cases[] = {
      {first, false, false, false, -1, 0xFF0000, 0, 3, 0},
      {second, false, false, false, 2, 0x0000FF, 0, 2, 0},
      {second, false, true, true, -1, 0x0000FF, 2, 3, 5},
      {second, true, false, false, -1, 0x123456, 2, 3, 5},  // monochrome: dotted, hatched
      {first, true, false, false, -1, 0x123456, 0, 3, 4},
  };
  for (const Case& c : cases) {
    chart.monochrome = c.mono;
    c.s->lineTypeSet = c.lineTypeSet;
    c.s->fillPatternSet = c.fillSet;
    c.s->lineWidth = c.ownWidth;
    // The recorder keeps adding to its list, so without this the size check would count the lines
    // of earlier cases too.
    on.calls.clear();
    chart.DrawSeriesLine(c.s);
    ASSERT_EQ(on.of("line").size(), 1u);
    const auto l = on.of("line")[0];
    EXPECT_EQ(l.pen, c.colour);
    EXPECT_EQ(l.pen_style, c.penStyle);
    EXPECT_EQ(l.pen_width, c.penWidth);
    // Values that DrawSeriesLine did not leave behind, so the style 0 and the width 7 checked
    // below show what SetSeriesFill itself sets and what it leaves.
    chart.canvas->Pen->Style = 3;
    chart.canvas->Pen->Width = 7;
    chart.SetSeriesFill(c.s);
    EXPECT_EQ(chart.canvas->Pen->Style, 0);
    EXPECT_EQ(chart.canvas->Pen->Width, 7);  // the fill leaves the width alone
    EXPECT_EQ(chart.canvas->Pen->Color, c.colour);
    EXPECT_EQ(chart.canvas->Brush->Color, c.colour);
    EXPECT_EQ(chart.canvas->Brush->Style, c.brushStyle);
  }
}

TEST_F(ChartPainterTest, MarkersTakeTheirSizeFromTheHeightAndTheirShapeFromTheCode) {
  const int x = 100, y = 200;
  // The height decides the half size: 150 gives 2, 300 gives 3, 450 gives 4 and 700 gives 5. The
  // triangles of types 7 and 8 reach one and a half times that at their tip: with size 4 the tip
  // of type 7 is at 200 - 6 = 194 and its base at 204. Types 0 and 15 draw nothing.
  struct Case {
    int height;
    CH_MARKERTYPE type;
    std::vector<std::pair<std::string, ints>> drawn;
  } cases[] = {
      {150, 4, {{"ellipse", {98, 198, 102, 202}}}},
      {450, 4, {{"ellipse", {96, 196, 104, 204}}}},
      {700, 4, {{"ellipse", {95, 195, 105, 205}}}},
      {300, 1, {{"move", {100, 203}}, {"line", {100, 203, 100, 196}}, {"move", {103, 200}}, {"line", {103, 200, 96, 200}}}},
      // Size 3: d = 30 / 14 = 2.
      {300, 2, {{"move", {98, 202}}, {"line", {98, 202, 103, 197}}, {"move", {102, 202}}, {"line", {102, 202, 97, 197}}}},
      {300, 6, {{"ellipse", {97, 197, 103, 203}}, {"move", {97, 200}}, {"line", {97, 200, 104, 200}}}},
      {450, 7, {{"poly", {96, 204, 100, 194, 104, 204}}}},
      {450, 8, {{"poly", {96, 196, 100, 206, 104, 196}}}},
      {150, 9, {{"poly", {100, 198, 98, 200, 100, 202, 102, 200}}}},
      {150, 10, {{"poly", {98, 198, 98, 202, 102, 202, 102, 198}}}},
      {150, 12, {{"move", {100, 198}}, {"line", {100, 198, 100, 202}}, {"move", {98, 200}}, {"line", {98, 200, 100, 202}},
                 {"line", {100, 202, 102, 200}}}},
      {150, 13, {{"move", {98, 200}}, {"line", {98, 200, 102, 200}}, {"move", {100, 198}}, {"line", {100, 198, 98, 200}},
                 {"line", {98, 200, 100, 202}}}},
      {150, 0, {}},
      {150, 15, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.height << " marker " << c.type);
    chart.height = c.height;
    on.calls.clear();
    chart.DrawMarker(x, y, c.type, 0xFF, 0xFF00, 0);
    // Stops the test on a different number of calls, so the loop below cannot index past the
    // recorded ones and an extra call does not go unnoticed.
    ASSERT_EQ(on.calls.size(), c.drawn.size());
    for (size_t i = 0; i < c.drawn.size(); ++i) {
      EXPECT_EQ(on.calls[i].op, c.drawn[i].first);
      EXPECT_EQ(on.calls[i].at, c.drawn[i].second);
    }
  }
}

TEST_F(ChartPainterTest, ClosedMarkersAreFilledOnlyWhenAskedAndMonochromeKeepsTheFill) {
  chart.foreColour = 0x111111;
  struct Case {
    bool mono, fill;
    TColor pen;
    int brushStyle;
    TColor brush;
  } cases[] = {
      {false, false, 0xFF, 1, 0},
      {false, true, 0xFF, 0, 0xFF00},
      {true, true, 0x111111, 0, 0xFF00},
  };
  for (const Case& c : cases) {
    chart.monochrome = c.mono;
    // A pen style other than the expected 0 and a brush colour other than 0xFF00, so both results
    // must come from DrawMarker.
    chart.canvas->Pen->Style = 2;
    chart.canvas->Brush->Color = 0;
    on.calls.clear();
    chart.DrawMarker(10, 10, 10, 0xFF, 0xFF00, c.fill);
    const auto p = on.of("poly").at(0);
    EXPECT_EQ(p.pen, c.pen);
    EXPECT_EQ(p.pen_style, 0);
    EXPECT_EQ(p.brush_style, c.brushStyle);
    // An unfilled marker is told by brush style 1 alone; the brush colour in its row is not
    // compared.
    if (c.fill) {
      EXPECT_EQ(p.brush, c.brush);
    }
  }
}

TEST_F(ChartPainterTest, SeriesMarkersUseTheMarkerColoursWithTheSeriesColourForDefault) {
  // The NaN stands in the middle so that the third value must keep its own index: its marker is
  // expected at X(2), not moved up to X(1).
  VChartSeries* s = add({1, NaN, 3});
  s->markerFillColour = 0x00FF00;
  s->fillMarker = true;
  chart.DrawSeriesMarker(s, 4);
  const auto marks = on.of("ellipse");
  ASSERT_EQ(marks.size(), 2u);  // the NaN point is left out
  EXPECT_EQ(marks[0].pen, 0xFF0000u);
  EXPECT_EQ(marks[0].brush, 0x00FF00u);
  EXPECT_EQ(marks[1].at, (ints{X(2) - 5, Y(3) - 5, X(2) + 5, Y(3) + 5}));
}

TEST_F(ChartPainterTest, LinesAndStepsJoinThePointsBreakingAtNaNAndEndingWithTheXValues) {
  struct Case {
    bool stair;
    std::vector<double> y, x;
    std::vector<ints> path;  // 0: move to, 1: line from, to
  };
  // A NaN in x breaks the line just as one in y does. In the stair case with x {4, NaN, 6} no two
  // neighbouring points are left to join, so only the two moves remain.
  const Case cases[] = {
      {false, {1, 3, 2}, {}, {{0, X(0), Y(1)}, {1, X(0), Y(1), X(1), Y(3)}, {1, X(1), Y(3), X(2), Y(2)}}},
      // The value holds until the next x and changes there.
      {true,
       {1, 3, 2},
       {},
       {{0, X(0), Y(1)},
        {1, X(0), Y(1), X(1), Y(1)},
        {1, X(1), Y(1), X(1), Y(3)},
        {1, X(1), Y(3), X(2), Y(3)},
        {1, X(2), Y(3), X(2), Y(2)}}},
      {false, {1, NaN, 2, 4}, {}, {{0, X(0), Y(1)}, {0, X(2), Y(2)}, {1, X(2), Y(2), X(3), Y(4)}}},
      {true, {1, 2, 5}, {4, NaN, 6}, {{0, X(4), Y(1)}, {0, X(6), Y(5)}}},
      // Two x values for three points: the series ends with the x values.
      {false, {1, 2, 3}, {5, 7}, {{0, X(5), Y(1)}, {1, X(5), Y(1), X(7), Y(2)}}},
      {false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    // The series of earlier cases stay in the chart, but the painter is handed just the new one,
    // so they add nothing to the path.
    VChartSeries* s = add(c.y, c.x);
    on.calls.clear();
    if (c.stair)
      chart.DrawSeriesStair(s);
    else
      chart.DrawSeriesLine(s);
    EXPECT_EQ(path(), c.path);
  }
}

TEST_F(ChartPainterTest, AnAreaIsClosedDownToTheXAxisFromTheRangesStart) {
  chart.xRange = {-2, 10};
  chart.xAxisY = 1;
  VChartSeries* s = add({4, NaN, 6}, {1, 2, 3});
  chart.DrawSeriesArea(s);
  const auto polys = on.of("poly");
  ASSERT_EQ(polys.size(), 1u);
  // The outline starts on the axis at the range's start, -2, though the first point is at x = 1,
  // and drops back to the axis at the last point, x = 3. The NaN at x = 2 is skipped rather than
  // splitting the area, hence the single polygon.
  EXPECT_EQ(polys[0].at, (ints{X(-2), Y(1), X(1), Y(4), X(3), Y(6), X(3), Y(1)}));
  EXPECT_EQ(polys[0].brush, 0xFF0000u);
  EXPECT_EQ(polys[0].brush_style, 0);
}

TEST_F(ChartPainterTest, BarsShareTheirCategoryAndHangFromTheAxis) {
  chart.yRange = {-5, 5};
  VChartSeries* a = add({2, -3});
  VChartSeries* b = add({1});
  // The arguments after the series are its slot and the number of slots. Value i belongs to
  // category i + 1, so the second value of a in slot 0 covers 1.6 to 2.0.
  chart.DrawSeriesBar(a, 0, 2);
  chart.DrawSeriesBar(b, 1, 2);
  const auto bars = on.of("rect");
  ASSERT_EQ(bars.size(), 3u);
  // 80 % of category 1 in two slots: 0.6 to 1.0 and 1.0 to 1.4.
  EXPECT_EQ(bars[0].at, (ints{X(0.6), Y(2), X(1.0), Y(0)}));
  EXPECT_EQ(bars[1].at, (ints{X(1.6), Y(0), X(2.0), Y(-3)}));  // hangs below the axis
  EXPECT_EQ(bars[2].at, (ints{X(1.0), Y(1), X(1.4), Y(0)}));
  EXPECT_EQ(bars[2].brush, 0x0000FFu);
  // The brush is left in the background colour.
  EXPECT_EQ(chart.canvas->Brush->Color, chart.backColour);
  EXPECT_EQ(chart.canvas->Brush->Style, 0);

  // With x values each group is 80 % of one unit (a tenth of the range for
  // fewer than ten x values), centred on its x.
  chart.xRange = {0, 40};
  VChartSeries* c = add({1, 2, 3}, {10, 20, 30});
  on.calls.clear();
  chart.DrawSeriesBar(c, 0, 1);
  ASSERT_EQ(on.of("rect").size(), 3u);
  // A tenth of the range 0 to 40 is 4 and 80 % of that is 3.2, so the bar at x = 20 runs from 20 -
  // 1.6 = 18.4 to 20 + 1.6 = 21.6.
  EXPECT_EQ(rect(1), (ints{X(18.4), Y(2), X(21.6), Y(0)}));
}

TEST_F(ChartPainterTest, StackedBarsPileEachSignFromTheAxis) {
  chart.yRange = {-5, 5};
  // Drawing goes category by category, and within one in the order the series were added. In
  // category 1 the 2 covers 0 to 2, the -1 hangs from 0 to -1 and the 3 goes on top from 2 to 5.
  // In category 2 just the 1 is drawn: the second series has no value there and the third has NaN.
  add({2, 1});
  add({-1});
  add({3, NaN});
  chart.DrawSeriesStackedBar();
  const auto bars = on.of("rect");
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_EQ(bars[0].at, (ints{X(0.6), Y(2), X(1.4), Y(0)}));
  EXPECT_EQ(bars[1].at, (ints{X(0.6), Y(0), X(1.4), Y(-1)}));
  EXPECT_EQ(bars[2].at, (ints{X(0.6), Y(5), X(1.4), Y(2)}));
  EXPECT_EQ(bars[3].at, (ints{X(1.6), Y(1), X(2.4), Y(0)}));
  EXPECT_EQ(bars[1].brush, 0x0000FFu);
  EXPECT_EQ(bars[2].brush, 0x008000u);
}

TEST_F(ChartPainterTest, HorizontalBarsLieAlongTheValueAxis) {
  // The categories run up the vertical axis, the values along the horizontal one.
  chart.xRange = {-5, 5};
  chart.yRange = {0, 2.9};
  VChartSeries* a = add({2, -3});
  // Slot 1 of 2 is the upper half of the category's band, 1.0 to 1.4. Rectangles are left, top,
  // right, bottom, and as larger values lie higher, Y(1.4) is the top.
  chart.DrawSeriesHorizBar(a, 1, 2);
  ASSERT_EQ(on.of("rect").size(), 2u);
  EXPECT_EQ(rect(0), (ints{X(0), Y(1.4), X(2), Y(1.0)}));
  EXPECT_EQ(rect(1), (ints{X(-3), Y(2.4), X(0), Y(2.0)}));

  add({-1});
  add({3});
  on.calls.clear();
  // Takes every series of the chart, a included: category 1 holds 2, -1 and 3, with the 3 starting
  // where the 2 ends, and category 2 holds just the -3 of a. The bars now use the whole band, 0.6
  // to 1.4, instead of a slot.
  chart.DrawSeriesHorizStackedBar();
  ASSERT_EQ(on.of("rect").size(), 4u);
  EXPECT_EQ(rect(0), (ints{X(0), Y(1.4), X(2), Y(0.6)}));
  EXPECT_EQ(rect(1), (ints{X(-1), Y(1.4), X(0), Y(0.6)}));
  EXPECT_EQ(rect(2), (ints{X(2), Y(1.4), X(5), Y(0.6)}));
  EXPECT_EQ(rect(3), (ints{X(-3), Y(2.4), X(0), Y(1.6)}));
}

TEST_F(ChartPainterTest, HighLowLinesAndCandlesDrawWhatEachPositionHas) {
  // The y values serve as the closing values. With three of them and three opening values, but
  // four highs and lows, the last position has no open or close.
  VChartSeries* s = add({8, 10, 9});
  s->openValues = values({10, 8, 9});
  s->openCount = 3;
  s->highValues = values({12, 11, 9.5, 7});
  s->highCount = 4;
  s->lowValues = values({7, 6, 8.5, 6});
  s->lowCount = 4;
  chart.minorTickLength = 3;
  chart.backColour = 0xEEEEEE;

  chart.DrawSeriesHiLo(s);
  const std::vector<ints> first = {{0, X(0), Y(12)},    {1, X(0), Y(12), X(0), Y(7)},
                                   {0, X(0), Y(10)},    {1, X(0), Y(10), X(0) - 3, Y(10)},
                                   {0, X(0), Y(8)},     {1, X(0), Y(8), X(0) + 3, Y(8)}};
  const std::vector<ints> drawn = path();
  // A full position takes three pairs of move and line: the stroke from high to low, the opening
  // tick to the left and the closing tick to the right, each tick minorTickLength = 3 pixels long.
  ASSERT_EQ(drawn.size(), 6u + 6 + 6 + 2);  // the fourth position has only a high and a low
  EXPECT_EQ(std::vector<ints>(drawn.begin(), drawn.begin() + 6), first);
  EXPECT_EQ(drawn.back(), (ints{1, X(3), Y(7), X(3), Y(6)}));

  on.calls.clear();
  chart.DrawSeriesCandle(s);
  const auto bodies = on.of("rect");
  ASSERT_EQ(bodies.size(), 2u);
  // Falling (open 10, close 8): filled with the series colour; rising: hollow.
  EXPECT_EQ(bodies[0].at, (ints{X(0) - 3, Y(10), X(0) + 3, Y(8)}));
  EXPECT_EQ(bodies[0].brush, 0xFF0000u);
  EXPECT_EQ(bodies[0].brush_style, 0);
  EXPECT_EQ(bodies[1].at, (ints{X(1) - 3, Y(10), X(1) + 3, Y(8)}));
  EXPECT_EQ(bodies[1].brush, 0xEEEEEEu);
  // Open = close: a level line; each wick comes before its body.
  const std::vector<ints> candle = path();
  EXPECT_EQ(candle[0], (ints{0, X(0), Y(12)}));
  EXPECT_EQ(candle[7], (ints{1, X(2) - 3, Y(9), X(2) + 3, Y(9)}));
  // Each of the four positions has one wick from high to low, a move and a line, which makes 8
  // entries. The level line at the third position adds 2; the two bodies are rectangles and do not
  // appear in the path.
  EXPECT_EQ(candle.size(), 10u);
}

TEST_F(ChartPainterTest, ALineOfManyPointsPaintsThePixelsOfALineToEachPoint) {
  // The painter folds the lines within a pixel column; the pixels must be those of
  // the plain calls, whatever the data.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> noise(-10, 10);
  struct Case {
    const char* name;
    std::vector<double> y, x;
  };
  std::vector<Case> cases(5);
  cases[0].name = "smooth";
  cases[1].name = "noisy";
  cases[2].name = "noisy with gaps";
  cases[3].name = "back and forth";
  cases[4].name = "few";
  // 20000 points over a plot 510 pixels wide put about 39 in each pixel column when the index
  // serves as x, so there is much to fold.
  for (int i = 0; i < 20000; ++i) {
    cases[0].y.push_back(8 * std::sin(i / 900.0));
    cases[1].y.push_back(noise(random));
    // The gaps fall at 7, 1507, 3007 and so on, and rounding to whole numbers makes equal
    // neighbouring values frequent.
    cases[2].y.push_back(i % 1500 == 7 ? NaN : std::round(noise(random)));
    cases[3].y.push_back(noise(random) / 2);
    // x swings between 0 and 10 several times, so the line turns round and comes back to pixel
    // columns it has already left.
    cases[3].x.push_back(10 * std::fabs(std::sin(i / 3000.0)));
  }
  // Repeated points, vertical runs at x = 1 and x = 1.01, and one long line out to x = 4.
  cases[4].y = {0, 0, 5, 5, 5, -5, 9};
  cases[4].x = {1, 1, 1, 1, 1.01, 1.01, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VChartSeries* s = add(c.y, c.x);
    // Must be set before the drawing, since the painter and the X calls of the plain loop both
    // read it. Without x values the range ends at the last index, 19999, so the data fills the
    // plot.
    chart.xRange = {0, c.x.empty() ? c.y.size() - 1.0 : 10};
    Graphics::TBitmap painted(32), plain(32);
    for (Graphics::TBitmap* b : {&painted, &plain}) {
      b->Width = 610;
      b->Height = 600;
      // Both images need the same known background, as the comparison at the end covers every
      // pixel, including those no line touches.
      b->GetGWorldPtr()->Image().fill(Qt::white);
    }
    chart.canvas = painted.Canvas;
    chart.DrawSeriesLine(s);
    TCanvas* to = plain.Canvas;
    to->Pen->Color = s->colour;
    // False until a point has been placed, and again after a NaN, so the next valid point is moved
    // to instead of joined across the gap.
    bool joined = false;
    for (size_t i = 0; i < c.y.size(); ++i) {
      const double x = c.x.empty() ? double(i) : c.x[i];
      if (std::isnan(c.y[i])) {
        joined = false;
        continue;
      }
      if (joined)
        to->LineTo(X(x), Y(c.y[i]));
      else
        to->MoveTo(X(x), Y(c.y[i]));
      joined = true;
    }
    EXPECT_TRUE(painted.GetGWorldPtr()->Image() == plain.GetGWorldPtr()->Image());
  }
}

}  // namespace
