// TCanvas: pixels drawn through a bitmap's canvas and a control's canvas, the pen and
// brush rules, segments, turned text, and the caller's port left as it was found.
#include <QRect>
#include <functional>
#include <string>

#include "control_test_support.h"
#include "platform/pictures.h"
#include "platform/pixels.h"
#include "platform/quickdraw.h"
#include "platform/resources.h"
#include "platform/text_traits.h"
#include "widgets/controls/graphics.h"

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr TColor kRedColor = 0x0000FF;
constexpr TColor kBlueColor = 0xFF0000;

class TCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(64, 64); }
  void Reset(int w, int h) {
    mBitmap = std::make_unique<Graphics::TBitmap>(32);
    mBitmap->Width = w;
    mBitmap->Height = h;
    Image().fill(Qt::white);
  }
  QImage& Image() { return mBitmap->GetGWorldPtr()->Image(); }
  QRgb Pixel(int x, int y) { return ReadPixel(Image(), x, y); }
  TCanvas* Canvas() { return mBitmap->Canvas; }
  // The box around every pixel that is not white.
  QRect Ink() {
    QRect box;
    for (int y = 0; y < Image().height(); ++y)
      for (int x = 0; x < Image().width(); ++x)
        if (Pixel(x, y) != kWhite) box |= QRect(x, y, 1, 1);
    return box;
  }
  std::unique_ptr<Graphics::TBitmap> mBitmap;
};

TEST_F(TCanvasTest, LineToLeavesOutTheEndPointAndMovesThePenThere) {
  Canvas()->MoveTo(0, 0);
  Canvas()->LineTo(10, 0);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(x, 0), kBlack) << x;
  EXPECT_EQ(Pixel(10, 0), kWhite);
  EXPECT_EQ(Canvas()->PenX, 10);
  EXPECT_EQ(Canvas()->PenY, 0);
  // Backwards the pulled-back end is one pixel to the right of the target.
  Canvas()->MoveTo(20, 5);
  Canvas()->LineTo(12, 5);
  EXPECT_EQ(Pixel(13, 5), kBlack);
  EXPECT_EQ(Pixel(12, 5), kWhite);
}

TEST_F(TCanvasTest, LineToLeavesOutTheEndPointInEveryDirection) {
  struct Case {
    const char* name;
    int penStyle;
    int x0, y0, x1, y1;
    int lastX, lastY;  // the last pixel drawn (none with pen style 5)
  } const cases[] = {
      {"down", 0, 3, 0, 3, 6, 3, 5},
      {"up", 0, 3, 9, 3, 2, 3, 3},
      {"diagonal", 0, 0, 0, 5, 5, 4, 4},
      {"diagonal back", 0, 9, 9, 4, 4, 5, 5},
      {"pen style 5", 5, 0, 0, 8, 0, -1, -1},
  };
  for (Case const& c : cases) {
    Reset(16, 16);
    Canvas()->Pen->Style = c.penStyle;
    Canvas()->MoveTo(c.x0, c.y0);
    Canvas()->LineTo(c.x1, c.y1);
    EXPECT_EQ(Pixel(c.x1, c.y1), kWhite) << c.name;
    if (c.lastX >= 0) {
      EXPECT_EQ(Pixel(c.x0, c.y0), kBlack) << c.name;
      EXPECT_EQ(Pixel(c.lastX, c.lastY), kBlack) << c.name;
    } else {
      EXPECT_TRUE(Ink().isEmpty()) << c.name;
    }
    // Drawn or not, the pen ends on the exact target.
    EXPECT_EQ(Canvas()->PenX, c.x1) << c.name;
    EXPECT_EQ(Canvas()->PenY, c.y1) << c.name;
  }
}

TEST_F(TCanvasTest, RectangleCoversItsCornersExclusiveAndIsNotReordered) {
  Canvas()->Brush->Color = kRedColor;
  Canvas()->Rectangle(10, 10, 5, 20);
  EXPECT_TRUE(Ink().isEmpty());
  Canvas()->Rectangle(0, 0, 10, 10);
  EXPECT_EQ(Pixel(0, 0), kBlack);
  EXPECT_EQ(Pixel(9, 9), kBlack);
  EXPECT_EQ(Pixel(5, 5), kRed);
  EXPECT_EQ(Pixel(10, 10), kWhite);
  EXPECT_EQ(Ink(), QRect(0, 0, 10, 10));
}

TEST_F(TCanvasTest, PenAndBrushSettingsSuppressFillsAndOutlines) {
  struct Case {
    const char* name;
    int penMode, penStyle, brushStyle;
    bool filled, outlined;
  } cases[] = {
      {"default", 4, 0, 0, true, true},
      {"pen mode 2", 2, 0, 0, false, false},
      {"pen style 5", 4, 5, 0, true, false},
      {"brush style 1", 4, 0, 1, false, true},
  };
  for (const Case& c : cases) {
    Reset(32, 32);
    TCanvas* canvas = Canvas();
    canvas->Pen->Mode = c.penMode;
    canvas->Pen->Style = c.penStyle;
    canvas->Pen->Color = kBlueColor;
    canvas->Brush->Style = c.brushStyle;
    canvas->Brush->Color = kRedColor;
    for (int shape = 0; shape < 3; ++shape) {
      Image().fill(Qt::white);
      if (shape == 0) canvas->Rectangle(0, 0, 20, 20);
      if (shape == 1) canvas->Ellipse(0, 0, 20, 20);
      if (shape == 2) canvas->RoundRect(0, 0, 20, 20, 6, 6);
      EXPECT_EQ(Pixel(10, 10), c.filled ? kRed : kWhite) << c.name << " shape " << shape;
      EXPECT_EQ(Pixel(10, 0), c.outlined ? kBlue : c.filled ? kRed : kWhite)
          << c.name << " shape " << shape;
    }
  }
}

TEST_F(TCanvasTest, PenModesZeroAndOneDrawBlackAndWhiteWhateverTheColours) {
  Canvas()->Pen->Color = kBlueColor;
  Canvas()->Brush->Color = kRedColor;
  Canvas()->Pen->Mode = 0;
  Canvas()->Rectangle(0, 0, 10, 10);
  EXPECT_EQ(Pixel(0, 0), kBlack);
  EXPECT_EQ(Pixel(5, 5), kBlack);
  Image().fill(Qt::black);
  Canvas()->Pen->Mode = 1;
  Canvas()->Rectangle(0, 0, 10, 10);
  EXPECT_EQ(Pixel(0, 0), kWhite);
  EXPECT_EQ(Pixel(5, 5), kWhite);
  EXPECT_EQ(Pixel(12, 12), kBlack);
}

TEST_F(TCanvasTest, ChordBeyondHalfTheEllipseAddsTheQuadrilateral) {
  // A 20x20 ellipse whose chord points lie far out on their rays: at 181 degrees the
  // quadrilateral through them and their mirror images is painted, at 180 (the clipping
  // branch) it is degenerate and nothing lies outside the ellipse.
  Reset(1001, 30);
  TCanvas* canvas = Canvas();
  canvas->Pen->Style = 5;
  canvas->Brush->Color = 0;
  canvas->Chord(0, 0, 20, 20, 1000, 10, -980, 18);
  EXPECT_EQ(Pixel(900, 6), kBlack);
  EXPECT_EQ(Pixel(5, 10), kBlack);  // the wedge itself
  Image().fill(Qt::white);
  canvas->Chord(0, 0, 20, 20, 1000, 10, -980, 10);
  EXPECT_EQ(Pixel(900, 6), kWhite);
  EXPECT_EQ(Pixel(10, 5), kBlack);   // the upper half
  EXPECT_EQ(Pixel(10, 15), kWhite);  // not the lower
  EXPECT_LE(Ink().right(), 20);
  // At 179 degrees the clip takes the triangle between the chord and the centre out of
  // the wedge: only the cap above the chord is left.
  Image().fill(Qt::white);
  canvas->Chord(0, 0, 20, 20, 1000, 10, -980, -8);
  EXPECT_EQ(Pixel(10, 0), kBlack);
  EXPECT_EQ(Pixel(10, 5), kWhite);
  EXPECT_EQ(Pixel(900, 6), kWhite);
}

TEST_F(TCanvasTest, ArcsAndPiesFollowTheirAngles) {
  Reset(40, 40);
  TCanvas* canvas = Canvas();
  // Start and end at the same angle: no arc at all.
  canvas->Arc(0, 0, 40, 40, 40, 20, 40, 20);
  EXPECT_TRUE(Ink().isEmpty());
  // A pie from three o'clock counter-clockwise to twelve: the upper right quarter.
  canvas->Brush->Color = kRedColor;
  canvas->Pen->Style = 5;
  canvas->Pie(0, 0, 40, 40, 40, 20, 20, 0);
  EXPECT_EQ(Pixel(28, 12), kRed);
  EXPECT_EQ(Pixel(12, 12), kWhite);
  EXPECT_EQ(Pixel(28, 28), kWhite);
}

TEST_F(TCanvasTest, PolygonDrawsItsPointsAndKeepsThePenPosition) {
  Canvas()->Brush->Color = kRedColor;
  Canvas()->MoveTo(3, 4);
  TPoint points[] = {{0, 0}, {30, 0}, {0, 30}};
  Canvas()->Polygon(points, 2);
  EXPECT_EQ(Pixel(5, 5), kRed);
  EXPECT_EQ(Pixel(25, 25), kWhite);
  EXPECT_EQ(Pixel(15, 0), kBlack);
  EXPECT_EQ(Canvas()->PenX, 3);
  EXPECT_EQ(Canvas()->PenY, 4);
}

TEST_F(TCanvasTest, EveryCallLeavesTheCallersPortAsItFoundIt) {
  GWorldPtr caller = nullptr;
  ASSERT_EQ(NewGWorld(&caller, 32, MakeRect(0, 0, 50, 50)), noErr);
  Graphics::TBitmap picture(32);
  TPoint triangle[] = {{0, 0}, {10, 0}, {0, 10}};
  struct Call {
    const char* name;
    std::function<void(TCanvas*)> draw;
  } calls[] = {
      {"Polygon", [&](TCanvas* c) { c->Polygon(triangle, 2); }},
      {"Draw", [&](TCanvas* c) { c->Draw(2, 2, &picture); }},
      {"ClipDraw", [&](TCanvas* c) { c->ClipDraw(TRect{0, 0, 20, 20}, &picture); }},
      {"StretchDraw", [&](TCanvas* c) { c->StretchDraw(TRect{0, 0, 20, 20}, &picture); }},
      {"Rectangle", [&](TCanvas* c) { c->Rectangle(0, 0, 5, 5); }},
      {"TextOut", [&](TCanvas* c) { c->TextOut(0, 0, "Hi"); }},
  };
  RGBColor fore{0x1000, 0x2000, 0x3000}, back{0x4000, 0x5000, 0x6000};
  for (const Call& call : calls) {
    SetGWorld(caller, nullptr);
    SetOrigin(3, 4);
    ClipRect(MakeRect(5, 6, 25, 26));
    PenSize(2, 3);
    ::MoveTo(7, 8);
    TextFont(applFont);
    RGBForeColor(&fore);
    RGBBackColor(&back);
    QRegion clipBefore;
    GetClip(&clipBefore);
    PenState penBefore;
    GetPenState(&penBefore);

    call.draw(Canvas());

    EXPECT_EQ(GetQDPort(), caller) << call.name;
    EXPECT_EQ(caller->GetOrigin().h, 3) << call.name;
    QRegion clipAfter;
    GetClip(&clipAfter);
    EXPECT_EQ(clipAfter, clipBefore) << call.name;
    PenState penAfter;
    GetPenState(&penAfter);
    EXPECT_EQ(penAfter, penBefore) << call.name;
    EXPECT_EQ(caller->State().txFont, applFont) << call.name;
    RGBColor f, b;
    GetForeColor(&f);
    GetBackColor(&b);
    EXPECT_EQ(f, fore) << call.name;
    EXPECT_EQ(b, back) << call.name;
  }
  // A damaged brush pattern throws, and the caller's port is restored all the same.
  SetGWorld(caller, nullptr);
  LResourceStore::Application().Add(FourCC("PAT "), 128, {1, 2, 3});
  Canvas()->Brush->Style = 4;
  EXPECT_THROW(Canvas()->Rectangle(0, 0, 5, 5), LException);
  LResourceStore::Application().Remove(FourCC("PAT "), 128);
  EXPECT_EQ(GetQDPort(), caller);
  RGBColor f;
  GetForeColor(&f);
  EXPECT_EQ(f, fore);
  DisposeGWorld(caller);
}

TEST_F(TCanvasTest, BrushPatternsComeFromTheApplicationsResources) {
  LResourceStore::Application().Add(FourCC("PAT "), 130, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0});
  Canvas()->Pen->Style = 5;
  Canvas()->Brush->Style = 2;  // horizontal lines
  Canvas()->Brush->Color = 0;
  Canvas()->Rectangle(0, 0, 8, 8);
  EXPECT_EQ(Pixel(3, 0), kBlack);
  EXPECT_EQ(Pixel(3, 1), kWhite);
  LResourceStore::Application().Remove(FourCC("PAT "), 130);
}

TEST_F(TCanvasTest, HatchesAndDashesNeedNoPatternsOfTheApplication) {
  Canvas()->Pen->Style = 5;
  Canvas()->Brush->Style = 3;  // vertical lines
  Canvas()->Brush->Color = 0;
  Canvas()->Rectangle(0, 0, 16, 16);
  EXPECT_EQ(Pixel(0, 5), kBlack);
  EXPECT_EQ(Pixel(1, 5), kWhite);
  EXPECT_EQ(Pixel(8, 5), kBlack);
  // A dashed pen: four pixels on, four off, along a row.
  Canvas()->Brush->Style = 1;
  Canvas()->Pen->Style = 1;
  Canvas()->Pen->Color = 0;
  Canvas()->MoveTo(0, 20);
  Canvas()->LineTo(16, 20);
  int on = 0;
  for (int x = 0; x < 16; ++x) on += Pixel(x, 20) == kBlack;
  EXPECT_EQ(on, 8);
}

TEST_F(TCanvasTest, CoordinateSumsClampTo16Bits) {
  Canvas()->Brush->Color = kRedColor;
  Canvas()->Pen->Style = 5;
  Canvas()->Rectangle(-5, -5, 40000, 40000);  // cut to 16 bits this would be empty
  EXPECT_EQ(Pixel(40, 40), kRed);
  Canvas()->MoveTo(70000, -70000);
  EXPECT_EQ(Canvas()->PenX, 32767);
  EXPECT_EQ(Canvas()->PenY, -32768);
}

TEST_F(TCanvasTest, TextTurnedAQuarterStandsOnItsPreTurnTopLeftCorner) {
  Reset(200, 200);
  TCanvas* canvas = Canvas();
  canvas->Brush->Style = 1;
  const char* text = "Quarter turn";
  canvas->TextWidth(text);  // stores the default size as the font's size
  int width = canvas->TextWidth(text);
  canvas->Font->Angle = 900;
  canvas->TextOut(40, 150, text);
  QRect ink = Ink();
  ASSERT_FALSE(ink.isEmpty());
  // The text reads upwards from (40, 150): taller than wide, to the right of x = 40 and
  // above y = 150.
  EXPECT_GT(ink.height(), ink.width());
  EXPECT_GE(ink.left(), 40);
  EXPECT_LE(ink.left(), 44);
  EXPECT_LE(ink.bottom(), 150);
  EXPECT_GE(ink.bottom(), 144);
  EXPECT_NEAR(ink.height(), width, 4) << ink.top() << " " << ink.left() << " " << ink.right();
  EXPECT_LE(ink.right(), 40 + canvas->TextHeight(text) + 2);
}

TEST_F(TCanvasTest, TextHeightIsTheFontSizeAndTextStartsAtItsTopLeft) {
  TCanvas* canvas = Canvas();
  int height = canvas->TextHeight("x");
  EXPECT_GT(height, 0);
  EXPECT_EQ(canvas->Font->Size, height);  // the default size is stored from then on
  canvas->Brush->Style = 1;
  canvas->TextOut(5, 7, "H");
  QRect ink = Ink();
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.top(), 7);
  EXPECT_GE(ink.left(), 5);
  EXPECT_LE(ink.bottom(), 7 + height);
}

TEST_F(TCanvasTest, TurnedTextOnARecordingCanvasIsDrawnUpright) {
  // While a picture records the canvas's port, text at 450 cannot turn and is drawn
  // upright; at 900 it still turns, by pixels.
  Reset(200, 200);
  TCanvas* canvas = Canvas();
  canvas->Brush->Style = 1;
  canvas->TextWidth("x");
  for (int angle : {450, 900}) {
    SetGWorld(mBitmap->GetGWorldPtr(), nullptr);
    OpenCPicParams params;
    params.srcRect = MakeRect(0, 0, 200, 200);
    PicHandle picture = OpenCPicture(&params);
    ASSERT_NE(picture, nullptr);
    canvas->Font->Angle = angle;
    canvas->TextOut(40, 100, "Recorded text");
    SetGWorld(mBitmap->GetGWorldPtr(), nullptr);
    ClosePicture();
    OSErr error = noErr;
    QImage shown = PictureToImage(picture, &error);
    KillPicture(picture);
    ASSERT_EQ(error, noErr);
    QRect ink;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (ReadPixel(shown, x, y) != kWhite) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty()) << angle;
    if (angle == 450)
      EXPECT_GT(ink.width(), 3 * ink.height());
    else
      EXPECT_GT(ink.height(), 3 * ink.width());
  }
}

TEST_F(TCanvasTest, DrawCopiesAGraphicAndStretchDrawScalesIt) {
  Graphics::TBitmap picture(32);
  picture.Width = 4;
  picture.Height = 4;
  picture.GetGWorldPtr()->Image().fill(Qt::red);
  Canvas()->Draw(10, 20, &picture);
  EXPECT_EQ(Pixel(10, 20), kRed);
  EXPECT_EQ(Pixel(13, 23), kRed);
  EXPECT_EQ(Pixel(14, 23), kWhite);
  Canvas()->StretchDraw(TRect{30, 30, 38, 46}, &picture);  // top, left, bottom, right
  EXPECT_EQ(Pixel(45, 37), kRed);
  EXPECT_EQ(Pixel(46, 37), kWhite);
  EXPECT_EQ(Pixel(30, 38), kWhite);
  // ClipDraw cuts the graphic to the rectangle, unscaled.
  Canvas()->ClipDraw(TRect{50, 50, 52, 60}, &picture);
  EXPECT_EQ(Pixel(53, 51), kRed);
  EXPECT_EQ(Pixel(54, 51), kWhite);
  EXPECT_EQ(Pixel(50, 52), kWhite);
}

TEST_F(TCanvasTest, EasyPieFillsWithTheBrushOrDrawsRadii) {
  TCanvas* canvas = Canvas();
  canvas->Brush->Color = kRedColor;
  canvas->EasyPie(0, 0, 40, 40, 360, 90 + 360, true);  // reduced to 0 and 90
  EXPECT_EQ(Pixel(28, 12), kRed);
  EXPECT_EQ(Pixel(12, 12), kWhite);
  Image().fill(Qt::white);
  canvas->EasyPie(0, 0, 40, 40, 0, 90, false);
  EXPECT_EQ(Pixel(20, 10), kBlack);  // the radius to twelve o'clock
  EXPECT_EQ(Pixel(30, 20), kBlack);  // the radius to three o'clock
  EXPECT_EQ(Pixel(28, 12), kWhite);
}

TEST_F(TCanvasTest, CopiesTextTraitsAndPenWidth) {
  TextTraitsRecord traits;
  traits.size = 18;
  traits.style = bold;
  LResourceStore::Application().Add(ResType_TextTraits, 4130,
                                    UTextTraits::MakeTextTraitsResource(traits));
  TCanvas* canvas = Canvas();
  canvas->SetTextTraits(4130);
  LResourceStore::Application().Remove(ResType_TextTraits, 4130);
  EXPECT_EQ(int(canvas->Font->Size), 18);
  EXPECT_EQ(canvas->Font->GetFontStyle()->style, bold);

  canvas->Pen->Width = 3;
  canvas->Pen->Color = kBlueColor;
  canvas->Pen->Mode = 14;
  canvas->MoveTo(5, 5);
  canvas->Flags = 7;
  TCanvas copy(canvas);
  EXPECT_EQ(copy.PenX, 5);
  EXPECT_EQ(int(copy.Pen->Width), 3);
  EXPECT_EQ(copy.Pen->TransferMode(), patXor);
  EXPECT_EQ(copy.Pen->Color, kBlueColor);
  EXPECT_EQ(copy.Flags, 0u);
  EXPECT_EQ(int(copy.Font->Size), 18);
  // A wide pen draws a line as wide as the pen, hanging right and down.
  canvas->Pen->Mode = 4;
  canvas->MoveTo(0, 20);
  canvas->LineTo(10, 20);
  EXPECT_EQ(Pixel(4, 22), kBlue);
  EXPECT_EQ(Pixel(4, 23), kWhite);
}

// A control's canvas draws into its window at the control's frame, and nothing while the
// control is hidden.
TEST(TCanvasControlTest, AControlsCanvasDrawsInItsPaneWhileVisible) {
  TestWindow* window = MakeTestWindow(200, 100);
  auto* control = new TestControl(window, 20, 30, 50, 20);
  TCanvas* canvas = control->Canvas;
  canvas->Brush->Color = kRedColor;
  canvas->Pen->Style = 5;
  QImage& image = window->GetPort()->Image();
  image.fill(Qt::white);
  canvas->FillRect(TRect{0, 0, 100, 100});  // cut to the control's frame
  EXPECT_EQ(ReadPixel(image, 20, 30), kRed);
  EXPECT_EQ(ReadPixel(image, 69, 49), kRed);
  EXPECT_EQ(ReadPixel(image, 70, 50), kWhite);
  EXPECT_EQ(ReadPixel(image, 19, 30), kWhite);
  image.fill(Qt::white);
  control->Visible = false;
  canvas->FillRect(TRect{0, 0, 100, 100});
  EXPECT_EQ(ReadPixel(image, 25, 35), kWhite);
  delete window;
}

}  // namespace
