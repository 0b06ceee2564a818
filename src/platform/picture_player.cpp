// The picture reader: checks a picture and plays it into a port.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/fonts.h"
#include "platform/picture_opcodes.h"
#include "platform/pictures.h"
#include "platform/port.h"
#include "platform/quickdraw.h"

namespace pict {

namespace {

// Walks the opcodes of a picture; with a port it also draws them there.
class PictureReader {
 public:
  PictureReader(const uint8_t* data, size_t size, LPort* port, const Rect& dst)
      : mData(data), mSize(size), mPort(port), mDst(dst),
        mShowLimit(std::clamp(std::max(DstW(), DstH()), 1, 32767)) {}

  void Run() {
    Need(10);
    mFrame = ReadRect();
    if (EmptyRect(mFrame)) Fail();
    // Version 2 only: 0x0011 0x02FF.
    if (U16() != opVersion || U16() != 0x02FF) Fail();
    if (mPort != nullptr) StartPlaying();
    for (;;) {
      if (mPos % 2 != 0) Skip(1);
      uint16_t op = U16();
      if (op == opEndPic) break;
      Do(op);
    }
  }

 private:
  [[noreturn]] static void Fail() { throw BadPicture{}; }
  void Need(size_t n) const {
    if (n > mSize - mPos) Fail();
  }
  size_t Remaining() const { return mSize - mPos; }
  uint8_t U8() {
    Need(1);
    return mData[mPos++];
  }
  uint16_t U16() {
    Need(2);
    uint16_t v = uint16_t(mData[mPos] << 8 | mData[mPos + 1]);
    mPos += 2;
    return v;
  }
  int16_t S16() { return int16_t(U16()); }
  uint32_t U32() {
    uint32_t hi = U16();
    return hi << 16 | U16();
  }
  void Skip(size_t n) {
    Need(n);
    mPos += n;
  }
  Rect ReadRect() {
    Rect r;
    r.top = S16();
    r.left = S16();
    r.bottom = S16();
    r.right = S16();
    return r;
  }
  Point ReadPoint() {
    Point p;
    p.v = S16();
    p.h = S16();
    return p;
  }
  Pattern ReadPattern() {
    Need(8);
    Pattern p;
    std::memcpy(p.pat.data(), mData + mPos, 8);
    mPos += 8;
    return p;
  }
  QRegion ReadRegion() {
    Need(2);
    size_t size = uint16_t(mData[mPos] << 8 | mData[mPos + 1]);
    Need(size);
    std::optional<QRegion> r = DecodeRegion(mData + mPos, size, &mRegionReach);
    if (!r) Fail();
    mPos += size;
    return *r;
  }
  MacPolygon ReadPoly() {
    size_t size = U16();
    if (size < 10 || (size - 10) % 4 != 0) Fail();
    Need(size - 2);
    MacPolygon poly;
    poly.polyBBox = ReadRect();
    for (size_t i = 0; i < (size - 10) / 4; ++i) poly.points.push_back(ReadPoint());
    return poly;
  }

  // --- Mapping the frame onto the destination ---
  // Extents are taken in int: the 16-bit Width() of a rectangle that spans more than half
  // the coordinate plane wraps negative.
  static int Extent(int16_t from, int16_t to) { return int(to) - int(from); }
  int FrameW() const { return Extent(mFrame.left, mFrame.right); }
  int FrameH() const { return Extent(mFrame.top, mFrame.bottom); }
  int DstW() const { return Extent(mDst.left, mDst.right); }
  int DstH() const { return Extent(mDst.top, mDst.bottom); }
  // Mapped coordinates stay 16-bit: a point scaled beyond the plane stays at its edge
  // instead of wrapping round to the other side.
  static int Clamp16(int64_t v) { return int(std::clamp<int64_t>(v, -32768, 32767)); }
  int MapH(int h) const {
    return Clamp16(mDst.left + (int64_t(h - mFrame.left) * DstW()) / FrameW());
  }
  int MapV(int v) const {
    return Clamp16(mDst.top + (int64_t(v - mFrame.top) * DstH()) / FrameH());
  }
  Point MapPoint(Point p) const { return Point{int16_t(MapV(p.v)), int16_t(MapH(p.h))}; }
  Rect MapRect(const Rect& r) const {
    return MakeRect(MapH(r.left), MapV(r.top), MapH(r.right), MapV(r.bottom));
  }
  bool Scaled() const { return FrameW() != DstW() || FrameH() != DstH(); }
  // Scaled, each rectangle's edges (between pixels, one past right() and bottom()) are
  // mapped, so that neighbouring rectangles still meet.
  QRegion MapRegion(const QRegion& rgn) const {
    if (!Scaled()) return rgn.translated(mDst.left - mFrame.left, mDst.top - mFrame.top);
    std::vector<QRect> rects;
    for (const QRect& r : rgn)
      rects.push_back(ToQRect(MapRect(MakeRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1))));
    return qd::UnionOfRects(rects);
  }
  // The frame rectangle whose pixels map onto `local` (local coordinates), with a pixel to
  // spare each way: MapH(left) <= local.left and MapH(right + 1) > local.right.
  QRect FrameRectOnto(const QRect& local) const {
    if (!Scaled()) return local.translated(mFrame.left - mDst.left, mFrame.top - mDst.top);
    auto back = [](int64_t to, int64_t origin, int64_t frameOrigin, int fw, int dw, bool up) {
      int64_t num = (to - origin) * fw;
      int64_t q = num / dw - (num % dw != 0 && num < 0);  // floor
      if (up && num % dw != 0) ++q;
      return std::clamp<int64_t>(frameOrigin + q + (up ? 1 : -1), -32768, 32767);
    };
    int64_t l = back(local.left(), mDst.left, mFrame.left, FrameW(), DstW(), false);
    int64_t r = back(int64_t(local.right()) + 1, mDst.left, mFrame.left, FrameW(), DstW(), true);
    int64_t t = back(local.top(), mDst.top, mFrame.top, FrameH(), DstH(), false);
    int64_t b = back(int64_t(local.bottom()) + 1, mDst.top, mFrame.top, FrameH(), DstH(), true);
    return QRect(QPoint(int(l), int(t)), QPoint(int(r), int(b)));
  }
  // Text scales with the destination's height alone: its width follows from the font.
  int16_t MapSize(int16_t size) const {
    int s = size;
    if (Scaled()) {
      s = size == 0 ? kDefaultFontSize : size;
      s = std::max(1, int((int64_t(s) * DstH()) / FrameH()));
    }
    // A glyph taller than the whole destination cannot show more of itself than the
    // destination holds; a larger size would only cost time and memory.
    return int16_t(std::min(s, mShowLimit));
  }

  // A picture says only what differs from the default state, so playing starts from it.
  void StartPlaying() {
    // Regions are built only as far as they can matter: what the destination can show,
    // with room for the widest pen (no pen is wider than the destination) to frame them.
    QRect shows = qd::DrawReach(*mPort).intersected(ToQRect(mDst));
    if (!shows.isEmpty())
      mRegionReach = FrameRectOnto(shows.adjusted(-mShowLimit - 1, -mShowLimit - 1,
                                                  mShowLimit + 1, mShowLimit + 1));
    mSavedClip = mPort->GetClip();
    PenNormal();
    BackPat(&kWhitePattern);
    ForeColor(blackColor);
    BackColor(whiteColor);
    TextFont(0);
    TextFace(0);
    TextMode(srcOr);
    TextSize(Scaled() ? MapSize(0) : int16_t(0));
    SetPlayClip(QRegion(ToQRect(mFrame)));
  }
  void SetPlayClip(const QRegion& pictureClip) {
    QRegion local = MapRegion(pictureClip).intersected(ToQRect(mDst));
    mPort->SetClip(qd::LocalToPortRegion(*mPort, local).intersected(mSavedClip));
  }
  // A pen scales with the destination, but a pen of 0 still draws nothing and any other
  // never shrinks below one pixel, so that thin lines stay visible when drawn small.
  void PenSizeScaled() {
    int w = mPenSize.h, h = mPenSize.v;
    if (Scaled()) {
      w = w <= 0 ? 0 : std::max(1, int(int64_t(w) * DstW() / FrameW()));
      h = h <= 0 ? 0 : std::max(1, int(int64_t(h) * DstH() / FrameH()));
    }
    // A pen wider or higher than the destination covers all of it wherever it touches.
    PenSize(int16_t(std::min(w, mShowLimit)), int16_t(std::min(h, mShowLimit)));
  }

  void Shape(int kind, int verb, const Rect* r, const MacPolygon* poly, const QRegion* rgn,
             int16_t start = 0, int16_t arc = 0) {
    if (mPort == nullptr || verb > 4) return;  // verbs 5-7 are reserved: nothing drawn
    const Pattern* fill = &mFillPat;
    Rect m = r != nullptr ? MapRect(*r) : Rect{};
    int ow = Scaled() ? int(int64_t(mOvalSize.h) * DstW() / FrameW()) : mOvalSize.h;
    int oh = Scaled() ? int(int64_t(mOvalSize.v) * DstH() / FrameH()) : mOvalSize.v;
    switch (kind) {
      case 0:
        if (verb == 0) FrameRect(m); else if (verb == 1) PaintRect(m); else if (verb == 2) EraseRect(m);
        else if (verb == 3) InvertRect(m); else FillRect(m, fill);
        break;
      case 1:
        if (verb == 0) FrameRoundRect(m, int16_t(ow), int16_t(oh));
        else if (verb == 1) PaintRoundRect(m, int16_t(ow), int16_t(oh));
        else if (verb == 2) EraseRoundRect(m, int16_t(ow), int16_t(oh));
        else if (verb == 3) InvertRoundRect(m, int16_t(ow), int16_t(oh));
        else FillRoundRect(m, int16_t(ow), int16_t(oh), fill);
        break;
      case 2:
        if (verb == 0) FrameOval(m); else if (verb == 1) PaintOval(m); else if (verb == 2) EraseOval(m);
        else if (verb == 3) InvertOval(m); else FillOval(m, fill);
        break;
      case 3:
        if (verb == 0) FrameArc(m, start, arc); else if (verb == 1) PaintArc(m, start, arc);
        else if (verb == 2) EraseArc(m, start, arc); else if (verb == 3) InvertArc(m, start, arc);
        else FillArc(m, start, arc, fill);
        break;
      case 4: {
        MacPolygon mapped = *poly;
        for (Point& p : mapped.points) p = MapPoint(p);
        mapped.polyBBox = MapRect(poly->polyBBox);
        if (verb == 0) FramePoly(&mapped); else if (verb == 1) PaintPoly(&mapped);
        else if (verb == 2) ErasePoly(&mapped); else if (verb == 3) InvertPoly(&mapped);
        else FillPoly(&mapped, fill);
        break;
      }
      case 5: {
        QRegion mapped = MapRegion(*rgn);
        if (verb == 0) FrameRgn(&mapped); else if (verb == 1) PaintRgn(&mapped);
        else if (verb == 2) EraseRgn(&mapped); else if (verb == 3) InvertRgn(&mapped);
        else FillRgn(&mapped, fill);
        break;
      }
    }
  }

  void DrawLine(Point from, Point to) {
    mPenLoc = to;
    if (mPort == nullptr) return;
    Point f = MapPoint(from), t = MapPoint(to);
    MoveTo(f.h, f.v);
    LineTo(t.h, t.v);
  }

  void Text(size_t count) {
    Need(count);
    if (mPort != nullptr) {
      Point at = MapPoint(mTextLoc);
      MoveTo(at.h, at.v);
      ::DrawText(mData + mPos, 0, int16_t(count));
    }
    mPos += count;
  }

  void Do(uint16_t op) {
    if (op >= opFrameRect && op <= 0x008F) {
      int kind = (op - opFrameRect) >> 4;  // rect, rrect, oval, arc, poly, rgn
      int verb = op & 0x0F;
      bool same = verb >= 8;
      if (same) verb -= 8;
      switch (kind) {
        case 0: case 1: case 2:
          if (!same) mLastRect = ReadRect();
          Shape(kind, verb, &mLastRect, nullptr, nullptr);
          return;
        case 3: {
          if (!same) mLastRect = ReadRect();
          int16_t start = S16(), arc = S16();
          Shape(kind, verb, &mLastRect, nullptr, nullptr, start, arc);
          return;
        }
        case 4:
          if (!same) mLastPoly = ReadPoly();
          Shape(kind, verb, nullptr, &mLastPoly, nullptr);
          return;
        case 5:
          if (!same) mLastRgn = ReadRegion();
          Shape(kind, verb, nullptr, nullptr, &mLastRgn);
          return;
      }
    }
    switch (op) {
      case opNOP: case 0x0017: case 0x0018: case 0x0019: case 0x001C: case opDefHilite:
        return;
      case opClip: {
        QRegion clip = ReadRegion();
        if (mPort != nullptr) SetPlayClip(clip);
        return;
      }
      case opBkPat: {
        Pattern p = ReadPattern();
        if (mPort != nullptr) BackPat(&p);
        return;
      }
      case opTxFont: {
        int16_t f = S16();
        if (mPort != nullptr) TextFont(mNamedFont != 0 && mNamedFontId == f ? mNamedFont : f);
        return;
      }
      case opTxFace: {
        uint8_t f = U8();
        if (mPort != nullptr) TextFace(f);
        return;
      }
      case opTxMode: {
        int16_t m = S16();
        if (mPort != nullptr) TextMode(m);
        return;
      }
      case 0x0006: Skip(4); return;  // space extra
      case opPnSize:
        mPenSize = ReadPoint();
        if (mPort != nullptr) PenSizeScaled();
        return;
      case opPnMode: {
        int16_t m = S16();
        if (mPort != nullptr) PenMode(m);
        return;
      }
      case opPnPat: {
        Pattern p = ReadPattern();
        if (mPort != nullptr) PenPat(&p);
        return;
      }
      case opFillPat: mFillPat = ReadPattern(); return;
      case opOvSize: mOvalSize = ReadPoint(); return;
      case opOrigin: Skip(4); return;
      case opTxSize: {
        int16_t s = S16();
        if (mPort != nullptr) TextSize(MapSize(s));
        return;
      }
      case opFgColor: case opBkColor: {
        int32_t c = int32_t(U32());
        if (mPort != nullptr) (op == opFgColor ? ForeColor : BackColor)(c);
        return;
      }
      case 0x0010: Skip(8); return;  // text ratio
      case opVersion: Skip(2); return;
      case 0x0012: case 0x0013: case 0x0014: ReadPixPat(op); return;
      case 0x0015: case 0x0016: Skip(2); return;
      case opRGBFgCol: case opRGBBkCol: {
        RGBColor c;
        c.red = U16();
        c.green = U16();
        c.blue = U16();
        if (mPort != nullptr) (op == opRGBFgCol ? RGBForeColor : RGBBackColor)(&c);
        return;
      }
      case 0x001D: case 0x001F: Skip(6); return;
      case opLine: {
        Point from = ReadPoint(), to = ReadPoint();
        DrawLine(from, to);
        return;
      }
      case opLineFrom: DrawLine(mPenLoc, ReadPoint()); return;
      case opShortLine: {
        Point from = ReadPoint();
        int dh = int8_t(U8()), dv = int8_t(U8());
        DrawLine(from, Point{int16_t(from.v + dv), int16_t(from.h + dh)});
        return;
      }
      case opShortLineFrom: {
        int dh = int8_t(U8()), dv = int8_t(U8());
        DrawLine(mPenLoc, Point{int16_t(mPenLoc.v + dv), int16_t(mPenLoc.h + dh)});
        return;
      }
      case opLongText:
        mTextLoc = ReadPoint();
        Text(U8());
        return;
      // The short text opcodes move on from where the last text began, by unsigned bytes.
      case opDHText:
        mTextLoc.h = int16_t(mTextLoc.h + U8());
        Text(U8());
        return;
      case opDVText:
        mTextLoc.v = int16_t(mTextLoc.v + U8());
        Text(U8());
        return;
      case opDHDVText:
        mTextLoc.h = int16_t(mTextLoc.h + U8());
        mTextLoc.v = int16_t(mTextLoc.v + U8());
        Text(U8());
        return;
      case opFontName: {
        size_t len = U16();
        Need(len);
        size_t end = mPos + len;
        if (len >= 3) {
          mNamedFontId = S16();
          size_t n = U8();
          if (mPos + n > end) Fail();
          std::string name(reinterpret_cast<const char*>(mData + mPos), n);
          mNamedFont = FontRegistry::Number(name);
        }
        mPos = end;
        return;
      }
      case opBitsRect: case opBitsRgn: case opPackBitsRect: case opPackBitsRgn:
      case opDirectBitsRect: case opDirectBitsRgn:
        ReadBits(op);
        return;
      case opShortComment: Skip(2); return;
      case opLongComment:
        Skip(2);
        Skip(U16());
        return;
      case opHeader: Skip(24); return;
      default: break;
    }
    // Reserved opcodes: their lengths are fixed by their number.
    if ((op >= 0x0024 && op <= 0x0027) || (op >= 0x002D && op <= 0x002F) ||
        (op >= 0x0092 && op <= 0x0097) || (op >= 0x009C && op <= 0x009F) ||
        (op >= 0x00A2 && op <= 0x00AF)) {
      Skip(U16());
    } else if (op >= 0x00B0 && op <= 0x00CF) {
    } else if ((op >= 0x00D0 && op <= 0x00FE) || op >= 0x8100) {
      Skip(U32());
    } else if (op >= 0x0100 && op <= 0x7FFF) {
      Skip(size_t(op >> 8) * 2);
    } else if (op >= 0x8000 && op <= 0x80FF) {
    } else {
      Fail();
    }
  }

  // A colour pattern opcode: the one-bit pattern is used, the colour pixels skipped.
  void ReadPixPat(uint16_t op) {
    uint16_t type = U16();
    Pattern p = ReadPattern();
    if (type == 1) {
      PixMap map = ReadPixMapHeader(false);
      CheckPixMap(map);
      ReadPixels(map, true, Sampling{});
    } else if (type == 2) {
      Skip(6);  // an RGB colour
    } else if (type != 0) {
      Fail();
    }
    if (mPort == nullptr) return;
    if (op == 0x0012) BackPat(&p);
    else if (op == 0x0013) PenPat(&p);
    else mFillPat = p;
  }

  // A pixel map or bitmap header and its colour table.
  struct PixMap {
    bool direct = false;
    size_t rowBytes = 0;
    Rect bounds;
    int w = 0, h = 0;
    int pixelSize = 1, cmpCount = 1, packType = 0;
    std::vector<QRgb> table = {qRgb(255, 255, 255), qRgb(0, 0, 0)};  // a bitmap's
  };

  PixMap ReadPixMapHeader(bool direct) {
    PixMap map;
    map.direct = direct;
    if (direct) Skip(4);  // base address
    uint16_t rb = U16();
    // The top bit of the row bytes tells a pixel map from a one-bit bitmap; the next is
    // reserved.
    bool pixmap = direct || (rb & 0x8000) != 0;
    map.rowBytes = rb & 0x3FFF;
    map.bounds = ReadRect();
    if (pixmap) {
      Skip(2);  // version
      map.packType = U16();
      Skip(4 + 4 + 4);  // pack size, resolutions
      Skip(2);          // pixel type
      map.pixelSize = U16();
      map.cmpCount = U16();
      Skip(2 + 4 + 4 + 4);  // component size, plane bytes, table, reserved
      if (!direct) {
        Skip(4);
        uint16_t flags = U16();
        int n = S16() + 1;
        if (n < 0 || n > 256) Fail();
        map.table.assign(256, qRgb(0, 0, 0));
        for (int i = 0; i < n; ++i) {
          int value = U16();
          int r = U16() >> 8, g = U16() >> 8, b = U16() >> 8;
          // A device table (top flag bit) lists its colours in order and its values mean
          // nothing; otherwise each entry names its own index.
          int index = (flags & 0x8000) != 0 ? i : value;
          if (index < 0 || index > 255) Fail();
          map.table[size_t(index)] = qRgb(r, g, b);
        }
      }
    }
    return map;
  }

  // Checks a header against the data that follow and settles how its rows are stored.
  void CheckPixMap(PixMap& map) {
    map.w = map.bounds.right - map.bounds.left;
    map.h = map.bounds.bottom - map.bounds.top;
    if (map.w <= 0 || map.h <= 0) Fail();
    bool okSize = map.direct ? (map.pixelSize == 16 || map.pixelSize == 32)
                             : (map.pixelSize == 1 || map.pixelSize == 2 || map.pixelSize == 4 ||
                                map.pixelSize == 8);
    if (!okSize) Fail();
    if (map.direct && map.pixelSize == 32 && map.cmpCount != 3 && map.cmpCount != 4) Fail();
    size_t minRow = (size_t(map.w) * size_t(map.pixelSize) + 7) / 8;
    if (map.rowBytes < minRow) Fail();
    // Every row takes at least one byte of data: this bounds the rows by the input.
    if (size_t(map.h) > Remaining() || int64_t(map.w) * map.h > (int64_t(1) << 26)) Fail();
    // Pack type 0 means the depth's usual packing: whole components planes (4) for 32
    // bits, pixel-sized runs (3) for 16 bits.
    if (map.pixelSize == 32 && map.packType == 0) map.packType = 4;
    if (map.pixelSize == 16 && map.packType == 0) map.packType = 3;
    if (map.rowBytes < 8) map.packType = 1;  // rows this short are never packed
  }

  // Which pixels of a map are kept as it is read: for each pixel of `shown` (local), the
  // map pixel under it (nearest-pixel scaling, as CopyImage takes it), -1 outside the map.
  // The image kept is no larger than what can show, however large the map or its
  // destination; an empty `shown` keeps nothing (the pixels are only checked).
  struct Sampling {
    QRect shown;
    std::vector<int> columns, rows;  // rows ascend where they are not -1
  };

  // Reads the rows of a map, keeping the sampled pixels in `kept` (shown's size).
  void ReadPixels(const PixMap& map, bool packedOp, const Sampling& sampling,
                  QImage* kept = nullptr) {
    const int w = map.w, pixelSize = map.pixelSize, packType = map.packType;
    const size_t rowBytes = map.rowBytes;
    bool packed = packedOp && packType != 1 && packType != 2;
    size_t unpackedRow = rowBytes;
    // 32-bit rows are packed as planes of one component each (alpha first when there are
    // four), or as three bytes a pixel without the unused byte (pack type 2).
    if (pixelSize == 32 && packType == 4) unpackedRow = size_t(w) * size_t(map.cmpCount);
    if (pixelSize == 32 && packType == 2) unpackedRow = size_t(w) * 3;
    int unit = pixelSize == 16 && packType == 3 ? 2 : 1;  // 16-bit runs repeat whole pixels
    std::vector<uint8_t> row(unpackedRow);
    auto pixel = [&](int x) -> QRgb {
      if (pixelSize == 32) {
        if (packType == 4) {
          size_t base = map.cmpCount == 4 ? size_t(w) : 0;
          return qRgb(row[base + size_t(x)], row[base + size_t(w + x)],
                      row[base + size_t(2 * w + x)]);
        }
        if (packType == 2)
          return qRgb(row[size_t(3 * x)], row[size_t(3 * x + 1)], row[size_t(3 * x + 2)]);
        return qRgb(row[size_t(4 * x + 1)], row[size_t(4 * x + 2)], row[size_t(4 * x + 3)]);
      }
      if (pixelSize == 16) {
        // 5-5-5: each component widened by repeating its top bits, so that 31 is 255.
        uint16_t v = uint16_t(row[size_t(2 * x)] << 8 | row[size_t(2 * x + 1)]);
        int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return qRgb(r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
      }
      // Indexed pixels fill each byte from its top bit down.
      int perByte = 8 / pixelSize;
      int byte = row[size_t(x / perByte)];
      int shift = 8 - pixelSize * (x % perByte + 1);
      int index = (byte >> shift) & ((1 << pixelSize) - 1);
      return index < int(map.table.size()) ? map.table[size_t(index)] : qRgb(0, 0, 0);
    };
    size_t next = 0;  // the next kept row
    for (int y = 0; y < map.h; ++y) {
      if (packed) {
        // Packed rows of more than 250 bytes may pack to more than 255: their byte count
        // takes two bytes.
        size_t count = rowBytes > 250 ? U16() : U8();
        Need(count);
        UnpackBits(mData + mPos, count, row.data(), unpackedRow, unit);
        mPos += count;
      } else {
        Need(unpackedRow);
        std::memcpy(row.data(), mData + mPos, unpackedRow);
        mPos += unpackedRow;
      }
      if (kept == nullptr) continue;
      while (next < sampling.rows.size() && sampling.rows[next] < y) ++next;
      for (; next < sampling.rows.size() && sampling.rows[next] == y; ++next) {
        QRgb* o = reinterpret_cast<QRgb*>(kept->scanLine(int(next)));
        for (size_t i = 0; i < sampling.columns.size(); ++i)
          if (sampling.columns[i] >= 0) o[i] = pixel(sampling.columns[i]);
      }
    }
  }

  void ReadBits(uint16_t op) {
    bool direct = op == opDirectBitsRect || op == opDirectBitsRgn;
    bool withMask = op == opBitsRgn || op == opPackBitsRgn || op == opDirectBitsRgn;
    bool packedOp = op != opBitsRect && op != opBitsRgn;
    PixMap map = ReadPixMapHeader(direct);
    Rect src = ReadRect(), dst = ReadRect();
    int16_t mode = S16();
    QRegion mask;
    if (withMask) mask = ReadRegion();
    CheckPixMap(map);
    OffsetRect(src, -map.bounds.left, -map.bounds.top);  // the source rectangle, in the map
    QRect srcQ = ToQRect(src), dstQ = ToQRect(MapRect(dst));
    QRegion mapped = withMask ? MapRegion(mask) : QRegion(dstQ);
    Sampling sampling;
    if (mPort != nullptr && !srcQ.isEmpty() && !dstQ.isEmpty())
      sampling.shown = dstQ.intersected(qd::DrawReach(*mPort)).intersected(mapped.boundingRect());
    if (sampling.shown.isEmpty()) {
      ReadPixels(map, packedOp, sampling);
      return;
    }
    // The pixels are taken where CopyImage would take them from the whole map, so what
    // shows is the same; only the part of the map that shows is kept.
    const QRect& shown = sampling.shown;
    QRect inside;  // the shown pixels whose map pixel lies in the map
    for (int x = shown.left(); x <= shown.right(); ++x) {
      int sx = srcQ.left() + qd::SampleIndex(x - dstQ.left(), srcQ.width(), dstQ.width());
      bool in = sx >= 0 && sx < map.w;
      sampling.columns.push_back(in ? sx : -1);
      if (in) inside |= QRect(x, shown.top(), 1, 1);
    }
    QRect insideRows;
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
      int sy = srcQ.top() + qd::SampleIndex(y - dstQ.top(), srcQ.height(), dstQ.height());
      bool in = sy >= 0 && sy < map.h;
      sampling.rows.push_back(in ? sy : -1);
      if (in) insideRows |= QRect(shown.left(), y, 1, 1);
    }
    QImage kept(shown.size(), QImage::Format_RGB32);
    if (kept.isNull()) throw std::bad_alloc();
    kept.fill(Qt::white);
    ReadPixels(map, packedOp, sampling, &kept);
    inside = QRect(inside.left(), insideRows.top(), inside.width(), insideRows.height());
    QRegion where = mapped.intersected(inside);
    qd::CopyImage(kept, kept.rect(), *mPort, FromQRect(shown), mode & 0x7F, &where);
  }

  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 2;  // after the size word, which is not trusted
  LPort* mPort;
  Rect mDst;
  int mShowLimit;  // the destination's larger extent: no text or pen size exceeds it
  Rect mFrame;
  QRegion mSavedClip;
  QRect mRegionReach;  // frame coordinates; empty while only checking: no region is built
  Point mPenLoc, mTextLoc;
  Point mPenSize{1, 1};
  Point mOvalSize;
  Pattern mFillPat = kBlackPattern;
  Rect mLastRect;
  MacPolygon mLastPoly;
  QRegion mLastRgn;
  int16_t mNamedFont = 0, mNamedFontId = 0;
};

}  // namespace

OSErr RunPicture(const uint8_t* data, size_t size, LPort* port, const Rect& dst) {
  if (data == nullptr || size < 12) return paramErr;
  try {
    PictureReader(data, size, port, dst).Run();
  } catch (const BadPicture&) {
    return paramErr;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

}  // namespace pict
