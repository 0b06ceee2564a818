// Bevels (each shape in both looks, shapes that draw nothing, the style codes of window
// resources), panels (the border flag and its frames) and colour swatches (their colour,
// clicks on enabled and disabled swatches).
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "widgets/controls/panels.h"

#include "pane_test_support.h"

namespace {

// Colours as plain 0xRRGGBB without alpha, the form in which At returns pixels.
constexpr QRgb kWhite = 0xFFFFFF, kGrey = 0x808080, kBack = 0x00FF00;

// Masks off the alpha byte, so that a pixel compares equal to the constants above. The point must
// lie inside the image.
QRgb At(QImage const& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// A form painted green, so that white shows.
class PanelsTest : public FormPaneTest {
 protected:
  // The base set-up runs first, because it makes the form that is painted here.
  void SetUp() override {
    FormPaneTest::SetUp();
    // A control's Color keeps red in the lowest byte, while kBack keeps it in the highest. Green
    // is the middle byte in both, so the two values agree.
    mForm->Color = 0x0000FF00;
  }
  // Pixels inside a rectangle that are not the background.
  int Drawn(QImage const& image, QRect r) {
    int n = 0;
    // QRect's right and bottom are the last column and row inside it, hence the <=. Nothing is
    // clipped here, so the rectangle must fit in the form's image.
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (At(image, x, y) != kBack) ++n;
    return n;
  }
};

using TBevelTest = PanelsTest;
using TPanelTest = PanelsTest;
using VColourButtonTest = PanelsTest;

// Writes the fields in the order the bevel reads them: pane record, name, shape, style code. The
// marker is left at the end, and FromStream rewinds it.
LDataStream BevelStream(int16_t shape, int16_t styleCode) {
  LDataStream s;
  WritePaneInfo(s, PaneInfo(4, 10, 10, 50, 20));
  s.WritePString("Rule");
  s.WriteInt16(shape);
  s.WriteInt16(styleCode);
  return s;
}

}  // namespace

TEST_F(TBevelTest, EachShapeDrawsItsTwoTonesInBothLooks) {
  // Frame (20, 20)-(60, 50): the last column is 59, the last row 49.
  struct Probe {
    int x, y;
    bool first;  // the first colour (white when raised), else the second
  };
  // Shape 0 is one frame in two tones, shape 1 two whole frames one pixel apart: the first colour
  // at columns 20 and 57, the second at 21 and 58. Shapes 2 to 5 are a two-pixel line along the
  // top, bottom, left and right edge.
  struct Case {
    int shape;
    std::vector<Probe> probes;
  } cases[] = {
      {0, {{20, 35, true}, {40, 20, true}, {59, 35, false}, {40, 49, false}}},
      {1, {{20, 35, true}, {57, 35, true}, {21, 35, false}, {58, 35, false}, {40, 48, false}}},
      {2, {{40, 20, true}, {40, 21, false}}},
      {3, {{40, 48, true}, {40, 49, false}}},
      {4, {{20, 35, true}, {21, 35, false}}},
      {5, {{58, 35, true}, {59, 35, false}}},
  };
  auto* bevel = Make<TBevel>(20, 20);
  bevel->Width = 40;
  bevel->Height = 30;
  for (auto const& c : cases) {
    // Style 2 stands for values other than 0 and 1, and must look like 0. One bevel serves all
    // rounds, so each change of shape or style has to show in the next image.
    for (int style : {1, 0, 2}) {
      bevel->Shape = c.shape;
      bevel->Style = style;
      QImage image = Pixels();
      QRgb first = style == 1 ? kWhite : kGrey, second = style == 1 ? kGrey : kWhite;
      for (Probe const& p : c.probes)
        EXPECT_EQ(At(image, p.x, p.y), p.first ? first : second)
            << "shape " << c.shape << " style " << style << " at " << p.x << "," << p.y;
      // The middle of the frame stays background: a bevel draws edges and fills nothing.
      EXPECT_EQ(At(image, 40, 35), kBack) << "shape " << c.shape;
    }
  }
}

TEST_F(TBevelTest, OtherShapesDrawNothingAndReadBack) {
  auto* bevel = Make<TBevel>(20, 20);
  EXPECT_EQ(bevel->Width, 100);
  EXPECT_EQ(bevel->Height, 100);
  EXPECT_EQ(bevel->Shape, 0);
  EXPECT_EQ(bevel->Style, 0);
  // The values on either side of the range 0 to 5 are stored as given, not clamped, and the
  // assignment yields the same value.
  for (int shape : {6, -1}) {
    EXPECT_EQ(bevel->Shape = shape, shape);
    EXPECT_EQ(bevel->Shape, shape);
    EXPECT_EQ(Drawn(Pixels(), QRect(20, 20, 100, 100)), 0) << shape;
  }
}

TEST_F(TBevelTest, ResourceStyleCodesAreTheOtherWayRound) {
  struct Case {
    int16_t code;
    // Code 1 gives style 0, and the others tried, 0 and 7, give style 1. The shape has no such
    // mapping: 3 stays 3.
    int style;
  } cases[] = {{0, 1}, {1, 0}, {7, 1}};
  for (auto const& c : cases) {
    LDataStream s = BevelStream(3, c.code);
    auto* bevel = dynamic_cast<TBevel*>(FromStream(TBevel::class_ID, s));
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(bevel->Style, c.style) << c.code;
    EXPECT_EQ(bevel->Shape, 3);
    EXPECT_EQ(bevel->Name, AnsiString("Rule"));
    EXPECT_EQ(bevel->Width, 50);
    // Each round puts a bevel with the same pane ID in the same place, so the old one goes first.
    delete bevel;
  }
}

TEST_F(TPanelTest, TheBorderFlagIsZeroOrOneAndDrawsTwoFrames) {
  LDataStream s;
  WritePaneInfo(s, PaneInfo(5, 30, 30, 60, 40));
  WriteViewInfo(s, SViewInfo{SDimension32{60, 40}, {}, {1, 1}, false});
  s.WritePString("Panel1");
  auto* panel = dynamic_cast<TPanel*>(FromStream(TPanel::class_ID, s));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Name, AnsiString("Panel1"));
  EXPECT_TRUE(panel->TabStop);
  EXPECT_EQ(panel->BorderStyle, 1);
  // Frame (30, 30)-(90, 70): grey (30, 30)-(88, 68) drawn over white (31, 31)-(89, 69).
  QImage image = Pixels();
  // Right edges are exclusive: the grey frame ends at column 87 and the white one at 88. Column 89
  // keeps the background although it still belongs to the pane.
  EXPECT_EQ(At(image, 30, 50), kGrey);
  EXPECT_EQ(At(image, 31, 50), kWhite);
  EXPECT_EQ(At(image, 87, 50), kGrey);
  EXPECT_EQ(At(image, 88, 50), kWhite);
  EXPECT_EQ(At(image, 60, 31), kWhite);
  EXPECT_EQ(At(image, 89, 50), kBack);

  EXPECT_EQ(panel->BorderStyle = 0, 0);
  EXPECT_EQ(Drawn(Pixels(), QRect(30, 30, 60, 40)), 0);
  // Unlike a bevel's shape, the flag is normalised: 5 is stored as 1, and the assignment yields
  // the stored value.
  EXPECT_EQ(panel->BorderStyle = 5, 1);
  EXPECT_EQ(panel->BorderStyle, 1);
  EXPECT_EQ(At(Pixels(), 30, 50), kGrey);
}

TEST_F(VColourButtonTest, ShowsItsColourAndClicksOnlyWhenEnabled) {
  LDataStream s;
  WritePaneInfo(s, PaneInfo(6, 40, 40, 30, 20));
  s.WritePString("Swatch");
  auto* swatch = dynamic_cast<VColourButton*>(FromStream(VColourButton::class_ID, s));
  ASSERT_NE(swatch, nullptr);
  // Red is the low byte here but the high byte of a pixel, so 0x0000FF is read back as 0xFF0000.
  swatch->Color = 0x000000FF;  // red
  QImage image = Pixels();
  EXPECT_EQ(At(image, 55, 50), 0xFF0000u);
  EXPECT_EQ(At(image, 40, 50), kWhite);  // the left edge
  EXPECT_EQ(At(image, 69, 50), kGrey);   // the right edge
  int clicks = 0;
  swatch->OnClick = [&](TObject*) { ++clicks; };
  ClickAt(55, 50);
  EXPECT_EQ(clicks, 1);
  swatch->Enabled = false;
  mApp->ProcessMessages();
  ClickAt(55, 50);
  EXPECT_EQ(clicks, 1);
  EventRecord up;
  up.what = mouseUp;
  swatch->EventMouseUp(up);  // in a form, the form raises the click
  EXPECT_EQ(clicks, 1);

  // A swatch in a window of its own is clicked by the release itself, when enabled.
  TestWindow* window = MakeTestWindow();
  LView* saved = LPane::sDefaultView;
  // FromStream would put the swatch in the form, so the default view is switched by hand and
  // restored straight after.
  LPane::sDefaultView = window;
  // Making the first swatch has already read this stream, so it is rewound.
  s.SetMarker(0);
  auto* loose = dynamic_cast<VColourButton*>(URegistrar::CreateObject(VColourButton::class_ID, &s));
  LPane::sDefaultView = saved;
  ASSERT_NE(loose, nullptr);
  int looseClicks = 0;
  loose->OnClick = [&](TObject*) { ++looseClicks; };
  loose->EventMouseUp(up);
  EXPECT_EQ(looseClicks, 1);
  loose->Enabled = false;
  loose->EventMouseUp(up);
  EXPECT_EQ(looseClicks, 1);
  delete window;
}
