// The chart's grid lines, the box around the plot area, and the axes with their marks,
// labels and titles, read from the calls on the recording canvas.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../platform/platform_test_support.h"
#include "chart_fields.h"
#include "widgets/controls/font.h"
#include "wi/charts/vchart.h"

using namespace kova;
using chart_test::set_labels;
using chart_test::set_text;
using chart_test::set_ticks;

namespace {

using Ints = std::vector<int>;

// The plot runs from x 50 to 370 and from y 260 up to 20: on ranges of 0 to 10 a unit is
// 32 pixels across and 24 down.
class ChartAxesTest : public ::testing::Test, protected chart_test::laid_out_chart {
 protected:
  void SetUp() override { lay_out(*this); }

 public:
  static void lay_out(laid_out_chart& c) {
    c.surface(400, 300);
    c.plot(20, 40, 50, 30);
    c.chart.xRange = c.chart.yRange = c.chart.yAltRange = {0, 10};
    c.chart.xCalib = c.chart.yCalib = {2, 1, 0, 0};
    c.chart.tickLength = 7;
    c.chart.minorTickLength = 3;
    c.chart.xLabelBand = 16;
  }
};

std::vector<Ints> lines_of(const chart_test::recording_canvas& on) {
  std::vector<Ints> out;
  for (const auto& d : on.of("line")) out.push_back(d.at);
  return out;
}

struct Text {
  std::string text;
  int x, y, angle;
  bool operator==(const Text&) const = default;
};

void PrintTo(const Text& t, std::ostream* os) { *os << t.text << " at " << t.x << "," << t.y << " turned " << t.angle; }

std::vector<Text> texts_of(const chart_test::recording_canvas& on) {
  std::vector<Text> out;
  for (const auto& d : on.of("text")) out.push_back({d.text, d.at[0], d.at[1], d.font_angle});
  return out;
}

struct BoxCase {
  const char* what;
  int type, style;
  bool yShown;
  double yAxisX, xAxisY;
  bool altShown;
  std::vector<Ints> lines;
};

TEST_F(ChartAxesTest, TheBoxLeavesOutTheEdgesWhereAxesStand) {
  const Ints left = {50, 260, 50, 20}, bottom = {50, 260, 370, 260}, right = {370, 260, 370, 20},
             top = {50, 20, 370, 20};
  const std::vector<BoxCase> cases = {
      {"the y axis at the left end, the x axis at the bottom", chart_line, style_box, true, 0, 0, false, {right, top}},
      {"a hidden y axis leaves the left edge to the box", chart_line, style_box, false, 0, 0, false,
       {left, right, top}},
      {"an x axis higher up: the bottom edge drawn below it", chart_line, style_box, true, 0, 5, false,
       {bottom, right, top}},
      {"a y axis further in: the left edge drawn", chart_bar, style_box, true, 5, 0, false, {left, right, top}},
      {"the alternative axis stands on the right", chart_line, style_box, true, 0, 0, true, {top}},
      {"no box bit", chart_line, style_x_major_grid | style_y_major_grid, true, 0, 0, false, {}},
      {"pies have no box", chart_pie, style_box, false, 0, 3, false, {}},
  };
  for (const BoxCase& c : cases) {
    laid_out_chart fresh;
    lay_out(fresh);
    VChart& chart = fresh.chart;
    chart.chartType = c.type;
    chart.style = c.style;
    chart.yAxisShown = c.yShown;
    chart.yAxisX = c.yAxisX;
    chart.xAxisY = c.xAxisY;
    chart.yAltAxisShown = c.altShown;
    chart.foreColour = 0x123456;
    chart.lineWidth = 2;
    chart.DrawBox();
    EXPECT_EQ(lines_of(fresh.on), c.lines) << c.what;
    for (const auto& d : fresh.on.of("line")) {
      EXPECT_EQ(d.pen, 0x123456u) << c.what;  // the axis colour -2: the fore colour
      EXPECT_EQ(d.pen_width, 2) << c.what;    // the axis width -1: the line width
    }
  }
}

struct GridCase {
  const char* what;
  int type, style;
  std::function<void(VChart&)> set;
  Ints xs, ys;  // the columns of the vertical lines, the rows of the horizontal ones, in order
};

TEST_F(ChartAxesTest, GridLinesFollowTheTicksOfThePrimaryAxes) {
  const std::vector<GridCase> cases = {
      {"x major", chart_line, style_x_major_grid, [](VChart&) {}, {50, 114, 178, 242, 306, 370}, {}},
      {"x minor", chart_line, style_x_minor_grid, [](VChart&) {},
       {50, 82, 114, 146, 178, 210, 242, 274, 306, 338, 370}, {}},
      {"bars: half-way between the categories", chart_bar, style_x_major_grid,
       [](VChart& c) {
         c.xRange = {0.5, 10.5};
         c.xCalib = {1, 0, 1, 0};
       },
       {82, 114, 146, 178, 210, 242, 274, 306, 338, 370}, {}},
      {"user major ticks and no user minor ones: no minor lines", chart_line,
       style_x_major_grid | style_x_minor_grid, [](VChart& c) { set_ticks(c.xTicks, {1, 7}); }, {82, 274}, {}},
      {"only user minor ticks: no major lines", chart_line, style_x_major_grid | style_x_minor_grid,
       [](VChart& c) { set_ticks(c.xTicks, {}, {2.5}); }, {130}, {}},
      {"y minor, then y major", chart_line, style_y_major_grid | style_y_minor_grid,
       [](VChart& c) { c.yCalib = {5, 2.5, 0, 0}; }, {}, {260, 200, 140, 80, 20, 260, 140, 20}},
      {"horizontal bars: between the categories down the side", chart_horizbar, style_y_major_grid,
       [](VChart& c) {
         c.yRange = {0.5, 3.5};
         c.yCalib = {1, 0, 1, 0};
       },
       {}, {180, 100, 20}},
      {"no grid bits", chart_line, style_box, [](VChart&) {}, {}, {}},
      {"pies have no grid", chart_pie, 0x1E, [](VChart&) {}, {}, {}},
  };
  for (const GridCase& c : cases) {
    laid_out_chart fresh;
    lay_out(fresh);
    VChart& chart = fresh.chart;
    chart.chartType = c.type;
    chart.style = c.style;
    chart.gridColour = 255;
    chart.gridWidth = 3;
    c.set(chart);
    chart.DrawGrid();
    Ints xs, ys;
    const int bottom = chart.UserYtoPixels(chart.yRange.min), top = chart.UserYtoPixels(chart.yRange.max);
    for (const auto& d : fresh.on.of("line")) {
      EXPECT_EQ(d.pen, 255u) << c.what;
      EXPECT_EQ(d.pen_width, 3) << c.what;
      if (d.at[0] == d.at[2]) {
        xs.push_back(d.at[0]);
        EXPECT_EQ(d.at, (Ints{d.at[0], bottom, d.at[0], top})) << c.what;  // across the whole plot
      } else {
        ys.push_back(d.at[1]);
        EXPECT_EQ(d.at, (Ints{50, d.at[1], 370, d.at[1]})) << c.what;
      }
    }
    EXPECT_EQ(xs, c.xs) << c.what;
    EXPECT_EQ(ys, c.ys) << c.what;
  }
}

TEST_F(ChartAxesTest, TickWalksThatMakeNoHeadwayEnd) {
  // A step lost in the value, a step backwards, a logarithmic walk from 0: each visits its
  // first value and ends.
  chart.style = style_x_major_grid | style_y_major_grid;
  chart.xRange = {1e20, 1e21};
  chart.xCalib = {1, 0, 1e20, 0};
  chart.yCalib = {-2, 0, 0, 0};
  chart.DrawGrid();
  EXPECT_EQ(on.of("line").size(), 2u);

  laid_out_chart log;
  lay_out(log);
  log.chart.style = style_y_major_grid | style_y_minor_grid;
  log.chart.yLogScale = true;
  log.chart.yCalib = {1, 5, 0, 0};
  log.chart.xCalib = {0, 0, 0, 0};
  log.chart.DrawGrid();
  EXPECT_EQ(log.on.of("line").size(), 2u + 1u);  // one decade's two minor lines, one major
}

TEST_F(ChartAxesTest, AxesCarryTheirMarksLabelsAndTitles) {
  chart.yAxisShown = true;
  chart.xCalib = chart.yCalib = {5, 2.5, 0, 0};
  set_text(chart.xAxisLabel, "Time");
  set_text(chart.yAxisLabel, "Value");
  chart.DrawAxes();
  const std::vector<Ints> lines = lines_of(on);
  const std::vector<Ints> axes = {{50, 260, 370, 260}, {50, 260, 50, 20}};
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<Ints>(lines.begin(), lines.begin() + 2), axes);
  // Marks hang below the x axis and point left of the y axis: minor 3, major 7 long.
  const std::vector<Ints> marks = {
      {50, 260, 50, 263},  {130, 260, 130, 263}, {210, 260, 210, 263}, {290, 260, 290, 263}, {370, 260, 370, 263},
      {50, 260, 50, 267},  {210, 260, 210, 267}, {370, 260, 370, 267}, {50, 260, 47, 260},   {50, 200, 47, 200},
      {50, 140, 47, 140},  {50, 80, 47, 80},     {50, 20, 47, 20},     {50, 260, 43, 260},   {50, 140, 43, 140},
      {50, 20, 43, 20}};
  EXPECT_EQ(std::vector<Ints>(lines.begin() + 2, lines.end()), marks);
  // x labels centred under their marks; y labels end one short of the marks; the y title
  // reads upwards beside the widest label.
  const std::vector<Text> texts = {{"0", 47, 267, 0},   {"5", 207, 267, 0},   {"10", 363, 267, 0},
                                   {"Time", 196, 283, 0}, {"0", 35, 253, 0},  {"5", 35, 133, 0},
                                   {"10", 28, 13, 0},   {"Value", 12, 157, 900}};
  EXPECT_EQ(texts_of(on), texts);
  EXPECT_EQ(on.Font->Angle, 0);
}

TEST_F(ChartAxesTest, NumberLabelsPrintSixDigitsAndZeroWithoutItsResidue) {
  chart.yAxisShown = true;
  chart.xRange = {2.7, 3.05};
  chart.xCalib = {0.1, 0, 2.7, 0};  // the running value reaches 3.0000000000000004
  chart.yRange = {-0.3, 0.35};
  chart.yCalib = {0.1, 0, -0.3, 0};  // and here 2.8e-17 where zero is
  chart.DrawAxes();
  std::vector<std::string> got;
  for (const Text& t : texts_of(on)) got.push_back(t.text);
  EXPECT_EQ(got, (std::vector<std::string>{"2.7", "2.8", "2.9", "3", "-0.3", "-0.2", "-0.1", "0", "0.1", "0.2",
                                           "0.3"}));
}

TEST_F(ChartAxesTest, CategoryLabelsStandUnderThePlotEveryStep) {
  // Thirty categories labelled every five; the x axis crosses at 0, half-way up; the
  // user's x ticks do not change the category labelling.
  chart.chartType = chart_bar;
  chart.xRange = {0.5, 30.5};
  chart.xCalib = {5, 0, 5, 0};
  chart.yRange = {-10, 10};
  chart.xAxisY = 0;
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back("L" + std::to_string(i));
  std::vector<const char*> labels;
  for (const auto& n : names) labels.push_back(n.c_str());
  set_labels(chart.xTicks, labels);
  set_ticks(chart.xTicks, {7, 9});
  chart.DrawAxes();
  std::vector<Text> expected;
  for (int i = 0; i < 6; ++i)
    expected.push_back({"L" + std::to_string(i), chart.UserXtoPixels(5.0 * (i + 1)) - 7, 260 + 7, 0});
  EXPECT_EQ(texts_of(on), expected);
  EXPECT_EQ(lines_of(on), (std::vector<Ints>{{50, 140, 370, 140}}));  // the axis, no marks
}

struct AngleCase {
  int angle;
  Text drawn;
};

TEST_F(ChartAxesTest, SlantedXLabelsTurnAboutTheirMarks) {
  // "April" (35 wide) at x = 5, pixel 210; the label row is 267.
  const std::vector<AngleCase> cases = {
      {45, {"April", 175, 293, 450}},  // 210 - 49 / 1.414, 269 + 35 / 1.414
      {90, {"April", 203, 304, 900}},
      {0, {"April", 193, 267, 0}},
  };
  for (const AngleCase& c : cases) {
    laid_out_chart fresh;
    lay_out(fresh);
    fresh.chart.xLabelAngle = c.angle;
    set_ticks(fresh.chart.xTicks, {5});
    set_labels(fresh.chart.xTicks, {"April"});
    fresh.chart.DrawAxes();
    EXPECT_EQ(texts_of(fresh.on), (std::vector<Text>{c.drawn})) << c.angle;
    EXPECT_EQ(fresh.on.Font->Angle, 0) << c.angle;
  }
}

TEST_F(ChartAxesTest, BothYTitlesAreDrawnWithTheirAxesHidden) {
  set_text(chart.yAxisLabel, "Left");
  set_text(chart.yAltAxisLabel, "Right");
  chart.xCalib = {0, 0, 0, 0};
  chart.DrawAxes();
  // Left: the labels would end at 50 - 8; the title a line and 2 further left, centred on
  // the plot's height and reading upwards. Right: past the ticks and a line, reading down.
  EXPECT_EQ(texts_of(on), (std::vector<Text>{{"Left", 26, 154, 900}, {"Right", 395, 122, 2700}}));
  EXPECT_EQ(lines_of(on).size(), 1u);  // the x axis alone
}

TEST_F(ChartAxesTest, ALogarithmicAxisWalksEachDecadeToItsEnd) {
  chart.yAxisShown = true;
  chart.yLogScale = true;
  chart.yRange = {1, 1000};
  chart.yCalib = {1, 1, 1, 1};
  chart.xCalib = {0, 0, 0, 0};
  chart.DrawAxes();
  Ints minor, major, expect_minor, expect_major;
  for (const Ints& l : lines_of(on)) {
    if (l[0] == 50 && l[2] == 47) minor.push_back(l[1]);
    if (l[0] == 50 && l[2] == 43) major.push_back(l[1]);
  }
  for (double decade : {1, 10, 100})
    for (int i = 1; i <= 10; ++i) expect_minor.push_back(chart.UserYtoPixels(decade * i));
  for (double v : {1, 10, 100, 1000}) expect_major.push_back(chart.UserYtoPixels(v));
  EXPECT_EQ(minor, expect_minor);
  EXPECT_EQ(major, expect_major);
  std::vector<std::string> labels;
  for (const Text& t : texts_of(on)) labels.push_back(t.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "10", "100", "1000"}));
}

TEST_F(ChartAxesTest, TheAlternativeAxisMarksAndLabelsOnItsOwnScale) {
  chart.yAltAxisShown = true;
  chart.yAltAxisX = 10;
  chart.yAltRange = {0, 100};
  chart.yAltCalib = {50, 25, 0, 0};
  chart.xCalib.majorStep = chart.xCalib.minorStep = 0;
  chart.DrawAxes();
  // The axis line on the primary scale; marks rightwards from 370 on 2.4 pixels a unit.
  const std::vector<Ints> lines = {{50, 260, 370, 260}, {370, 260, 370, 20}, {370, 260, 373, 260},
                                   {370, 200, 373, 200}, {370, 140, 373, 140}, {370, 80, 373, 80},
                                   {370, 20, 373, 20},   {370, 260, 377, 260}, {370, 140, 377, 140},
                                   {370, 20, 377, 20}};
  EXPECT_EQ(lines_of(on), lines);
  EXPECT_EQ(texts_of(on), (std::vector<Text>{{"0", 379, 253, 0}, {"50", 379, 133, 0}, {"100", 379, 13, 0}}));
  EXPECT_FALSE(chart.altScaleActive);

  // User ticks of the alternative axis replace its walk.
  laid_out_chart user;
  lay_out(user);
  user.chart.yAltAxisShown = true;
  user.chart.yAltRange = {0, 100};
  user.chart.xCalib.majorStep = user.chart.xCalib.minorStep = 0;
  set_ticks(user.chart.yAltTicks, {30}, {60});
  set_labels(user.chart.yAltTicks, {"hi"});
  user.chart.DrawAxes();
  const std::vector<Ints> user_lines = {{50, 260, 370, 260}, {50, 260, 50, 20}, {370, 116, 373, 116},
                                        {370, 188, 377, 188}};
  EXPECT_EQ(lines_of(user.on), user_lines);
  EXPECT_EQ(texts_of(user.on), (std::vector<Text>{{"hi", 379, 181, 0}}));
}

TEST_F(ChartAxesTest, HorizontalBarsLabelTheirCategoriesDownTheSide) {
  chart.chartType = chart_horizbar;
  chart.yAxisShown = true;
  chart.yAxisX = 5;
  chart.xAxisY = 0.5;
  chart.yRange = {0.5, 3.5};
  chart.yCalib = {1, 0, 1, 0};
  chart.xCalib = {5, 0, 0, 0};
  set_labels(chart.xTicks, {"North", "South", "East"});
  set_text(chart.xAxisLabel, "Region");
  set_text(chart.yAxisLabel, "Sales");
  chart.DrawAxes();
  // The labels end by the plot's left edge, not by the axis at x = 5; the axis titles trade
  // places.
  const std::vector<Text> texts = {{"0", 47, 267, 0},      {"5", 207, 267, 0},     {"10", 363, 267, 0},
                                   {"Sales", 192, 283, 0}, {"North", 7, 213, 0},   {"South", 7, 133, 0},
                                   {"East", 14, 53, 0},    {"Region", -9, 161, 900}};
  EXPECT_EQ(texts_of(on), texts);
  for (const Ints& l : lines_of(on)) EXPECT_FALSE(l[1] == l[3] && l[0] == 210 && l[2] < 210) << "a mark on the categories";
}

}  // namespace
