// The chart's surfaces: the background rule, printing on one page within the margins
// (with the printer busy, and a job that fails), picture files and bitmaps, and a few
// pixel facts of a drawn chart.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../platform/platform_test_support.h"
#include "chart_canvas.h"
#include "core/frame.h"
#include "host/settings.h"
#include "marshal/marshal.h"
#include "platform/clipboard.h"
#include "platform/page_format.h"
#include "platform/printing.h"
#include "widgets/controls/graphics.h"
#include "widgets/controls/metafiles.h"
#include "widgets/controls/printer_lock.h"
#include "wi/charts/vchart.h"
#include "wi/core/qwi.h"
#include "wi/draw/qwi_draw.h"

using namespace kova;

namespace {

using V = std::vector<uint8_t>;

// A sink whose first page fails, as a printer that gives up in the middle of a job.
struct failing_sink : LPageImageSink {
  bool failed = false;
  void AddPage(const QImage& page) override {
    if (!failed) {
      failed = true;
      throw 1;
    }
    LPageImageSink::AddPage(page);
  }
};

// The pixels of a bitmap as colours, row by row.
std::vector<int32_t> pixels(Graphics::TBitmap* bitmap, uint32_t* rows, uint32_t* cols) {
  V out(size_t(bitmap->Height) * size_t(bitmap->Width) * 4 + 1024);
  EXPECT_EQ(return_apl_data_from_bitmap(out.data(), bitmap, uint32_t(out.size())), 0);
  *rows = rd32(out.data() + 12);
  *cols = rd32(out.data() + 16);
  const uint8_t* d = sub_data(out.data());
  std::vector<int32_t> v(size_t(*rows) * *cols);
  for (size_t i = 0; i < v.size(); ++i) v[i] = int32_t(rd32(d + 4 * i));
  return v;
}

class ChartOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chart.Width = 400;
    chart.Height = 300;
    StPrintSession::SetSink(&sink);
    kova_settings& s = settings();
    saved = s;
    s.print_margin_left = s.print_margin_right = s.print_margin_top = s.print_margin_bottom = 2540;
    page(0);
  }
  void TearDown() override {
    StPrintSession::SetSink(nullptr);
    settings() = saved;
  }
  // A page of 540 x 720 points that is the paper; or a Letter sheet (612 x 792) whose
  // printable area lies `inset` points inside it.
  static void page(double inset) {
    const QPageSize size = inset > 0 ? QPageSize(QPageSize::Letter) : QPageSize(QSizeF(540, 720), QPageSize::Point);
    gPrintSpec.SetPageLayout(
        QPageLayout(size, QPageLayout::Portrait, QMarginsF(inset, inset, inset, inset), QPageLayout::Point));
  }
  void add_series(std::vector<int32_t> y) {
    auto* s = new VChartSeries;
    ASSERT_EQ(s->SetXYDataFromArray(qwi::ints_image(y, {uint32_t(y.size())}).data()), 0);
    chart.AddSeries(s);
  }

  VChart chart{nullptr};
  LPageImageSink sink;
  kova_settings saved;
};

TEST_F(ChartOutputTest, EverySurfaceClearsItsBackgroundByOneRule) {
  struct row {
    bool border;
    TColor back;
    int pen_style, brush_style;
  };
  // The outline is clear without a border; "no colour" fills nothing.
  const row rows[] = {{false, 0xFF, 5, 0}, {true, 0xFF, 0, 0}, {true, TColor(-3), 0, 1}, {false, TColor(-3), 5, 1}};
  for (const row& r : rows) {
    chart_test::recording_canvas on;
    chart.border = r.border;
    chart.backColour = r.back;
    chart.foreColour = 0x123456;
    chart.DrawBackground(&on, 3, 4, 30, 40);
    ASSERT_EQ(on.calls.size(), 1u);
    const chart_test::drawn& d = on.calls[0];
    EXPECT_EQ(d.op, "rect");
    EXPECT_EQ(d.at, (std::vector<int>{3, 4, 30, 40}));
    EXPECT_EQ(d.pen_style, r.pen_style) << r.border;
    if (r.border) {
      EXPECT_EQ(d.pen, 0x123456u);
    }
    EXPECT_EQ(d.brush_style, r.brush_style);
    if (r.brush_style == 0) {
      EXPECT_EQ(d.brush, r.back);
    }
  }
}

TEST_F(ChartOutputTest, AChartWithoutSeriesIsOnlyItsBackground) {
  chart.backColour = 0x00FF00;
  std::unique_ptr<Graphics::TBitmap> plain(chart.GetChartAsBitmap());
  uint32_t rows = 0, cols = 0;
  std::vector<int32_t> v = pixels(plain.get(), &rows, &cols);
  EXPECT_EQ(rows, 300u);
  EXPECT_EQ(cols, 400u);
  EXPECT_EQ(std::count(v.begin(), v.end(), 0x00FF00), long(v.size()));
  // With a border the edge is in the fore colour, the inside still the background.
  chart.border = true;
  chart.foreColour = 0x0000FF;
  std::unique_ptr<Graphics::TBitmap> framed(chart.GetChartAsBitmap());
  v = pixels(framed.get(), &rows, &cols);
  EXPECT_EQ(v[0], 0x0000FF);
  EXPECT_EQ(v[size_t(150) * cols + 200], 0x00FF00);
  // The drawing was the bitmap's: its size stays for the conversions.
  EXPECT_EQ(chart.height, 300);
  EXPECT_EQ(chart.width, 400);
}

TEST_F(ChartOutputTest, APrintFitsTheChartInsideTheMarginsOfOnePage) {
  struct row {
    int32_t margin;     // every margin, hundredths of a millimetre
    double inset;       // the printable area inside the paper, points
    int client_w, client_h;
    int left, top;      // the margins the chart gets, points
    int bottom;         // the bottom margin, points (as the settings give it)
    int width, height;  // the surface DrawChart gets
  };
  const row rows[] = {
      // One inch is 72 points; 396 x 576 is left, the wide chart takes the full width.
      {2540, 0, 400, 300, 72, 72, 72, 540, 441},
      // 18 points of the margin lie outside the printable area of 576 x 756 already.
      {2540, 18, 400, 300, 54, 54, 72, 576, 463},
      // A tall chart takes the full height, keeping its shape.
      {2540, 0, 200, 400, 72, 72, 72, 432, 720},
      // 1000 is 394 thousandths of an inch, 28 points.
      {1000, 0, 400, 300, 28, 28, 28, 540, 419},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.margin + r.inset);
    kova_settings& s = settings();
    s.print_margin_left = s.print_margin_right = s.print_margin_top = s.print_margin_bottom = r.margin;
    page(r.inset);
    chart.Width = r.client_w;
    chart.Height = r.client_h;
    chart.backColour = 0x0000FF;
    sink.mPages.clear();
    ASSERT_EQ(chart.Print(), 0);
    EXPECT_EQ(chart.width, r.width);
    EXPECT_EQ(chart.height, r.height);
    EXPECT_EQ(chart.plotLeft, 16 + r.left);
    EXPECT_EQ(chart.plotTop, 16 + r.top);
    // The outer border is as it was; the lock is free again.
    EXPECT_EQ(chart.outerLeft, 16);
    EXPECT_EQ(chart.outerTop, 16);
    EXPECT_FALSE(is_printer_busy());
    // The background fills the chart's rectangle on the page (paper pixels).
    ASSERT_EQ(sink.mPages.size(), 1u);
    const QImage& p = sink.mPages[0];
    const int x0 = int(r.inset) + r.left, y0 = int(r.inset) + r.top;
    EXPECT_EQ(QColor(p.pixel(x0 + 5, y0 + 5)), QColor(255, 0, 0));
    const int below = y0 + (r.height - r.top - r.bottom) + 5;
    if (below < p.height()) {
      EXPECT_EQ(QColor(p.pixel(x0 + 5, below)), QColor(255, 255, 255));
    }
  }
}

TEST_F(ChartOutputTest, APrintFailsWhenThePrinterIsTakenOrTheJobGivesUp) {
  ASSERT_TRUE(lock_printer());
  EXPECT_EQ(chart.Print(), 84);
  EXPECT_TRUE(sink.mPages.empty());
  unlock_printer();
  failing_sink failing;
  StPrintSession::SetSink(&failing);
  add_series({1, 2, 3});
  EXPECT_EQ(chart.Print(), 68);
  EXPECT_FALSE(is_printer_busy());
  EXPECT_EQ(chart.outerLeft, 16);
  EXPECT_EQ(chart.outerRight, 16);
  EXPECT_EQ(chart.outerTop, 16);
  EXPECT_EQ(chart.outerBottom, 16);
  // The printer is free for the next job.
  StPrintSession::SetSink(&sink);
  EXPECT_EQ(chart.Print(), 0);
  EXPECT_EQ(sink.mPages.size(), 1u);
}

TEST_F(ChartOutputTest, APictureFileBeginsWith512ZeroBytesAndABitmapFileIsRefused) {
  const std::string home = std::getenv("HOME");
  std::string pict = home + "/chart.pict";
  std::string bmp = home + "/chart.bmp";
  add_series({3, 4, 5});
  ASSERT_EQ(chart.SaveToFile(pict.data(), chart_file_picture), 0);
  std::ifstream in(pict, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 512u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 512, 0), 512);
  // The file holds the picture the chart makes.
  std::unique_ptr<TMetafile> picture(chart.GetChartAsMetafile());
  ASSERT_NE(picture->GetPictureHandle(), nullptr);
  EXPECT_EQ(bytes.size(), 512 + picture->GetPictureHandle()->data.size());
  EXPECT_EQ(chart.SaveToFile(bmp.data(), chart_file_bitmap), 68);
  EXPECT_FALSE(std::ifstream(bmp).good());
}

TEST_F(ChartOutputTest, CopyPutsThePictureOnTheClipboard) {
  LMemoryClipboard store;
  UScrap::SetStore(&store);
  add_series({1, 2});
  chart.Copy();
  std::vector<uint8_t> copied;
  EXPECT_GT(UScrap::GetData(ResType_Picture, &copied), 0);
  std::unique_ptr<TMetafile> picture(chart.GetChartAsMetafile());
  EXPECT_EQ(copied, picture->GetPictureHandle()->data);
  UScrap::SetStore(nullptr);
}

// --- Pixel facts: these need the painters and the axes, which are not in yet -----------

// The pixel of the bitmap at (x, y).
int32_t pixel_at(VChart& chart, int x, int y) {
  std::unique_ptr<Graphics::TBitmap> b(chart.GetChartAsBitmap());
  uint32_t rows = 0, cols = 0;
  const std::vector<int32_t> v = pixels(b.get(), &rows, &cols);
  return v[size_t(y) * cols + size_t(x)];
}

TEST_F(ChartOutputTest, EachBarShowsItsColourAtItsCentre) {
  chart.chartType = chart_bar;
  chart.legendPlace = place_none;
  chart.backColour = 0xFFFFFF;
  add_series({3, 4, 5});
  std::unique_ptr<Graphics::TBitmap> b(chart.GetChartAsBitmap());
  uint32_t rows = 0, cols = 0;
  const std::vector<int32_t> v = pixels(b.get(), &rows, &cols);
  for (int category = 1; category <= 3; ++category) {
    // One bar series at 80 %: the bar stands from category - 0.4 to category + 0.4.
    const int x = (chart.UserXtoPixels(category - 0.4) + chart.UserXtoPixels(category + 0.4)) / 2;
    const int y = (chart.UserYtoPixels(chart.xAxisY) + chart.UserYtoPixels(category + 2)) / 2;
    EXPECT_EQ(v[size_t(y) * cols + size_t(x)], 0xFF0000) << category;
  }
  // Outside the plot area, the background.
  EXPECT_EQ(v[size_t(2) * cols + 2], 0xFFFFFF);
}

TEST_F(ChartOutputTest, APieSliceShowsItsColourAtItsMidAngle) {
  chart.chartType = chart_pie;
  chart.legendPlace = place_none;
  add_series({1});
  add_series({3});
  // One pie in the middle; the second slice runs from 90° to 360° clockwise from 12:
  // its middle is at 225°, down and to the left of the centre.
  const int cx = 200, cy = 150, r = 40;
  EXPECT_EQ(pixel_at(chart, cx - int(r * 0.7), cy + int(r * 0.7)), int32_t(default_colours[1]));
  EXPECT_EQ(pixel_at(chart, cx + int(r * 0.7), cy - int(r * 0.7)), int32_t(default_colours[0]));
}

TEST_F(ChartOutputTest, TheXAxisRowIsInTheForeColour) {
  chart.legendPlace = place_none;
  chart.foreColour = 0x0000FF;
  add_series({1, 2, 3});
  std::unique_ptr<Graphics::TBitmap> b(chart.GetChartAsBitmap());
  const int y = chart.UserYtoPixels(chart.xAxisY);
  const int x = (chart.plotLeft + (chart.width - chart.plotRight)) / 2;
  EXPECT_EQ(pixel_at(chart, x, y), 0x0000FF);
}

}  // namespace
