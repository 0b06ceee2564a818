// Drawing calls on offscreen worlds, checked pixel by pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPolygon>
#include <cstdlib>
#include <random>

#include "platform/quickdraw.h"
#include "platform_test_support.h"

namespace {

// Draws into an offscreen world and reads the result back pixel by pixel, comparing sets of pixels
// as regions. The fixture makes a fresh 64 by 64 world the current port before each of its tests;
// drawing calls name no target and land there, and Px and Ink read from that same port. A test
// that switches to another world must therefore switch back before it looks. Expected shapes are
// built by region arithmetic from half-open rectangles. The final test needs no port: it checks
// the shape functions in qd on random input, against a plain line walk and Qt's polygon fill.
constexpr QRgb kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

// Regions compared by their pixels, whatever their banding.
#define EXPECT_SAME(a, b) EXPECT_TRUE((a).xored(b).isEmpty())

class QuickDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(32); }
  void TearDown() override { DisposeGWorld(mWorld); }
  // Replaces the world, so a test can ask for another depth or other bounds halfway through. The
  // bounds also set the local coordinates: with (10, 10, 50, 50) the top-left pixel is (10, 10),
  // not (0, 0). SetGWorld has to follow each time, because the world just disposed of was the
  // current port.
  void Open(int depth, Rect bounds = MakeRect(0, 0, 64, 64)) {
    if (mWorld != nullptr) DisposeGWorld(mWorld);
    ASSERT_EQ(NewGWorld(&mWorld, int16_t(depth), bounds), noErr);
    SetGWorld(mWorld, nullptr);
  }
  QRgb Px(int h, int v) const {
    RGBColor c;
    GetCPixel(int16_t(h), int16_t(v), &c);
    // Components have 16 bits and the high byte is kept, so 0xDDDD reads as 0xDD. qRgb fills in an
    // alpha of 0xFF, which is why the two colour constants carry it as well.
    return qRgb(c.red >> 8, c.green >> 8, c.blue >> 8);
  }
  // The black pixels of a local rectangle.
  QRegion Ink(const Rect& r) const {
    // Only exact black counts, so coloured pixels are left out just as white ones are. The right
    // and bottom edges are excluded, as they are in the expected regions.
    QRegion ink;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h)
        if (Px(h, v) == kBlack) ink += QRect(h, v, 1, 1);
    return ink;
  }
  GWorldPtr mWorld = nullptr;
};

TEST_F(QuickDrawTest, FrameRectCoversExactlyTheBorderInsideTheRectangle) {
  FrameRect(MakeRect(0, 0, 10, 10));
  QRegion expected = QRegion(0, 0, 10, 10).subtracted(QRegion(1, 1, 8, 8));
  EXPECT_SAME(Ink(MakeRect(0, 0, 20, 20)), expected);

  // A 3x2 pen makes the frame three wide at the sides and two high at top and bottom.
  EraseRect(MakeRect(0, 0, 64, 64));
  PenSize(3, 2);
  FrameRect(MakeRect(20, 20, 40, 30));
  // The inside starts at 20 + 3 = 23 and 20 + 2 = 22, and measures 20 - 2 * 3 = 14 by 10 - 2 * 2 =
  // 6.
  EXPECT_SAME(Ink(MakeRect(0, 0, 64, 64)), QRegion(20, 20, 20, 10).subtracted(QRegion(23, 22, 14, 6)));
}

TEST_F(QuickDrawTest, LinesIncludeBothEndsAndThePenHangsRightAndDown) {
  MoveTo(2, 3);
  LineTo(12, 3);
  // From 2 to 12 with both ends counted makes 11 pixels, not 10.
  EXPECT_SAME(Ink(MakeRect(0, 0, 64, 64)), QRegion(2, 3, 11, 1));
  Point pen;
  GetPen(&pen);
  // A Point lists v before h, so this is h 12, v 3: the pen rests on the line's end.
  EXPECT_EQ(pen, (Point{3, 12}));

  EraseRect(MakeRect(0, 0, 64, 64));
  PenSize(2, 2);
  MoveTo(10, 10);
  LineTo(10, 20);
  // The corner of the pen visits rows 10 to 20 and the pen reaches one row further, to 21, which
  // gives 12 rows.
  EXPECT_SAME(Ink(MakeRect(0, 0, 64, 64)), QRegion(10, 10, 2, 12));

  // A diagonal: one pixel per step, from end to end.
  EraseRect(MakeRect(0, 0, 64, 64));
  PenNormal();
  MoveTo(0, 0);
  LineTo(7, 7);
  QRegion diag;
  for (int i = 0; i < 8; ++i) diag += QRect(i, i, 1, 1);
  EXPECT_SAME(Ink(MakeRect(0, 0, 64, 64)), diag);
}

TEST_F(QuickDrawTest, OvalsAndRoundRectsStayInsideTheirRectangles) {
  struct Case {
    Rect r;
    int ow, oh;  // 0: an oval
  };
  // The second case is a single pixel wide, the narrowest an oval can get without being empty.
  for (Case c : {Case{MakeRect(10, 10, 30, 24), 0, 0}, Case{MakeRect(5, 5, 6, 40), 0, 0},
                 Case{MakeRect(3, 7, 50, 60), 0, 0}, Case{MakeRect(8, 8, 40, 30), 12, 8}}) {
    EraseRect(MakeRect(0, 0, 64, 64));
    if (c.ow == 0) {
      PaintOval(c.r);
    } else {
      PaintRoundRect(c.r, int16_t(c.ow), int16_t(c.oh));
    }
    QRegion ink = Ink(MakeRect(0, 0, 64, 64));
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_TRUE(ink.subtracted(QRegion(ToQRect(c.r))).isEmpty()) << c.r.left << "," << c.r.top;
    // Each side of the rectangle is touched, the corners are not.
    QRect box = ink.boundingRect();
    // Equal bounding boxes mean that the ink reaches all four sides, while the check before it
    // rules out anything beyond them.
    EXPECT_EQ(box, ToQRect(c.r));
    // A very narrow oval has to fill its corners: in the one-pixel-wide case the only pixel of the
    // top row is the corner itself.
    if (c.r.Width() > 4) {
      EXPECT_EQ(Px(c.r.left, c.r.top), kWhite);
    }
  }
  // The framed oval lies inside the painted one.
  EraseRect(MakeRect(0, 0, 64, 64));
  PaintOval(MakeRect(4, 4, 44, 34));
  QRegion painted = Ink(MakeRect(0, 0, 64, 64));
  EraseRect(MakeRect(0, 0, 64, 64));
  FrameOval(MakeRect(4, 4, 44, 34));
  QRegion framed = Ink(MakeRect(0, 0, 64, 64));
  EXPECT_TRUE(framed.subtracted(painted).isEmpty());
  // The centre of the rectangle, (4 + 44) / 2 by (4 + 34) / 2, which a one-pixel frame leaves
  // open.
  EXPECT_EQ(Px(24, 19), kWhite);
}

TEST_F(QuickDrawTest, ArcAnglesRunClockwiseFromTwelveOClock) {
  PaintArc(MakeRect(0, 0, 40, 40), 0, 90);  // the upper right quarter
  QRegion ink = Ink(MakeRect(0, 0, 40, 40));
  EXPECT_TRUE(ink.subtracted(QRegion(20, 0, 20, 20)).isEmpty());
  EXPECT_EQ(Px(30, 10), kBlack);
  EraseRect(MakeRect(0, 0, 64, 64));
  PaintArc(MakeRect(0, 0, 40, 40), 90, -180);  // negative arcs run counter-clockwise: the top half
  ink = Ink(MakeRect(0, 0, 40, 40));
  EXPECT_TRUE(ink.subtracted(QRegion(0, 0, 40, 20)).isEmpty());
  // One probe on each side of the centre at (20, 20), just above it. A quarter, or an arc run the
  // other way, would miss at least one of them.
  EXPECT_EQ(Px(5, 18), kBlack);
  EXPECT_EQ(Px(35, 18), kBlack);
}

TEST_F(QuickDrawTest, XorLineDrawnTwiceRestoresThePort) {
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  PaintOval(MakeRect(5, 5, 50, 40));
  ForeColor(blackColor);
  // A deep copy, so later drawing in the world cannot change the picture compared against.
  QImage before = mWorld->Image().copy();
  PenMode(patXor);
  PenSize(2, 3);
  // The first round must change the image and the second must cancel it. Since inverting bits does
  // not depend on order, the line and the rectangle may be undone in the order they were drawn.
  for (int round = 0; round < 2; ++round) {
    MoveTo(0, 60);
    LineTo(63, 2);
    InvertRect(MakeRect(10, 10, 20, 20));
    if (round == 0) {
      EXPECT_NE(mWorld->Image(), before);
    }
  }
  EXPECT_EQ(mWorld->Image(), before);
}

TEST_F(QuickDrawTest, PatternsInPatOrLeaveTheUnsetBitsAlone) {
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  PaintRect(MakeRect(0, 0, 64, 64));
  ForeColor(blackColor);
  PenPat(&kGrayPattern);
  PenMode(patOr);
  PaintRect(MakeRect(0, 0, 16, 16));
  for (int v = 0; v < 16; ++v)
    for (int h = 0; h < 16; ++h)
      ASSERT_EQ(Px(h, v), kGrayPattern.Bit(h, v) ? kBlack : qRgb(255, 0, 0)) << h << "," << v;
  // patCopy paints the unset bits in the back colour.
  PenMode(patCopy);
  PaintRect(MakeRect(16, 0, 32, 16));
  EXPECT_EQ(Px(17, 0), kWhite);
  EXPECT_EQ(Px(16, 0), kBlack);
  // FillRect takes its own pattern in patCopy.
  FillRect(MakeRect(32, 0, 40, 8), &kBlackPattern);
  EXPECT_SAME(Ink(MakeRect(32, 0, 40, 8)), QRegion(32, 0, 8, 8));
}

TEST_F(QuickDrawTest, ScrollRectMovesThePixelsAndReportsTheUncoveredRegion) {
  PaintRect(MakeRect(5, 5, 7, 6));
  RgnHandle update = NewRgn();
  ScrollRect(MakeRect(0, 0, 20, 20), 3, 2, update);
  EXPECT_SAME(Ink(MakeRect(0, 0, 64, 64)), QRegion(8, 7, 2, 1));
  // A shift of 3 right and 2 down uncovers the top two rows and the left three columns of the
  // scrolled rectangle.
  EXPECT_SAME(*update, QRegion(0, 0, 20, 2).united(QRegion(0, 0, 3, 20)));
  // Pixels pushed out of the rectangle are gone; nothing outside it changes.
  PaintRect(MakeRect(30, 30, 31, 31));
  // The mark at h 8 would land at -7 and is lost. The strip uncovered is h 5 to 19, and the handle
  // holds that strip alone, with nothing left over from the first scroll.
  ScrollRect(MakeRect(0, 0, 20, 20), -15, 0, update);
  EXPECT_SAME(Ink(MakeRect(0, 0, 64, 64)), QRegion(30, 30, 1, 1));
  EXPECT_SAME(*update, QRegion(5, 0, 15, 20));
  DisposeRgn(update);
}

TEST_F(QuickDrawTest, ClipAndOriginApplyToEveryCall) {
  Rect clip = MakeRect(0, 0, 8, 8);
  ClipRect(clip);
  PaintRect(MakeRect(0, 0, 64, 64));
  EXPECT_SAME(Ink(MakeRect(0, 0, 64, 64)), QRegion(0, 0, 8, 8));
  // Opens the clip to the whole 16-bit coordinate range; otherwise the erase and the drawing after
  // it would still be held to the 8 by 8 corner.
  ClipRect(MakeRect(-32768, -32768, 32767, 32767));
  EraseRect(MakeRect(0, 0, 64, 64));
  SetOrigin(100, 100);  // local (100,100) is the top-left pixel now
  PaintRect(MakeRect(100, 100, 102, 101));
  // The origin goes back before reading, since Ink takes local coordinates too. The same pixels
  // are then found at (0, 0).
  SetOrigin(0, 0);
  EXPECT_SAME(Ink(MakeRect(0, 0, 64, 64)), QRegion(0, 0, 2, 1));
}

TEST_F(QuickDrawTest, RegionsRecordedFromLinesAndCombined) {
  RgnHandle tri = NewRgn();
  OpenRgn();
  MoveTo(0, 0);
  LineTo(20, 0);
  LineTo(20, 20);
  LineTo(0, 0);
  CloseRgn(tri);
  EXPECT_TRUE(PtInRgn(Point{2, 18}, tri));   // v, h: right of the diagonal
  EXPECT_FALSE(PtInRgn(Point{18, 2}, tri));
  EXPECT_TRUE(Ink(MakeRect(0, 0, 64, 64)).isEmpty());  // recording draws nothing
  RgnHandle box = NewRgn();
  SetRectRgn(box, 10, 0, 30, 10);
  RgnHandle both = NewRgn();
  DiffRgn(tri, box, both);
  PaintRgn(both);
  // (15, 5) lies in both the triangle and the box, so the difference drops it; (18, 15) is below
  // the box and stays.
  EXPECT_EQ(Px(15, 5), kWhite);
  EXPECT_EQ(Px(18, 15), kBlack);
  for (RgnHandle r : {tri, box, both}) DisposeRgn(r);
}

TEST_F(QuickDrawTest, PolygonsFrameThroughTheirPointsAndPaintInside) {
  PolyHandle poly = OpenPoly();
  MoveTo(10, 10);
  LineTo(30, 10);
  LineTo(30, 30);
  LineTo(10, 10);
  ClosePoly();
  EXPECT_TRUE(Ink(MakeRect(0, 0, 64, 64)).isEmpty());
  // The start and three line ends: the closing point is stored again, although it equals the
  // first.
  ASSERT_EQ(poly->points.size(), 4u);
  EXPECT_EQ(poly->polyBBox, MakeRect(10, 10, 30, 30));
  FramePoly(poly);
  EXPECT_EQ(Px(10, 10), kBlack);
  // The frame colours the corner point (30, 30) itself, which lies just outside the half-open
  // bounding box because the pen hangs right and down.
  EXPECT_EQ(Px(30, 30), kBlack);
  EXPECT_EQ(Px(25, 15), kWhite);
  PaintPoly(poly);
  EXPECT_EQ(Px(25, 15), kBlack);
  KillPoly(poly);
}

TEST_F(QuickDrawTest, CopyBitsCopiesScalesAndOrsBetweenWorlds) {
  GWorldPtr src = nullptr;
  ASSERT_EQ(NewGWorld(&src, 32, MakeRect(100, 100, 104, 104)), noErr);
  // Drawing goes to the current port, so the source is made current while it is filled and the
  // fixture's world is set again before the copy.
  SetGWorld(src, nullptr);
  PaintRect(MakeRect(100, 100, 102, 102));  // its top-left quarter black
  SetGWorld(mWorld, nullptr);
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  PaintRect(MakeRect(0, 0, 64, 64));
  // The fore colour is still red from the fill, and a copy is coloured by the port's colours. They
  // are reset so that black and white arrive unchanged.
  StColorState::Normalize();
  CopyBits(src, mWorld, MakeRect(100, 100, 104, 104), MakeRect(0, 0, 8, 8), srcCopy, nullptr);
  // Four pixels are stretched to eight, so the 2 by 2 black quarter becomes 4 by 4.
  EXPECT_SAME(Ink(MakeRect(0, 0, 64, 64)), QRegion(0, 0, 4, 4));
  EXPECT_EQ(Px(6, 6), kWhite);
  EXPECT_EQ(Px(9, 9), qRgb(255, 0, 0));
  // srcOr: only the source's black pixels arrive, in the fore colour.
  RGBForeColor(&red);
  PaintRect(MakeRect(0, 0, 64, 64));
  RGBColor blue{0, 0, 0xFFFF};
  RGBForeColor(&blue);
  CopyBits(src, mWorld, MakeRect(100, 100, 104, 104), MakeRect(20, 20, 24, 24), srcOr, nullptr);
  EXPECT_EQ(Px(20, 20), qRgb(0, 0, 255));
  EXPECT_EQ(Px(23, 23), qRgb(255, 0, 0));
  DisposeGWorld(src);
}

TEST_F(QuickDrawTest, EightAndSixteenBitWorldsDrawTheSameShapes) {
  for (int depth : {8, 16}) {
    Open(depth, MakeRect(10, 10, 50, 50));
    EXPECT_EQ(mWorld->Depth(), depth);
    EXPECT_EQ(Px(10, 10), kWhite);
    FrameRect(MakeRect(10, 10, 20, 20));
    EXPECT_SAME(Ink(MakeRect(10, 10, 50, 50)), QRegion(10, 10, 10, 10).subtracted(QRegion(11, 11, 8, 8)));
    RGBColor grey{0xDDDD, 0xDDDD, 0xDDDD};
    SetCPixel(30, 30, &grey);
    // 0xDD is 221; its top five bits are 27, and 27 of 31 widened back to eight bits is 222, or
    // 0xDE.
    int level = depth == 16 ? 0xDE : 0xDD;  // 16 bits keep five bits a component
    EXPECT_EQ(Px(30, 30), qRgb(level, level, level));
    QImage before = mWorld->Image().copy();
    // The rectangle includes the grey pixel at (30, 30), so the round trip covers more than black
    // and white.
    InvertRect(MakeRect(25, 25, 40, 40));
    InvertRect(MakeRect(25, 25, 40, 40));
    EXPECT_EQ(mWorld->Image(), before);
  }
  GWorldPtr bad = nullptr;
  EXPECT_EQ(NewGWorld(&bad, 7, MakeRect(0, 0, 4, 4)), paramErr);
  EXPECT_EQ(NewGWorld(&bad, 32, MakeRect(0, 0, 0, 4)), paramErr);
  // A refused depth or an empty rectangle leaves the caller's pointer untouched.
  EXPECT_EQ(bad, nullptr);
}

TEST_F(QuickDrawTest, ColourPatternsTileFromTheLocalOrigin) {
  PixPatHandle pp = NewPixPat();
  pp->image = QImage(2, 1, QImage::Format_RGB32);
  pp->image.setPixel(0, 0, qRgb(255, 0, 0));
  pp->image.setPixel(1, 0, qRgb(0, 0, 255));
  FillCRect(MakeRect(3, 0, 7, 2), pp);
  // The tile is two pixels wide, so even columns are red and odd ones blue. Tiling from the
  // rectangle's own left edge would make column 3 red.
  EXPECT_EQ(Px(3, 1), qRgb(0, 0, 255));
  EXPECT_EQ(Px(4, 1), qRgb(255, 0, 0));
  EXPECT_EQ(Px(7, 1), kWhite);
  DisposePixPat(pp);
}

TEST_F(QuickDrawTest, SaversRestoreWhatTheyFound) {
  RGBColor red{0xFFFF, 0, 0};
  {
    StColorState colours;
    StPenState pen;
    // Inside the block only the pixel at (0, 0) can turn red. The full black square at the end
    // needs both the clip and the fore colour restored, and it paints over that pixel too.
    StClipRgnState clip(MakeRect(0, 0, 1, 1));
    RGBForeColor(&red);
    PenSize(5, 5);
    PaintRect(MakeRect(0, 0, 10, 10));
  }
  RGBColor fore;
  GetForeColor(&fore);
  EXPECT_EQ(fore, (RGBColor{0, 0, 0}));
  PenState ps;
  GetPenState(&ps);
  EXPECT_EQ(ps.pnSize, (Point{1, 1}));
  PaintRect(MakeRect(0, 0, 10, 10));
  EXPECT_SAME(Ink(MakeRect(0, 0, 64, 64)), QRegion(0, 0, 10, 10));
}

// The classic line: the pen's corner steps from end to end, on both axes where the error
// term says so.
QRegion ReferenceLine(Point from, Point to, Point pen) {
  int x = from.h, y = from.v, x1 = to.h, y1 = to.v;
  int dx = std::abs(x1 - x), sx = x < x1 ? 1 : -1, dy = -std::abs(y1 - y), sy = y < y1 ? 1 : -1;
  int err = dx + dy;
  QRegion out;
  for (;;) {
    out += QRect(x, y, pen.h, pen.v);
    if (x == x1 && y == y1) return out;
    // Both tests use the error as it was before either step, so one round can move on both axes.
    // From (0, 0) to (2, 1), dx is 2, dy is -1 and err is 1: e2 = 2 passes both tests and leads to
    // (1, 1), then e2 = 4 moves x alone to (2, 1).
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}

// Shape pixels worked out only within a reach are, within it, the shape's own pixels; the
// line and polygon rules are the classic ones.
TEST(ShapePixels, AReachKeepsExactlyThePixelsInsideIt) {
  // A fixed seed, so that a failing round can be run again.
  std::mt19937 rng(7);
  auto coord = [&](int range) { return int(rng() % uint32_t(2 * range)) - range; };
  for (int round = 0; round < 200; ++round) {
    // The first 120 rounds keep shapes near the reach and small enough for the slow reference
    // checks; the other 80 spread coordinates over -500 to 499, so shapes can extend far past a
    // reach of at most 60 by 60.
    int range = round < 120 ? 40 : 500;
    QRect reach(coord(40), coord(40), 1 + int(rng() % 60), 1 + int(rng() % 60));
    Rect r = MakeRect(coord(range), coord(range), 0, 0);
    // At least 1 is added to each side, so the rectangle is never empty.
    r.right = int16_t(r.left + 1 + int(rng() % uint32_t(2 * range)));
    r.bottom = int16_t(r.top + 1 + int(rng() % uint32_t(2 * range)));
    Point pen{int16_t(1 + rng() % 6), int16_t(1 + rng() % 6)};
    Point a{int16_t(coord(range)), int16_t(coord(range))};
    Point b{int16_t(coord(range)), int16_t(coord(range))};
    MacPolygon poly;
    for (int i = 0, n = 3 + int(rng() % 7); i < n; ++i)
      poly.points.push_back(Point{int16_t(coord(range)), int16_t(coord(range))});
    int ow = int(rng() % 30), oh = int(rng() % 30);
    QRegion oval = qd::OvalPixels(r);
    // Both sides are cut to the reach, because a result worked out for a reach may still hold
    // pixels outside it.
    EXPECT_SAME(qd::OvalPixels(r, &reach).intersected(reach), oval.intersected(reach));
    EXPECT_SAME(qd::RoundRectPixels(r, ow, oh, &reach).intersected(reach),
                qd::RoundRectPixels(r, ow, oh).intersected(reach));
    // Here the left side is not cut: a frame worked out for a reach must already stay within it.
    EXPECT_SAME(qd::FramePixels(oval, pen.h, pen.v, &reach),
                qd::FramePixels(oval, pen.h, pen.v).intersected(reach));
    QRegion line = qd::LinePixels(a, b, pen);
    if (range < 100) {
      EXPECT_SAME(line, ReferenceLine(a, b, pen)) << round;
    }
    EXPECT_SAME(qd::LinePixels(a, b, pen, &reach).intersected(reach), line.intersected(reach))
        << round;
    QPolygon qp;
    for (Point p : poly.points) qp << QPoint(p.h, p.v);
    QRegion filled = qd::PolyPixels(poly);
    if (range < 100) {
      // Three to nine random points often make a polygon that crosses itself, where the odd-even
      // rule decides which parts are inside.
      EXPECT_SAME(filled, QRegion(qp, Qt::OddEvenFill)) << round;
    }
    EXPECT_SAME(qd::PolyPixels(poly, &reach).intersected(reach), filled.intersected(reach))
        << round;
  }
}

}  // namespace
