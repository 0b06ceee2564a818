// Picture recording, the picture reader and player, picture files.
#include "platform/pictures.h"

#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "platform/fonts.h"
#include "platform/pixels.h"
#include "platform/port.h"
#include "platform/quickdraw.h"

namespace {

OSErr sQDError = noErr;

// Opcodes written and read.
enum : uint16_t {
  opNOP = 0x0000,
  opClip = 0x0001,
  opBkPat = 0x0002,
  opTxFont = 0x0003,
  opTxFace = 0x0004,
  opTxMode = 0x0005,
  opPnSize = 0x0007,
  opPnMode = 0x0008,
  opPnPat = 0x0009,
  opFillPat = 0x000A,
  opOvSize = 0x000B,
  opOrigin = 0x000C,
  opTxSize = 0x000D,
  opFgColor = 0x000E,
  opBkColor = 0x000F,
  opVersion = 0x0011,
  opRGBFgCol = 0x001A,
  opRGBBkCol = 0x001B,
  opDefHilite = 0x001E,
  opLine = 0x0020,
  opLineFrom = 0x0021,
  opShortLine = 0x0022,
  opShortLineFrom = 0x0023,
  opLongText = 0x0028,
  opDHText = 0x0029,
  opDVText = 0x002A,
  opDHDVText = 0x002B,
  opFontName = 0x002C,
  opFrameRect = 0x0030,
  opFrameRRect = 0x0040,
  opFrameOval = 0x0050,
  opFrameArc = 0x0060,
  opFramePoly = 0x0070,
  opFrameRgn = 0x0080,
  opBitsRect = 0x0090,
  opBitsRgn = 0x0091,
  opPackBitsRect = 0x0098,
  opPackBitsRgn = 0x0099,
  opDirectBitsRect = 0x009A,
  opDirectBitsRgn = 0x009B,
  opShortComment = 0x00A0,
  opLongComment = 0x00A1,
  opEndPic = 0x00FF,
  opHeader = 0x0C00,
};

// --- Packing ---------------------------------------------------------------------------

void PackBits(const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(1 - int(run)));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    size_t start = i;
    size_t lit = 0;
    while (i < n && lit < 128) {
      if (i + 1 < n && in[i + 1] == in[i]) break;
      ++i;
      ++lit;
    }
    if (lit == 0) {  // a pair at the very start of a literal run: take one byte
      ++i;
      lit = 1;
    }
    out.push_back(uint8_t(lit - 1));
    out.insert(out.end(), in + start, in + start + lit);
  }
}

struct BadPicture {};

// Unpacks `unit`-byte PackBits data into exactly `want` bytes.
void UnpackBits(const uint8_t* in, size_t n, uint8_t* out, size_t want, int unit) {
  size_t i = 0, o = 0;
  while (i < n && o < want) {
    int flag = int8_t(in[i++]);
    if (flag == -128) continue;
    if (flag >= 0) {
      size_t len = size_t(flag + 1) * size_t(unit);
      if (i + len > n || o + len > want) throw BadPicture{};
      std::memcpy(out + o, in + i, len);
      i += len;
      o += len;
    } else {
      size_t count = size_t(1 - flag);
      if (i + size_t(unit) > n || o + count * size_t(unit) > want) throw BadPicture{};
      for (size_t k = 0; k < count; ++k) std::memcpy(out + o + k * size_t(unit), in + i, size_t(unit));
      i += size_t(unit);
      o += count * size_t(unit);
    }
  }
  if (o != want) throw BadPicture{};
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

}  // namespace

// --- Regions ---------------------------------------------------------------------------

std::vector<uint8_t> EncodeRegion(const QRegion& region) {
  std::vector<uint8_t> out(10, 0);
  QRect box = region.boundingRect();
  auto putRect = [&](size_t at, int t, int l, int b, int r) {
    int v[4] = {t, l, b, r};
    for (int i = 0; i < 4; ++i) {
      out[at + size_t(2 * i)] = uint8_t(uint16_t(v[i]) >> 8);
      out[at + size_t(2 * i) + 1] = uint8_t(v[i]);
    }
  };
  if (!region.isEmpty()) putRect(2, box.top(), box.left(), box.bottom() + 1, box.right() + 1);
  if (region.rectCount() > 1) {
    // Bands: the span edges of each row, emitted where they change.
    std::vector<std::pair<int, std::vector<int>>> rows;  // y, edges from y on
    int prevBottom = INT32_MIN;
    std::vector<QRect> rects(region.begin(), region.end());
    for (size_t i = 0; i < rects.size();) {
      int top = rects[i].top(), bottom = rects[i].bottom() + 1;
      std::vector<int> edges;
      for (; i < rects.size() && rects[i].top() == top; ++i) {
        edges.push_back(rects[i].left());
        edges.push_back(rects[i].right() + 1);
      }
      if (prevBottom != INT32_MIN && top > prevBottom) rows.push_back({prevBottom, {}});
      rows.push_back({top, edges});
      prevBottom = bottom;
    }
    rows.push_back({prevBottom, {}});
    std::vector<int> prev;
    for (auto& [y, edges] : rows) {
      std::vector<int> diff;
      std::set_symmetric_difference(prev.begin(), prev.end(), edges.begin(), edges.end(),
                                    std::back_inserter(diff));
      if (!diff.empty()) {
        PutU16(out, uint16_t(y));
        for (int x : diff) PutU16(out, uint16_t(x));
        PutU16(out, 0x7FFF);
      }
      prev = edges;
    }
    PutU16(out, 0x7FFF);
  }
  out[0] = uint8_t(out.size() >> 8);
  out[1] = uint8_t(out.size());
  return out;
}

std::optional<QRegion> DecodeRegion(const uint8_t* data, size_t size) {
  auto s16 = [&](size_t at) { return int16_t(uint16_t(data[at] << 8 | data[at + 1])); };
  if (size < 10) return std::nullopt;
  size_t rgnSize = uint16_t(s16(0));
  if (rgnSize < 10 || rgnSize > size || rgnSize % 2 != 0) return std::nullopt;
  int top = s16(2), left = s16(4), bottom = s16(6), right = s16(8);
  if (rgnSize == 10) {
    if (bottom <= top || right <= left) return QRegion();
    return QRegion(left, top, right - left, bottom - top);
  }
  std::set<int> current;
  std::vector<QRect> rects;
  int lineY = 0;
  bool haveLine = false;
  size_t at = 10;
  auto emitSpans = [&](int untilY) {
    if (!haveLine || untilY <= lineY) return;
    for (auto it = current.begin(); it != current.end();) {
      int x0 = *it++;
      if (it == current.end()) break;
      int x1 = *it++;
      rects.emplace_back(x0, lineY, x1 - x0, untilY - lineY);
    }
  };
  for (;;) {
    if (at + 2 > rgnSize) return std::nullopt;
    int v = s16(at);
    at += 2;
    if (v == 0x7FFF) break;
    if (haveLine && v < lineY) return std::nullopt;
    emitSpans(v);
    for (;;) {
      if (at + 2 > rgnSize) return std::nullopt;
      int h = s16(at);
      at += 2;
      if (h == 0x7FFF) break;
      if (!current.erase(h)) current.insert(h);
    }
    lineY = v;
    haveLine = true;
  }
  QRegion result;
  for (const QRect& r : rects) result = result.united(r);  // bands arrive top-down
  return result.intersected(QRect(left, top, std::max(0, right - left), std::max(0, bottom - top)));
}

// --- Recording -------------------------------------------------------------------------

QDPictureRecorder::QDPictureRecorder(PicHandle picture, const OpenCPicParams& params)
    : mPicture(picture), mFrame(params.srcRect) {
  U16(0);
  WriteRect(mFrame);
  Op(opVersion);
  U16(0x02FF);
  Op(opHeader);
  U16(uint16_t(params.version));
  U16(uint16_t(params.reserved1));
  U32(uint32_t(params.hRes));
  U32(uint32_t(params.vRes));
  WriteRect(mFrame);
  U32(uint32_t(params.reserved2));
  Op(opDefHilite);
}

void QDPictureRecorder::Finish() {
  Op(opEndPic);
  mOut[0] = uint8_t(mOut.size() >> 8);
  mOut[1] = uint8_t(mOut.size());
  if (mPicture != nullptr) mPicture->data = std::move(mOut);
  mOut.clear();
}

void QDPictureRecorder::Op(uint16_t op) {
  Align();
  U16(op);
}
void QDPictureRecorder::U16(uint16_t v) { PutU16(mOut, v); }
void QDPictureRecorder::U32(uint32_t v) {
  U16(uint16_t(v >> 16));
  U16(uint16_t(v));
}
void QDPictureRecorder::WriteRect(const Rect& r) {
  U16(uint16_t(r.top));
  U16(uint16_t(r.left));
  U16(uint16_t(r.bottom));
  U16(uint16_t(r.right));
}
void QDPictureRecorder::WritePoint(Point p) {
  U16(uint16_t(p.v));
  U16(uint16_t(p.h));
}
void QDPictureRecorder::Align() {
  if (mOut.size() % 2 != 0) U8(0);
}

void QDPictureRecorder::SyncCommon(const LPort& port) {
  QRegion clip = qd::PortToLocalRegion(port, port.GetClip()).intersected(ToQRect(mFrame));
  if (!mClip || mClip->xored(clip).isEmpty() == false) {
    Op(opClip);
    std::vector<uint8_t> rgn = EncodeRegion(clip);
    mOut.insert(mOut.end(), rgn.begin(), rgn.end());
    mClip = clip;
  }
  RGBColor fore = FromQColor(port.GetForeColor()), back = FromQColor(port.GetBackColor());
  if (mFore != fore) {
    Op(opRGBFgCol);
    U16(fore.red);
    U16(fore.green);
    U16(fore.blue);
    mFore = fore;
  }
  if (mBack != back) {
    Op(opRGBBkCol);
    U16(back.red);
    U16(back.green);
    U16(back.blue);
    mBack = back;
  }
  if (mBkPat != port.State().bkPat) {
    Op(opBkPat);
    for (uint8_t b : port.State().bkPat.pat) U8(b);
    mBkPat = port.State().bkPat;
  }
}

void QDPictureRecorder::SyncPen(const LPort& port) {
  SyncCommon(port);
  const PenState& pen = port.State().pen;
  if (mPenSize != pen.pnSize) {
    Op(opPnSize);
    WritePoint(pen.pnSize);
    mPenSize = pen.pnSize;
  }
  if (mPenMode != pen.pnMode) {
    Op(opPnMode);
    U16(uint16_t(pen.pnMode));
    mPenMode = pen.pnMode;
  }
  if (mPenPat != pen.pnPat) {
    Op(opPnPat);
    for (uint8_t b : pen.pnPat.pat) U8(b);
    mPenPat = pen.pnPat;
  }
}

void QDPictureRecorder::SyncFill(const Pattern* pattern) {
  Pattern p = pattern != nullptr ? *pattern : kBlackPattern;
  if (mFillPat != p) {
    Op(opFillPat);
    for (uint8_t b : p.pat) U8(b);
    mFillPat = p;
  }
}

void QDPictureRecorder::SyncText(const LPort& port) {
  SyncCommon(port);
  const QDPortState& st = port.State();
  if (mTxFont != st.txFont) {
    std::string name = FontRegistry::Name(st.txFont).substr(0, 255);
    Op(opFontName);
    U16(uint16_t(3 + name.size()));
    U16(uint16_t(st.txFont));
    U8(uint8_t(name.size()));
    for (char c : name) U8(uint8_t(c));
    Op(opTxFont);
    U16(uint16_t(st.txFont));
    mTxFont = st.txFont;
  }
  if (mTxFace != st.txFace) {
    Op(opTxFace);
    U8(uint8_t(st.txFace));
    mTxFace = st.txFace;
  }
  if (mTxMode != st.txMode) {
    Op(opTxMode);
    U16(uint16_t(st.txMode));
    mTxMode = st.txMode;
  }
  if (mTxSize != st.txSize) {
    Op(opTxSize);
    U16(uint16_t(st.txSize));
    mTxSize = st.txSize;
  }
}

void QDPictureRecorder::Line(const LPort& port, Point from, Point to) {
  SyncPen(port);
  Op(opLine);
  WritePoint(from);
  WritePoint(to);
}

void QDPictureRecorder::RectOp(const LPort& port, int verb, const Rect& r, const Pattern* p) {
  SyncPen(port);
  if (verb == 4) SyncFill(p);
  Op(uint16_t(opFrameRect + verb));
  WriteRect(r);
}

void QDPictureRecorder::OvalOp(const LPort& port, int verb, const Rect& r, const Pattern* p) {
  SyncPen(port);
  if (verb == 4) SyncFill(p);
  Op(uint16_t(opFrameOval + verb));
  WriteRect(r);
}

void QDPictureRecorder::RoundRectOp(const LPort& port, int verb, const Rect& r, int16_t ow,
                                    int16_t oh, const Pattern* p) {
  SyncPen(port);
  if (verb == 4) SyncFill(p);
  Point size{oh, ow};
  if (mOvalSize != size) {
    Op(opOvSize);
    WritePoint(size);
    mOvalSize = size;
  }
  Op(uint16_t(opFrameRRect + verb));
  WriteRect(r);
}

void QDPictureRecorder::ArcOp(const LPort& port, int verb, const Rect& r, int16_t start,
                              int16_t arc, const Pattern* p) {
  SyncPen(port);
  if (verb == 4) SyncFill(p);
  Op(uint16_t(opFrameArc + verb));
  WriteRect(r);
  U16(uint16_t(start));
  U16(uint16_t(arc));
}

void QDPictureRecorder::PolyOp(const LPort& port, int verb, const MacPolygon& poly,
                               const Pattern* p) {
  if (poly.points.size() > 8000) return;  // beyond the 16-bit size word
  SyncPen(port);
  if (verb == 4) SyncFill(p);
  Op(uint16_t(opFramePoly + verb));
  U16(uint16_t(10 + 4 * poly.points.size()));
  WriteRect(poly.polyBBox);
  for (const Point& pt : poly.points) WritePoint(pt);
}

void QDPictureRecorder::RgnOp(const LPort& port, int verb, const QRegion& region,
                              const Pattern* p) {
  std::vector<uint8_t> rgn = EncodeRegion(region);
  if (rgn.size() > 0xFFFF) return;
  SyncPen(port);
  if (verb == 4) SyncFill(p);
  Op(uint16_t(opFrameRgn + verb));
  mOut.insert(mOut.end(), rgn.begin(), rgn.end());
}

void QDPictureRecorder::Text(const LPort& port, Point location, const uint8_t* bytes,
                             size_t count) {
  SyncText(port);
  // At most 255 bytes an opcode; each further piece starts where the previous ended.
  size_t done = 0;
  while (done < count) {
    size_t n = std::min<size_t>(255, count - done);
    Op(opLongText);
    WritePoint(location);
    U8(uint8_t(n));
    mOut.insert(mOut.end(), bytes + done, bytes + done + n);
    location.h = int16_t(location.h + TextWidth(bytes + done, 0, int16_t(n)));
    done += n;
  }
}

void QDPictureRecorder::PixelsOp(const LPort& port, const QImage& rgb, const Rect& dst,
                                 int16_t mode, const QRegion* mask) {
  int w = rgb.width(), h = rgb.height();
  if (w <= 0 || h <= 0 || w > 0x3FFF / 4) return;  // beyond the row-bytes field
  SyncCommon(port);
  std::vector<uint8_t> rgnBytes;
  if (mask != nullptr) {
    rgnBytes = EncodeRegion(*mask);
    if (rgnBytes.size() > 0xFFFF) return;
  }
  Op(mask != nullptr ? opDirectBitsRgn : opDirectBitsRect);
  U32(0x000000FF);
  int rowBytes = w * 4;
  U16(uint16_t(rowBytes | 0x8000));
  Rect bounds = MakeRect(0, 0, w, h);
  WriteRect(bounds);
  U16(0);          // version
  U16(4);          // pack type: each component's plane packed
  U32(0);          // pack size
  U32(0x00480000);
  U32(0x00480000);
  U16(16);         // direct pixels
  U16(32);         // pixel size
  U16(3);          // components
  U16(8);          // component size
  U32(0);
  U32(0);
  U32(0);
  WriteRect(bounds);
  WriteRect(dst);
  U16(uint16_t(mode));
  if (mask != nullptr) mOut.insert(mOut.end(), rgnBytes.begin(), rgnBytes.end());
  std::vector<uint8_t> planes(size_t(w) * 3), packed;
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    if (rowBytes < 8) {
      for (int x = 0; x < w; ++x) {
        U8(0);
        U8(uint8_t(qRed(row[x])));
        U8(uint8_t(qGreen(row[x])));
        U8(uint8_t(qBlue(row[x])));
      }
      continue;
    }
    for (int x = 0; x < w; ++x) {
      planes[size_t(x)] = uint8_t(qRed(row[x]));
      planes[size_t(w + x)] = uint8_t(qGreen(row[x]));
      planes[size_t(2 * w + x)] = uint8_t(qBlue(row[x]));
    }
    packed.clear();
    PackBits(planes.data(), planes.size(), packed);
    if (rowBytes > 250) U16(uint16_t(packed.size()));
    else U8(uint8_t(packed.size()));
    mOut.insert(mOut.end(), packed.begin(), packed.end());
  }
}

// --- Reading and playing ---------------------------------------------------------------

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

}  // namespace

// --- The public calls ------------------------------------------------------------------

PicHandle OpenCPicture(const OpenCPicParams* params) {
  LPort* port = LPort::GetCurrent();
  if (port == nullptr || port->Recorder() != nullptr || params == nullptr) return nullptr;
  auto* picture = new MacPicture;
  port->SetRecorder(std::make_unique<QDPictureRecorder>(picture, *params));
  HidePen();
  return picture;
}

PicHandle OpenPicture(const Rect& frame) {
  OpenCPicParams params;
  params.srcRect = frame;
  return OpenCPicture(&params);
}

void ClosePicture() {
  LPort* port = LPort::GetCurrent();
  if (port == nullptr || port->Recorder() == nullptr) return;
  std::unique_ptr<QDPictureRecorder> rec = port->TakeRecorder();
  rec->Finish();
  ShowPen();
}

void KillPicture(PicHandle picture) { delete picture; }

OSErr QDError() { return sQDError; }

OSErr DrawPictureData(const uint8_t* data, size_t size, const Rect& dst) {
  LPort* port = LPort::GetCurrent();
  if (port == nullptr) return paramErr;
  OSErr e = RunPicture(data, size, nullptr, dst);  // check everything before drawing
  if (e != noErr || EmptyRect(dst)) return e;
  StColorState colours;
  StPenState pen;
  StTextState text;
  StClipRgnState clip;
  QDPortState saved = port->State();
  e = RunPicture(data, size, port, dst);
  port->State() = saved;
  return e;
}

void DrawPicture(PicHandle picture, const Rect& dst) {
  if (picture == nullptr) {
    sQDError = paramErr;
    return;
  }
  sQDError = DrawPictureData(picture->data.data(), picture->data.size(), dst);
}

OSErr QDGetPictureBounds(PicHandle picture, Rect* bounds) {
  *bounds = Rect{};
  if (picture == nullptr || picture->data.size() < 10) return paramErr;
  const uint8_t* d = picture->data.data();
  auto s16 = [&](int at) { return int16_t(uint16_t(d[at] << 8 | d[at + 1])); };
  *bounds = Rect{s16(2), s16(4), s16(6), s16(8)};
  return noErr;
}

size_t GetHandleSize(PicHandle picture) { return picture == nullptr ? 0 : picture->data.size(); }

OSErr ValidatePictureData(const uint8_t* data, size_t size) {
  return RunPicture(data, size, nullptr, Rect{});
}

PicHandle NewPictureFromData(const uint8_t* data, size_t size, OSErr* error) {
  OSErr e = ValidatePictureData(data, size);
  if (error != nullptr) *error = e;
  if (e != noErr) return nullptr;
  auto* picture = new MacPicture;
  picture->data.assign(data, data + size);
  return picture;
}

OSErr WritePICTFile(const std::string& path, PicHandle picture) {
  if (picture == nullptr) return paramErr;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return ioErr;
  static const uint8_t header[512] = {};
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
            std::fwrite(picture->data.data(), 1, picture->data.size(), f) == picture->data.size();
  if (std::fclose(f) != 0) ok = false;
  return ok ? noErr : ioErr;
}

PicHandle ReadPICTFile(const std::string& path, OSErr* error) {
  auto fail = [&](OSErr e) -> PicHandle {
    if (error != nullptr) *error = e;
    return nullptr;
  };
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return fail(fnfErr);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) return fail(ioErr);
  if (bytes.size() <= 512) return fail(paramErr);
  return NewPictureFromData(bytes.data() + 512, bytes.size() - 512, error);
}

QImage PictureToImage(PicHandle picture, OSErr* error) {
  Rect frame;
  OSErr e = QDGetPictureBounds(picture, &frame);
  if (e == noErr) e = ValidatePictureData(picture->data.data(), picture->data.size());
  if (e == noErr && (EmptyRect(frame) || int64_t(frame.Width()) * frame.Height() > (1 << 26))) e = paramErr;
  if (error != nullptr) *error = e;
  if (e != noErr) return {};
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, frame) != noErr) {
    if (error != nullptr) *error = memFullErr;
    return {};
  }
  {
    StGWorldSaver saver;
    SetGWorld(world, nullptr);
    DrawPicture(picture, frame);
  }
  QImage image = world->Image().copy();
  DisposeGWorld(world);
  return image;
}

PicHandle PictureFromImage(const QImage& image) {
  if (image.isNull() || image.width() > 0x3FFF / 4 || image.height() > 32767) return nullptr;
  QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  Rect frame = MakeRect(0, 0, rgb.width(), rgb.height());
  OpenCPicParams params;
  params.srcRect = frame;
  auto* picture = new MacPicture;
  QDPictureRecorder rec(picture, params);
  LPort scratch(1, 1, 32);
  rec.PixelsOp(scratch, rgb, frame, srcCopy, nullptr);
  rec.Finish();
  return picture;
}
