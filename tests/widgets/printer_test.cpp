// The printer: jobs of pages, the canvas drawing on the open page, the page size and
// orientation of the page format, the flattened settings; the print, page set-up and
// colour dialogs.
#include <QImage>

#include "../platform/platform_test_support.h"
#include "platform/page_format.h"
#include "platform/printing.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/printer.h"
#include "widgets/controls/screen.h"

namespace {

// The printer and gPrintSpec are shared by all the tests, so the fixture clears the settings
// before each one and ends a job left open after it. Finished pages arrive as images in mSink.
class TPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Empty data clears the stored format or settings.
    gPrintSpec.SetFlatPageFormat({});
    gPrintSpec.SetFlatPrintSettings({});
    StPrintSession::SetSink(&mSink);
  }
  void TearDown() override {
    // The job is ended while the sink is still in place. The sink is a member of the fixture, so
    // it must be detached before the fixture goes.
    if (Printer()->Printing) Printer()->EndDoc();
    StPrintSession::SetSink(nullptr);
    SetStdDialogScript(nullptr);
    gPrintSpec.SetFlatPageFormat({});
  }
  static void UsePageFormat(QPageLayout::Orientation o) {
    // Letter is 612 by 792 points, so these margins leave 576 by 756 to print on.
    gPrintSpec.SetPageLayout(QPageLayout(QPageSize(QPageSize::Letter), o, QMarginsF(18, 18, 18, 18), QPageLayout::Point));
  }
  LPageImageSink mSink;
};

TEST_F(TPrinterTest, AJobOfThreePagesEndsAtPageOne) {
  TPrinter* p = Printer();
  EXPECT_FALSE(p->Printing);
  EXPECT_EQ(p->PageNumber, 1);
  p->BeginDoc();
  EXPECT_TRUE(p->Printing);
  EXPECT_TRUE(p->PageOpen());
  p->NewPage();
  EXPECT_EQ(p->PageNumber, 2);
  p->NewPage();
  EXPECT_EQ(p->PageNumber, 3);
  p->EndDoc();
  // BeginDoc opens the first page itself, so two calls of NewPage make three pages.
  EXPECT_EQ(mSink.mPages.size(), 3u);
  EXPECT_EQ(mSink.mDocuments, 1);
  EXPECT_EQ(p->PageNumber, 1);
  EXPECT_FALSE(p->Printing);
  EXPECT_EQ(StPrintSession::Current(), nullptr);
  // Not printing: ending, or asking for pages, does nothing.
  p->EndDoc();
  p->NewPage();
  p->EndPage();
  EXPECT_EQ(mSink.mDocuments, 1);
  EXPECT_EQ(mSink.mPages.size(), 3u);
  EXPECT_EQ(p->PageNumber, 1);
}

TEST_F(TPrinterTest, AbortEndsTheJobAndKeepsItsPages) {
  TPrinter* p = Printer();
  p->BeginDoc();
  p->NewPage();
  p->Abort();
  EXPECT_FALSE(p->Printing);
  EXPECT_EQ(p->PageNumber, 1);
  // The page still open at the abort counts too: one from BeginDoc and one from NewPage.
  EXPECT_EQ(mSink.mPages.size(), 2u);
  EXPECT_EQ(mSink.mDocuments, 1);
  // A new job after it starts afresh.
  p->BeginDoc();
  p->EndDoc();
  EXPECT_EQ(mSink.mPages.size(), 3u);
  EXPECT_EQ(mSink.mDocuments, 2);
}

TEST_F(TPrinterTest, TheCanvasDrawsOnTheOpenPageAtThePageOrigin) {
  UsePageFormat(QPageLayout::Portrait);  // margins of 18 points
  TPrinter* p = Printer();
  TCanvas* c = p->Canvas;
  c->Brush->Color = 0x0000FF;  // red
  c->FillRect(TRect{0, 0, 5, 5});  // no page open: nothing, and no failure
  p->BeginDoc();
  // Covers x 20 to 39 and y 10 to 29 from the page origin. The margins shift that by 18, to x 38
  // to 57 and y 28 to 47 on the paper.
  c->FillRect(TRect{10, 20, 30, 40});  // top, left, bottom, right
  p->NewPage();
  p->SetPageOrigin(100, 0);  // what is drawn at x 100 lands at the page's left edge
  c->FillRect(TRect{10, 100, 20, 110});
  // The printer outlives this test, so the origin is put back for the next one.
  p->SetPageOrigin(0, 0);
  p->EndDoc();
  ASSERT_EQ(mSink.mPages.size(), 2u);
  const QImage& first = mSink.mPages[0];
  // The image is the whole paper, margins included, at one pixel to the point.
  EXPECT_EQ(first.width(), 612);   // the paper: Letter in points
  EXPECT_EQ(first.height(), 792);
  auto red = [](const QImage& img, int x, int y) { return img.pixelColor(x, y) == QColor(255, 0, 0); };
  EXPECT_TRUE(red(first, 18 + 20, 18 + 10));
  EXPECT_TRUE(red(first, 18 + 39, 18 + 29));
  EXPECT_FALSE(red(first, 18 + 40, 18 + 30));
  EXPECT_FALSE(red(first, 18 + 19, 18 + 10));
  EXPECT_FALSE(red(first, 0, 0));
  const QImage& second = mSink.mPages[1];
  // 100 - 100 + 18 puts the left edge at x 18, just inside the margin.
  EXPECT_TRUE(red(second, 18, 18 + 10));
  EXPECT_FALSE(red(second, 18 + 100, 18 + 10));
}

TEST_F(TPrinterTest, PageSizeAndOrientationComeFromThePageFormat) {
  TPrinter* p = Printer();
  // No page format: nothing known, nothing to set.
  EXPECT_EQ(p->PageWidth, 0);
  EXPECT_EQ(p->PageHeight, 0);
  EXPECT_EQ(p->Orientation, poPortrait);
  // Setting the orientation must not create a page format as a side effect.
  p->Orientation = 1;
  EXPECT_FALSE(gPrintSpec.HasPageFormat());
  // A Letter page with margins of 18 points.
  UsePageFormat(QPageLayout::Portrait);
  EXPECT_EQ(p->PageWidth, 612 - 36);
  EXPECT_EQ(p->PageHeight, 792 - 36);
  p->Orientation = 1;
  EXPECT_EQ(p->Orientation, poLandscape);
  // Landscape swaps the sides of the paper, so the width now comes from 792.
  EXPECT_EQ(p->PageWidth, 792 - 36);
  // The setter returns its argument even when it is no known orientation, but what it stores for 5
  // is portrait.
  EXPECT_EQ(p->SetProperty_Orientation(5), 5);
  EXPECT_EQ(p->Orientation, poPortrait);
  // In a job the default page applies even without a format.
  gPrintSpec.SetFlatPageFormat({});
  p->BeginDoc();
  EXPECT_GT(p->PageWidth, 0);
  p->Orientation = 1;
  EXPECT_EQ(p->Orientation, poLandscape);
  p->EndDoc();
}

TEST_F(TPrinterTest, FlattenedSettingsAreCheckedWhenSet) {
  TPrinter* p = Printer();
  UsePageFormat(QPageLayout::Landscape);
  std::vector<uint8_t> format = p->GetFlatPageFormat();
  EXPECT_FALSE(format.empty());
  // Bytes that are no page format are refused with -1, and the old format stays. Empty data is
  // accepted and clears it, which is why the width then reads 0.
  EXPECT_EQ(p->SetFlatPageFormat({1, 2, 3}), -1);
  EXPECT_EQ(p->GetFlatPageFormat(), format);
  EXPECT_EQ(p->SetFlatPageFormat({}), 0);
  EXPECT_EQ(p->PageWidth, 0);
  EXPECT_EQ(p->SetFlatPageFormat(format), 0);
  EXPECT_EQ(p->Orientation, poLandscape);
  EXPECT_TRUE(p->GetFlatPrintSettings().empty());
  // A separate spec supplies valid flattened settings without touching the global one beforehand.
  LPrintSpec other;
  other.SetPrintSettings("Office", 3);
  EXPECT_EQ(p->SetFlatPrintSettings(other.GetFlatPrintSettings()), 0);
  std::string name;
  int copies = 0;
  EXPECT_TRUE(gPrintSpec.GetPrintSettings(name, copies));
  EXPECT_EQ(name, "Office");
  EXPECT_EQ(copies, 3);
  EXPECT_EQ(p->SetFlatPrintSettings({9, 9}), -1);
}

TEST_F(TPrinterTest, ThePrintAndSetUpDialogsLeaveTheirChoicesInTheSettings) {
  for (EStdDialog kind : {EStdDialog::Print, EStdDialog::PageSetup}) {
    // Cleared in each round, so that the landscape found below must come from this round's dialog.
    gPrintSpec.SetFlatPageFormat({});
    bool inSession = false;
    // The script answers in place of the dialog while Execute runs. It refers to locals of this
    // round, so it must not be called once the round is over.
    SetStdDialogScript([&](SStdDialog& d) {
      EXPECT_EQ(d.kind, kind);
      EXPECT_EQ(d.spec, &gPrintSpec);
      inSession = StPrintSession::Current() != nullptr;
      d.spec->SetPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF()));
      SStdDialogReply r;
      // Result 0 means accepted. A reply left at its defaults, as further down, counts as
      // cancelled.
      r.result = 0;
      return r;
    });
    bool ok = kind == EStdDialog::Print ? TPrintDialog().Execute() : TPrinterSetupDialog().Execute();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(inSession);
    // The session opened for the dialog is closed again by the time Execute returns.
    EXPECT_EQ(StPrintSession::Current(), nullptr);
    EXPECT_EQ(Printer()->Orientation, poLandscape);
    SetStdDialogScript([](SStdDialog&) { return SStdDialogReply{}; });
    EXPECT_FALSE(kind == EStdDialog::Print ? TPrintDialog().Execute() : TPrinterSetupDialog().Execute());
  }
}

// A screen of a chosen size, so that the dialog's position does not depend on the real display.
class FixedScreen : public TScreen {
 public:
  FixedScreen(int w, int h) : TScreen(nullptr), mW(w), mH(h) {}
  int GetProperty_ScreenWidth() override { return mW; }
  int GetProperty_ScreenHeight() override { return mH; }

 private:
  int mW, mH;
};

TEST_F(TPrinterTest, TheColourDialogIsCentredAndGivesTheColourChosen) {
  // The global is kept here and put back after the block, when the local screen no longer exists.
  TScreen* saved = Screen;
  {
    FixedScreen screen(1024, 768);
    Point where{};
    RGBColor start{};
    SetStdDialogScript([&](SStdDialog& d) {
      EXPECT_EQ(d.kind, EStdDialog::Colour);
      where = d.where;
      start = d.colour;
      SStdDialogReply r;
      r.result = 0;
      r.colour = RGBColor{0, 0x8000, 0xFFFF};
      return r;
    });
    TColorDialog dialog;
    dialog.Color = 0x0000FF;  // red
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(where.h, 320);
    EXPECT_EQ(where.v, 265);
    // Each 8-bit part is widened to 16 bits, so 0xFF becomes 0xFFFF.
    EXPECT_EQ(start.red, 0xFFFF);
    EXPECT_EQ(start.green, 0);
    // Going back, the high byte of each part is kept: blue 0xFF, green 0x80, red 0, with blue in
    // the highest place.
    EXPECT_EQ(dialog.Color, 0xFF8000u);
    SetStdDialogScript([](SStdDialog&) { return SStdDialogReply{}; });
    EXPECT_FALSE(dialog.Execute());
    // A cancelled dialog leaves the colour chosen before.
    EXPECT_EQ(dialog.Color, 0xFF8000u);
  }
  Screen = saved;
}

}  // namespace
