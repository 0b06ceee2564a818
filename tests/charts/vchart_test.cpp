// The chart control's series list with its default styles, the series' values read from
// APL arrays with their ranges, and the fonts of the texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "../platform/platform_test_support.h"
#include "chart_canvas.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/font.h"
#include "wi/charts/vchart.h"
#include "wi/core/qwi.h"

using namespace kova;

namespace {

using V = std::vector<uint8_t>;

// An empty shape makes a scalar, as in the first array case, and a matrix takes its values row by
// row: {1, 10, 2, 20, 3, 30} with {3, 2} has the columns 1 2 3 and 10 20 30.
V ints(std::vector<int32_t> v, std::vector<uint32_t> shape) { return qwi::ints_image(v, shape); }

// A null pointer becomes an empty vector and so compares equal to an array of no elements. Tests
// that must tell the two apart check the pointer itself as well.
std::vector<double> list(const double* v, int n) { return v ? std::vector<double>(v, v + n) : std::vector<double>{}; }

class VChartTest : public ::testing::Test {
 protected:
  VChart chart{nullptr};
};

TEST_F(VChartTest, NewSeriesTakeTheDefaultStylesOfTheirPlace) {
  // The seed fixes the colours that AddSeries draws. It is set again further down to replay the
  // same sequence, which matches only if the first thirteen series draw nothing.
  std::srand(7);
  std::vector<VChartSeries*> s;
  for (int i = 0; i < 15; ++i) {
    s.push_back(new VChartSeries);
    // The flags start as true so that the later check proves AddSeries clears them, rather than
    // finding them as the constructor left them.
    s.back()->markerSet = s.back()->lineTypeSet = s.back()->fillPatternSet = true;
    chart.AddSeries(s.back());
  }
  EXPECT_EQ(chart.SeriesCount(), 15);
  // Red is the low byte and blue the third, as the sum at the end of this test packs them, so this
  // value is full blue.
  EXPECT_EQ(s[0]->colour, 0x00FF0000u);
  EXPECT_EQ(s[0]->marker, 4);
  EXPECT_EQ(s[0]->lineType, 0);
  EXPECT_EQ(s[0]->fillPattern, 4);
  EXPECT_FALSE(s[0]->markerSet || s[0]->lineTypeSet || s[0]->fillPatternSet);
  EXPECT_EQ(s[12]->colour, s[2]->colour);  // the same green
  // The three style lists repeat at different places: the marker by index 14, the line type by 5
  // and the fill pattern by 8.
  EXPECT_EQ(s[14]->marker, s[0]->marker);
  EXPECT_EQ(s[5]->lineType, s[0]->lineType);
  EXPECT_EQ(s[8]->fillPattern, s[0]->fillPattern);
  // From the fourteenth on, three draws of the generator make the colour.
  std::srand(7);
  // Separate declarators are evaluated from left to right, so red gets the first draw, then green,
  // then blue. Calls inside one expression would have no fixed order.
  const TColor r = std::rand() & 0xFF, g = std::rand() & 0xFF, b = std::rand() & 0xFF;
  EXPECT_EQ(s[13]->colour, r | g << 8 | b << 16);
}

TEST_F(VChartTest, AChartWithoutSeriesDrawsNothing) {
  // No scale is chosen: the ranges keep their first values.
  chart.xRange = {3, 4};
  // The height comes before the width in this call, and the last four arguments are margins.
  chart.DrawChart(chart.Canvas, 200, 300, 16, 16, 16, 16);
  EXPECT_EQ(chart.xRange.min, 3);
  EXPECT_EQ(chart.height, 200);
  EXPECT_EQ(chart.width, 300);
  EXPECT_EQ(chart.plotTop, 16);
}

TEST_F(VChartTest, TheTitleFontFollowsTheChartsSizeWithItsLeast) {
  chart_test::recording_canvas on;
  chart.DrawChart(&on, 300, 400, 16, 16, 16, 16);
  EXPECT_TRUE(on.calls.empty());
  chart.SetTitleFont();
  // SetTitleFont takes no arguments and works from the size given to the last DrawChart, so that
  // call must come first.
  EXPECT_EQ(chart.canvas->Font->Height, 14);  // trunc((300 - 32) / 18)
  EXPECT_EQ(chart.canvas->Font->Style, 1);    // bold from the base font
  EXPECT_EQ(chart.canvas->Brush->Style, 1);
  chart.DrawChart(&on, 150, 200, 16, 16, 16, 16);
  chart.SetTitleFont();
  // Here (150 - 32) / 18 gives 6, which is below the least height, so 12 is used.
  EXPECT_EQ(chart.canvas->Font->Height, 12);
  chart.SetNoteFont();
  EXPECT_EQ(chart.canvas->Font->Height, 10);
  EXPECT_EQ(chart.canvas->Font->Style, 2);
  chart.noteColour = 255;
  chart.SetNoteFont();
  EXPECT_EQ(chart.canvas->Font->Color, 255u);
  // The note colour is still 255 here; monochrome overrides it with the foreground colour.
  chart.monochrome = true;
  chart.SetNoteFont();
  EXPECT_EQ(chart.canvas->Font->Color, chart.foreColour);
}

struct ArrayCase {
  const char* what;
  V array;
  int rc;
  // With a nonzero rc these are the old values 9 and 8, which a refused array must leave in place.
  std::vector<double> x, y;
  bool x_present;
};

TEST(VChartSeriesTest, ValuesComeFromArraysByTheirShape) {
  // Two rows are tested before one column: 2 by 1 splits into X and Y, while 3 by 1 is all Y. A 0
  // by 2 array gives X that is present but empty.
  const std::vector<ArrayCase> cases = {
      {"a scalar", ints({5}, {}), 0, {}, {5}, false},
      {"a vector", ints({1, 0, 1}, {3}), 0, {}, {1, 0, 1}, false},
      {"two rows", ints({1, 2, 3, 10, 20, 30}, {2, 3}), 0, {1, 2, 3}, {10, 20, 30}, true},
      {"two columns", ints({1, 10, 2, 20, 3, 30}, {3, 2}), 0, {1, 2, 3}, {10, 20, 30}, true},
      {"2 by 1 by rows", ints({4, 7}, {2, 1}), 0, {4}, {7}, true},
      {"1 by 2 a row", ints({4, 7}, {1, 2}), 0, {}, {4, 7}, false},
      {"one column", ints({4, 7, 9}, {3, 1}), 0, {}, {4, 7, 9}, false},
      {"0 by 2", ints({}, {0, 2}), 0, {}, {}, true},
      {"3 by 3", ints({1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 3}), 16, {9}, {8}, true},
      {"characters", qwi::text_image("ab"), 12, {9}, {8}, true},
      {"nested", qwi::nested_image({ints({1}, {1}), ints({2}, {1})}, {2}), 12, {9}, {8}, true},
      {"rank 3", ints({1, 2}, {1, 1, 2}), 12, {9}, {8}, true},
  };
  for (const auto& c : cases) {
    VChartSeries s;
    // Known old values let each case show whether they were replaced, dropped or kept. The scalar
    // case must drop the old X, and the 3 by 3 case must keep both.
    s.xValues = static_cast<double*>(std::malloc(sizeof(double)));
    s.xValues[0] = 9;
    s.xCount = 1;
    s.yValues = static_cast<double*>(std::malloc(sizeof(double)));
    s.yValues[0] = 8;
    s.yCount = 1;
    EXPECT_EQ(s.SetXYDataFromArray(c.array.data()), c.rc) << c.what;
    EXPECT_EQ(s.xValues != nullptr, c.x_present) << c.what;
    EXPECT_EQ(list(s.xValues, s.xCount), c.x) << c.what;
    EXPECT_EQ(list(s.yValues, s.yCount), c.y) << c.what;
    EXPECT_NE(s.yValues, nullptr) << c.what;
  }
}

TEST(VChartSeriesTest, RangesFoldTheOpenHighAndLowValuesAsFarAsThePoints) {
  VChartSeries s;
  double lo = 1, hi = 1;
  // Without values the call returns 28 and still writes the low end, which goes from 1 to 0.
  EXPECT_EQ(s.GetYRange(&lo, &hi), 28);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(s.GetXRange(&lo, &hi), 28);
  ASSERT_EQ(s.SetXYDataFromArray(ints({5, 6}, {2}).data()), 0);
  // There are three high values for two points. The 9s raise the maximum above 6, and the 99 has
  // no point and must not count.
  s.highValues = static_cast<double*>(std::malloc(3 * sizeof(double)));
  s.highValues[0] = s.highValues[1] = 9;
  s.highValues[2] = 99;
  s.highCount = 3;
  EXPECT_EQ(s.GetYRange(&lo, &hi), 0);
  EXPECT_EQ(lo, 5);
  EXPECT_EQ(hi, 9);
  ASSERT_EQ(s.SetXYDataFromArray(ints({}, {0}).data()), 0);
  EXPECT_EQ(s.GetYRange(&lo, &hi), 0);
  // An empty vector is valid data, so the result is 0, but nothing is folded and the inverted
  // starting limits come back. The three high values still attached do not count either.
  EXPECT_EQ(lo, 1.797693134e308);
  EXPECT_EQ(hi, -1.797693134e308);
}

}  // namespace
