// Shapes: the default size, filled and outlined rectangles in the pen's colour (and the
// brush left solid), ellipses and pies measured from twelve o'clock.
#include "widgets/controls/shapes.h"

#include "pane_test_support.h"

namespace {

constexpr QRgb kRed = 0xFF0000, kWhite = 0xFFFFFF;

QRgb At(QImage const& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

class TShapeTest : public FormPaneTest {
 protected:
  TShapeChild* Shape(int kind, bool filled) {
    auto* s = Make<TShapeChild>(20, 20);
    s->Width = 60;
    s->Height = 60;
    s->Kind = kind;
    s->Filled = filled ? 1 : 0;
    s->Canvas->Pen->Color = 0x000000FF;    // red
    s->Canvas->Brush->Color = 0x0000FF00;  // green
    return s;
  }
  // Pixels of the shape's frame (20, 20)-(80, 80) that are not of a colour.
  static int Other(QImage const& image, QRgb colour, QRect r = QRect(20, 20, 60, 60)) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (At(image, x, y) != colour) ++n;
    return n;
  }
};

}  // namespace

TEST_F(TShapeTest, ANewShapeIs65Square) {
  auto* shape = Make<TShape>(0, 0);
  EXPECT_EQ(shape->Width, 65);
  EXPECT_EQ(shape->Height, 65);
  auto* child = Make<TShapeChild>(0, 0);
  EXPECT_EQ(child->Width, 65);
  EXPECT_EQ(child->Canvas->Brush->Style, 1);
  EXPECT_EQ(child->CornerHeight, 8);
  EXPECT_EQ(child->CornerWidth, 8);
  EXPECT_EQ(InkIn(Pixels(), QRect(0, 0, 65, 65)), 0);
}

TEST_F(TShapeTest, FilledRectanglesAreWhollyThePenColourOutlinedOnesOnlyTheirEdge) {
  TShapeChild* filled = Shape(skRectangle, true);
  QImage image = Pixels();
  EXPECT_EQ(Other(image, kRed), 0);
  EXPECT_EQ(filled->Canvas->Brush->Color, 0x0000FF00u);  // put back
  EXPECT_EQ(filled->Canvas->Brush->Style, 0);            // left solid
  filled->Filled = 0;
  filled->Refresh();
  image = Pixels();
  EXPECT_EQ(At(image, 20, 50), kRed);
  EXPECT_EQ(At(image, 79, 50), kRed);
  EXPECT_EQ(Other(image, kWhite, QRect(21, 21, 58, 58)), 0);
  EXPECT_EQ(filled->Canvas->Brush->Style, 1);
}

TEST_F(TShapeTest, EllipsesAndPiesFromTwelveOClockClockwise) {
  TShapeChild* s = Shape(skEllipse, true);
  // Probes in the four quarters, near the centre (50, 50).
  QPoint topRight(62, 38), bottomRight(62, 62), bottomLeft(38, 62), topLeft(38, 38);
  QImage image = Pixels();
  for (QPoint p : {topRight, bottomRight, bottomLeft, topLeft}) EXPECT_EQ(At(image, p.x(), p.y()), kRed);
  EXPECT_EQ(At(image, 21, 21), kWhite);  // outside the ellipse
  s->ArcAngle = 90;
  s->Refresh();
  image = Pixels();
  EXPECT_EQ(At(image, topRight.x(), topRight.y()), kRed);
  for (QPoint p : {bottomRight, bottomLeft, topLeft}) EXPECT_EQ(At(image, p.x(), p.y()), kWhite);
  EXPECT_EQ(s->Canvas->Brush->Color, 0x0000FF00u);
}

TEST_F(TShapeTest, LinesRunBetweenTheirEnds) {
  TShapeChild* s = Shape(skLine, false);
  s->LineStartX = 0;
  s->LineStartY = 30;
  s->LineEndX = 59;
  s->LineEndY = 30;
  QImage image = Pixels();
  EXPECT_EQ(At(image, 20, 50), kRed);
  EXPECT_EQ(At(image, 78, 50), kRed);
  EXPECT_EQ(At(image, 79, 50), kWhite);  // the canvas leaves the end point out
  EXPECT_EQ(At(image, 50, 40), kWhite);
  s->Kind = 99;
  s->Refresh();
  EXPECT_EQ(InkIn(Pixels(), QRect(20, 20, 60, 60)), 0);
}
