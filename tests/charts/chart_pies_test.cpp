// Pie charts over the recording canvas: the grid of cells and the radius, the
// slices clockwise from 12 o'clock, the labels on both sides with their texts,
// leader lines, font shrinking and line placing, frames and names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../platform/platform_test_support.h"
#include "chart_canvas.h"
#include "platform/pixels.h"
#include "widgets/controls/graphics.h"
#include "wi/charts/chart_pies.h"
#include "wi/charts/vchart.h"

using namespace kova;

namespace {

using ints = std::vector<int>;
using texts = std::vector<std::string>;

class ChartPieTest : public ::testing::Test {
 protected:
  ChartPieTest() {
    chart->canvas = &on;
    chart->chartType = chart_pie;
    chart->plotTop = chart->plotBottom = chart->plotLeft = chart->plotRight = 10;
    chart->tickLength = 6;
    plot(600, 300);
  }

  // A plot area of w x h pixels, as the pies measure it.
  void plot(int w, int h) {
    chart->width = w + 20;
    chart->height = h + 21;
  }

  VChartSeries* add(std::vector<double> y, const char* caption = nullptr) {
    auto* s = new VChartSeries;
    s->yValues = static_cast<double*>(std::malloc(sizeof(double) * (y.size() ? y.size() : 1)));
    for (size_t i = 0; i < y.size(); ++i) s->yValues[i] = y[i];
    s->yCount = static_cast<int>(y.size());
    if (caption) s->caption = strdup(caption);
    chart->AddSeries(s);
    return s;
  }

  void x_labels(std::vector<const char*> names) {
    chart->xTicks.labels = static_cast<char**>(std::malloc(sizeof(char*) * names.size()));
    for (size_t i = 0; i < names.size(); ++i) chart->xTicks.labels[i] = strdup(names[i]);
    chart->xTicks.labelCount = static_cast<int>(names.size());
  }

  std::vector<ints> ellipses() const {
    std::vector<ints> out;
    for (const auto& d : on.of("ellipse")) out.push_back(d.at);
    return out;
  }

  chart_test::recording_canvas on;
  std::unique_ptr<VChart> chart = std::make_unique<VChart>(nullptr);
};

// The angle, clockwise from 12 o'clock, of the point (x, y) seen from (cx, cy).
double angle(int x, int y, int cx, int cy) {
  double a = std::atan2(x - cx, cy - y) * 180 / 3.14159265358979323846;
  return a < 0 ? a + 360 : a;
}

TEST_F(ChartPieTest, PiesStandInTheGridThatGivesTheLargestRadius) {
  // One series of ones: every pie is a full circle, its ellipse its cell's
  // centre and radius. The plot area starts at (10, 10).
  struct Case {
    int pies, w, h;
    std::vector<ints> circles;
  } cases[] = {
      // One row of three cells 200 x 299: R = 0.45 x 200 = 90.
      {3, 600, 299, {{20, 69, 200, 249}, {220, 69, 400, 249}, {420, 69, 600, 249}}},
      // Three rows of 200 x 200; the seventh alone across the whole width.
      {7,
       600,
       600,
       {{20, 20, 200, 200},
        {220, 20, 400, 200},
        {420, 20, 600, 200},
        {20, 220, 200, 400},
        {220, 220, 400, 400},
        {420, 220, 600, 400},
        {220, 420, 400, 600}}},
      // Two rows of 300 x 200; the second, one short of full, keeps the spacing.
      {5,
       900,
       400,
       {{70, 20, 250, 200}, {370, 20, 550, 200}, {670, 20, 850, 200}, {70, 220, 250, 400}, {370, 220, 550, 400}}},
      // Two pies in a tall area stand one above the other.
      {2, 200, 600, {{20, 70, 200, 250}, {20, 370, 200, 550}}},
      // No cell larger than 5 x 5 pixels: nothing.
      {2, 10, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pies << " pies in " << c.w << " x " << c.h);
    on.calls.clear();
    chart = std::make_unique<VChart>(nullptr);
    chart->canvas = &on;
    chart->plotTop = chart->plotBottom = chart->plotLeft = chart->plotRight = 10;
    plot(c.w, c.h);
    add(std::vector<double>(static_cast<size_t>(c.pies), 1.0));
    chart->DrawSeriesPie();
    EXPECT_EQ(ellipses(), c.circles);
  }
}

TEST_F(ChartPieTest, TheLabelsRoomBesideAPieNarrowsItsRadius) {
  // A caption of 112 pixels and two ticks of 4: W = 120. In a 400 x 300
  // area R' = 135, and as 200 < 120 + 135, R = max(47.25, 200 - 120) = 80.
  plot(400, 300);
  chart->tickLength = 4;
  chart->style = style_pie_caption;
  add({5}, "Sixteen char cap");
  chart->DrawSeriesPie();
  EXPECT_EQ(ellipses(), (std::vector<ints>{{130, 80, 290, 240}}));
  // The single slice's label, below the pie on the right: its leader runs
  // from the bottom of the circle out by one tick.
  ASSERT_EQ(on.of("text").size(), 1u);
  EXPECT_EQ(on.of("text")[0].at, (ints{216, 237}));
  EXPECT_EQ(on.of("move").back().at, (ints{210, 240}));
  EXPECT_EQ(on.of("line").back().at, (ints{210, 240, 214, 244}));
}

TEST_F(ChartPieTest, SlicesRunClockwiseFromTwelveWithTheirLabelsOnTheirSide) {
  plot(400, 300);
  chart->style = style_pie_percent;
  chart->monochrome = false;
  add({1});
  add({1});
  add({2});
  chart->DrawSeriesPie();
  const int cx = 210, cy = 160;
  const auto pies = on.of("pie");
  ASSERT_EQ(pies.size(), 3u);
  const double sweeps[3][2] = {{0, 90}, {90, 180}, {180, 360}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ints& at = pies[i].at;
    EXPECT_EQ((ints{at[0], at[1], at[2], at[3]}), (ints{75, 25, 345, 295}));  // R = 135
    // The sector runs anticlockwise from the third point to the fourth.
    EXPECT_NEAR(angle(at[6], at[7], cx, cy), sweeps[i][0], 1);
    EXPECT_NEAR(std::fmod(angle(at[4], at[5], cx, cy) + 359, 360) + 1, sweeps[i][1], 1);
    EXPECT_EQ(pies[i].pen_style, 5);  // no outline
  }
  EXPECT_EQ(pies[2].brush, 0x008000u);
  EXPECT_EQ(chart->canvas->Pen->Style, 0);
  // The left list first: the half at 270 degrees, then the two quarters.
  const auto labels = on.of("text");
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].text, "50.0%");
  EXPECT_LT(labels[0].at[0] + 35, cx);
  EXPECT_EQ(labels[1].text, "25.0%");
  EXPECT_GT(labels[1].at[0], cx);
  EXPECT_GT(labels[2].at[0], cx);
  EXPECT_GT(labels[2].at[1], labels[1].at[1]);
  // The first quarter's label: its slice's middle at (95, -95) from the
  // centre, its top at trunc(-141 cos 45 - 7) = -106, the circle at its
  // middle height 91 out, so the leader ends at 95 + 6 and the text starts
  // three further.
  EXPECT_EQ(labels[1].at, (ints{cx + 104, cy - 106}));
  const auto lines = on.of("line");
  EXPECT_EQ(lines[lines.size() - 2].at, (ints{cx + 95, cy - 95, cx + 101, cy - 106 + 7}));
  EXPECT_EQ(lines[lines.size() - 2].pen, 0u);  // in the text's colour
}

TEST_F(ChartPieTest, LabelTextsFollowTheStyleBits) {
  const std::string long_caption(95, 'a');
  struct Case {
    int style;
    std::vector<double> values;
    std::vector<const char*> captions;
    texts drawn;  // the left list first, then the right one
  } cases[] = {
      {style_pie_percent, {1, 3}, {nullptr, nullptr}, {"75.0%", "25.0%"}},
      {style_pie_caption | style_pie_value, {12.5, 37.5}, {"East", "West"}, {"West 37.5", "East 12.5"}},
      {style_pie_value, {12.5, 37.5}, {"East", "West"}, {"37.5", "12.5"}},
      // A caption of 95 characters leaves no room for the value or the percentage.
      {style_pie_caption | style_pie_value | style_pie_percent,
       {1, 1},
       {long_caption.c_str(), nullptr},
       {"1 50.0%", long_caption}},
      // An empty text is not drawn.
      {style_pie_caption, {1, 1}, {nullptr, "B"}, {"B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawn.back());
    chart = std::make_unique<VChart>(nullptr);
    chart->canvas = &on;
    chart->plotTop = chart->plotBottom = chart->plotLeft = chart->plotRight = 10;
    plot(600, 300);
    chart->style = c.style;
    for (size_t i = 0; i < c.values.size(); ++i) add({c.values[i]}, c.captions[i]);
    on.calls.clear();
    chart->DrawSeriesPie();
    EXPECT_EQ(on.texts(), c.drawn);
  }
}

TEST_F(ChartPieTest, OnlyPositiveValuesHaveSlicesAndASingleOneIsAnOutlinedCircle) {
  chart->style = style_pie_percent;
  chart->foreColour = 0x333333;
  add({0, 2});
  add({3, -1});
  add({-1, 2});
  add({std::nan(""), std::numeric_limits<double>::infinity()});  // no number: no slice
  for (bool mono : {false, true}) {
    chart->monochrome = mono;
    on.calls.clear();
    chart->DrawSeriesPie();
    // The first pie has one positive value: a circle in its series' colour.
    const auto circles = on.of("ellipse");
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].pen, mono ? 0x333333u : 0x0000FFu);
    EXPECT_EQ(circles[0].pen_style, 0);
    // The second: two half circles of 2 out of 4, the negative value left out.
    const auto halves = on.of("pie");
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].brush, mono ? 0x333333u : 0xFF0000u);
    EXPECT_EQ(on.texts(), (texts{"100.0%", "50.0%", "50.0%"}));
  }
}

TEST_F(ChartPieTest, APieWithoutPositiveValuesKeepsItsCellFrameAndName) {
  plot(600, 299);
  chart->style = style_box;
  x_labels({"A", "B", "C"});
  add({1, 0, 1});
  chart->DrawSeriesPie();
  // The name band is 14 + 2: R = 0.45 x min(200, 283) = 90, h2 = 141.
  EXPECT_EQ(ellipses(), (std::vector<ints>{{20, 61, 200, 241}, {420, 61, 600, 241}}));
  EXPECT_EQ(on.texts(), (texts{"A", "B", "C"}));
  const auto names = on.of("text");
  // Each name is centred below its pie, min(h2, 16 + R) = 106 below the centre.
  EXPECT_EQ(names[1].at, (ints{310 - 3, 151 + 106}));
  EXPECT_EQ(names[1].brush, chart->backColour);
  EXPECT_EQ(names[1].brush_style, 1);
  // Each cell is framed in the fore colour, the name band included.
  const auto frame = on.of("line");
  ASSERT_EQ(frame.size(), 12u);
  EXPECT_EQ(on.of("move")[1].at, (ints{210, 10}));
  EXPECT_EQ(frame[4].at, (ints{210, 10, 410, 10}));
  EXPECT_EQ(frame[5].at, (ints{410, 10, 410, 308}));
  EXPECT_EQ(frame[7].at, (ints{210, 308, 210, 10}));
  EXPECT_EQ(frame[7].pen, 0u);
  EXPECT_EQ(chart->canvas->Brush->Style, 0);
}

TEST_F(ChartPieTest, ALabelThatSticksOutShrinksDownToSevenAndTheNextStartsAfresh) {
  plot(200, 300);
  chart->style = style_pie_caption;
  add({1}, "B");
  add({1}, "A caption much too long to fit");
  chart->DrawSeriesPie();
  const auto labels = on.of("text");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].text, "A caption much too long to fit");
  EXPECT_EQ(labels[0].font_height, 7);
  EXPECT_EQ(labels[1].text, "B");
  EXPECT_EQ(labels[1].font_height, 10);  // the legend font's least size
}

TEST_F(ChartPieTest, LabelsBeyondTheLinesBesideAPieAreLeftOut) {
  // Room for two lines beside the pie (29 / 14), three labels on each side.
  plot(200, 29);
  chart->style = style_pie_percent;
  for (int i = 0; i < 6; ++i) add({1});
  chart->DrawSeriesPie();
  EXPECT_EQ(on.of("pie").size(), 6u);
  EXPECT_EQ(on.texts(), (texts(4, "16.7%")));
}

TEST_F(ChartPieTest, LabelLinesAreKeptInsideTheCellAndApart) {
  // Label tops from -50 to 50 about the centre, lines 10 high.
  struct Case {
    bool right;
    ints before;  // the tops of the labels already placed
    double wanted;
    ints after;
  } cases[] = {
      {true, {}, 70, {50}},
      {true, {}, -80, {-50}},
      {true, {-20}, -5, {-20, -5}},
      {true, {20}, 25, {20, 30}},
      // Pushed below the bottom: back to it, moving the ones above up.
      {true, {30, 45}, 46, {30, 40, 50}},
      // Crowded at the top: the new one goes below.
      {true, {-50}, -50, {-50, -40}},
      // Above the middle with room: the one before moves up to make way.
      {true, {-30, -20}, -25, {-45, -35, -25}},
      {false, {10}, -5, {10, -5}},
      {false, {-20}, -25, {-20, -30}},
      // Pushed above the top: back to it, moving the ones below down.
      {false, {-30, -45}, -48, {-30, -40, -50}},
      {false, {50}, 45, {50, 40}},
      {false, {20}, 15, {25, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.right ? "right " : "left ") << c.wanted);
    std::vector<PieLabelSlot> list(c.before.size() + 1, PieLabelSlot{});
    for (size_t j = 0; j < c.before.size(); ++j) list[j].labelY = c.before[j];
    const int k = static_cast<int>(c.before.size());
    place_pie_label(list.data(), k, c.wanted, -50, 50, 10, c.right);
    ints tops;
    for (const auto& slot : list) tops.push_back(slot.labelY);
    EXPECT_EQ(tops, c.after);
  }
}

TEST_F(ChartPieTest, OnAPaintedCanvasEachSliceFillsItsOwnSweep) {
  Graphics::TBitmap bitmap(32);
  bitmap.Width = 420;
  bitmap.Height = 321;
  QImage& image = bitmap.GetGWorldPtr()->Image();
  image.fill(Qt::white);
  chart->canvas = bitmap.Canvas;
  plot(400, 300);
  add({1});
  add({1});
  add({2});
  chart->DrawSeriesPie();
  // Halfway out along each slice's middle: 45, 135 and 270 degrees.
  const int cx = 210, cy = 160;
  const double R = 135;
  struct Probe {
    double mid;
    QRgb colour;
  } probes[] = {{45, 0xFF0000FF}, {135, 0xFFFF0000}, {270, 0xFF008000}, {225, 0xFF008000}};
  for (const Probe& p : probes) {
    const double a = p.mid * 3.14159265358979323846 / 180;
    const int x = cx + static_cast<int>(R / 2 * std::sin(a)), y = cy - static_cast<int>(R / 2 * std::cos(a));
    EXPECT_EQ(ReadPixel(image, x, y), p.colour) << p.mid;
  }
  EXPECT_EQ(ReadPixel(image, cx + 140, cy), 0xFFFFFFFFu);  // outside the circle
}

}  // namespace
