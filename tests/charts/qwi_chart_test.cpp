// The Chart and Series window objects over a chart control made by the widgets' backend
// (offscreen): their defaults, the words, texts, labels, ticks and fonts they take and
// refuse, the picture, bitmap and save, the conversions, and when they repaint.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../platform/platform_test_support.h"
#include "core/byte_order.h"
#include "core/frame.h"
#include "core/primitives.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/font.h"
#include "widgets/controls/metafiles.h"
#include "wi/charts/qwi_chart.h"
#include "wi/charts/qwi_series.h"
#include "wi/charts/vchart.h"
#include "widgets/controls/standard_pane.h"
#include "wi/qt/qwi_qt_backend.h"

using namespace kova;

namespace {

using V = std::vector<uint8_t>;
namespace qerr = qwi::qerr;

// Object names are stored and looked up in internal characters, so names go through this on
// creation as well as in child().
std::string in(const char* display) { return qwi::display_to_internal(display); }
V text(const char* display) { return qwi::text_image(in(display)); }
// A character array of that shape (internal characters).
V chars(const std::string& internal, std::vector<uint32_t> shape) {
  // The header is 12 bytes and 4 more for each dimension; the characters after it are padded to a
  // multiple of 4. Seven characters in a vector take 16 + 8 = 24 bytes, and that total is stored
  // at offset 4. Offset 10 holds four times the rank, not the rank.
  const size_t head = 12 + 4 * shape.size();
  V v(head + ((internal.size() + 3) & ~size_t(3)), 0);
  wr32(v.data() + 4, uint32_t(v.size()));
  v[8] = ty::character;
  v[10] = uint8_t(4 * shape.size());
  for (size_t i = 0; i < shape.size(); ++i) wr32(v.data() + 12 + 4 * i, shape[i]);
  std::copy(internal.begin(), internal.end(), v.begin() + long(head));
  return v;
}

// One APL symbol as a character scalar.
V symbol(const char* utf8) {
  // The empty shape makes it a scalar of rank 0, the form in which a marker reads back, so whole
  // images can be compared byte for byte.
  const utf8_conversion c = utf8_to_internal(utf8);
  return chars(std::string(c.text.begin(), c.text.end()), {});
}
// A scalar, whereas nums with one item gives a vector of length 1; the properties tell the two
// ranks apart in what they accept.
V num(double v) { return qwi::floats_image({v}, {}); }
V nums(std::vector<double> v) { return qwi::floats_image(v, {uint32_t(v.size())}); }
V nest(std::vector<V> items) { return qwi::nested_image(items, {uint32_t(items.size())}); }
// The numbers of a numeric value, the text of a character one (display font), the shape.
std::vector<double> numbers(const uint8_t* v) {
  // Elements come out in storage order, so a 2 by 5 matrix gives its first row and then its
  // second, and get_nth_float reads integers and floats alike.
  std::vector<double> out;
  uint8_t failed = 0;
  for (uint32_t i = 0; i < sub_count(v); ++i) out.push_back(get_nth_float(i, v, &failed));
  return out;
}
std::string str(const uint8_t* v) {
  // Goes the opposite way to in(): fontout turns each stored character into its display form.
  std::string s;
  for (uint32_t i = 0; i < sub_count(v); ++i) s.push_back(char(fontout(sub_data(v)[i])));
  return s;
}
std::vector<uint32_t> shape(const uint8_t* v) {
  // sub_rank4 is four times the rank, so dividing by 4 gives the number of dimensions; a scalar
  // yields an empty list.
  std::vector<uint32_t> s;
  for (uint32_t i = 0; i < sub_rank4(v) / 4; ++i) s.push_back(rd32(v + 12 + 4 * i));
  return s;
}

// A chart control that counts the repaints asked of it.
int invalidations = 0;
// Still passes the call on to VChart, so the control behaves as usual apart from the count.
class counting_chart : public VChart {
 public:
  using VChart::VChart;
  void Invalidate() override {
    ++invalidations;
    VChart::Invalidate();
  }
};
TControl* make_counting_chart(QwiVisbase*, TComponent* parent) { return new counting_chart(parent); }

// A Form F with a Chart F.C (the default character scale: 8 across, 16 down).
struct chart_objects : ::testing::Test {
  void SetUp() override {
    install_window_controls();
    install_qt_window_widgets();
    install_chart_objects();
    // Has to come before the Chart is created, since its control is made then; the cast below
    // checks that the counting control was really used.
    register_qt_component(qwi::qcls::chart, make_counting_chart);
    ASSERT_EQ(sys.QwiNew(in("F").c_str(), "", text("Form").data()), 0);
    ASSERT_EQ(sys.QwiNew(in("F").c_str(), in("C").c_str(), text("Chart").data()), 0);
    form = dynamic_cast<QwiObj*>(sys.child(in("F").c_str()));
    chart_object = dynamic_cast<QwiChart*>(form->child(in("C").c_str()));
    ASSERT_NE(chart_object, nullptr);
    chart = chart_object->chart();
    ASSERT_NE(dynamic_cast<counting_chart*>(chart), nullptr);
    // Creating the objects may already have asked for repaints, so the tests count from here.
    invalidations = 0;
  }
  void TearDown() override {
    // The script of the save test holds references to that test's local variables and must not
    // outlive it.
    SetStdDialogScript(nullptr);
    sys.DeleteYourself();
    install_chart_objects();
  }
  // Returns the error code, 0 for success. Methods such as charttopoint are called through here
  // too, with their argument as the value.
  static int set(QwiObj* o, const char* property, const V& v) {
    return o->SetProperty(qwi::find_property_id(property), v.data());
  }
  static V get(QwiObj* o, const char* property) {
    // The area is one mebibyte, enough for the bitmaps read here, and is then cut to the length
    // the value states in its own header so that images can be compared whole.
    V out(1 << 20);
    EXPECT_EQ(o->GetProperty(qwi::find_property_id(property), out.data(), uint32_t(out.size())), 0) << property;
    out.resize(sub_length(out.data()));
    return out;
  }
  int set(const char* property, const V& v) { return set(chart_object, property, v); }
  V get(const char* property) { return get(chart_object, property); }
  // The value a method left for its caller.
  V method_result() {
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void. The value is copied, so a later method may replace the kept one.
    EXPECT_TRUE(sys.kept_aside);
    return sys.kept_aside ? *sys.kept_aside : V{};
  }
  // The path is relative to the Form and has to end in a dot, as in "C.": the loop removes one
  // name with its dot on each pass and would not come to an end without it. The result is null if
  // the object found is not a Series.
  QwiSeries* make_series(const char* parent_path, const char* name) {
    EXPECT_EQ(sys.QwiNew(in("F").c_str(), in((std::string(parent_path) + name).c_str()).c_str(),
                         text("Series").data()),
              0);
    QwiObj* p = form;
    std::string rest = parent_path;
    while (!rest.empty()) {
      const size_t dot = rest.find('.');
      p = dynamic_cast<QwiObj*>(p->child(in(rest.substr(0, dot).c_str()).c_str()));
      rest = rest.substr(dot + 1);
    }
    return dynamic_cast<QwiSeries*>(p->child(in(name).c_str()));
  }

  QwiSystem sys{nullptr};
  // These three are borrowed: the objects belong to the tree under sys and are gone once TearDown
  // deletes it.
  QwiObj* form = nullptr;
  QwiChart* chart_object = nullptr;
  VChart* chart = nullptr;
};

class QwiChartTest : public chart_objects {};

// The margin is read as left, right, top, bottom, so the default is 2 characters at the sides and
// 1 above and below. A title colour that was never set reads as the code -2, unlike one that was
// set to -2.
TEST_F(QwiChartTest, ANewChartReadsTheDefaults) {
  struct row {
    const char* property;
    std::vector<double> value;
  };
  const row numeric[] = {{"update", {1}},    {"barwidth", {80}},   {"linewidth", {1}},    {"axiswidth", {-1}},
                         {"gridwidth", {-1}}, {"xscale", {0, 10}}, {"colortitle", {-2}}, {"margin", {2, 2, 1, 1}},
                         {"border", {0}},    {"monochrome", {0}},  {"xintercept", {0}},   {"xlogscale", {0}}};
  for (const row& r : numeric) EXPECT_EQ(numbers(get(r.property).data()), r.value) << r.property;
  const std::pair<const char*, const char*> words[] = {
      {"type", "line"}, {"placetitle", "top"}, {"placenote", "bottomright"}, {"placelegend", "top"}, {"title", ""}};
  for (const auto& [property, word] : words) EXPECT_EQ(str(get(property).data()), word) << property;
}

// The rows build on each other within one chart, so a refused word has to leave the last accepted
// one: "pies" still reads "pie". The places differ by element, as "bottom" suits a title but not a
// legend. For the legend the empty text and "none" mean the same and both read back empty.
TEST_F(QwiChartTest, WordsAreTakenInAnyCaseAndOthersRefused) {
  struct row {
    const char* property;
    const char* word;
    int code;
    const char* reads;
  };
  const row rows[] = {
      {"type", "PIE", 0, "pie"},           {"type", "pies", qerr::domain, "pie"},
      {"type", "HorizStackedBar", 0, "horizstackedbar"},
      {"placelegend", "bottom", qerr::domain, "top"}, {"placelegend", "Right", 0, "right"},
      {"placelegend", "", 0, ""},          {"placelegend", "none", 0, ""},
      {"placetitle", "bottom", 0, "bottom"}, {"placetitle", "left", qerr::domain, "bottom"},
      {"placenote", "topleft", 0, "topleft"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(set(r.property, text(r.word)), r.code) << r.property << " " << r.word;
    EXPECT_EQ(str(get(r.property).data()), r.reads) << r.property << " " << r.word;
  }
  EXPECT_EQ(chart->chartType, chart_horizstackedbar);
  EXPECT_EQ(chart->legendPlace, place_none);
}

// The code tells what is wrong: length for too few or too many numbers, rank for a matrix of more
// than one row, domain for the wrong type or a property that cannot be set. The scales and the
// work area are refused even with well-formed numbers. A matrix of one row passes as a list.
TEST_F(QwiChartTest, NumbersTakeTheirShapesAndScaleUnits) {
  struct row {
    const char* property;
    V value;
    int code;
  };
  const row rows[] = {
      {"margin", nums({1, 2, 3}), qerr::length}, {"margin", nums({1, 2, 3, 4}), 0},
      {"barwidth", nums({50, 60}), qerr::length}, {"barwidth", num(55.9), 0},
      {"xscale", nums({0, 100}), qerr::domain},   {"yscale", nums({0, 1}), qerr::domain},
      {"workarea", nums({0, 0, 1, 1}), qerr::domain}, {"xaltintercept", num(1), qerr::domain},
      {"xintercept", nums({1, 2}), qerr::length}, {"xintercept", num(3), 0},
      {"xmajorticks", num(5), 0},                  {"xminorticks", qwi::ints_image({1, 2, 3, 4, 5, 6}, {2, 3}), qerr::rank},
      {"ymajorticks", text("a"), qerr::domain},    {"yminorticks", qwi::ints_image({1, 2, 3}, {1, 3}), 0},
  };
  for (const row& r : rows) EXPECT_EQ(set(r.property, r.value), r.code) << r.property;
  // Margins in characters: 8 pixels across, 16 down.
  EXPECT_EQ(chart->outerLeft, 8);
  // The second number, 2 characters of 8 pixels, is the right margin; the third and fourth are top
  // and bottom at 16 pixels each, so 3 gives 48.
  EXPECT_EQ(chart->outerRight, 16);
  EXPECT_EQ(chart->outerTop, 48);
  EXPECT_EQ(chart->outerBottom, 64);
  EXPECT_EQ(numbers(get("margin").data()), (std::vector<double>{1, 2, 3, 4}));
  // 55.9 is truncated, not rounded to 56.
  EXPECT_EQ(chart->barWidth, 55);
  // The intercept read is where the last drawing put the axis, not the one asked for.
  EXPECT_EQ(chart->xIntercept, 3);
  EXPECT_EQ(numbers(get("xintercept").data()), (std::vector<double>{0}));
  // A scalar becomes a list of one tick.
  EXPECT_EQ(numbers(get("xmajorticks").data()), (std::vector<double>{5}));
  EXPECT_EQ(numbers(get("yminorticks").data()), (std::vector<double>{1, 2, 3}));
  // The 2 by 3 matrix was refused, so the list is still empty.
  EXPECT_EQ(numbers(get("xminorticks").data()), std::vector<double>{});
  // An empty list empties it.
  EXPECT_EQ(set("xmajorticks", nums({})), 0);
  EXPECT_EQ(chart->xTicks.majorTickCount, 0);
}

// One text is cut at carriage returns, and a return at the end leaves an empty last label. The
// rows of a matrix lose their trailing blanks, because shorter names are padded to the common
// width, while nested texts keep the blanks inside them. An empty text clears the labels, but an
// empty numeric vector is refused like other numbers.
TEST_F(QwiChartTest, LabelsComeAsTextsRowsOrPiecesBetweenReturns) {
  const std::string cr(1, char(13));
  struct row {
    V value;
    int code;
    std::vector<std::string> labels;
  };
  const row rows[] = {
      {chars(in("Jan") + cr + in("Feb"), {7}), 0, {"Jan", "Feb"}},
      {chars(in("Jan") + cr, {4}), 0, {"Jan", ""}},
      {chars(in("East ") + in("West "), {2, 5}), 0, {"East", "West"}},
      {nest({text("a b"), text("c")}), 0, {"a b", "c"}},
      {text(""), 0, {}},
      {qwi::ints_image({}, {0}), qerr::domain, {}},
      {nums({1, 2}), qerr::domain, {}},
  };
  for (const row& r : rows) {
    // Each starts from two labels, which a refused value keeps.
    ASSERT_EQ(set("xlabels", nest({text("p"), text("q")})), 0);
    EXPECT_EQ(set("xlabels", r.value), r.code);
    // A refused value must not have cleared or partly replaced the old labels, so the two set
    // beforehand are expected.
    const std::vector<std::string> expected = r.code ? std::vector<std::string>{"p", "q"} : r.labels;
    std::vector<std::string> got;
    for (int i = 0; i < chart->xTicks.labelCount; ++i) got.push_back(chart->xTicks.labels[i]);
    EXPECT_EQ(got, expected);
  }
  // No labels read back as an empty text, others as a nested vector of texts.
  ASSERT_EQ(set("xlabels", text("")), 0);
  EXPECT_EQ(sub_type(get("xlabels").data()), ty::character);
  EXPECT_EQ(sub_count(get("xlabels").data()), 0u);
  ASSERT_EQ(set("ylabels", nest({text("a"), text("bc")})), 0);
  // Kept in a variable because sub_item points into these bytes, which have to stay alive across
  // the two checks.
  const V labels = get("ylabels");
  ASSERT_EQ(sub_type(labels.data()), ty::nested);
  EXPECT_EQ(str(sub_item(labels.data(), 1)), "bc");
}

// The property names title and caption lead to one text, and an empty text is stored as a null
// pointer. Font rows build on each other: a name alone keeps the earlier size, and a refused value
// leaves name and size as they were.
TEST_F(QwiChartTest, TextsAndElementFontsReadBack) {
  EXPECT_EQ(set("title", text("Sales")), 0);
  EXPECT_EQ(str(get("caption").data()), "Sales");
  EXPECT_EQ(set("title", text("")), 0);
  EXPECT_EQ(chart->title, nullptr);
  struct row {
    V value;
    int code;
    const char* name;
    double size;
  };
  // (Fonts the system does not have leave the name as it was.)
  const row rows[] = {
      {nest({text("KOVA Mac"), num(24)}), 0, "KOVA Mac", 24},
      {nest({text("Application Font"), num(0.05)}), 0, "Application Font", 0.05},
      {text("KOVA Upright"), 0, "KOVA Mac Unicode", 0.05},
      {nest({text("a"), num(1), num(0), text("mac"), num(0)}), qerr::length, "KOVA Mac Unicode", 0.05},
      {num(3), qerr::domain, "KOVA Mac Unicode", 0.05},
  };
  for (const row& r : rows) {
    EXPECT_EQ(set("fonttitle", r.value), r.code);
    const V f = get("fonttitle");
    // A font reads back as four items whatever form it was set in; the size is item 1 and the
    // character set word is item 3.
    ASSERT_EQ(sub_count(f.data()), 4u);
    EXPECT_EQ(str(sub_item(f.data(), 0)), r.name);
    EXPECT_DOUBLE_EQ(numbers(sub_item(f.data(), 1))[0], r.size);
    EXPECT_EQ(str(sub_item(f.data(), 3)), "mac");
  }
  // 0.05 is a size factor; 24 set the point size and cleared it.
  EXPECT_DOUBLE_EQ(chart->titleSizeFactor, 0.05);
  // The factor is stored beside the font and not in it, so the point size of the first row
  // survives although the property now reads 0.05.
  EXPECT_EQ(int(chart->titleFont->Size), 24);
  // An element without its own font reads the chart's base font.
  EXPECT_EQ(str(sub_item(get("fontnote").data(), 0)), AnsiString(chart->baseFont->Name).c_str());
  // Reading the font must not create one for the element, or it would stop following the base
  // font.
  EXPECT_EQ(chart->noteFont, nullptr);
  // Element colours: the default code stores black.
  EXPECT_EQ(set("colortitle", num(-2)), 0);
  // Once set, the default code is resolved to the number 0, so it no longer reads as -2.
  EXPECT_EQ(numbers(get("colortitle").data()), (std::vector<double>{0}));
  EXPECT_EQ(set("colourgrid", nums({255, 0, 0})), 0);
  // Numbers are given as red, green, blue and stored with red in the lowest byte, so pure red is
  // 0xFF.
  EXPECT_EQ(chart->gridColour, 0xFFu);
}

// Points are passed as y before x, and the bitmap's shape is rows before columns. The drawing has
// to come first, because the conversions use the surface size and margins that it leaves in the
// chart.
TEST_F(QwiChartTest, ConversionsGoThroughTheLastDrawingAndBack) {
  // A drawing into the bitmap sets the surface; the conversions are in scale units.
  const V pixels = get("bitmap");
  EXPECT_EQ(shape(pixels.data()), (std::vector<uint32_t>{uint32_t(int(chart->Height)), uint32_t(int(chart->Width))}));
  for (const auto& [y, x] : {std::pair{5.0, 3.0}, std::pair{0.3, 9.7}, std::pair{10.0, 0.0}}) {
    ASSERT_EQ(set("charttopoint", nums({y, x})), 0);
    const V point = method_result();
    // The result of the first method is passed on unchanged, so both methods have to agree on its
    // order and units.
    ASSERT_EQ(set("pointtochart", point), 0);
    const std::vector<double> back = numbers(method_result().data());
    ASSERT_EQ(back.size(), 2u);
    // Within one pixel of the point.
    EXPECT_NEAR(back[0], y, 10.0 / (chart->height - chart->plotTop - chart->plotBottom)) << y;
    // Both axes run from 0 to 10 without data, so 10 divided by the plot's pixels is the width of
    // one pixel in chart units.
    EXPECT_NEAR(back[1], x, 10.0 / (chart->width - chart->plotLeft - chart->plotRight)) << x;
  }
  EXPECT_EQ(set("charttopoint", nums({1, 2, 3})), qerr::length);
  EXPECT_EQ(set("pointtochartalt", num(1)), qerr::length);
  // A refused conversion on the alternative scale must leave the flag off, or later conversions
  // would go on using the alternative range.
  EXPECT_FALSE(chart->altScaleActive);
}

TEST_F(QwiChartTest, TheProgramsDrawingGoesOverTheChartInChartUnits) {
  ASSERT_EQ(set("scale", num(3)), 0);
  // A known white background, so that a pixel outside the box can be told from one inside it.
  chart->backColour = 0xFFFFFF;
  // A red box from (8, 2) two chart units down and across, in the chart's own scale.
  const V commands = nest({nest({text("scale"), num(7)}), nest({text("brush"), num(1), num(255)}),
                           nest({text("rect"), num(8), num(2), num(2), num(2)})});
  // Setting the property stores the commands with the chart; they appear when the chart is drawn,
  // here by reading the bitmap.
  ASSERT_EQ(set("draw", commands), 0);
  EXPECT_NE(chart->drawing, nullptr);
  const V pixels = get("bitmap");
  const uint32_t cols = shape(pixels.data())[1];
  // Pixels are 4-byte integers stored row by row from the top, so (x, y) is element y * cols + x.
  auto at = [&](int x, int y) { return int32_t(rd32(sub_data(pixels.data()) + 4 * (size_t(y) * cols + size_t(x)))); };
  // The box covers y from 8 down to 6 and x from 2 to 4, which puts (3, 7) at its centre. The
  // conversion uses the geometry left by the bitmap just read.
  const int x = chart->UserXtoPixels(3), y = chart->UserYtoPixels(7);
  EXPECT_EQ(at(x, y), 255);
  // Two pixels across in pixels would have been at the top left: background there.
  EXPECT_EQ(at(4, 10), 0xFFFFFF);
  // Without the chart's scale the same box is in pixels.
  ASSERT_EQ(set("draw", text("reset")), 0);
  ASSERT_EQ(set("draw", nest({nest({text("brush"), num(1), num(255)}), nest({text("rect"), num(8), num(2), num(4), num(4)})})),
            0);
  const V plain = get("bitmap");
  // In pixels the box starts at row 8, column 2 and is 4 by 4, so row 10, column 4 lies inside it.
  EXPECT_EQ(int32_t(rd32(sub_data(plain.data()) + 4 * (size_t(10) * cols + 4))), 255);
  EXPECT_EQ(int32_t(rd32(sub_data(plain.data()) + 4 * (size_t(y) * cols + size_t(x)))), 0xFFFFFF);
}

TEST_F(QwiChartTest, ThePictureHoldsTheChartsBytesAndSaveWritesAPictureFile) {
  ASSERT_EQ(set("type", text("bar")), 0);
  const V words = get("picture");
  ASSERT_EQ(sub_type(words.data()), ty::integer);
  // The metafile is made again from the unchanged chart, so its bytes have to match those of the
  // property.
  std::unique_ptr<TMetafile> picture(chart->GetChartAsMetafile());
  const std::vector<uint8_t>& bytes = picture->GetPictureHandle()->data;
  // Rounded up to whole 4-byte integers: 10 bytes would take 3, with the last two bytes zero.
  ASSERT_EQ(sub_count(words.data()), (bytes.size() + 3) / 4);
  std::vector<uint8_t> padded(bytes);
  padded.resize(sub_count(words.data()) * 4, 0);
  EXPECT_TRUE(std::equal(padded.begin(), padded.end(), sub_data(words.data())));
  // Too small an area: WS FULL.
  V small(bytes.size() + 200);
  EXPECT_EQ(chart_object->GetProperty(qwi::find_property_id("picture"), small.data(), uint32_t(small.size())),
            qerr::ws_full);
  // An empty name asks, and saves a picture whatever the flag said.
  const std::string file = std::string(std::getenv("HOME")) + "/asked.pict";
  int asked = 0;
  bool cancel = true;
  // The lambda captures by reference, so changing cancel later changes its answer. A reply left at
  // its defaults counts as cancelled.
  SetStdDialogScript([&](SStdDialog& d) {
    ++asked;
    EXPECT_EQ(d.kind, EStdDialog::SaveFile);
    SStdDialogReply reply;
    if (!cancel) {
      reply.result = 0;
      reply.files = {file};
    }
    return reply;
  });
  // Cancelling is not an error: the set returns 0 and no file appears.
  EXPECT_EQ(set("save", nest({text(""), num(1)})), 0);
  EXPECT_FALSE(std::ifstream(file).good());
  cancel = false;
  EXPECT_EQ(set("save", nest({text(""), num(1)})), 0);
  // Both saves went through the dialog, the cancelled one included.
  EXPECT_EQ(asked, 2);
  std::ifstream saved(file, std::ios::binary);
  const std::vector<char> b((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  ASSERT_GT(b.size(), 512u);
  // A picture file starts with 512 zero bytes, and the picture follows them; the size check above
  // makes sure there is something after the header.
  EXPECT_EQ(std::count(b.begin(), b.begin() + 512, 0), 512);
  // A bitmap file cannot be written; a nested argument has two items.
  const std::string bmp = std::string(std::getenv("HOME")) + "/c.bmp";
  EXPECT_EQ(set("save", nest({text(bmp.c_str()), num(1)})), 68);
  EXPECT_EQ(set("save", nest({text(bmp.c_str()), num(1), num(0)})), qerr::length);
}

// Changes made while update is 0 leave the count alone, and setting it back to 1 asks for a single
// repaint that covers them. This lets a program change many properties without flicker, and it
// includes changes made through a Series of the chart.
TEST_F(QwiChartTest, SetsRepaintOnlyWhileUpdatesAreOn) {
  EXPECT_EQ(set("update", num(0)), 0);
  EXPECT_EQ(set("type", text("bar")), 0);
  QwiSeries* s = make_series("C.", "S");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(set(s, "values", nums({1, 2, 3})), 0);
  EXPECT_EQ(invalidations, 0);
  EXPECT_EQ(set("update", num(1)), 0);
  EXPECT_EQ(invalidations, 1);
  // A failed set repaints nothing; a method does not repaint.
  EXPECT_EQ(set("type", text("bars")), qerr::domain);
  EXPECT_EQ(set("charttopoint", nums({1, 1})), 0);
  EXPECT_EQ(invalidations, 1);
  // Six numbers are two colours, foreground first. With red in the lowest byte, 0 0 255 becomes
  // 0xFF0000 and 255 255 0 becomes 0x00FFFF.
  EXPECT_EQ(set("colour", nums({0, 0, 255, 255, 255, 0})), 0);
  EXPECT_EQ(invalidations, 2);
  EXPECT_EQ(chart->foreColour, 0xFF0000u);
  EXPECT_EQ(chart->backColour, 0x00FFFFu);
}

// --- Series -----------------------------------------------------------------------------

TEST_F(QwiChartTest, AChartWhoseControlCannotBeMadeIsNotMade) {
  // No control at all, and a control that is no chart: neither is a Chart made.
  register_qt_component(qwi::qcls::chart, [](QwiVisbase*, TComponent*) -> TControl* { return nullptr; });
  EXPECT_EQ(sys.QwiNew(in("F").c_str(), in("D").c_str(), text("Chart").data()), qwi::qerr::no_memory);
  // The name must stay free after the failure, with no half-made object left in the Form.
  EXPECT_EQ(form->child(in("D").c_str()), nullptr);
  register_qt_component(
      qwi::qcls::chart,
      [](QwiVisbase*, TComponent* owner) -> TControl* { return new TCustomControl(StandardPaneInfo(100, 100), owner); });
  // A control of the wrong class is reported with the same code as no control, since the Chart
  // needs a VChart behind it.
  EXPECT_EQ(sys.QwiNew(in("F").c_str(), in("D").c_str(), text("Chart").data()), qwi::qerr::no_memory);
  EXPECT_EQ(form->child(in("D").c_str()), nullptr);
}

class QwiSeriesTest : public chart_objects {
 protected:
  void SetUp() override {
    // The base comes first, because the series is made inside the Chart that it creates.
    chart_objects::SetUp();
    series = make_series("C.", "S");
    ASSERT_NE(series, nullptr);
  }
  // These hide the base's overloads, so set and get address the series here; reaching the Chart or
  // another object takes the chart_objects:: prefix.
  int set(const char* property, const V& v) { return chart_objects::set(series, property, v); }
  V get(const char* property) { return chart_objects::get(series, property); }
  QwiSeries* series = nullptr;
};

// The colour 16711680 is 0xFF0000, which is blue with red in the lowest byte. The marker is
// compared as a whole image, so its rank counts as well as its symbol.
TEST_F(QwiSeriesTest, ANewSeriesReadsTheDefaultsOfItsPlace) {
  struct row {
    const char* property;
    std::vector<double> value;
  };
  const row rows[] = {{"enabled", {1}},         {"visible", {1}},  {"linewidth", {-1}},   {"fillmarker", {0}},
                      {"usealtscale", {0}},     {"colormarker", {-2, -2}}, {"colour", {16711680}},
                      {"linetype", {0}},        {"fillpattern", {4}}};
  for (const row& r : rows) EXPECT_EQ(numbers(get(r.property).data()), r.value) << r.property;
  EXPECT_EQ(str(get("type").data()), "line");
  EXPECT_EQ(get("marker"), symbol("○"));
  // The matrix has one row for x and one for y, and no points means no columns rather than an
  // empty vector.
  EXPECT_EQ(shape(get("values").data()), (std::vector<uint32_t>{2, 0}));
}

// A plain vector gives the y values, and x is then numbered from 0. The matrix reads back with x
// in the first row and y in the second.
TEST_F(QwiSeriesTest, ValuesListsTakeTheirShapes) {
  ASSERT_EQ(set("values", nums({3, 1, 4, 1, 5})), 0);
  V v = get("values");
  EXPECT_EQ(shape(v.data()), (std::vector<uint32_t>{2, 5}));
  EXPECT_EQ(numbers(v.data()), (std::vector<double>{0, 1, 2, 3, 4, 3, 1, 4, 1, 5}));
  // The shorter of the x and y lists.
  ASSERT_EQ(set("xvalues", nums({10, 20, 30})), 0);
  ASSERT_EQ(set("yvalues", nums({1, 2, 3, 4, 5})), 0);
  v = get("values");
  // Three x values meet five y values, so the matrix has three columns; the y values left over are
  // not shown.
  EXPECT_EQ(numbers(v.data()), (std::vector<double>{10, 20, 30, 1, 2, 3}));
  struct row {
    const char* property;
    V value;
    int code;
  };
  // A nested vector passes if its items are single numbers, but not if one of them is a list. A
  // matrix of one row counts as a list, and values refuses one of three rows.
  const row rows[] = {{"yvalues", qwi::ints_image({1, 2, 3, 4, 5, 6}, {2, 3}), qerr::rank},
                      {"yvalues", text("abc"), qerr::domain},
                      {"highvalues", nest({nums({1, 2}), num(3)}), qerr::domain},
                      {"lowvalues", nest({num(1), num(2)}), 0},
                      {"yvalues", qwi::ints_image({7, 8, 9}, {1, 3}), 0},
                      {"values", qwi::ints_image({1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 3}), qerr::rank}};
  for (const row& r : rows) EXPECT_EQ(set(r.property, r.value), r.code) << r.property;
  // closevalues and yvalues are two names for one list, so each reads what the other set. The
  // refused rows have left 7 8 9 in place.
  EXPECT_EQ(numbers(get("closevalues").data()), (std::vector<double>{7, 8, 9}));
  ASSERT_EQ(set("closevalues", nums({4, 5})), 0);
  EXPECT_EQ(numbers(get("yvalues").data()), (std::vector<double>{4, 5}));
  // Too small an area for the matrix.
  V small(2 * 16 + 20);
  EXPECT_EQ(series->GetProperty(qwi::find_property_id("values"), small.data(), uint32_t(small.size())),
            qerr::ws_full);
}

TEST_F(QwiSeriesTest, MarkersAreTheAplSymbolsAndStylesHaveTheirRanges) {
  // The order fixes the code: the symbol at index 0 is marker 1, and the last one is marker 14.
  const char* symbols[] = {"+", "×", "*", "○", "⌽", "⊖", "∆", "∇", "⋄", "⎕", "↑", "↓", "←", "→"};
  for (int code = 1; code <= 14; ++code) {
    const V scalar = symbol(symbols[code - 1]);
    ASSERT_EQ(set("marker", scalar), 0) << symbols[code - 1];
    EXPECT_EQ(series->series->marker, code);
    EXPECT_EQ(get("marker"), scalar) << symbols[code - 1];
  }
  EXPECT_EQ(set("marker", text(" ")), 0);
  EXPECT_EQ(sub_count(get("marker").data()), 0u);
  // A blank chooses no marker, which is a choice of its own; the flag keeps it apart from a series
  // whose marker was never set.
  EXPECT_TRUE(series->series->markerSet);
  // The letter is refused although the multiplication sign, which looks like it, is marker 2.
  EXPECT_EQ(set("marker", text("x")), qerr::domain);
  struct row {
    const char* property;
    V value;
    int code;
  };
  // The pairs test both sides of a limit: line types end at 4 and fill patterns at 6, and a line
  // width has to be above 0. A series refuses "pie", which a Chart accepts as its type. One marker
  // colour is used for both of its parts, so 255 reads back twice.
  const row rows[] = {{"linetype", num(5), qerr::domain},    {"linetype", num(4), 0},
                      {"fillpattern", num(7), qerr::domain}, {"fillpattern", num(6), 0},
                      {"linewidth", num(0), qerr::domain},   {"linewidth", num(3), 0},
                      {"type", text("STAIR"), 0},            {"type", text("pie"), qerr::domain},
                      {"colour", num(-1), qerr::domain},     {"colormarker", num(255), 0}};
  for (const row& r : rows) EXPECT_EQ(set(r.property, r.value), r.code) << r.property;
  EXPECT_TRUE(series->series->lineTypeSet && series->series->fillPatternSet);
  EXPECT_EQ(str(get("type").data()), "stair");
  EXPECT_EQ(numbers(get("colormarker").data()), (std::vector<double>{255, 255}));
}

TEST_F(QwiSeriesTest, RepaintsOnlyWhatIsDrawnAndStaysInItsChart) {
  ASSERT_EQ(set("visible", num(0)), 0);
  EXPECT_EQ(invalidations, 1);  // showing or hiding always counts
  ASSERT_EQ(set("values", nums({1, 2})), 0);
  EXPECT_EQ(invalidations, 1);  // a series not drawn repaints nothing
  V out(256);
  // Methods without an argument are called by reading them, so show and hide go through
  // GetProperty.
  ASSERT_EQ(series->GetProperty(qwi::find_property_id("show"), out.data(), uint32_t(out.size())), 0);
  EXPECT_EQ(invalidations, 2);
  EXPECT_TRUE(series->series->visible);
  ASSERT_EQ(chart_objects::set(chart_object, "update", num(0)), 0);
  ASSERT_EQ(series->GetProperty(qwi::find_property_id("hide"), out.data(), uint32_t(out.size())), 0);
  // With the chart's updates off, even hiding asks for no repaint.
  EXPECT_EQ(invalidations, 2);
  // Deleting the object leaves its line in the chart.
  series->DeleteYourself();
  EXPECT_EQ(chart->SeriesCount(), 1);
  // The data belong to the chart's own list, so the two values are still there after the window
  // object has gone.
  EXPECT_EQ(chart->seriesList->series->yCount, 2);
}

// A Series whose parent is not a Chart keeps a record of its own that accepts and returns values;
// the chart's count stays at the one series made in SetUp.
TEST_F(QwiSeriesTest, ASeriesInAFrameTakesValuesAndDrawsNothing) {
  ASSERT_EQ(sys.QwiNew(in("F").c_str(), in("R").c_str(), text("Frame").data()), 0);
  QwiSeries* loose = make_series("R.", "S");
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(chart_objects::set(loose, "values", nums({1, 2, 3})), 0);
  EXPECT_EQ(numbers(chart_objects::get(loose, "yvalues").data()), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(chart->SeriesCount(), 1);
  // Its record goes with it (the sanitizer build sees a leak otherwise).
  loose->DeleteYourself();
}

}  // namespace
