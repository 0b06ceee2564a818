// Recording the drawing calls of a port as picture opcodes.
#include <algorithm>

#include "platform/fonts.h"
#include "platform/picture_opcodes.h"
#include "platform/pictures.h"
#include "platform/port.h"
#include "platform/quickdraw.h"

using namespace pict;

// --- Recording -------------------------------------------------------------------------

// A picture begins with its size word (only the low 16 bits of the size, which is why the
// reader never trusts it), its frame, the version 2 opcode, and the extended header that
// repeats the frame with the resolution.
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
// Opcodes start at even offsets; data of odd length are followed by a pad byte.
void QDPictureRecorder::Align() {
  if (mOut.size() % 2 != 0) U8(0);
}

// Only the state a drawing depends on is written, and only when it changed since it was
// last written. The clip is kept to the frame: nothing outside the frame ever plays back.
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
    // The font goes by name before its number: the numbers of installed fonts are given
    // out as they are first asked for, and differ from one machine to the next.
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

// Pixels go as 32-bit direct pixels, each row packed as three planes (red, green, blue);
// the row bytes field holds 14 bits, which bounds the width. Rows shorter than 8 bytes
// are never packed, so those are written whole, four bytes a pixel with the first unused.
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
