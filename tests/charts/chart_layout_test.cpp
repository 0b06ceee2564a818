// The room the chart keeps around its plot area for titles, the note, the legend and the
// axis labels; where the titles and the note are drawn; the legend's entries.
#include <gtest/gtest.h>

#include <cmath>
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

// Checks the chart's layout arithmetic on a recording canvas whose fixed text metrics make each
// expected pixel computable by hand. Tables of cases set up a chart, run one layout method and
// compare the plot margins it leaves or the calls it records. ChooseMargins and DrawLegend(true)
// only measure and widen the margins, while DrawTitles and DrawLegend(false) draw by the margins
// they find. The table tests build a fresh chart for each row, so texts, series and margins do not
// carry over; the single-case tests use the chart inherited by the fixture.
class ChartLayoutTest : public ::testing::Test, protected chart_test::laid_out_chart {};

// One setup with the plot margins, the x label angle and the x label band expected from it. The
// set function runs on a 600 x 400 chart with borders of 16, and may change its width.
struct MarginCase {
  const char* what;
  std::function<void(VChart&)> set;
  int top, bottom, left, right;
  int angle, band;
  double x_step = NAN;  // the x major step afterwards, when it is checked
};

// The longest name, "September", has 9 characters and so measures 63 pixels; it decides whether
// the names fit flat.
const std::vector<const char*> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};

// The base row gives bottom = 16 + 7, the border plus the tick. The other rows add to that: a
// title or subtitle takes 18, a note or an axis title 16, and an x label band its own height.
TEST_F(ChartLayoutTest, MarginsMakeRoomForTheTextsAroundThePlot) {
  // 600 x 400 with a border of 16; text is 7 pixels a character and 14 a line, so the
  // ticks are 7 and 3 long and the x labels take 14 + 2 below the ticks.
  const std::vector<MarginCase> cases = {
      {"nothing but the ticks", [](VChart&) {}, 16, 23, 16, 16, 0, 0},
      {"title and subtitle on top, the note at the bottom",
       [](VChart& c) {
         // Top is 16 + 18 + 18 = 52 for the two titles; bottom is 23 + 16 = 39 for the note.
         set_text(c.title, "Sales");
         set_text(c.subtitle, "By region");
         set_text(c.note, "Draft");
       },
       52, 39, 16, 16, 0, 0},
      {"the title below, the note on top",
       [](VChart& c) {
         set_text(c.title, "Sales");
         c.titlePlace = place_bottomleft;
         set_text(c.note, "Draft");
         c.notePlace = place_topleft;
       },
       32, 41, 16, 16, 0, 0},
      {"y labels 105 wide on 600: the bands are not balanced",
       [](VChart& c) {
         // Left is 16 + 105 + 7 + 2 = 130: border, label, tick and gap. The right side keeps its
         // 16.
         c.yAxisShown = true;
         set_ticks(c.yTicks, {1, 2});
         set_labels(c.yTicks, {"fifteen letters", "x"});
       },
       16, 23, 130, 16, 0, 0},
      {"a user tick without a label shows its value",
       [](VChart& c) {
         // The second tick has no label of its own, so its value is formatted and measured: 11
         // characters are 77 pixels, and 16 + 77 + 9 = 102.
         c.yAxisShown = true;
         set_ticks(c.yTicks, {1, 1234567});
         set_labels(c.yTicks, {"a"});
       },
       16, 23, 102, 16, 0, 0},  // "1.23457E+06"
      {"y labels 21 wide: both bands take the larger",
       [](VChart& c) {
         // 16 + 21 + 9 = 46 on the left, and the right margin is raised to match although nothing
         // stands there.
         c.yAxisShown = true;
         set_ticks(c.yTicks, {1});
         set_labels(c.yTicks, {"abc"});
       },
       16, 23, 46, 46, 0, 0},
      {"computed y labels measure zero as 0, not its rounding residue",
       [](VChart& c) {
         c.width = 300;
         c.yAxisShown = true;
         // Stepping by 0.1 from -0.3 reaches zero only approximately in floating point. The widest
         // label must stay "-0.3", 28 pixels, giving 16 + 28 + 9 = 53; a residue written out with
         // its exponent would be wider.
         c.yCalib = {0.1, 0, -0.3, 0};
         c.yRange = {-0.3, 0.35};
       },
       16, 23, 53, 16, 0, 0},
      {"only user minor y ticks: no labels",
       [](VChart& c) {
         c.width = 300;
         c.yAxisShown = true;
         set_ticks(c.yTicks, {}, {1, 2});
       },
       16, 23, 25, 25, 0, 0},  // the tick's band alone, balanced
      {"a y title adds a line on the left",
       [](VChart& c) {
         c.width = 200;
         set_text(c.yAxisLabel, "Units");
       },
       16, 23, 32, 16, 0, 0},
      {"an alternative title without its axis still keeps its band",
       [](VChart& c) {
         c.width = 200;
         set_text(c.yAltAxisLabel, "Rate");
       },
       16, 23, 16, 32, 0, 0},
      {"the alternative axis never shows category labels",
       [](VChart& c) {
         c.width = 200;
         c.chartType = chart_horizbar;
         c.yAltAxisShown = true;
         // The alternative axis is labelled with numbers of one digit: 16 + 7 + 9 = 32. The
         // 15-character category would need 105 pixels if it were measured here.
         c.yAltCalib = {1, 0, 0, 0};
         c.yAltRange = {0, 2};
         set_labels(c.xTicks, {"a long category"});
       },
       16, 23, 16, 32, 0, 0},
      {"horizontal bars: categories down the side, the axis titles change places",
       [](VChart& c) {
         c.chartType = chart_horizbar;
         c.yAxisShown = true;
         c.yCalib = {1, 0, 1, 0};
         c.yRange = {0.5, 3.5};
         // "Middle East" is 77 wide, so left is 16 + 77 + 9 plus 16 for the x title, 118. The y
         // title goes below instead: 23 + 16 = 39.
         set_labels(c.xTicks, {"North", "South", "Middle East"});
         set_text(c.xAxisLabel, "Region");
         set_text(c.yAxisLabel, "Sales");
       },
       16, 39, 118, 16, 0, 0},
      {"a pie keeps room for its texts only",
       [](VChart& c) {
         c.chartType = chart_pie;
         set_text(c.title, "Shares");
         // The y axis, its labels and the x title are set to show that a pie ignores them. Only
         // the title counts, 16 + 18 = 34, and the bottom has no tick length added.
         c.yAxisShown = true;
         set_ticks(c.yTicks, {1});
         set_labels(c.yTicks, {"a long label"});
         set_text(c.xAxisLabel, "Region");
       },
       34, 16, 16, 16, 0, 0},
      {"flat x labels under a spacious axis",
       [](VChart& c) {
         c.xCalib = {2, 1, 0, 0};
         c.xRange = {0, 10};
       },
       16, 39, 16, 16, 0, 16},
      {"twelve month names on a narrow bar chart slant",
       [](VChart& c) {
         // Twelve categories share 300 - 32 = 268 pixels, about 22 each, far less than the 63 of
         // the longest name.
         c.width = 300;
         c.chartType = chart_bar;
         c.xRange = {0.5, 12.5};
         c.xCalib = {1, 0, 1, 0};
         set_labels(c.xTicks, kMonths);
       },
       16, 81, 16, 16, 45, 58},  // 14 + 63 / 1.414
      {"the same names on a wide bar chart stay flat",
       [](VChart& c) {
         // Now 968 pixels give about 80 to a category, so 63 fits and the band is one flat line,
         // 14 + 2.
         c.width = 1000;
         c.chartType = chart_bar;
         c.xRange = {0.5, 12.5};
         c.xCalib = {1, 0, 1, 0};
         set_labels(c.xTicks, kMonths);
       },
       16, 39, 16, 16, 0, 16},
      {"user x ticks: the step becomes their smallest gap",
       [](VChart& c) {
         c.xRange = {0, 10};
         // The gaps are 1 and 4, so the step becomes 1. The slanted band is 14 + 112 / 1.414, cut
         // to 93, and the bottom 23 + 93 = 116.
         set_ticks(c.xTicks, {0, 1, 5});
         set_labels(c.xTicks, {"first tick label"});
       },
       16, 116, 16, 16, 45, 93, 1},  // 112 wide against 56 pixels a step
      {"user x ticks on horizontal bars are not measured",
       [](VChart& c) {
         c.chartType = chart_horizbar;
         c.xCalib = {2, 1, 0, 0};
         c.xRange = {0, 10};
         // The same ticks as in the row above, but the major step must stay at the 2 set here and
         // the long label must not slant anything.
         set_ticks(c.xTicks, {0, 1, 5});
         set_labels(c.xTicks, {"first tick label"});
       },
       16, 39, 16, 16, 0, 16, 2},
      {"a logarithmic x axis spaces its steps by the range's ratio",
       [](VChart& c) {
         c.xLogScale = true;
         c.xRange = {1, 1000};
         c.xCalib = {1, 1, 1, 1};
       },
       16, 56, 16, 16, 45, 33},
      {"an x range of no width leaves the labels flat",
       [](VChart& c) {
         // Both ends are equal, so there is no span to divide into steps; the result must still be
         // a flat band of 16.
         c.xRange = {5, 5};
         c.xCalib = {2, 1, 5, 5};
       },
       16, 39, 16, 16, 0, 16},
      {"an x title adds a line below",
       [](VChart& c) {
         c.xCalib.majorStep = 0;
         set_text(c.xAxisLabel, "Month");
       },
       16, 39, 16, 16, 0, 0},
  };
  for (const MarginCase& c : cases) {
    laid_out_chart fresh;
    fresh.surface(600, 400);
    // A major step of 0 leaves the x axis without measured labels, so a row gets a label band only
    // if it sets a step or ticks itself. This must come before the row's own setup, which may
    // overwrite it.
    fresh.chart.xCalib.majorStep = 0;
    c.set(fresh.chart);
    fresh.chart.ChooseMargins();
    const VChart& got = fresh.chart;
    EXPECT_EQ(got.plotTop, c.top) << c.what;
    EXPECT_EQ(got.plotBottom, c.bottom) << c.what;
    EXPECT_EQ(got.plotLeft, c.left) << c.what;
    EXPECT_EQ(got.plotRight, c.right) << c.what;
    EXPECT_EQ(got.xLabelAngle, c.angle) << c.what;
    EXPECT_EQ(got.xLabelBand, c.band) << c.what;
    EXPECT_EQ(got.tickLength, 7) << c.what;
    EXPECT_EQ(got.minorTickLength, 3) << c.what;
    // NaN marks a row that does not check the step; it equals nothing, itself included, so it
    // needs isnan rather than a comparison.
    if (!std::isnan(c.x_step)) {
      EXPECT_EQ(got.xCalib.majorStep, c.x_step) << c.what;
    }
    EXPECT_TRUE(fresh.on.of("text").empty()) << c.what;  // measuring draws nothing
  }
}

// A recorded text call cut down to what the layout decides. The defaulted equality lets whole
// vectors be compared, so the order of drawing counts too.
struct Drawn {
  std::string text;
  int x, y, font_height;
  bool operator==(const Drawn&) const = default;
};

// Each text call of the canvas records x and y first, so the first two numbers serve for all of
// them; a clipping rectangle that follows is dropped.
std::vector<Drawn> texts_drawn(const chart_test::recording_canvas& on) {
  std::vector<Drawn> out;
  for (const auto& d : on.of("text")) out.push_back({d.text, d.at[0], d.at[1], d.font_height});
  return out;
}

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Drawn; a failed
// comparison then prints readable entries.
void PrintTo(const Drawn& d, std::ostream* os) { *os << d.text << " at " << d.x << "," << d.y << " h" << d.font_height; }

// The places, title font height and texts to set, and the texts expected in drawing order. A null
// text means that the chart has none.
struct TitleCase {
  const char* what;
  int titlePlace, notePlace, fontHeight;
  const char *title, *subtitle, *note;
  std::vector<Drawn> drawn;
};

// Centred texts use the middle of the whole chart, not of the plot (215): "Sales" is 35 wide and
// starts at 200 - 17 = 183. Right-aligned ones end at the plot's edge, 400 - 30 = 370, so it
// starts at 335. From the top border of 16 the title stands at 18, the subtitle at 34 and the note
// at 52.
TEST_F(ChartLayoutTest, TitlesAndTheNoteStandByTheirPlaces) {
  // 400 x 300, the plot from 60 on the left to 30 from the right; the middle is 200.
  const std::vector<TitleCase> cases = {
      {"on top, the note top right below them", place_top, place_topright, 18, "Sales", "By region", "Draft",
       {{"Sales", 183, 18, 18}, {"By region", 169, 34, 15}, {"Draft", 335, 52, 10}}},
      {"bottom left: the subtitle on the border, the title above it, the note above both", place_bottomleft,
       place_bottomright, 12, "Sales", "By region", "Draft",
       {{"By region", 60, 266, 11}, {"Sales", 60, 248, 12}, {"Draft", 335, 232, 10}}},
      {"top right, a small font kept, a note placed nowhere", place_topright, place_none, 9, "Sales", "By region",
       "Draft", {{"Sales", 335, 18, 9}, {"By region", 307, 34, 9}}},
      {"a title at the bottom with the note centred above it", place_bottom, place_bottom, 14, "Sales", nullptr,
       "Draft", {{"Sales", 183, 266, 14}, {"Draft", 183, 250, 10}}},
      {"the note alone at the top left", place_top, place_topleft, 14, nullptr, nullptr, "Draft",
       {{"Draft", 60, 16, 10}}},
  };
  for (const TitleCase& c : cases) {
    laid_out_chart fresh;
    fresh.surface(400, 300);
    // Left and right set where side-aligned texts stand. The 70 and 50 have no part in the
    // expected rows, which count from the outer border of 16.
    fresh.plot(70, 50, 60, 30);
    VChart& chart = fresh.chart;
    chart.titlePlace = c.titlePlace;
    chart.notePlace = c.notePlace;
    chart.titleFont = new TFont;
    chart.titleFont->Height = c.fontHeight;
    // With a factor of 0 the title is expected at exactly the font height the row gives.
    chart.titleSizeFactor = 0;
    set_text(chart.title, c.title);
    set_text(chart.subtitle, c.subtitle);
    set_text(chart.note, c.note);
    chart.DrawTitles();
    EXPECT_EQ(texts_drawn(fresh.on), c.drawn) << c.what;
  }
}

struct LegendEntry {
  const char* caption;
  bool visible = true, enabled = true;
};

// The chart's width, the legend's place and its series, with the plot margins expected after
// measuring. The bottom margin has no field because it must stay 16 in each row.
struct LegendRoomCase {
  const char* what;
  int place, width;
  std::vector<LegendEntry> entries;
  int top, left, right;
};

const std::vector<LegendEntry> kFive = {{"Series 1"}, {"Series 2"}, {"Series 3"}, {"Series 4"}, {"Series 5"}};

// Between the borders a 300 wide chart has 268 pixels, room for two entries of 98, so five need
// three rows; 600 leaves 568, enough for all five. The forty-letter caption needs 280 + 42 = 322
// and does not fit even once.
TEST_F(ChartLayoutTest, TheLegendKeepsRoomForItsEntries) {
  // A caption of 8 characters makes entries 56 + 6 x 7 = 98 wide; rows are 21 high.
  const std::vector<LegendRoomCase> cases = {
      {"five on top, two a row: three rows", place_top, 300, kFive, 16 + 10 + 3 * 21, 16, 16},
      {"five on top in one row", place_top, 600, kFive, 16 + 10 + 21, 16, 16},
      {"on the left, one entry wide", place_left, 300, kFive, 16, 16 + 98, 16},
      {"on the right", place_right, 300, kFive, 16, 16, 16 + 98},
      {"none", place_none, 300, kFive, 16, 16, 16},
      {"a place the legend has no room kept for", place_topleft, 300, kFive, 16, 16, 16},
      {"only series with a caption, shown and enabled, are entries", place_top, 300,
       {{nullptr}, {"Series 1"}, {"Series 2", false}, {"Series 3", true, false}}, 16 + 10 + 21, 16, 16},
      {"no caption, no room", place_left, 300, {{nullptr}, {nullptr}}, 16, 16, 16},
      {"an entry wider than the chart is left out", place_top, 300,
       {{"a caption that runs on for forty letters"}}, 16, 16, 16},
  };
  for (const LegendRoomCase& c : cases) {
    laid_out_chart fresh;
    fresh.surface(c.width, 300);
    fresh.chart.legendPlace = c.place;
    for (const LegendEntry& e : c.entries) {
      VChartSeries* s = chart_test::add_series(fresh.chart, e.caption);
      s->visible = e.visible;
      s->enabled = e.enabled;
    }
    fresh.chart.DrawLegend(true);
    EXPECT_EQ(fresh.chart.plotTop, c.top) << c.what;
    EXPECT_EQ(fresh.chart.plotLeft, c.left) << c.what;
    EXPECT_EQ(fresh.chart.plotRight, c.right) << c.what;
    EXPECT_EQ(fresh.chart.plotBottom, 16) << c.what;
    // The measuring pass may not draw anything, not even a line or a box; this has to be checked
    // before the drawing pass adds its calls.
    EXPECT_TRUE(fresh.on.calls.empty()) << c.what;
    // Drawing finds the same entries.
    fresh.chart.DrawLegend(false);
    // A row that expects all margins unchanged expects no legend, so whether text must appear
    // follows from the margins.
    const bool shown = c.top != 16 || c.left != 16 || c.right != 16;
    EXPECT_EQ(fresh.on.of("text").empty(), !shown) << c.what;
  }
}

TEST_F(ChartLayoutTest, RowsOfATopLegendStartAtTheSameCentredColumn) {
  surface(300, 300);
  // The top margin is what the measuring pass would have left, 16 + 10 + 3 x 21 = 89, since only
  // the drawing pass runs here.
  plot(89, 16, 16, 16);
  // The ranges are needed to turn the centre x = 5 into a pixel: 16 + 268 / 2 = 150.
  chart.xRange = {0, 10};
  chart.yRange = {0, 10};
  for (const LegendEntry& e : kFive) chart_test::add_series(chart, e.caption);
  chart.DrawLegend(false);
  // Two entries of 98 centred on x = 5 (pixel 150) start at 52; the rows end at the top of
  // the plot (89) and start 10 + 3 x 21 above it.
  const std::vector<Drawn> captions = {{"Series 1", 87, 23, 10},
                                       {"Series 2", 185, 23, 10},
                                       {"Series 3", 87, 44, 10},
                                       {"Series 4", 185, 44, 10},
                                       {"Series 5", 87, 65, 10}};
  // Captions start 35 pixels into their entry, 52 + 35 = 87, and the next column is 98 further.
  // The fifth entry is alone in its row but keeps the first column instead of being centred.
  EXPECT_EQ(texts_drawn(on), captions);
  const auto lines = on.of("line");
  // Stops the test here on a wrong count, since the lines are indexed below.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].at, (std::vector<int>{55, 30, 83, 30}));
  EXPECT_EQ(lines[4].at, (std::vector<int>{55, 72, 83, 72}));
}

// A canvas whose texts measure nothing wide.
struct unmeasured_canvas : chart_test::recording_canvas {
  // The inherited TextExtent calls this virtually, so it reports no width either, while heights
  // stay 14.
  int TextWidth(char const*) override { return 0; }
  int TextWidth(AnsiString) override { return 0; }
};

TEST_F(ChartLayoutTest, ATopLegendOnACanvasThatMeasuresNoWidthIsLeftOut) {
  unmeasured_canvas blind;
  surface(300, 300);
  // This must follow surface(), which points the chart at the fixture's own canvas.
  chart.canvas = &blind;
  chart_test::add_series(chart, "Series 1");
  chart.DrawLegend(true);
  EXPECT_EQ(chart.plotTop, 16);
  chart.DrawLegend(false);
  EXPECT_TRUE(blind.calls.empty());
}

// How an entry shows its series: a filled box, a line sample, or only the marker.
enum class Key { box, line, marker };

// The series type matters in the mixed rows, where it picks the key; the other rows leave it 0 and
// the chart type decides.
struct KeyCase {
  const char* what;
  int chartType, seriesType;
  Key key;
};

TEST_F(ChartLayoutTest, EachEntryShowsItsSeriesByThePainterKind) {
  const std::vector<KeyCase> cases = {
      {"line", chart_line, 0, Key::line},
      {"stair", chart_stair, 0, Key::line},
      {"hilo", chart_hilo, 0, Key::line},
      {"scatter: the marker alone", chart_scatter, 0, Key::marker},
      {"bar", chart_bar, 0, Key::box},
      {"area", chart_area, 0, Key::box},
      {"pie", chart_pie, 0, Key::box},
      {"stacked", chart_stackedbar, 0, Key::box},
      {"horizontal", chart_horizbar, 0, Key::box},
      {"mixed, a bar series", chart_mixed, chart_bar, Key::box},
      {"mixed, a line series", chart_mixed, chart_line, Key::line},
  };
  for (const KeyCase& c : cases) {
    laid_out_chart fresh;
    fresh.surface(300, 300);
    fresh.chart.chartType = c.chartType;
    fresh.chart.legendPlace = place_right;
    fresh.chart.xRange = {0, 10};
    fresh.chart.yRange = {0, 10};
    chart_test::add_series(fresh.chart, "Series 1")->seriesType = c.seriesType;
    // Without a measuring pass the legend still finds its column, because it counts from the
    // chart's right edge: x0 = 186 and y0 = 140. The caption is at 186 + 35 and 140 + 7.
    fresh.chart.DrawLegend(false);
    // One entry on the right: x0 = 300 - (98 + 16), y0 = the middle row 150 less half a row.
    EXPECT_EQ(texts_drawn(fresh.on), (std::vector<Drawn>{{"Series 1", 221, 147, 10}})) << c.what;
    const auto rects = fresh.on.of("rect");
    const auto lines = fresh.on.of("line");
    // Each kind also excludes the others: a box row may have no lines, a line row no rectangles,
    // and a marker row neither. The box starts at 186 + 7, 140 + 4; the line runs from 186 + 3 to
    // 186 + 31 at 140 + 14.
    if (c.key == Key::box) {
      ASSERT_EQ(rects.size(), 1u) << c.what;
      EXPECT_EQ(rects[0].at, (std::vector<int>{193, 144, 214, 160})) << c.what;
    } else {
      EXPECT_TRUE(rects.empty()) << c.what;
    }
    if (c.key == Key::line) {
      ASSERT_EQ(lines.size(), 1u) << c.what;
      EXPECT_EQ(lines[0].at, (std::vector<int>{189, 154, 217, 154})) << c.what;
    } else {
      EXPECT_TRUE(lines.empty()) << c.what;
    }
  }
}

}  // namespace
