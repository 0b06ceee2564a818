// The drawing calls over port images: every shape becomes the region of the pixels it
// covers, which a transfer mode then paints inside the clip.
#include "platform/quickdraw.h"

#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "platform/pictures.h"
#include "platform/pixels.h"
#include "platform/window.h"

// Carries out the drawing calls on the current port. A shape call works out its pixels in local
// coordinates, offers itself to the port's picture recorder, and then DrawVerb picks pattern and
// mode and PaintPattern converts to image pixels, clips and writes. Pen, patterns and text
// settings live in the port's state; an open region and an open polygon are static and shared by
// all ports. While one of those is open the pen is hidden and line and shape calls are not
// recorded. Drawing without a current port raises an exception through CurrentPort.
QColor ToQColor(const RGBColor& c) { return QColor::fromRgba64(c.red, c.green, c.blue); }

RGBColor FromQColor(const QColor& c) {
  QRgba64 v = c.rgba64();
  return RGBColor{v.red(), v.green(), v.blue()};
}

namespace {

// What is being collected by OpenRgn or OpenPoly (one of each at a time).
struct RegionRecording {
  bool open = false;
  // MoveTo starts a new loop, LineTo extends the last one and a framed rectangle adds a whole one.
  // CloseRgn fills each as a closed outline.
  std::vector<QPolygon> loops;
};
RegionRecording sRegion;
// The polygon OpenPoly has already handed to its caller. ClosePoly only forgets this pointer; the
// polygon itself lives until KillPoly.
PolyHandle sOpenPoly = nullptr;

// Flips the three colour components and forces the pixel opaque: 0xFF102030 becomes 0xFFEFDFCF.
// Applying it twice gives the opaque colour back, which is what makes the xor modes reversible.
QRgb Invert(QRgb c) { return (~c & 0x00FFFFFFu) | 0xFF000000u; }

// Joins the rectangles in [from, to) by halves, so eight of them take three levels of merging.
// Adding them one at a time would walk the whole growing region again for each rectangle.
QRegion UnionAll(const std::vector<QRect>& rects, size_t from, size_t to) {
  if (to - from == 0) return {};
  if (to - from == 1) return QRegion(rects[from]);
  size_t mid = from + (to - from) / 2;
  return UnionAll(rects, from, mid).united(UnionAll(rects, mid, to));
}

QRegion UnionAll(const std::vector<QRect>& rects) { return UnionAll(rects, 0, rects.size()); }

// Rows of spans into a region: consecutive equal rows become one band.
class SpanCollector {
 public:
  // Only the last rectangle is considered for growing, so rows have to come from top to bottom.
  // Rows 5 and 6 that both span 10 to 20 become one rectangle two pixels high; an empty span is
  // dropped.
  void Row(int y, int x0, int x1) {  // x1 exclusive
    if (x1 <= x0) return;
    if (!mRects.empty()) {
      QRect& last = mRects.back();
      if (last.left() == x0 && last.right() == x1 - 1 && last.bottom() == y - 1) {
        last.setBottom(y);
        return;
      }
    }
    mRects.emplace_back(x0, y, x1 - x0, 1);
  }
  QRegion Region() { return UnionAll(mRects); }

 private:
  std::vector<QRect> mRects;
};

// The visibility is a counter, not a flag: HidePen lowers it and ShowPen raises it, so nested
// pairs work and the pen draws again only once the count is back to zero or more.
bool PenVisible(const LPort& port) { return port.State().pnVis >= 0; }

// Maps any transfer mode to one of the eight pattern modes: srcXor (2) becomes patXor (10), hilite
// becomes patXor too, and a mode outside both groups, such as transparent, is painted as patCopy.
int PatternModeOf(int mode) {
  if (mode == hilite) return patXor;
  if (mode >= 0 && mode < 8) return mode + 8;
  if (mode >= 8 && mode < 16) return mode;
  return patCopy;
}

enum class Verb { Frame, Paint, Erase, Invert, Fill };

// Draws a shape region with the pattern and mode the verb implies.
void DrawVerb(LPort& port, Verb verb, const QRegion& shape, const QRegion& frame,
              const Pattern* pattern, const PixPat* colourPattern) {
  const QDPortState& st = port.State();
  // A hidden pen stops all the verbs, erasing and filling included. The callers have offered the
  // shape to the recorder before this point, so a picture can be recorded without anything showing
  // in the port.
  if (!PenVisible(port)) return;
  switch (verb) {
    case Verb::Frame:
      qd::PaintPattern(port, frame, st.pen.pnPat, st.pen.pnMode, st.pnPixPat);
      break;
    case Verb::Paint:
      qd::PaintPattern(port, shape, st.pen.pnPat, st.pen.pnMode, st.pnPixPat);
      break;
    case Verb::Erase:
      // Erasing uses the background pattern and ignores the pen's pattern and mode.
      qd::PaintPattern(port, shape, st.bkPat, patCopy);
      break;
    case Verb::Invert:
      // The black pattern has all its bits set, so the xor flips each pixel of the shape.
      qd::PaintPattern(port, shape, kBlackPattern, patXor);
      break;
    case Verb::Fill:
      // The one-bit pattern is a fallback here: PaintPattern prefers the colour pattern when that
      // has an image.
      qd::PaintPattern(port, shape, pattern != nullptr ? *pattern : kBlackPattern, patCopy,
                       colourPattern);
      break;
  }
}

// The recorder receives the verb as its position in the enum, from 0 for Frame to 4 for Fill, so
// reordering the enum would change what is recorded.
int VerbIndex(Verb v) { return int(v); }

// The picture recording a call, unless a polygon or region is being collected: their
// lines belong to the shape, which the picture gets when it is drawn.
QDPictureRecorder* RecorderOf(LPort& port) {
  return sOpenPoly == nullptr && !sRegion.open ? port.Recorder() : nullptr;
}

// The colour pattern over a rectangle (local coordinates), tiled from the local origin.
QImage TiledPattern(const PixPat& pattern, const QRect& box) {
  QImage out(box.size(), QImage::Format_RGB32);
  const QImage& tile = pattern.image;
  for (int y = 0; y < box.height(); ++y)
    for (int x = 0; x < box.width(); ++x) {
      // The remainder of a negative number is negative in C++, so the width is added and the
      // remainder taken again. With a tile 8 wide, x = -3 gives -3, then 5, the column that
      // continues the tiling to the left of the origin. The tile must not be empty, which
      // RecordShape checks before calling.
      int tx = (((box.left() + x) % tile.width()) + tile.width()) % tile.width();
      int ty = (((box.top() + y) % tile.height()) + tile.height()) % tile.height();
      reinterpret_cast<QRgb*>(out.scanLine(y))[x] = ReadPixel(tile, tx, ty);
    }
  return out;
}

// Records a shape: a colour-pattern fill as the pixels it leaves, anything else by `op`.
template <class Op>
void RecordShape(LPort& port, Verb verb, const PixPat* cpat, const QRegion& shape, Op op) {
  QDPictureRecorder* rec = RecorderOf(port);
  if (rec == nullptr) return;
  if (verb == Verb::Fill && cpat != nullptr && !cpat->image.isNull()) {
    // Only the frame shows when the picture is played, so only its part is recorded.
    QRegion part = shape.intersected(ToQRect(rec->Frame()));
    if (part.isEmpty()) return;
    QRect box = part.boundingRect();
    // The pixels cover the bounding box, and the region goes along as the mask that limits them to
    // the shape.
    rec->PixelsOp(port, TiledPattern(*cpat, box), FromQRect(box), srcCopy, &part);
  } else {
    op(rec);
  }
}

void AddLoop(QPolygon loop) {
  if (loop.size() >= 2) sRegion.loops.push_back(std::move(loop));
}

// While a region is open, framing a rectangle adds its outline as a loop of its own. An empty
// rectangle adds nothing.
void RecordRectLoop(const Rect& r) {
  if (!sRegion.open || EmptyRect(r)) return;
  QPolygon loop;
  loop << QPoint(r.left, r.top) << QPoint(r.right, r.top) << QPoint(r.right, r.bottom)
       << QPoint(r.left, r.bottom);
  AddLoop(loop);
}

// Patterned painting of one pixel in a pattern mode.
inline void PatternPixel(QImage& image, int x, int y, bool bit, int mode, QRgb fore, QRgb back) {
  // The copy modes write each pixel, with the fore colour for one bit value and the back colour
  // for the other. The others touch only pixels whose bit is set or, in the "not" modes, clear.
  switch (mode) {
    case patCopy: WritePixel(image, x, y, bit ? fore : back); break;
    case patOr: if (bit) WritePixel(image, x, y, fore); break;
    case patXor:
      if (bit) {
        // An indexed image is inverted by flipping the index itself, without looking at the colour
        // table: index 0 becomes 255, and a second pass restores it.
        if (image.format() == QImage::Format_Indexed8) image.scanLine(y)[x] ^= 0xFF;
        else WritePixel(image, x, y, Invert(ReadPixel(image, x, y)));
      }
      break;
    case patBic: if (bit) WritePixel(image, x, y, back); break;
    case notPatCopy: WritePixel(image, x, y, bit ? back : fore); break;
    case notPatOr: if (!bit) WritePixel(image, x, y, fore); break;
    case notPatXor:
      if (!bit) {
        if (image.format() == QImage::Format_Indexed8) image.scanLine(y)[x] ^= 0xFF;
        else WritePixel(image, x, y, Invert(ReadPixel(image, x, y)));
      }
      break;
    case notPatBic: if (!bit) WritePixel(image, x, y, back); break;
  }
}

}  // namespace

// --- Ports ----------------------------------------------------------------------------

void SetPort(GrafPtr port) {
  // Null is ignored, so the port that was current stays current.
  if (port != nullptr) port->SetCurrent();
}
void GetPort(GrafPtr* port) { *port = LPort::GetCurrent(); }
GrafPtr GetQDPort() { return LPort::GetCurrent(); }

namespace {
// Checks a request for an off-screen port. Depth 0 is replaced by 32 through the reference, so the
// caller allocates with the corrected depth.
OSErr CheckWorld(int16_t& depth, const Rect& bounds) {
  if (depth == 0) depth = 32;
  if (depth != 8 && depth != 16 && depth != 32) return paramErr;
  if (EmptyRect(bounds)) return paramErr;
  // The product is taken in 64 bits because two 16-bit extents can overflow an int. The limit is
  // 67,108,864 pixels, so 8192 by 8192 just passes.
  if (int64_t(bounds.Width()) * bounds.Height() > (int64_t(1) << 26)) return memFullErr;
  return noErr;
}
}  // namespace

OSErr NewGWorld(GWorldPtr* world, int16_t depth, const Rect& bounds) {
  *world = nullptr;
  if (OSErr e = CheckWorld(depth, bounds)) return e;
  auto* port = new LPort(bounds.Width(), bounds.Height(), depth);
  // The image can fail to allocate without an exception; the port is then discarded and the
  // caller's pointer stays null.
  if (port->Image().isNull()) {
    delete port;
    return memFullErr;
  }
  // Makes the bounds' top-left corner the local coordinate of the first image pixel.
  port->SetOrigin(bounds.left, bounds.top);
  *world = port;
  return noErr;
}

OSErr UpdateGWorld(GWorldPtr* world, int16_t depth, const Rect& bounds) {
  if (*world == nullptr) return NewGWorld(world, depth, bounds);
  // Checked before anything is changed, so a refused request leaves the existing port as it was. A
  // successful one keeps the same port object, and pointers to it stay valid.
  if (OSErr e = CheckWorld(depth, bounds)) return e;
  (*world)->Reallocate(bounds.Width(), bounds.Height(), depth);
  (*world)->SetOrigin(bounds.left, bounds.top);
  return noErr;
}

void DisposeGWorld(GWorldPtr world) { delete world; }
void GetGWorld(CGrafPtr* port, void** device) {
  *port = LPort::GetCurrent();
  // There are no separate devices here, so callers get null, and SetGWorld ignores its device
  // argument.
  if (device != nullptr) *device = nullptr;
}
void SetGWorld(CGrafPtr port, void*) { SetPort(port); }
// Nothing is locked; the result only tells whether the port has pixels to work on.
bool LockPixels(GWorldPtr world) { return world != nullptr && !world->Image().isNull(); }
void UnlockPixels(GWorldPtr) {}

CGrafPtr CreateNewPort() { return new LPort(1, 1, 32); }
void DisposePort(CGrafPtr port) { delete port; }

void GetPortBounds(CGrafPtr port, Rect* bounds) {
  // The bounds are in local coordinates: an origin of (-10, -20) and an image of 100 by 50 give
  // left -10, top -20, right 90 and bottom 30.
  SPoint32 o = port->GetOrigin();
  *bounds = MakeRect(o.h, o.v, o.h + port->Image().width(), o.v + port->Image().height());
}

void SetOrigin(int16_t h, int16_t v) { qd::CurrentPort().SetOrigin(h, v); }

void LocalToGlobal(Point* p) {
  LPort& port = qd::CurrentPort();
  // Goes from local to image coordinates and then, for a window's port, on to global ones. For a
  // port without a window the image coordinates are the result.
  port.LocalToPort(*p);
  if (port.GetWindow() != nullptr) port.GetWindow()->PortToGlobalPoint(*p);
}

void GlobalToLocal(Point* p) { qd::CurrentPort().GlobalToLocal(*p); }

// --- Clip and regions -----------------------------------------------------------------

namespace qd {

LPort& CurrentPort() {
  return *ThrowIfNil(LPort::GetCurrent(), "no current port");
}

// The bounding box of what can show, in local coordinates. It may include pixels outside an
// irregular clip, so it serves to save work and PaintPattern still applies the exact clip.
QRect VisibleLocal(const LPort& port) {
  SPoint32 o = port.GetOrigin();
  return port.GetClip().boundingRect().intersected(port.Image().rect()).translated(o.h, o.v);
}

// The area for which shape pixels have to be worked out: what shows, joined with the frame of a
// picture being recorded, which may extend beyond the clip. With a hidden pen and no recorder it
// is empty.
QRect DrawReach(const LPort& port) {
  QRect r = port.State().pnVis >= 0 ? VisibleLocal(port) : QRect();
  if (const QDPictureRecorder* rec = port.Recorder()) r = r.united(ToQRect(rec->Frame()));
  return r;
}

QRegion UnionOfRects(const std::vector<QRect>& rects) { return UnionAll(rects); }

// Subtracts the origin: with an origin of (100, 50), local (100, 50) is image pixel (0, 0).
// PortToLocalRegion adds it back.
QRegion LocalToPortRegion(const LPort& port, const QRegion& local) {
  SPoint32 o = port.GetOrigin();
  return local.translated(-o.h, -o.v);
}

QRegion PortToLocalRegion(const LPort& port, const QRegion& portRegion) {
  SPoint32 o = port.GetOrigin();
  return portRegion.translated(o.h, o.v);
}

}  // namespace qd

void ClipRect(const Rect& r) {
  LPort& port = qd::CurrentPort();
  // The port holds its clip in image pixels, so ClipRect and SetClip convert on the way in and
  // GetClip on the way out.
  port.SetClip(qd::LocalToPortRegion(port, qd::RectPixels(r)));
}

void GetClip(RgnHandle region) {
  LPort& port = qd::CurrentPort();
  *region = qd::PortToLocalRegion(port, port.GetClip());
}

void SetClip(RgnHandle region) {
  LPort& port = qd::CurrentPort();
  port.SetClip(qd::LocalToPortRegion(port, *region));
}

// The caller owns the region and gives it back through DisposeRgn.
RgnHandle NewRgn() { return new QRegion; }
void DisposeRgn(RgnHandle region) { delete region; }
void CopyRgn(RgnHandle from, RgnHandle to) { *to = *from; }
void SetEmptyRgn(RgnHandle region) { *region = QRegion(); }
void RectRgn(RgnHandle region, const Rect& r) { *region = qd::RectPixels(r); }
void SetRectRgn(RgnHandle region, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  RectRgn(region, MakeRect(left, top, right, bottom));
}
void OffsetRgn(RgnHandle region, int16_t dh, int16_t dv) { region->translate(dh, dv); }
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle result) { *result = a->intersected(*b); }
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle result) { *result = a->united(*b); }
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle result) { *result = a->subtracted(*b); }
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle result) { *result = a->xored(*b); }
bool EmptyRgn(RgnHandle region) { return region->isEmpty(); }
// Two regions are equal when no pixel belongs to just one of them.
bool EqualRgn(RgnHandle a, RgnHandle b) { return a->xored(*b).isEmpty(); }
bool PtInRgn(Point p, RgnHandle region) { return region->contains(QPoint(p.h, p.v)); }
bool RectInRgn(const Rect& r, RgnHandle region) { return region->intersects(ToQRect(r)); }
void GetRegionBounds(RgnHandle region, Rect* bounds) {
  *bounds = region->isEmpty() ? Rect{} : FromQRect(region->boundingRect());
}

void OpenRgn() {
  sRegion = RegionRecording{};
  sRegion.open = true;
  // Lines up to CloseRgn are collected without being painted. The hide count belongs to the
  // current port, so the same port should be current when CloseRgn shows the pen again.
  HidePen();
}

void CloseRgn(RgnHandle region) {
  if (!sRegion.open) return;
  QRegion result;
  // Loops are combined by exclusive or, so a loop inside another cuts a hole: a 10 by 10 square
  // around a 4 by 4 one leaves 84 pixels.
  for (const QPolygon& loop : sRegion.loops) result = result.xored(QRegion(loop, Qt::OddEvenFill));
  *region = result;
  sRegion = RegionRecording{};
  ShowPen();
}

// --- Pen and colours ------------------------------------------------------------------

void PenNormal() {
  // Resets size, mode and patterns but leaves the pen where it is. The colour pattern has to go as
  // well, since it would win over the black one.
  QDPortState& st = qd::CurrentPort().State();
  st.pen.pnSize = Point{1, 1};
  st.pen.pnMode = patCopy;
  st.pen.pnPat = kBlackPattern;
  st.pnPixPat = nullptr;
}

void PenSize(int16_t width, int16_t height) {
  // A Point takes the vertical value first, hence the height before the width.
  qd::CurrentPort().State().pen.pnSize = Point{height, width};
}

void PenMode(int16_t mode) { qd::CurrentPort().State().pen.pnMode = mode; }

void PenPat(const Pattern* pattern) {
  QDPortState& st = qd::CurrentPort().State();
  st.pen.pnPat = *pattern;
  // A colour pattern left in place would hide the new one-bit pattern when painting.
  st.pnPixPat = nullptr;
}

// The port keeps the pointer, so the pattern has to live until another pen pattern is set. PenPat
// and PenNormal clear it.
void PenPixPat(PixPatHandle pattern) { qd::CurrentPort().State().pnPixPat = pattern; }
void BackPat(const Pattern* pattern) { qd::CurrentPort().State().bkPat = *pattern; }
void GetPenState(PenState* state) { *state = qd::CurrentPort().State().pen; }
void SetPenState(const PenState* state) { qd::CurrentPort().State().pen = *state; }
void HidePen() { --qd::CurrentPort().State().pnVis; }
void ShowPen() { ++qd::CurrentPort().State().pnVis; }
void GetPen(Point* p) { *p = qd::CurrentPort().State().pen.pnLoc; }

void MoveTo(int16_t h, int16_t v) {
  LPort& port = qd::CurrentPort();
  port.State().pen.pnLoc = Point{v, h};
  if (sRegion.open) sRegion.loops.push_back(QPolygon() << QPoint(h, v));
  // Only a move made before any point is stored sets the polygon's start; LineTo supplies the
  // points after that.
  if (sOpenPoly != nullptr && sOpenPoly->points.empty())
    sOpenPoly->points.push_back(Point{v, h});
}

void Move(int16_t dh, int16_t dv) {
  Point p = qd::CurrentPort().State().pen.pnLoc;
  MoveTo(int16_t(p.h + dh), int16_t(p.v + dv));
}

void LineTo(int16_t h, int16_t v) {
  LPort& port = qd::CurrentPort();
  QDPortState& st = port.State();
  Point from = st.pen.pnLoc;
  Point to{v, h};
  // Recorded, like the collecting below, while the pen location is still the start of the line.
  if (QDPictureRecorder* rec = RecorderOf(port)) rec->Line(port, from, to);
  if (sRegion.open) {
    // Without a MoveTo since OpenRgn, the first loop starts at the current pen location.
    if (sRegion.loops.empty()) sRegion.loops.push_back(QPolygon() << QPoint(from.h, from.v));
    sRegion.loops.back() << QPoint(h, v);
  }
  if (sOpenPoly != nullptr) {
    if (sOpenPoly->points.empty()) sOpenPoly->points.push_back(from);
    sOpenPoly->points.push_back(to);
  }
  if (PenVisible(port)) {
    // Limits the work to pixels that can show, so a very long line costs no more than its visible
    // part.
    QRect reach = qd::VisibleLocal(port);
    qd::PaintPattern(port, qd::LinePixels(from, to, st.pen.pnSize, &reach), st.pen.pnPat,
                     st.pen.pnMode, st.pnPixPat);
  }
  // The pen moves even when hidden, so a following Line continues from the right place.
  st.pen.pnLoc = to;
}

void Line(int16_t dh, int16_t dv) {
  Point p = qd::CurrentPort().State().pen.pnLoc;
  LineTo(int16_t(p.h + dh), int16_t(p.v + dv));
}

void RGBForeColor(const RGBColor* c) { qd::CurrentPort().SetForeColor(ToQColor(*c)); }
void RGBBackColor(const RGBColor* c) { qd::CurrentPort().SetBackColor(ToQColor(*c)); }
void GetForeColor(RGBColor* c) { *c = FromQColor(qd::CurrentPort().GetForeColor()); }
void GetBackColor(RGBColor* c) { *c = FromQColor(qd::CurrentPort().GetBackColor()); }

namespace {
// Values outside the eight classic numbers give black, the same as blackColor.
QColor ClassicColor(int32_t classic) {
  switch (classic) {
    case whiteColor: return Qt::white;
    case redColor: return QColor(0xDD, 0x08, 0x06);
    case greenColor: return QColor(0x00, 0x80, 0x11);
    case blueColor: return QColor(0x00, 0x00, 0xD4);
    case cyanColor: return QColor(0x02, 0xAB, 0xEA);
    case magentaColor: return QColor(0xF2, 0x08, 0x84);
    case yellowColor: return QColor(0xFC, 0xF3, 0x05);
    default: return Qt::black;
  }
}
}  // namespace

void ForeColor(int32_t classic) { qd::CurrentPort().SetForeColor(ClassicColor(classic)); }
void BackColor(int32_t classic) { qd::CurrentPort().SetBackColor(ClassicColor(classic)); }

void GetCPixel(int16_t h, int16_t v, RGBColor* c) {
  LPort& port = qd::CurrentPort();
  Point p{v, h};
  port.LocalToPort(p);
  // A point outside the image reads as white instead of touching memory beyond it.
  if (!port.Image().rect().contains(p.h, p.v)) {
    *c = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    return;
  }
  *c = FromQColor(QColor(ReadPixel(port.Image(), p.h, p.v)));
}

void SetCPixel(int16_t h, int16_t v, const RGBColor* c) {
  LPort& port = qd::CurrentPort();
  // The pixel goes through a one-pixel region so that clip and image bounds apply to it as to any
  // shape. The pen's pattern, mode and visibility play no part.
  QRegion area = qd::LocalToPortRegion(port, QRegion(h, v, 1, 1));
  area = area.intersected(port.GetClip()).intersected(port.Image().rect());
  if (area.isEmpty()) return;
  FillImageRegion(port.Image(), area, ToQColor(*c).rgb());
  port.Changed(area.boundingRect());
}

PixPatHandle NewPixPat() { return new PixPat; }
void DisposePixPat(PixPatHandle pattern) { delete pattern; }

// --- Shape pixels ---------------------------------------------------------------------

namespace qd {

QRegion RectPixels(const Rect& r) {
  if (EmptyRect(r)) return {};
  return QRegion(ToQRect(r));
}

// An oval holds the pixels whose centres lie inside the ellipse that touches the sides of
// its rectangle; each row is one span, so the oval is symmetric and stays in the rectangle.
QRegion OvalPixels(const Rect& r, const QRect* reach) {
  if (EmptyRect(r)) return {};
  // Half extents and centre may fall between pixels, so they are kept as fractions; an odd width
  // then stays as symmetric as an even one.
  double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  double a = (int(r.right) - r.left) / 2.0, b = (int(r.bottom) - r.top) / 2.0;
  SpanCollector spans;
  // Each row's span is worked out on its own, so only the rows that matter are.
  int from = reach ? std::max<int>(r.top, reach->top()) : r.top;
  // A QRect's bottom is its last row, while the loop's end is exclusive, hence the added one.
  int to = reach ? std::min<int>(r.bottom, reach->bottom() + 1) : r.bottom;
  for (int y = from; y < to; ++y) {
    double dy = (y + 0.5 - cy) / b;
    double k = 1.0 - dy * dy;
    if (k < 0) continue;
    double hw = a * std::sqrt(k);
    // The halves convert between a pixel's index and its centre. In a 4 by 4 rectangle row 0 has
    // dy = -0.75 and a half width of about 1.32, giving columns 1 to 2; row 1 has about 1.94 and
    // gives all of 0 to 3.
    int x0 = std::max<int>(r.left, int(std::ceil(cx - hw - 0.5)));
    int x1 = std::min<int>(r.right - 1, int(std::floor(cx + hw - 0.5)));
    spans.Row(y, x0, x1 + 1);
  }
  return spans.Region();
}

QRegion RoundRectPixels(const Rect& r, int ovalWidth, int ovalHeight, const QRect* reach) {
  if (EmptyRect(r)) return {};
  // The corner oval is held to the rectangle's size, so opposite corners cannot overlap. A
  // negative size, as an inset frame can ask for, counts as 0.
  int ow = std::clamp(ovalWidth, 0, int(r.right) - r.left);
  int oh = std::clamp(ovalHeight, 0, int(r.bottom) - r.top);
  // An oval less than two pixels wide or high has no curve to show, so the corners are square.
  if (ow < 2 || oh < 2) return RectPixels(r);
  // Each row is the rectangle's row cut by the corner oval of its height.
  QRegion corners = OvalPixels(MakeRect(r.left, r.top, r.left + ow, r.top + oh), reach);
  QRegion bottomCorners = OvalPixels(MakeRect(r.left, r.bottom - oh, r.left + ow, r.bottom), reach);
  // The full-width band between the corners. With an odd oval height of 5, the top corners take 2
  // rows and the bottom corners 3, so that no row is left out.
  QRegion result(ToQRect(MakeRect(r.left, r.top + oh / 2, r.right, r.bottom - (oh - oh / 2))));
  auto addCornerRows = [&](const QRegion& oval) {
    for (const QRect& row : oval) {
      int inset = row.left() - r.left;  // the oval's left edge on this row
      // The left inset is repeated on the right: between 0 and 20, an oval row starting at 3
      // becomes columns 3 to 16, with three pixels free on both sides.
      result = result.united(QRect(row.left(), row.top(), r.right - inset - row.left(), row.height()));
    }
  };
  addCornerRows(corners.intersected(QRect(r.left, r.top, ow, oh / 2)));
  addCornerRows(bottomCorners.intersected(QRect(r.left, r.bottom - (oh - oh / 2), ow, oh)));
  result = result.intersected(ToQRect(r));
  return reach ? result.intersected(*reach) : result;
}

// Cuts a wedge out of a given shape, testing each pixel centre's angle. A full turn or more in
// either direction returns the shape unchanged, and a zero arc returns nothing.
QRegion ArcPixels(const QRegion& shape, const Rect& r, int startAngle, int arcAngle) {
  if (arcAngle == 0 || EmptyRect(r)) return {};
  if (arcAngle >= 360 || arcAngle <= -360) return shape;
  // A negative arc is turned into the same wedge run forwards: start 30 with arc -90 becomes start
  // -60 with arc 90, and the start is then normalised to 300.
  if (arcAngle < 0) {
    startAngle += arcAngle;
    arcAngle = -arcAngle;
  }
  startAngle = ((startAngle % 360) + 360) % 360;
  // Angles are taken at each pixel's centre in the rectangle's own proportions, so that
  // 45 degrees runs to the rectangle's corner whatever its shape.
  double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  double a = (int(r.right) - r.left) / 2.0, b = (int(r.bottom) - r.top) / 2.0;
  SpanCollector spans;
  for (const QRect& band : shape) {
    for (int y = band.top(); y <= band.bottom(); ++y) {
      int runStart = -1;
      for (int x = band.left(); x <= band.right() + 1; ++x) {
        bool in = false;
        if (x <= band.right()) {
          double nx = (x + 0.5 - cx) / a, ny = (y + 0.5 - cy) / b;
          // Swapping the arguments and negating the vertical one puts zero degrees at the top and
          // makes angles grow clockwise: a pixel straight to the right of the centre gives 90.
          double deg = std::atan2(nx, -ny) * 180.0 / M_PI;
          if (deg < 0) deg += 360.0;
          // Measured from the start angle, so a wedge may run through the top: with start 300 and
          // arc 90, a pixel at 10 degrees gives -290, then 70, and is inside. The far edge is
          // excluded, so adjoining wedges share no pixels.
          double rel = deg - startAngle;
          if (rel < 0) rel += 360.0;
          in = rel < arcAngle;
        }
        if (in && runStart < 0) runStart = x;
        if (!in && runStart >= 0) {
          spans.Row(y, runStart, x);
          runStart = -1;
        }
      }
    }
  }
  return spans.Region();
}

QRegion FramePixels(const QRegion& whole, int penWidth, int penHeight, const QRect* reach) {
  if (penWidth <= 0 || penHeight <= 0) return {};
  // A pixel is in the frame when the pen moved a pen's width or height from it leaves
  // the shape; so the shape matters that far around the reach, and no further.
  QRegion shape = reach ? whole.intersected(reach->adjusted(-penWidth, -penHeight, penWidth,
                                                            penHeight))
                        : whole;
  // The inside holds the pixels still covered after shifting the shape by the pen size in all four
  // directions. A 10 by 10 square with a one-pixel pen has an 8 by 8 inside and so a frame of 36
  // pixels.
  QRegion inner = shape.intersected(shape.translated(penWidth, 0))
                      .intersected(shape.translated(-penWidth, 0))
                      .intersected(shape.translated(0, penHeight))
                      .intersected(shape.translated(0, -penHeight));
  QRegion frame = shape.subtracted(inner);
  return reach ? frame.intersected(*reach) : frame;
}

QRegion LinePixels(Point from, Point to, Point penSize, const QRect* reach) {
  int pw = penSize.h, ph = penSize.v;
  if (pw <= 0 || ph <= 0) return {};
  int x0 = from.h, y0 = from.v, x1 = to.h, y1 = to.v;
  // Straight lines are a single rectangle that includes both end points: from 0 to 5 with a
  // one-pixel pen is 6 pixels. A line of no length also ends here, so the major extent below is
  // never zero and can be divided by.
  if (y0 == y1) return QRegion(std::min(x0, x1), y0, std::abs(x1 - x0) + pw, ph);
  if (x0 == x1) return QRegion(x0, std::min(y0, y1), pw, std::abs(y1 - y0) + ph);
  // The pen's top-left corner steps along the line one pixel at a time, on the major axis
  // every step: step i of a line whose major extent is M and minor extent m moves
  // (2 i m + M) / (2 M) pixels along the minor axis (a whole-number division), the
  // rounding of the classic line algorithm. Knowing where each step lands, only the steps
  // whose pen rectangle can touch the reach are taken.
  int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  bool xMajor = dx >= dy;
  int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  // For a line of 5 across and 2 down, steps 0 to 5 move 0, 0, 1, 1, 2 and 2 pixels down. The
  // 64-bit step keeps the product from overflowing.
  auto minorAt = [&](int64_t i) { return int((2 * i * minor + major) / (2 * int64_t(major))); };
  int64_t first = 0, last = major;
  if (reach != nullptr) {
    // The pen covers [p, p + size) on each axis, so its corner must lie in [lo, hi]; the
    // steps along the major axis follow, and those along the minor axis (which grow with
    // the step) are found by halving.
    auto steps = [](int64_t lo, int64_t hi, int start, int dir) {
      // Turns a range of positions into a range of step numbers. Going backwards swaps the ends:
      // from 10 towards lower values, positions 2 to 6 are steps 4 to 8.
      return dir > 0 ? std::pair{lo - start, hi - start} : std::pair{start - hi, start - lo};
    };
    // The low end allows for the pen's size: a pen 3 wide already touches a reach starting at 20
    // when its corner is at 18.
    auto across = steps(int64_t(reach->left()) - pw + 1, reach->right(), x0, sx);
    auto down = steps(int64_t(reach->top()) - ph + 1, reach->bottom(), y0, sy);
    auto majorSteps = xMajor ? across : down, minorSteps = xMajor ? down : across;
    first = std::max<int64_t>(first, majorSteps.first);
    last = std::min<int64_t>(last, majorSteps.second);
    const int64_t c = minorSteps.first, d = minorSteps.second;
    auto firstWith = [&](auto pred) {  // the first step in [first, last + 1) where pred holds
      int64_t lo = first, hi = last + 1;
      while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (pred(minorAt(mid))) hi = mid;
        else lo = mid + 1;
      }
      return lo;
    };
    if (first <= last) {
      // The searches read first and last by reference, so both have to finish before either is
      // overwritten. If no step qualifies, last ends up below first and nothing is drawn.
      int64_t from = firstWith([&](int m) { return m >= c; });
      int64_t to = firstWith([&](int m) { return m > d; }) - 1;
      first = from;
      last = to;
    }
  }
  std::vector<QRect> rects;
  for (int64_t i = first; i <= last; ++i) {
    int along = int(i), across = minorAt(i);
    int x = xMajor ? x0 + sx * along : x0 + sx * across;
    int y = xMajor ? y0 + sy * across : y0 + sy * along;
    QRect pen(x, y, pw, ph);
    if (reach != nullptr && !pen.intersects(*reach)) continue;
    // Pens on the same row that moved one pixel sideways are joined into one rectangle, which
    // keeps the list short for flat lines. A pen 2 wide going from 3 to 4 extends columns 3 to 4
    // to column 5.
    if (!rects.empty() && rects.back().top() == y && rects.back().height() == ph &&
        (rects.back().right() + 1 == x + pw - 1 || rects.back().left() == x + 1)) {
      rects.back() = rects.back().united(pen);
    } else {
      rects.push_back(pen);
    }
  }
  return UnionAll(rects);
}

QRegion PolyPixels(const MacPolygon& poly, const QRect* reach) {
  const std::vector<Point>& pts = poly.points;
  // Fewer than three points enclose no pixels.
  if (pts.size() < 3) return {};
  int top = 32767, bottom = -32768;
  for (const Point& p : pts) {
    top = std::min<int>(top, p.v);
    bottom = std::max<int>(bottom, p.v);
  }
  if (reach != nullptr) {
    top = std::max(top, reach->top());
    bottom = std::min(bottom, reach->bottom());
  }
  // Division rounding up for either sign, with a positive divisor: 7 / 2 gives 4 and -7 / 2 gives
  // -3.
  auto ceilDiv = [](int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); };
  // Scan conversion row by row, each row on its own: an edge counts on the rows from its
  // upper end up to, not including, its lower end, and crosses a row at the first whole
  // pixel at or right of the exact crossing. Spans run between crossings taken in pairs.
  struct Edge {
    Point upper, lower;
  };
  std::vector<Edge> edges;
  for (size_t i = 0; i < pts.size(); ++i) {
    // The last point is joined to the first, so the outline need not be closed by the caller. If
    // it is, the extra edge has no height and is dropped.
    Point a = pts[i], b = pts[(i + 1) % pts.size()];
    if (a.v == b.v) continue;
    if (a.v > b.v) std::swap(a, b);
    if (b.v <= top || a.v > bottom) continue;
    edges.push_back({a, b});
  }
  // Sorted by upper end, so the walk down the rows takes in new edges by moving one index forward.
  std::sort(edges.begin(), edges.end(),
            [](const Edge& x, const Edge& y) { return x.upper.v < y.upper.v; });
  std::vector<QRect> rects;
  std::vector<int64_t> xs;
  std::vector<uint8_t> flips;
  std::vector<const Edge*> active;
  size_t next = 0;
  for (int y = top; y <= bottom; ++y) {
    while (next < edges.size() && edges[next].upper.v <= y) active.push_back(&edges[next++]);
    // Edges leave on the row of their lower end. Where one edge ends and the next begins at the
    // same vertex, the row is thus counted once and the pairing stays even.
    std::erase_if(active, [y](const Edge* e) { return e->lower.v <= y; });
    auto crossing = [y, &ceilDiv](const Edge* e) {
      // The exact crossing is rounded up to a whole column: an edge from (0, 0) to (3, 2) crosses
      // row 1 at 1.5 and so at column 2. The run is positive because level edges were dropped.
      int64_t run = e->lower.v - e->upper.v;
      return ceilDiv(
          int64_t(e->upper.h) * run + int64_t(y - e->upper.v) * (e->lower.h - e->upper.h), run);
    };
    if (reach != nullptr) {
      // Within a reach, each crossing flips the pixels from it to the right: flips are
      // counted per column (one left of the reach flips all of it), which costs the
      // crossings and the reach's width, however many crossings share a column.
      const int L = reach->left(), width = reach->width();
      flips.assign(size_t(width) + 1, 0);
      for (const Edge* e : active) {
        int64_t x = crossing(e);
        // A crossing beyond the right side changes nothing inside the reach. With a reach starting
        // at 10, crossings at 4 and 13 flip offsets 0 and 3, which fills columns 10 to 12.
        if (x <= reach->right()) flips[size_t(std::max<int64_t>(x - L, 0))] ^= 1;
      }
      uint8_t inside = 0;
      int start = 0;
      for (int i = 0; i <= width; ++i) {
        // One step past the last column the state is forced to outside, which closes a span
        // running up to the reach's edge.
        uint8_t now = i < width ? uint8_t(inside ^ flips[size_t(i)]) : 0;
        if (now && !inside) start = i;
        if (!now && inside) rects.emplace_back(L + start, y, i - start, 1);
        inside = now;
      }
      continue;
    }
    xs.clear();
    for (const Edge* e : active) xs.push_back(crossing(e));
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      int64_t l = xs[k], r = xs[k + 1];
      if (reach != nullptr) {
        l = std::max<int64_t>(l, reach->left());
        r = std::min<int64_t>(r, int64_t(reach->right()) + 1);
      }
      if (r <= l) continue;
      // A span that touches the previous one on the same row extends it, so the list holds no
      // overlapping pieces.
      if (!rects.empty() && rects.back().top() == y && rects.back().right() + 1 >= l) {
        rects.back().setRight(int(std::max<int64_t>(rects.back().right(), r - 1)));
      } else {
        rects.emplace_back(int(l), y, int(r - l), 1);
      }
    }
  }
  return UnionAll(rects);
}

void PaintPattern(LPort& port, const QRegion& local, const Pattern& pattern, int mode,
                  const PixPat* colourPattern) {
  // Clip and image bounds are applied here for all the shapes, so the loops below can write pixels
  // without further checks.
  QRegion area = LocalToPortRegion(port, local).intersected(port.GetClip());
  QImage& image = port.Image();
  area = area.intersected(image.rect());
  if (area.isEmpty()) return;
  SPoint32 o = port.GetOrigin();
  QRgb fore = port.GetForeColor().rgb(), back = port.GetBackColor().rgb();
  int m = PatternModeOf(mode);
  bool solid = pattern == kBlackPattern;
  // A colour pattern replaces the one-bit one in all but the two xor modes, which invert by the
  // bits of the one-bit pattern.
  if (colourPattern != nullptr && !colourPattern->image.isNull() && m != patXor &&
      m != notPatXor) {
    const QImage& tile = colourPattern->image;
    for (const QRect& r : area)
      for (int y = r.top(); y <= r.bottom(); ++y) {
        // Rows and columns are taken in local coordinates, so areas painted separately join
        // without a seam in the tiling.
        int ty = (((y + o.v) % tile.height()) + tile.height()) % tile.height();
        for (int x = r.left(); x <= r.right(); ++x) {
          int tx = (((x + o.h) % tile.width()) + tile.width()) % tile.width();
          WritePixel(image, x, y, ReadPixel(tile, tx, ty));
        }
      }
  } else if (solid && (m == patCopy || m == patOr)) {
    // With all bits set, patOr writes the same pixels as patCopy, so the whole area can be filled
    // at once.
    FillImageRegion(image, area, fore);
  } else if (solid && m == patBic) {
    FillImageRegion(image, area, back);
  } else if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
    // The same as PatternPixel, a row at a time.
    fore |= 0xFF000000u;
    back |= 0xFF000000u;
    for (const QRect& r : area)
      for (int y = r.top(); y <= r.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
          // The pattern is anchored to the local origin as well; Bit masks its coordinates to 0 to
          // 7, which also holds for negative ones.
          bool bit = pattern.Bit(x + o.h, y + o.v);
          QRgb& px = line[x];
          switch (m) {
            case patCopy: px = bit ? fore : back; break;
            case patOr: if (bit) px = fore; break;
            case patXor: if (bit) px = Invert(px | 0xFF000000u); break;
            case patBic: if (bit) px = back; break;
            case notPatCopy: px = bit ? back : fore; break;
            case notPatOr: if (!bit) px = fore; break;
            case notPatXor: if (!bit) px = Invert(px | 0xFF000000u); break;
            case notPatBic: if (!bit) px = back; break;
          }
        }
      }
  } else {
    for (const QRect& r : area)
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          PatternPixel(image, x, y, pattern.Bit(x + o.h, y + o.v), m, fore, back);
  }
  // Reported once for the whole call, as the bounding box in image pixels.
  port.Changed(area.boundingRect());
}

}  // namespace qd

// --- Shapes ---------------------------------------------------------------------------

namespace {

void RectShape(Verb verb, const Rect& r, const Pattern* pat, const PixPat* cpat) {
  LPort& port = qd::CurrentPort();
  const QDPortState& st = port.State();
  QRegion shape = qd::RectPixels(r);
  RecordShape(port, verb, cpat, shape, [&](QDPictureRecorder* rec) { rec->RectOp(port, VerbIndex(verb), r, pat); });
  if (verb == Verb::Frame) RecordRectLoop(r);
  QRegion frame;
  if (verb == Verb::Frame) {
    Rect inner = r;
    // A 10 by 6 rectangle with a one-pixel pen has an 8 by 4 inside and so a frame of 28 pixels. A
    // pen thick enough to leave no inside frames the whole rectangle.
    InsetRect(inner, st.pen.pnSize.h, st.pen.pnSize.v);
    frame = st.pen.pnSize.h <= 0 || st.pen.pnSize.v <= 0 ? QRegion()
                                                          : shape.subtracted(qd::RectPixels(inner));
  }
  DrawVerb(port, verb, shape, frame, pat, cpat);
}

void OvalShape(Verb verb, const Rect& r, const Pattern* pat, const PixPat* cpat) {
  LPort& port = qd::CurrentPort();
  const QDPortState& st = port.State();
  QRect reach = qd::DrawReach(port);
  QRegion shape = qd::OvalPixels(r, &reach);
  RecordShape(port, verb, cpat, shape, [&](QDPictureRecorder* rec) { rec->OvalOp(port, VerbIndex(verb), r, pat); });
  QRegion frame;
  if (verb == Verb::Frame && st.pen.pnSize.h > 0 && st.pen.pnSize.v > 0) {
    Rect inner = r;
    InsetRect(inner, st.pen.pnSize.h, st.pen.pnSize.v);
    // Both ovals are worked out over the same reach, so their difference is the ring wherever it
    // can be seen or recorded.
    frame = shape.subtracted(qd::OvalPixels(inner, &reach));
  }
  DrawVerb(port, verb, shape, frame, pat, cpat);
}

void RoundRectShape(Verb verb, const Rect& r, int ow, int oh, const Pattern* pat,
                    const PixPat* cpat) {
  LPort& port = qd::CurrentPort();
  const QDPortState& st = port.State();
  QRect reach = qd::DrawReach(port);
  QRegion shape = qd::RoundRectPixels(r, ow, oh, &reach);
  RecordShape(port, verb, cpat, shape, [&](QDPictureRecorder* rec) {
    rec->RoundRectOp(port, VerbIndex(verb), r, int16_t(ow), int16_t(oh), pat);
  });
  QRegion frame;
  if (verb == Verb::Frame && st.pen.pnSize.h > 0 && st.pen.pnSize.v > 0) {
    Rect inner = r;
    InsetRect(inner, st.pen.pnSize.h, st.pen.pnSize.v);
    // The inner oval loses a pen's thickness on both sides, which keeps the ring even around the
    // corners: an oval of 16 with a pen of 2 becomes 12. A size below zero gives square inner
    // corners.
    frame = shape.subtracted(qd::RoundRectPixels(inner, ow - 2 * st.pen.pnSize.h,
                                                 oh - 2 * st.pen.pnSize.v, &reach));
  }
  DrawVerb(port, verb, shape, frame, pat, cpat);
}

void ArcShape(Verb verb, const Rect& r, int start, int arc, const Pattern* pat,
              const PixPat* cpat) {
  LPort& port = qd::CurrentPort();
  const QDPortState& st = port.State();
  QRect reach = qd::DrawReach(port);
  // OvalPixels limits only the rows, so the columns are cut here: ArcPixels tests pixel by pixel
  // and would spend time on those out of reach.
  QRegion oval = qd::OvalPixels(r, &reach).intersected(reach);
  QRegion shape = qd::ArcPixels(oval, r, start, arc);
  RecordShape(port, verb, cpat, shape, [&](QDPictureRecorder* rec) {
    rec->ArcOp(port, VerbIndex(verb), r, int16_t(start), int16_t(arc), pat);
  });
  QRegion frame;
  if (verb == Verb::Frame && st.pen.pnSize.h > 0 && st.pen.pnSize.v > 0) {
    Rect inner = r;
    InsetRect(inner, st.pen.pnSize.h, st.pen.pnSize.v);
    // Only the curved edge is framed: the ring of the oval is cut to the wedge, without lines to
    // the centre.
    frame = qd::ArcPixels(oval.subtracted(qd::OvalPixels(inner, &reach)), r, start, arc);
  }
  DrawVerb(port, verb, shape, frame, pat, cpat);
}

void PolyShape(Verb verb, PolyHandle poly, const Pattern* pat, const PixPat* cpat) {
  if (poly == nullptr) return;
  LPort& port = qd::CurrentPort();
  const QDPortState& st = port.State();
  QRect reach = qd::DrawReach(port);
  QRegion shape = qd::PolyPixels(*poly, &reach);
  RecordShape(port, verb, cpat, shape, [&](QDPictureRecorder* rec) { rec->PolyOp(port, VerbIndex(verb), *poly, pat); });
  QRegion frame;
  if (verb == Verb::Frame) {
    // The frame is the stored lines only. Unlike the filled shape it does not join the last point
    // to the first, so a closed outline needs its first point repeated at the end.
    for (size_t i = 1; i < poly->points.size(); ++i)
      frame = frame.united(
          qd::LinePixels(poly->points[i - 1], poly->points[i], st.pen.pnSize, &reach));
  }
  DrawVerb(port, verb, shape, frame, pat, cpat);
}

void RgnShape(Verb verb, RgnHandle region, const Pattern* pat, const PixPat* cpat) {
  if (region == nullptr) return;
  LPort& port = qd::CurrentPort();
  const QDPortState& st = port.State();
  RecordShape(port, verb, cpat, *region, [&](QDPictureRecorder* rec) { rec->RgnOp(port, VerbIndex(verb), *region, pat); });
  QRegion frame;
  if (verb == Verb::Frame) {
    QRect reach = qd::DrawReach(port);
    // A region has no inner shape to subtract, so its frame is found by shifting it by the pen's
    // size.
    frame = qd::FramePixels(*region, st.pen.pnSize.h, st.pen.pnSize.v, &reach);
  }
  DrawVerb(port, verb, *region, frame, pat, cpat);
}

}  // namespace

// Frame, paint, erase and invert calls pass no patterns, because DrawVerb takes theirs from the
// port or supplies black. Only the fill calls bring a one-bit or a colour pattern of their own.
void FrameRect(const Rect& r) { RectShape(Verb::Frame, r, nullptr, nullptr); }
void PaintRect(const Rect& r) { RectShape(Verb::Paint, r, nullptr, nullptr); }
void EraseRect(const Rect& r) { RectShape(Verb::Erase, r, nullptr, nullptr); }
void InvertRect(const Rect& r) { RectShape(Verb::Invert, r, nullptr, nullptr); }
void FillRect(const Rect& r, const Pattern* p) { RectShape(Verb::Fill, r, p, nullptr); }
void FillCRect(const Rect& r, PixPatHandle p) { RectShape(Verb::Fill, r, nullptr, p); }

void FrameOval(const Rect& r) { OvalShape(Verb::Frame, r, nullptr, nullptr); }
void PaintOval(const Rect& r) { OvalShape(Verb::Paint, r, nullptr, nullptr); }
void EraseOval(const Rect& r) { OvalShape(Verb::Erase, r, nullptr, nullptr); }
void InvertOval(const Rect& r) { OvalShape(Verb::Invert, r, nullptr, nullptr); }
void FillOval(const Rect& r, const Pattern* p) { OvalShape(Verb::Fill, r, p, nullptr); }
void FillCOval(const Rect& r, PixPatHandle p) { OvalShape(Verb::Fill, r, nullptr, p); }

void FrameRoundRect(const Rect& r, int16_t w, int16_t h) {
  RoundRectShape(Verb::Frame, r, w, h, nullptr, nullptr);
}
void PaintRoundRect(const Rect& r, int16_t w, int16_t h) {
  RoundRectShape(Verb::Paint, r, w, h, nullptr, nullptr);
}
void EraseRoundRect(const Rect& r, int16_t w, int16_t h) {
  RoundRectShape(Verb::Erase, r, w, h, nullptr, nullptr);
}
void InvertRoundRect(const Rect& r, int16_t w, int16_t h) {
  RoundRectShape(Verb::Invert, r, w, h, nullptr, nullptr);
}
void FillRoundRect(const Rect& r, int16_t w, int16_t h, const Pattern* p) {
  RoundRectShape(Verb::Fill, r, w, h, p, nullptr);
}
void FillCRoundRect(const Rect& r, int16_t w, int16_t h, PixPatHandle p) {
  RoundRectShape(Verb::Fill, r, w, h, nullptr, p);
}

void FrameArc(const Rect& r, int16_t s, int16_t a) { ArcShape(Verb::Frame, r, s, a, nullptr, nullptr); }
void PaintArc(const Rect& r, int16_t s, int16_t a) { ArcShape(Verb::Paint, r, s, a, nullptr, nullptr); }
void EraseArc(const Rect& r, int16_t s, int16_t a) { ArcShape(Verb::Erase, r, s, a, nullptr, nullptr); }
void InvertArc(const Rect& r, int16_t s, int16_t a) { ArcShape(Verb::Invert, r, s, a, nullptr, nullptr); }
void FillArc(const Rect& r, int16_t s, int16_t a, const Pattern* p) { ArcShape(Verb::Fill, r, s, a, p, nullptr); }
void FillCArc(const Rect& r, int16_t s, int16_t a, PixPatHandle p) { ArcShape(Verb::Fill, r, s, a, nullptr, p); }

PolyHandle OpenPoly() {
  delete sOpenPoly;
  sOpenPoly = new MacPolygon;
  HidePen();
  // The caller gets the polygon while it is still empty: LineTo fills it in place, and its
  // bounding box is set only by ClosePoly.
  return sOpenPoly;
}

void ClosePoly() {
  if (sOpenPoly == nullptr) return;
  if (!sOpenPoly->points.empty()) {
    int l = 32767, t = 32767, r = -32768, b = -32768;
    for (const Point& p : sOpenPoly->points) {
      l = std::min<int>(l, p.h);
      t = std::min<int>(t, p.v);
      r = std::max<int>(r, p.h);
      b = std::max<int>(b, p.v);
    }
    // The box spans the points themselves: (2, 3), (8, 3) and (5, 9) give left 2, top 3, right 8
    // and bottom 9. A polygon without points keeps its empty box.
    sOpenPoly->polyBBox = MakeRect(l, t, r, b);
  }
  sOpenPoly = nullptr;
  ShowPen();
}

void KillPoly(PolyHandle poly) {
  if (poly == sOpenPoly) {
    sOpenPoly = nullptr;
    ShowPen();
  }
  delete poly;
}

void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv) {
  if (poly == nullptr) return;
  // The box is shifted along with the points, so it need not be worked out again.
  for (Point& p : poly->points) p = Point{int16_t(p.v + dv), int16_t(p.h + dh)};
  OffsetRect(poly->polyBBox, dh, dv);
}

void FramePoly(PolyHandle p) { PolyShape(Verb::Frame, p, nullptr, nullptr); }
void PaintPoly(PolyHandle p) { PolyShape(Verb::Paint, p, nullptr, nullptr); }
void ErasePoly(PolyHandle p) { PolyShape(Verb::Erase, p, nullptr, nullptr); }
void InvertPoly(PolyHandle p) { PolyShape(Verb::Invert, p, nullptr, nullptr); }
void FillPoly(PolyHandle p, const Pattern* pat) { PolyShape(Verb::Fill, p, pat, nullptr); }
void FillCPoly(PolyHandle p, PixPatHandle pat) { PolyShape(Verb::Fill, p, nullptr, pat); }

void FrameRgn(RgnHandle r) { RgnShape(Verb::Frame, r, nullptr, nullptr); }
void PaintRgn(RgnHandle r) { RgnShape(Verb::Paint, r, nullptr, nullptr); }
void EraseRgn(RgnHandle r) { RgnShape(Verb::Erase, r, nullptr, nullptr); }
void InvertRgn(RgnHandle r) { RgnShape(Verb::Invert, r, nullptr, nullptr); }
void FillRgn(RgnHandle r, const Pattern* p) { RgnShape(Verb::Fill, r, p, nullptr); }
void FillCRgn(RgnHandle r, PixPatHandle p) { RgnShape(Verb::Fill, r, nullptr, p); }

void LMSetHiliteMode(uint8_t) {}

// --- Pixels ---------------------------------------------------------------------------

namespace qd {

void CopyImage(const QImage& src, const QRect& srcRect, LPort& dst, const Rect& dstLocal,
               int mode, const QRegion* maskLocal) {
  QRect dstQ = ToQRect(dstLocal);
  if (dstQ.isEmpty() || srcRect.isEmpty()) return;
  if (QDPictureRecorder* rec = dst.Recorder())
    rec->PixelsOp(dst, ToRgb32(src.copy(srcRect)), dstLocal, int16_t(mode), maskLocal);
  // The recorder has had the copy by now, whole and before the clip is applied; a hidden pen only
  // keeps it out of the port.
  if (dst.State().pnVis < 0) return;
  QRect valid = srcRect.intersected(src.rect());
  if (valid.isEmpty()) return;
  QRegion area = QRegion(dstQ);
  if (maskLocal != nullptr) area = area.intersected(*maskLocal);
  area = LocalToPortRegion(dst, area).intersected(dst.GetClip()).intersected(dst.Image().rect());
  if (area.isEmpty()) return;
  // The source is scaled pixel by pixel, and only for the pixels that show: a destination
  // far larger than the port costs no more than the port. A destination pixel whose source
  // pixel lies outside the source image is left alone.
  const QImage source = ToRgb32(src);
  SPoint32 o = dst.GetOrigin();
  QImage& image = dst.Image();
  QRgb fore = dst.GetForeColor().rgb(), back = dst.GetBackColor().rgb();
  // Black and white source pixels take the port's colours. With black on white in force this would
  // change nothing, so the step is skipped.
  bool colourize = (fore & 0xFFFFFF) != 0 || (back & 0xFFFFFF) != 0xFFFFFF;
  const QRgb white = 0xFFFFFFFFu, black = 0xFF000000u;
  const QRect box = area.boundingRect();
  // The source column for each destination column is worked out once and reused on all rows; -1
  // marks columns whose source lies outside the image.
  std::vector<int> column(size_t(box.width()));
  for (int x = box.left(); x <= box.right(); ++x) {
    int sx = srcRect.left() +
             SampleIndex(int64_t(x) + o.h - dstQ.left(), srcRect.width(), dstQ.width());
    column[size_t(x - box.left())] = sx >= valid.left() && sx <= valid.right() ? sx : -1;
  }
  for (const QRect& r : area)
    for (int y = r.top(); y <= r.bottom(); ++y) {
      int sy = srcRect.top() +
               SampleIndex(int64_t(y) + o.v - dstQ.top(), srcRect.height(), dstQ.height());
      if (sy < valid.top() || sy > valid.bottom()) continue;
      const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
      for (int x = r.left(); x <= r.right(); ++x) {
        int sx = column[size_t(x - box.left())];
        if (sx < 0) continue;
        QRgb s = row[sx] | 0xFF000000u;
        // Decided before colouring, so the modes follow the source's own white: with a red fore
        // colour, srcOr draws a black source pixel in red and skips a white one.
        bool ink = s != white;
        if (colourize) s = s == black ? fore : s == white ? back : s;
        switch (mode) {
          case srcCopy: WritePixel(image, x, y, s); break;
          case srcOr: if (ink) WritePixel(image, x, y, s); break;
          case srcXor:
            if (ink) {
              if (image.format() == QImage::Format_Indexed8) image.scanLine(y)[x] ^= 0xFF;
              else WritePixel(image, x, y, Invert(ReadPixel(image, x, y)));
            }
            break;
          case srcBic: if (ink) WritePixel(image, x, y, back); break;
          case notSrcCopy: WritePixel(image, x, y, Invert(s)); break;
          case notSrcOr: if (!ink) WritePixel(image, x, y, fore); break;
          case transparent: if ((s | 0xFF000000u) != (back | 0xFF000000u)) WritePixel(image, x, y, s); break;
          default: WritePixel(image, x, y, s);
        }
      }
    }
  dst.Changed(area.boundingRect());
}

}  // namespace qd

void CopyBits(const LPort* src, LPort* dst, const Rect& srcRect, const Rect& dstRect,
              int16_t mode, RgnHandle maskRgn) {
  if (src == nullptr || dst == nullptr) return;
  SPoint32 o = src->GetOrigin();
  // The source rectangle is in the source port's local coordinates and is moved to image pixels
  // here. The destination rectangle and the mask stay local to the destination, where CopyImage
  // converts them.
  QRect from = ToQRect(srcRect).translated(-o.h, -o.v);
  qd::CopyImage(src->Image(), from, *dst, dstRect, mode, maskRgn);
}

void ScrollRect(const Rect& r, int16_t dh, int16_t dv, RgnHandle updateRgn) {
  LPort& port = qd::CurrentPort();
  QRegion area = qd::LocalToPortRegion(port, qd::RectPixels(r))
                     .intersected(port.GetClip())
                     .intersected(port.Image().rect());
  QRegion uncovered;
  if (!area.isEmpty() && (dh != 0 || dv != 0)) {
    QRect box = area.boundingRect();
    // Only pixels whose old and new places both lie in the area are moved, so nothing is brought
    // in from outside the clip or written beyond it.
    CopyImageArea(port.Image(), box.topLeft() + QPoint(dh, dv), port.Image(), box,
                  area.intersected(area.translated(dh, dv)));
    // The strip left behind: scrolling a plain rectangle 10 to the right uncovers its 10 leftmost
    // columns.
    uncovered = area.subtracted(area.translated(dh, dv));
    QRegion local = qd::PortToLocalRegion(port, uncovered);
    qd::PaintPattern(port, local, port.State().bkPat, patCopy);
    port.Changed(box);
  }
  // The caller gets the uncovered part in local coordinates to redraw, or an empty region when
  // nothing moved.
  if (updateRgn != nullptr) *updateRgn = qd::PortToLocalRegion(port, uncovered);
}

// --- Savers ---------------------------------------------------------------------------

StClipRgnState::StClipRgnState() : mPort(LPort::GetCurrent()) {
  if (mPort != nullptr) mSaved = mPort->GetClip();
}
// The old clip is saved by the other constructor before ClipRect replaces it. The new clip does
// not combine with the old one, so it can also be larger.
StClipRgnState::StClipRgnState(const Rect& clip) : StClipRgnState() {
  if (mPort != nullptr) ClipRect(clip);
}
StClipRgnState::~StClipRgnState() {
  // Restores the port that was current at construction, whichever is current now, so that port has
  // to outlive the saver. The other savers work the same way.
  if (mPort != nullptr) mPort->SetClip(mSaved);
}

StColorState::StColorState() : mPort(LPort::GetCurrent()) {
  if (mPort != nullptr) {
    mFore = mPort->GetForeColor();
    mBack = mPort->GetBackColor();
  }
}
StColorState::~StColorState() {
  if (mPort != nullptr) {
    mPort->SetForeColor(mFore);
    mPort->SetBackColor(mBack);
  }
}
// Sets black on white, the colours with which CopyImage leaves the source's own colours alone. It
// acts on the port current at the call, while the destructor restores the port saved at
// construction.
void StColorState::Normalize() {
  LPort& port = qd::CurrentPort();
  port.SetForeColor(Qt::black);
  port.SetBackColor(Qt::white);
}

StPenState::StPenState() : mPort(LPort::GetCurrent()) {
  // Covers location, size, mode and one-bit pattern. The pen's colour pattern and hide count are
  // kept outside PenState and are not saved.
  if (mPort != nullptr) mSaved = mPort->State().pen;
}
StPenState::~StPenState() {
  if (mPort != nullptr) mPort->State().pen = mSaved;
}

// The zeros only give the fields a value when no port is current; the destructor then restores
// nothing.
StTextState::StTextState() : mPort(LPort::GetCurrent()), mFont(0), mSize(0), mFace(0), mMode(0) {
  if (mPort != nullptr) {
    const QDPortState& st = mPort->State();
    mFont = st.txFont;
    mSize = st.txSize;
    mFace = st.txFace;
    mMode = st.txMode;
  }
}
StTextState::~StTextState() {
  if (mPort != nullptr) {
    QDPortState& st = mPort->State();
    st.txFont = mFont;
    st.txSize = mSize;
    st.txFace = mFace;
    st.txMode = mMode;
  }
}
