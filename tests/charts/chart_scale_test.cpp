// The chart's scale: axis ranges and ticks chosen from the series, one axis's
// calibration, and the conversions between chart values and pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../platform/platform_test_support.h"
#include "wi/charts/vchart.h"

using namespace kova;

namespace {

using D = std::vector<double>;

// Copies the list into a malloc block that nothing in this helper frees. An empty list still gets
// a block of one double, so the pointer is not null while the count is 0, which the test of a
// series without points depends on.
double* owned(const D& v) {
  auto* p = static_cast<double*>(std::malloc((v.size() ? v.size() : 1) * sizeof(double)));
  if (!v.empty()) std::memcpy(p, v.data(), v.size() * sizeof(double));
  return p;
}

// Counts from 1 up to and including n, so iota(10) has its highest value at 10 while its tenth
// point, numbered from 0, lies at x = 9.
D iota(int n) {
  D v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

class ChartScaleTest : public ::testing::Test {
 protected:
  VChart chart{nullptr};

  // Without x the series keeps no x list at all, which differs from a list of length 0. The
  // returned pointer is the object the chart scales, so a test can change flags or values after
  // adding it and call ChooseScale again.
  VChartSeries* add(const D& y, const D& x = {}) {
    auto* s = new VChartSeries;
    s->yValues = owned(y);
    s->yCount = static_cast<int>(y.size());
    if (!x.empty()) {
      s->xValues = owned(x);
      s->xCount = static_cast<int>(x.size());
    }
    chart.AddSeries(s);
    return s;
  }
  // Type and size have to be in place before ChooseScale: the steps depend on the length in
  // pixels, as 0 to 87 gets a major step of 20 on 300 but 50 on 150.
  void scale(int type, int w, int h) {
    chart.chartType = type;
    chart.width = w;
    chart.height = h;
    chart.ChooseScale();
  }
};

// The first four members after the name are the arguments; range and the four steps and starts are
// the expected results.
struct calibration_case {
  const char* what;
  double min, max;
  bool log;
  int length;
  ChartRange range;
  double major, firstMajor, minor, firstMinor;
};

// The ends are rounded outwards to a step. On 300, 87 goes up to 100 by the major step 20; on 150
// it goes to 90 by the minor step 10, because the major step of 50 would waste space. In the row
// of tenths, 0.3 / 0.1 comes out just below 3 in binary, so a bare floor would start the axis at
// 0.2. An extent whose minimum lies above its maximum means no data was seen and gives 0 to 10.
TEST_F(ChartScaleTest, OneAxisIsCalibratedByItsSpanAndLength) {
  const calibration_case cases[] = {
      {"2.6 to 7 on 400", 2.6, 7, false, 400, {2, 7}, 1, 2, 0.5, 2.5},
      {"0 to 87 on 300", 0, 87, false, 300, {0, 100}, 20, 0, 10, 0},
      {"0 to 87 on 150: rounded to the minor step", 0, 87, false, 150, {0, 90}, 50, 0, 10, 0},
      {"fine: first major moved past the first minor", 3.6, 7, false, 150, {3.5, 7}, 1, 4, 0.5, 3.5},
      {"0 to 10 on 300", 0, 10, false, 300, {0, 10}, 2, 0, 2, 0},
      {"0 to 15 on 400", 0, 15, false, 400, {0, 16}, 2, 0, 1, 0},
      {"all 5", 5, 5, false, 400, {0, 5}, 1, 0, 0.5, 0},
      {"all -5", -5, -5, false, 400, {-10, 0}, 1, -10, 1, -10},
      {"all 0", 0, 0, false, 400, {-1, 1}, 0.5, -1, 0.5, -1},
      {"tenths that divide with rounding noise", 0.3, 1.3, false, 400, {0.3, 1.3}, 0.1, 0.3, 0.1, 0.3},
      {"log 1 to 1000 on 400", 1, 1000, true, 400, {1, 1000}, 1, 1, 1, 1},
      {"log 1 to 1e5 on 400", 1, 1e5, true, 400, {1, 1e5}, 1, 1, 5, 1},
      {"log 1 to 10 on 300", 1, 10, true, 300, {1, 10}, 0.1, 1, 10, 1},
      {"log 1 to 1000 on 300", 1, 1000, true, 300, {1, 1000}, 1, 1, 5, 1},
      {"log 1 to 1000 on 150", 1, 1000, true, 150, {1, 1000}, 1, 1, 10, 1},
      {"an empty extent", 1.797693134e308, -1.797693134e308, false, 400, {0, 10}, 1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    // No row expects -99, so an output that the call leaves unwritten fails the comparison.
    ChartRange r{-99, -99};
    double major = -99, first = -99, minor = -99, firstMinor = -99;
    chart.ChooseCalibration(c.min, c.max, c.log, c.length, &r, &major, &first, &minor, &firstMinor);
    constexpr double e = 1e-9;
    EXPECT_NEAR(r.min, c.range.min, e) << c.what;
    // The tolerance grows with the upper end, to 1e-4 at 1e5, and fmax keeps it at 1e-9 or more
    // when that end is 0 or less.
    EXPECT_NEAR(r.max, c.range.max, e * std::fmax(1, c.range.max)) << c.what;
    EXPECT_NEAR(major, c.major, e) << c.what;
    EXPECT_NEAR(first, c.firstMajor, e) << c.what;
    EXPECT_NEAR(minor, c.minor, e) << c.what;
    EXPECT_NEAR(firstMinor, c.firstMinor, e) << c.what;
  }
}

// Five y values without x are placed at 0 to 4. The lowered minimum then goes through the same
// calibration as 2.6 to 7 on 400, which ends at 2 to 7 with steps of 1 and 0.5.
TEST_F(ChartScaleTest, ALineSeriesWithoutXValues) {
  add({3, 4, 5, 6, 7});
  scale(chart_line, 400, 400);
  // 7 x 0.4 is not above 3: the axis is lowered by a tenth of the span to 2.6.
  EXPECT_EQ(chart.xRange.min, 0);
  EXPECT_EQ(chart.xRange.max, 4);
  EXPECT_DOUBLE_EQ(chart.yRange.min, 2);
  EXPECT_DOUBLE_EQ(chart.yRange.max, 7);
  EXPECT_DOUBLE_EQ(chart.yCalib.majorStep, 1);
  EXPECT_DOUBLE_EQ(chart.yCalib.minorStep, 0.5);
  EXPECT_DOUBLE_EQ(chart.yCalib.firstMajor, 2);
  EXPECT_DOUBLE_EQ(chart.yCalib.firstMinor, 2.5);
  EXPECT_TRUE(chart.yAxisShown);
  EXPECT_FALSE(chart.yAltAxisShown);
  // The crossings are chart values, not pixels. The range 2 to 7 does not hold 0, so the x axis
  // sits at the low end, 2, while the alternative axis stands at the right end of x.
  EXPECT_EQ(chart.xAxisY, 2);
  EXPECT_EQ(chart.yAxisX, 0);
  EXPECT_EQ(chart.yAltAxisX, 4);
}

// Each inner list of ys becomes one series; x and y are the expected ranges and xAxisY is the y
// value at which the x axis crosses.
struct scale_case {
  const char* what;
  int type;
  std::vector<D> ys;
  double yIntercept;
  ChartRange x, y;
  double xAxisY;
};

// Categories take half a unit on both sides, so three bars span 0.5 to 3.5. Stacked values are
// summed per category with the signs kept apart: 2 + 1 = 3, -1 - 2 = -3 and 3 + 1 = 4 give -3 to
// 4. A series that is too short adds nothing to the later categories. Horizontal types swap the
// two axes, so the x axis crosses at 0.5, the foot of the categories.
TEST_F(ChartScaleTest, RangesAndTheCrossingOfTheXAxisByChartType) {
  const double none = NoIntercept;
  const scale_case cases[] = {
      {"line 1 to 10 starts at 0", chart_line, {iota(10)}, none, {0, 9}, {0, 10}, 0},
      {"line straddling 0", chart_line, {{-3, 5}}, none, {0, 1}, {-3, 5}, 0},
      {"bars stand on 0", chart_bar, {{3, 4, 5}}, none, {0.5, 3.5}, {0, 5}, 0},
      {"bars hang from the intercept", chart_bar, {{3, 4, 5}}, -5, {0.5, 3.5}, {-5, 5}, -5},
      {"area starts at 0", chart_area, {{3, 4, 5}}, none, {0, 2}, {0, 5}, 0},
      {"stacked sums, each side apart", chart_stackedbar, {{2, -1, 3}, {1, -2, 1}}, none, {0.5, 3.5}, {-3, 4}, 0},
      {"a shorter stacked series", chart_stackedbar, {{2, 2, 2}, {1}}, none, {0.5, 3.5}, {0, 3}, 0},
      {"horizontal bars: the value axis across", chart_horizbar, {{3, 4, 5}}, none, {0, 5}, {0.5, 3.5}, 0.5},
      {"horizontal stacked bars", chart_horizstackedbar, {{2, 3}, {1, 1}}, none, {0, 4}, {0.5, 2.5}, 0.5},
  };
  for (const auto& c : cases) {
    // A new chart for each row, since AddSeries accumulates and the series of earlier rows would
    // widen the range.
    VChart fresh{nullptr};
    for (const auto& y : c.ys) {
      auto* s = new VChartSeries;
      s->yValues = owned(y);
      s->yCount = static_cast<int>(y.size());
      fresh.AddSeries(s);
    }
    fresh.chartType = c.type;
    // Set before ChooseScale because the intercept of bars becomes part of the range: with -5, the
    // values 3 to 5 give -5 to 5.
    fresh.yIntercept = c.yIntercept;
    fresh.width = fresh.height = 400;
    fresh.ChooseScale();
    EXPECT_DOUBLE_EQ(fresh.xRange.min, c.x.min) << c.what;
    EXPECT_DOUBLE_EQ(fresh.xRange.max, c.x.max) << c.what;
    EXPECT_DOUBLE_EQ(fresh.yRange.min, c.y.min) << c.what;
    EXPECT_DOUBLE_EQ(fresh.yRange.max, c.y.max) << c.what;
    EXPECT_DOUBLE_EQ(fresh.xAxisY, c.xAxisY) << c.what;
    EXPECT_TRUE(fresh.yAxisShown) << c.what;
  }
}

// The step grows with the number of categories so that labels have room on 400 pixels, and the
// first label stands at the step itself: 30 categories are marked at 5, 10 and so on up to 30.
// With 120 the step is 100, which leaves a single mark at 100.
TEST_F(ChartScaleTest, CategoriesAreLabelledByTheirCount) {
  struct {
    int n;
    double step;
  } const cases[] = {{3, 1}, {30, 5}, {60, 10}, {120, 100}};
  for (const auto& c : cases) {
    VChart fresh{nullptr};
    auto* s = new VChartSeries;
    s->yValues = owned(iota(c.n));
    s->yCount = c.n;
    fresh.AddSeries(s);
    fresh.chartType = chart_bar;
    fresh.width = fresh.height = 400;
    fresh.ChooseScale();
    EXPECT_EQ(fresh.xRange.min, 0.5) << c.n;
    EXPECT_EQ(fresh.xRange.max, c.n + 0.5) << c.n;
    EXPECT_EQ(fresh.xCalib.majorStep, c.step) << c.n;
    EXPECT_EQ(fresh.xCalib.firstMajor, c.step) << c.n;
    EXPECT_EQ(fresh.xCalib.minorStep, 0) << c.n;
  }
  // Horizontal bars put the categories up the side.
  add(iota(30));
  scale(chart_horizbar, 400, 400);
  EXPECT_EQ(chart.yRange.max, 30.5);
  EXPECT_EQ(chart.yCalib.majorStep, 5);
  EXPECT_EQ(chart.yCalib.firstMajor, 5);
}

// The data match the calibration row of 1 to 1000 on 400 pixels, so the range stays on its powers
// of ten.
TEST_F(ChartScaleTest, ALogarithmicAxisHoldsOnlyPositiveData) {
  VChartSeries* s = add({1, 10, 100, 1000});
  chart.yLogScale = true;
  scale(chart_line, 400, 400);
  EXPECT_TRUE(chart.yLogScale);
  EXPECT_DOUBLE_EQ(chart.yRange.min, 1);
  EXPECT_DOUBLE_EQ(chart.yRange.max, 1000);
  EXPECT_DOUBLE_EQ(chart.yCalib.majorStep, 1);
  EXPECT_DOUBLE_EQ(chart.yCalib.minorStep, 1);
  EXPECT_DOUBLE_EQ(chart.yCalib.firstMinor, 1);

  // A zero in the data turns the axis linear for good.
  s->yValues[0] = 0;
  chart.xLogScale = true;  // x runs from 0 as well
  chart.ChooseScale();
  EXPECT_FALSE(chart.yLogScale);
  EXPECT_FALSE(chart.xLogScale);
  EXPECT_EQ(chart.yRange.min, 0);
  // ChooseScale writes its decision into the flag itself, so making the data positive again does
  // not bring the logarithm back; a caller has to set yLogScale once more.
  s->yValues[0] = 1;
  chart.ChooseScale();
  EXPECT_FALSE(chart.yLogScale);
}

// A hidden series still widens the axes, so the range reaches 40, whereas a disabled one is left
// out and its 1000 has no effect.
TEST_F(ChartScaleTest, OnlyEnabledSeriesTakePart) {
  add({1, 2});
  add({0, 40})->visible = false;
  add({500, 1000})->enabled = false;
  scale(chart_line, 400, 400);
  EXPECT_EQ(chart.yRange.max, 40);
  EXPECT_EQ(chart.xRange.max, 1);
}

// The count decides whether a list has data, not the pointer. The ranges are those of 1, 2, 3
// alone: 3 x 0.4 is above 1, so y starts at 0.
TEST_F(ChartScaleTest, ASeriesOfNoPointsWidensNothing) {
  add({1, 2, 3});
  auto* empty = new VChartSeries;  // present lists of length 0, as a 0 by 2 matrix gives
  empty->xValues = owned({});
  empty->yValues = owned({});
  chart.AddSeries(empty);
  scale(chart_line, 400, 400);
  EXPECT_EQ(chart.xRange.min, 0);
  EXPECT_EQ(chart.xRange.max, 2);
  EXPECT_EQ(chart.yRange.min, 0);
  EXPECT_EQ(chart.yRange.max, 3);
}

// With nothing to measure, x stays at 0 to 10, and the logarithmic y axis starts at 1 because 0
// has no logarithm. The copying style does not show the alternative axis while the primary one is
// hidden.
TEST_F(ChartScaleTest, WithoutDataTheAxesKeepTheirFirstRanges) {
  auto* empty = new VChartSeries;
  chart.AddSeries(empty);
  chart.yLogScale = true;
  chart.yAltLogScale = true;
  chart.style = style_alt_axis_copy;
  scale(chart_line, 400, 400);
  EXPECT_EQ(chart.xRange.min, 0);
  EXPECT_EQ(chart.xRange.max, 10);
  EXPECT_EQ(chart.yRange.min, 1);
  EXPECT_EQ(chart.yRange.max, 10);
  EXPECT_FALSE(chart.yAxisShown);
  EXPECT_FALSE(chart.yAltAxisShown);
  EXPECT_EQ(chart.yAltAxisX, 10);
  // A pie has no axes at all.
  add({3, 4});
  scale(chart_pie, 400, 400);
  EXPECT_FALSE(chart.yAxisShown);
  EXPECT_EQ(chart.yRange.max, 10);
}

// The same rules serve the alternative range: 4 x 0.4 is above 1, so it starts at 0.
TEST_F(ChartScaleTest, TheAlternativeAxis) {
  add({1, 2, 3, 4})->useAltScale = true;
  scale(chart_line, 400, 400);
  // Alone on the alternative scale: the primary axis stays hidden.
  EXPECT_FALSE(chart.yAxisShown);
  EXPECT_TRUE(chart.yAltAxisShown);
  EXPECT_EQ(chart.yAltRange.min, 0);
  EXPECT_EQ(chart.yAltRange.max, 4);
  EXPECT_EQ(chart.yAltAxisX, chart.xRange.max);

  // Without series of its own the style copies the primary axis.
  VChart copy{nullptr};
  auto* s = new VChartSeries;
  s->yValues = owned({10, 20, 30});
  s->yCount = 3;
  copy.AddSeries(s);
  copy.style = style_alt_axis_copy;
  // The log flag has to travel with the copied range and steps, otherwise the two axes would place
  // the same value at different heights.
  copy.yLogScale = true;
  copy.width = copy.height = 400;
  copy.ChooseScale();
  EXPECT_TRUE(copy.yAltAxisShown);
  EXPECT_EQ(copy.yAltRange.min, copy.yRange.min);
  EXPECT_EQ(copy.yAltRange.max, copy.yRange.max);
  EXPECT_EQ(copy.yAltCalib.minorStep, copy.yCalib.minorStep);
  EXPECT_TRUE(copy.yAltLogScale);
}

// The lowest and highest tick replace the range taken from the data, for major and minor ticks
// alike: x would be 0 to 4 and becomes -2 to 12. The count has to be set together with its list.
// xIntercept is the x value where the y axis stands, so it appears in yAxisX.
TEST_F(ChartScaleTest, UserTicksSetTheRangeAndKeepTheCalibration) {
  add({1, 2, 3, 4, 5});
  chart.xTicks.majorTicks = owned({-2, 12});
  chart.xTicks.majorTickCount = 2;
  chart.yTicks.minorTicks = owned({0, 2.5, 50});
  chart.yTicks.minorTickCount = 3;
  chart.xIntercept = 1.5;
  scale(chart_line, 400, 400);
  EXPECT_EQ(chart.xRange.min, -2);
  EXPECT_EQ(chart.xRange.max, 12);
  EXPECT_EQ(chart.xCalib.majorStep, 2);  // the first calibration, untouched
  EXPECT_EQ(chart.yRange.min, 0);
  EXPECT_EQ(chart.yRange.max, 50);
  EXPECT_EQ(chart.yAxisX, 1.5);
  // An alternative axis with ticks and no series starts from the ticks alone.
  chart.yAltTicks.majorTicks = owned({7, 9});
  chart.yAltTicks.majorTickCount = 2;
  chart.ChooseScale();
  EXPECT_TRUE(chart.yAltAxisShown);
  EXPECT_EQ(chart.yAltRange.min, 7);
  EXPECT_EQ(chart.yAltRange.max, 9);
}

// Sets margins and ranges by hand and never calls ChooseScale, so the expected pixels follow from
// plain arithmetic: 350 / 4 = 87.5 pixels for a unit of x and 350 / 5 = 70 for a unit of y.
class ChartScaleConversionTest : public ChartScaleTest {
 protected:
  void SetUp() override {
    chart.width = chart.height = 400;
    chart.plotLeft = chart.plotRight = chart.plotTop = chart.plotBottom = 25;  // a plot of 350 x 350
    chart.xRange = {0, 4};
    chart.yRange = {2, 7};
    chart.yAltRange = {0, 100};
  }
};

// The offset from the plot's left or bottom edge is truncated, not the finished pixel: 350 / 3 =
// 116.67 gives 25 + 116 = 141 across and 375 - 116 = 259 up. On the logarithmic row 100 lies two
// thirds of the way from 1 to 1000, so 375 - 233 = 142.
TEST_F(ChartScaleConversionTest, ValuesToPixelsAndBack) {
  struct {
    const char* what;
    bool xlog, ylog, alt;
    ChartRange x, y;
    double ux, uy;
    int px, py;
  } const cases[] = {
      {"linear", false, false, false, {0, 4}, {2, 7}, 2, 7, 200, 25},
      {"linear, the low ends", false, false, false, {0, 4}, {2, 7}, 0, 2, 25, 375},
      {"truncated towards zero", false, false, false, {0, 3}, {0, 3}, 1, 1, 141, 259},
      {"beyond the plot", false, false, false, {0, 4}, {2, 7}, -4, 12, -325, -325},
      {"the alternative axis", false, false, true, {0, 4}, {0, 100}, 4, 50, 375, 200},
      {"logarithmic", true, true, false, {1, 1000}, {1, 1000}, 10, 100, 141, 142},
  };
  for (const auto& c : cases) {
    chart.xLogScale = c.xlog;
    chart.altScaleActive = c.alt;
    (c.alt ? chart.yAltLogScale : chart.yLogScale) = c.ylog;
    chart.xRange = c.x;
    (c.alt ? chart.yAltRange : chart.yRange) = c.y;
    EXPECT_EQ(chart.UserXtoPixels(c.ux), c.px) << c.what;
    EXPECT_EQ(chart.UserYtoPixels(c.uy), c.py) << c.what;
    // Back again within the pixel that the truncation dropped.
    const double pixel_x = chart.PixelsWidthtoUser(1), pixel_y = chart.PixelsHeighttoUser(1);
    // The way back is skipped for a logarithmic axis because a pixel there stands for a ratio, not
    // for a fixed difference that could serve as a tolerance.
    if (!c.xlog) {
      EXPECT_NEAR(chart.PixelsXtoUser(c.px), c.ux, pixel_x) << c.what;
    }
    if (!c.ylog) {
      EXPECT_NEAR(chart.PixelsYtoUser(c.py), c.uy, pixel_y) << c.what;
    }
    chart.altScaleActive = false;
    // A row writes the log flag of the one y axis it selects, so both are cleared or the next row
    // could inherit the other.
    chart.yLogScale = chart.yAltLogScale = false;
  }
  // Logarithmic pixels go back by powers of ten.
  chart.xLogScale = chart.yLogScale = true;
  chart.xRange = chart.yRange = {1, 1000};
  // The integer division makes this 25 + 232 = 257, a little short of two thirds, which reads as
  // about 97.4; hence the tolerance of 3.
  EXPECT_NEAR(chart.PixelsXtoUser(25 + 350 / 3 * 2), 100, 3);
  EXPECT_NEAR(chart.PixelsYtoUser(375 - 350), 1000, 1e-9);
  EXPECT_EQ(chart.UserXtoPixels(0), 25);    // nothing at or below 0 on a log axis
  EXPECT_EQ(chart.UserXtoPixels(-7), 25);
  EXPECT_EQ(chart.UserYtoPixels(0), 375);   // 0 sits at the foot
}

TEST_F(ChartScaleConversionTest, Sizes) {
  EXPECT_EQ(chart.UserWidthtoPixels(1), 87);  // 350 / 4, truncated
  EXPECT_EQ(chart.UserHeighttoPixels(1), 70);
  EXPECT_DOUBLE_EQ(chart.PixelsWidthtoUser(175), 2);
  EXPECT_DOUBLE_EQ(chart.PixelsHeighttoUser(70), 1);
  chart.altScaleActive = true;
  EXPECT_EQ(chart.UserHeighttoPixels(50), 175);
  EXPECT_DOUBLE_EQ(chart.PixelsHeighttoUser(35), 10);
  chart.altScaleActive = false;
  // A logarithmic axis measures by the ratio of its ends.
  chart.xLogScale = true;
  // The ratio is 1000 / 10 = 100 over 350 pixels, so 50 takes half of them.
  chart.xRange = {10, 1000};
  EXPECT_EQ(chart.UserWidthtoPixels(50), 175);
  EXPECT_DOUBLE_EQ(chart.PixelsWidthtoUser(350), 100);
}

// A span of 0 is replaced by 1, which avoids a division by zero: with x from 3 to 3, the value 4
// lies a whole plot width to the right, 25 + 350. On the logarithmic axis the substitute is one
// power of ten, so 100 lies there when both ends are 10.
TEST_F(ChartScaleConversionTest, AnEmptySpanOrPlotFallsBackToAUnit) {
  // User ticks with one position give an axis of no span.
  chart.xRange = {3, 3};
  chart.yRange = {5, 5};
  EXPECT_EQ(chart.UserXtoPixels(4), 375);
  EXPECT_EQ(chart.UserYtoPixels(5.5), 200);
  EXPECT_DOUBLE_EQ(chart.PixelsXtoUser(375), 4);
  EXPECT_EQ(chart.UserWidthtoPixels(1), 350);
  EXPECT_DOUBLE_EQ(chart.PixelsHeighttoUser(350), 1);
  chart.xLogScale = true;
  chart.xRange = {10, 10};
  EXPECT_EQ(chart.UserXtoPixels(100), 375);
  EXPECT_DOUBLE_EQ(chart.PixelsXtoUser(375), 100);

  // A surface smaller than its margins counts as a plot of one pixel.
  chart.xLogScale = false;
  chart.xRange = {0, 4};
  chart.yRange = {2, 7};
  chart.width = 40;
  chart.height = 30;
  // The width 40 - 50 is negative and counts as 1, so the high end is 25 + 1. Vertically the foot
  // is at 30 - 25 = 5 and the top one pixel above it.
  EXPECT_EQ(chart.UserXtoPixels(4), 26);
  EXPECT_EQ(chart.UserYtoPixels(7), 4);
  EXPECT_DOUBLE_EQ(chart.PixelsXtoUser(26), 4);
  EXPECT_DOUBLE_EQ(chart.PixelsWidthtoUser(1), 4);
  EXPECT_EQ(chart.UserHeighttoPixels(5), 1);
}

// Offsets are limited to a thousand million either way before the plot edge is added, so the sum
// still fits a 32-bit int. Converting a larger double, or a NaN, straight to int is undefined in
// C++; NaN counts as an offset of 0.
TEST_F(ChartScaleConversionTest, ValuesBeyondAnySurfaceAreHeld) {
  EXPECT_EQ(chart.UserXtoPixels(1e300), 25 + 1000000000);
  EXPECT_EQ(chart.UserYtoPixels(-1e300), 375 + 1000000000);
  EXPECT_EQ(chart.UserXtoPixels(NAN), 25);
  EXPECT_EQ(chart.UserWidthtoPixels(INFINITY), 1000000000);
}

// For 0 and below, log10 would give minus infinity or NaN; the function returns the NoIntercept
// constant instead, which callers can compare with.
TEST_F(ChartScaleTest, SafeLog10) {
  EXPECT_EQ(VChart::SafeLog10(1000), 3);
  EXPECT_EQ(VChart::SafeLog10(0), NoIntercept);
  EXPECT_EQ(VChart::SafeLog10(-1), NoIntercept);
}

}  // namespace
