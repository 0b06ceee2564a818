// The picture reader: checks a picture and plays it into a port.
#include <cstring>
#include <optional>
#include <string>

#include "platform/fonts.h"
#include "platform/picture_format.h"
#include "platform/pictures.h"
#include "platform/port.h"
#include "platform/quickdraw.h"

namespace pict {

namespace {

// Walks the opcodes of a picture; with a port it also draws them there.
class PictureReader {
 public:
  PictureReader(const uint8_t* data, size_t size, LPort* port, const Rect& dst)
      : mData(data), mSize(size), mPort(port), mDst(dst) {}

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
    std::optional<QRegion> r = DecodeRegion(mData + mPos, size);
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
  int MapH(int h) const {
    int fw = mFrame.Width(), dw = mDst.Width();
    return mDst.left + int((int64_t(h - mFrame.left) * dw) / fw);
  }
  int MapV(int v) const {
    int fh = mFrame.Height(), dh = mDst.Height();
    return mDst.top + int((int64_t(v - mFrame.top) * dh) / fh);
  }
  Point MapPoint(Point p) const { return Point{int16_t(MapV(p.v)), int16_t(MapH(p.h))}; }
  Rect MapRect(const Rect& r) const {
    return MakeRect(MapH(r.left), MapV(r.top), MapH(r.right), MapV(r.bottom));
  }
  bool Scaled() const {
    return mFrame.Width() != mDst.Width() || mFrame.Height() != mDst.Height();
  }
  QRegion MapRegion(const QRegion& rgn) const {
    if (!Scaled()) return rgn.translated(mDst.left - mFrame.left, mDst.top - mFrame.top);
    QRegion out;
    for (const QRect& r : rgn)
      out = out.united(ToQRect(MapRect(MakeRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1))));
    return out;
  }
  int16_t MapSize(int16_t size) const {
    if (!Scaled()) return size;
    int s = size == 0 ? kDefaultFontSize : size;
    return int16_t(std::max(1, int((int64_t(s) * mDst.Height()) / mFrame.Height())));
  }

  void StartPlaying() {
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
  void PenSizeScaled() {
    int w = mPenSize.h, h = mPenSize.v;
    if (Scaled()) {
      w = w <= 0 ? 0 : std::max(1, int(int64_t(w) * mDst.Width() / mFrame.Width()));
      h = h <= 0 ? 0 : std::max(1, int(int64_t(h) * mDst.Height() / mFrame.Height()));
    }
    PenSize(int16_t(w), int16_t(h));
  }

  void Shape(int kind, int verb, const Rect* r, const MacPolygon* poly, const QRegion* rgn,
             int16_t start = 0, int16_t arc = 0) {
    if (mPort == nullptr || verb > 4) return;  // verbs 5-7 are reserved: nothing drawn
    const Pattern* fill = &mFillPat;
    Rect m = r != nullptr ? MapRect(*r) : Rect{};
    int ow = Scaled() ? int(int64_t(mOvalSize.h) * mDst.Width() / mFrame.Width()) : mOvalSize.h;
    int oh = Scaled() ? int(int64_t(mOvalSize.v) * mDst.Height() / mFrame.Height()) : mOvalSize.v;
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
      QImage skipped;
      ReadPixMapAndData(false, true, false, &skipped, nullptr, nullptr, nullptr);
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

  // Reads a pixel map or bitmap header, its colour table, and (for pixel opcodes) the
  // rectangles and mode, then the pixels, into an RGB32 image.
  void ReadPixMapAndData(bool direct, bool packedOp, bool withRects, QImage* image,
                         Rect* srcRect, Rect* dstRect, int16_t* mode, QRegion* mask = nullptr,
                         bool withMask = false) {
    if (direct) Skip(4);  // base address
    uint16_t rb = U16();
    bool pixmap = direct || (rb & 0x8000) != 0;
    size_t rowBytes = rb & 0x3FFF;
    Rect bounds = ReadRect();
    int pixelSize = 1, cmpCount = 1, packType = 0;
    std::vector<QRgb> table = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    if (pixmap) {
      Skip(2);  // version
      packType = U16();
      Skip(4 + 4 + 4);  // pack size, resolutions
      Skip(2);          // pixel type
      pixelSize = U16();
      cmpCount = U16();
      Skip(2 + 4 + 4 + 4);  // component size, plane bytes, table, reserved
      if (!direct) {
        Skip(4);
        uint16_t flags = U16();
        int n = S16() + 1;
        if (n < 0 || n > 256) Fail();
        table.assign(256, qRgb(0, 0, 0));
        for (int i = 0; i < n; ++i) {
          int value = U16();
          int r = U16() >> 8, g = U16() >> 8, b = U16() >> 8;
          int index = (flags & 0x8000) != 0 ? i : value;
          if (index < 0 || index > 255) Fail();
          table[size_t(index)] = qRgb(r, g, b);
        }
      }
    }
    if (withRects) {
      *srcRect = ReadRect();
      *dstRect = ReadRect();
      *mode = S16();
      if (withMask) *mask = ReadRegion();
    }
    int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    if (w <= 0 || h <= 0) Fail();
    bool okSize = direct ? (pixelSize == 16 || pixelSize == 32)
                         : (pixelSize == 1 || pixelSize == 2 || pixelSize == 4 || pixelSize == 8);
    if (!okSize) Fail();
    if (direct && pixelSize == 32 && cmpCount != 3 && cmpCount != 4) Fail();
    size_t minRow = (size_t(w) * size_t(pixelSize) + 7) / 8;
    if (rowBytes < minRow) Fail();
    // Every row takes at least one byte of data: this bounds the image by the input.
    if (size_t(h) > Remaining() || int64_t(w) * h > (int64_t(1) << 26)) Fail();
    if (pixelSize == 32 && packType == 0) packType = 4;
    if (pixelSize == 16 && packType == 0) packType = 3;
    if (rowBytes < 8) packType = 1;  // rows this short are never packed
    bool packed = packedOp && packType != 1 && packType != 2;
    size_t unpackedRow = rowBytes;
    if (pixelSize == 32 && packType == 4) unpackedRow = size_t(w) * size_t(cmpCount);
    if (pixelSize == 32 && packType == 2) unpackedRow = size_t(w) * 3;
    int unit = pixelSize == 16 && packType == 3 ? 2 : 1;
    std::vector<uint8_t> row(unpackedRow);
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
      if (packed) {
        size_t count = rowBytes > 250 ? U16() : U8();
        Need(count);
        UnpackBits(mData + mPos, count, row.data(), unpackedRow, unit);
        mPos += count;
      } else {
        Need(unpackedRow);
        std::memcpy(row.data(), mData + mPos, unpackedRow);
        mPos += unpackedRow;
      }
      QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < w; ++x) {
        if (pixelSize == 32) {
          if (packType == 4) {
            size_t base = cmpCount == 4 ? size_t(w) : 0;
            o[x] = qRgb(row[base + size_t(x)], row[base + size_t(w + x)], row[base + size_t(2 * w + x)]);
          } else if (packType == 2) {
            o[x] = qRgb(row[size_t(3 * x)], row[size_t(3 * x + 1)], row[size_t(3 * x + 2)]);
          } else {
            o[x] = qRgb(row[size_t(4 * x + 1)], row[size_t(4 * x + 2)], row[size_t(4 * x + 3)]);
          }
        } else if (pixelSize == 16) {
          uint16_t v = uint16_t(row[size_t(2 * x)] << 8 | row[size_t(2 * x + 1)]);
          int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
          o[x] = qRgb(r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2);
        } else {
          int perByte = 8 / pixelSize;
          int byte = row[size_t(x / perByte)];
          int shift = 8 - pixelSize * (x % perByte + 1);
          int index = (byte >> shift) & ((1 << pixelSize) - 1);
          o[x] = index < int(table.size()) ? table[size_t(index)] : qRgb(0, 0, 0);
        }
      }
    }
    if (srcRect != nullptr) OffsetRect(*srcRect, -bounds.left, -bounds.top);
    *image = out;
  }

  void ReadBits(uint16_t op) {
    bool direct = op == opDirectBitsRect || op == opDirectBitsRgn;
    bool withMask = op == opBitsRgn || op == opPackBitsRgn || op == opDirectBitsRgn;
    bool packedOp = op != opBitsRect && op != opBitsRgn;
    QImage image;
    Rect src, dst;
    int16_t mode = srcCopy;
    QRegion mask;
    ReadPixMapAndData(direct, packedOp, true, &image, &src, &dst, &mode, &mask, withMask);
    if (mPort == nullptr) return;
    QRegion mapped = MapRegion(mask);
    qd::CopyImage(image, ToQRect(src), *mPort, MapRect(dst), mode & 0x7F,
                  withMask ? &mapped : nullptr);
  }

  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 2;  // after the size word, which is not trusted
  LPort* mPort;
  Rect mDst;
  Rect mFrame;
  QRegion mSavedClip;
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
