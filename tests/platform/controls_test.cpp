// Standard controls drawn with QStyle, colour icons and cursors.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/control_drawing.h"
#include "platform/mouse_cursors.h"
#include "platform/icons.h"
#include "platform/quickdraw.h"
#include "platform/resources.h"
#include "platform_test_support.h"

namespace {

// Draws controls and icons into the current offscreen port, reads the pixels back and compares
// them with a known background. The fixture makes a new port for each of its tests and disposes of
// whichever port its member holds at the end. Icon and cursor resources are built as bytes in
// memory, parsed directly or put into the application's resource store and fetched by number. The
// cursor test needs no port: it works on the application-wide cursor, so its calls build on one
// another in order.
constexpr QRgb kMagenta = 0xFFFF00FFu;

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without a port. SetGWorld then makes
    // the port current, which matters because the drawing calls name no port.
    ASSERT_EQ(NewGWorld(&mWorld, 32, MakeRect(0, 0, 200, 120)), noErr);
    SetGWorld(mWorld, nullptr);
  }
  void TearDown() override { DisposeGWorld(mWorld); }
  // PaintRect fills with the fore colour, so black is set again afterwards; otherwise the next
  // drawing would start out in magenta and could vanish into the background.
  void Background() {
    RGBColor magenta{0xFFFF, 0, 0xFFFF};
    RGBForeColor(&magenta);
    PaintRect(MakeRect(0, 0, 200, 120));
    ForeColor(blackColor);
  }
  GWorldPtr mWorld = nullptr;
};

TEST_F(ControlsTest, EachControlStaysWithinItsRectangle) {
  SStdControlLook look;
  look.title = "Press me";
  look.value = 40;
  look.tabs = QStringList{"One", "Two", "Three"};
  look.selectedTab = 1;
  look.ticks = 11;
  const EStdControl kinds[] = {EStdControl::PushButton,  EStdControl::CheckBox,  EStdControl::RadioButton,
                               EStdControl::ScrollBar,   EStdControl::EditFrame, EStdControl::ComboBox,
                               EStdControl::ProgressBar, EStdControl::Tabs,      EStdControl::Slider,
                               EStdControl::LittleArrows};
  const Rect r = MakeRect(30, 40, 150, 64);
  for (bool focused : {false, true})
    for (EStdControl kind : kinds) {
      // Repainted for each control, so that pixels left by the one before are not counted for this
      // one.
      Background();
      look.focused = focused;
      look.isDefault = focused;
      DrawStandardControl(kind, r, look);
      int inside = 0;
      const QImage& image = mWorld->Image();
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          // Setting the alpha bits makes the comparison depend on the colour alone.
          bool changed = (image.pixel(x, y) | 0xFF000000u) != kMagenta;
          // Right and bottom are exclusive: here x runs from 30 to 149 and y from 40 to 63.
          bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
          if (changed && !in) {
            ADD_FAILURE() << "control " << int(kind) << " drew at " << x << "," << y;
            // Leaves both pixel loops, so a control that strays gives one failure instead of one
            // for each pixel, and the remaining controls are still tried.
            goto next;
          }
          inside += changed;
        }
      EXPECT_GT(inside, 50) << "control " << int(kind);
    next:;
    }
  // The origin and clip of the port apply: a control whose rectangle lies partly outside
  // the clip is cut there.
  Background();
  // Local -10 is now pixel 0, so local coordinates are 10 less than pixels. The button covers
  // pixels 30 to 109 across, but the clip ends at local 40, pixel 50: pixel 35 is drawn and pixel
  // 60 stays magenta.
  SetOrigin(-10, -10);
  ClipRect(MakeRect(-10, -10, 40, 110));
  DrawStandardControl(EStdControl::PushButton, MakeRect(20, 20, 100, 44), look);
  SetOrigin(0, 0);
  EXPECT_NE(mWorld->Image().pixel(35, 35) | 0xFF000000u, kMagenta);
  EXPECT_EQ(mWorld->Image().pixel(60, 35) | 0xFF000000u, kMagenta);
}

TEST_F(ControlsTest, SlidersShowTheirTickMarks) {
  SStdControlLook look;
  look.maximum = 10;
  const Rect r = MakeRect(10, 10, 160, 40);
  QImage plain, ticked;
  // Only the tick count differs between the two passes, so a difference between the pictures comes
  // from the marks.
  for (int32_t ticks : {0, 11}) {
    Background();
    look.ticks = ticks;
    DrawStandardControl(EStdControl::Slider, r, look);
    (ticks == 0 ? plain : ticked) = mWorld->Image().copy();
  }
  EXPECT_NE(plain, ticked);
  look.ticks = 11;
  // Eleven marks leave ten gaps: a maximum of 10 gives an interval of 1, and 100 gives 10.
  EXPECT_EQ(SliderTickInterval(look), 1);
  look.maximum = 100;
  EXPECT_EQ(SliderTickInterval(look), 10);
  look.maximum = -25;  // an empty range: one mark
  EXPECT_EQ(SliderTickInterval(look), 1);
}

TEST_F(ControlsTest, EightBitPortsTakeControlsToo) {
  // The fixture's port is disposed of here because the member is about to hold the new one, which
  // TearDown then releases.
  DisposeGWorld(mWorld);
  ASSERT_EQ(NewGWorld(&mWorld, 8, MakeRect(0, 0, 100, 40)), noErr);
  SetGWorld(mWorld, nullptr);
  SStdControlLook look;
  look.value = 1;
  look.title = "Box";
  DrawStandardControl(EStdControl::CheckBox, MakeRect(10, 10, 90, 30), look);
  int changed = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) {
      RGBColor c;
      // GetCPixel gives an RGBColor at this depth too, so the test needs no knowledge of colour
      // indices.
      GetCPixel(int16_t(x), int16_t(y), &c);
      bool in = x >= 10 && x < 90 && y >= 10 && y < 30;
      bool white = c == RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
      if (!in) {
        EXPECT_TRUE(white) << x << "," << y;
      }
      changed += !white;
    }
  EXPECT_GT(changed, 0);
}

// A 'cicn' of 4x2 pixels, 8 bits, two colours besides the transparent one.
std::vector<uint8_t> IconBytes() {
  // The record comes to 134 bytes, the pixel map being the first 50. Of the shortened lengths
  // tried on it, 50 ends after the pixel map, 90 inside the colour table's header and 133 one byte
  // before the end of the pixels.
  std::vector<uint8_t> d;
  // Resources are big-endian, so the high byte goes first whatever the host's order.
  auto u16 = [&](int v) {
    d.push_back(uint8_t(v >> 8));
    d.push_back(uint8_t(v));
  };
  auto u32 = [&](uint32_t v) {
    u16(int(v >> 16));
    u16(int(v & 0xFFFF));
  };
  const int w = 4, h = 2, R = 8;
  // The high bit of the row bytes marks a pixel map rather than a bitmap. Rows take 8 bytes for 4
  // pixels, so the second half of each is padding. Bounds run top, left, bottom, right.
  u32(0); u16(R | 0x8000); u16(0); u16(0); u16(h); u16(w);   // pixel map
  u16(0); u16(0); u32(0); u32(0x00480000); u32(0x00480000);
  u16(0); u16(8); u16(1); u16(8); u32(0); u32(0); u32(0);
  u32(0); u16(R / 8); u16(0); u16(0); u16(h); u16(w);         // mask bitmap
  u32(0); u16(R / 8); u16(0); u16(0); u16(h); u16(w);         // icon bitmap
  u32(0);                                                     // icon data handle
  d.push_back(0x70); d.push_back(0xF0);                        // mask rows: .XXX, XXXX
  d.push_back(0x70); d.push_back(0xF0);                        // one-bit image
  // The table stores its entry count less one.
  u32(0); u16(0); u16(2);                                     // colour table, 3 entries
  u16(0); u16(0xFFFF); u16(0xFFFF); u16(0xFFFF);
  u16(1); u16(0xFFFF); u16(0); u16(0);
  u16(2); u16(0); u16(0); u16(0xFFFF);
  for (int v : {0, 1, 1, 2, 0, 0, 0, 0, 1, 2, 2, 1, 0, 0, 0, 0}) d.push_back(uint8_t(v));
  return d;
}

TEST_F(ControlsTest, ColourIconsPlotThroughTheirMaskAndDimWhenDisabled) {
  Background();
  std::vector<uint8_t> bytes = IconBytes();
  CIconHandle icon = NewCIconFromData(bytes.data(), bytes.size());
  ASSERT_NE(icon, nullptr);
  PlotCIcon(MakeRect(10, 10, 14, 12), icon);
  RGBColor c;
  GetCPixel(10, 10, &c);
  EXPECT_EQ(c, (RGBColor{0xFFFF, 0, 0xFFFF}));  // masked out: the background stays
  GetCPixel(11, 10, &c);
  EXPECT_EQ(c, (RGBColor{0xFFFF, 0, 0}));
  GetCPixel(13, 11, &c);
  EXPECT_EQ(c, (RGBColor{0xFFFF, 0, 0}));
  // Pixel 22,10 falls on source column 1, row 0, which is red. Dimming mixes it half with white; a
  // mix with the magenta behind it would leave green at 0.
  PlotCIconHandle(MakeRect(20, 10, 28, 14), kAlignNone, kTransformDisabled, icon);  // scaled 2x
  GetCPixel(22, 10, &c);
  EXPECT_EQ(c, (RGBColor{0xFFFF, 0x7F7F, 0x7F7F}));
  DisposeCIcon(icon);
  LResourceStore::Application().Add(FourCC("cicn"), 300, bytes);
  icon = GetCIcon(300);
  EXPECT_NE(icon, nullptr);
  DisposeCIcon(icon);
  // The store is shared by the whole program, so the icon must not stay for other tests.
  LResourceStore::Application().Remove(FourCC("cicn"), 300);
  // Damaged icons are refused.
  for (size_t n : {size_t(0), size_t(50), size_t(90), bytes.size() - 1})
    EXPECT_EQ(NewCIconFromData(bytes.data(), n), nullptr) << n;
}

TEST(Cursors, ThemeAndOwnCursorsHideAndShow) {
  InitCursor();
  EXPECT_EQ(CurrentCursor().shape(), Qt::ArrowCursor);
  SetThemeCursor(kThemeIBeamCursor);
  EXPECT_EQ(CurrentCursor().shape(), Qt::IBeamCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
  SetThemeCursor(kThemeWatchCursor);
  EXPECT_EQ(CurrentCursor().shape(), Qt::WaitCursor);
  // Hiding nests: after two hides the first show still leaves the cursor blank, and the second
  // brings back the watch, not the arrow.
  HideCursor();
  HideCursor();
  ShowCursor();
  EXPECT_EQ(CurrentCursor().shape(), Qt::BlankCursor);
  ShowCursor();
  EXPECT_EQ(CurrentCursor().shape(), Qt::WaitCursor);

  // A cursor is 32 bytes of image, 32 of mask and a big-endian hot spot, v before h, so bytes 65
  // and 67 are the low halves of v and h.
  std::vector<uint8_t> curs(68, 0);
  curs[0] = 0x80;      // top-left pixel
  curs[65] = 3;        // hot spot v
  curs[67] = 5;        // hot spot h
  LResourceStore::Application().Add(FourCC("CURS"), 128, curs);
  Cursor own;
  ASSERT_TRUE(GetCursor(128, &own));
  EXPECT_EQ(own.data[0], 0x8000);
  EXPECT_EQ(own.hotSpot, (Point{3, 5}));
  SetCursor(&own);
  EXPECT_EQ(CurrentCursor().shape(), Qt::BitmapCursor);
  // QPoint takes x first, hence the swapped order.
  EXPECT_EQ(CurrentCursor().hotSpot(), QPoint(5, 3));
  EXPECT_FALSE(GetCursor(129, &own));
  // Ten bytes are too few for the 68 of a cursor, so the resource exists but is refused.
  LResourceStore::Application().Add(FourCC("CURS"), 130, std::vector<uint8_t>(10, 0));
  EXPECT_FALSE(GetCursor(130, &own));
}

}  // namespace
