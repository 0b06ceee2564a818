// The drawing calls: ports and offscreen worlds, regions, the pen, colours, shapes,
// pixel copies and scrolling, with the classic pixel rules. Every call draws into the
// current port, in its local coordinates, inside its clip.
//
// Pixel rules: a rectangle (left, top, right, bottom) covers the pixels left..right-1 and
// top..bottom-1; a framed shape's outline lies inside its rectangle, as wide and high as
// the pen; a line covers every pixel the pen rectangle (hanging right and down from the
// pen location) passes over, both end points included; arc angles count in degrees from
// twelve o'clock, clockwise, measured against the enclosing rectangle.
#pragma once

#include "platform/port.h"
#include "platform/qd_types.h"

using GrafPtr = LPort*;
using GWorldPtr = LPort*;
using CGrafPtr = LPort*;

// --- Ports and offscreen worlds -------------------------------------------------------
void SetPort(GrafPtr port);
void GetPort(GrafPtr* port);
GrafPtr GetQDPort();  // the current port, or null
// An offscreen world of depth 8, 16 or 32 whose local coordinates are the bounds.
// paramErr for another depth or empty bounds, memFullErr when the pixels cannot be had.
OSErr NewGWorld(GWorldPtr* world, int16_t depth, const Rect& bounds);
// New bounds and depth; the top-left pixels are kept.
OSErr UpdateGWorld(GWorldPtr* world, int16_t depth, const Rect& bounds);
void DisposeGWorld(GWorldPtr world);
void GetGWorld(CGrafPtr* port, void** device);
void SetGWorld(CGrafPtr port, void* device);
bool LockPixels(GWorldPtr world);
void UnlockPixels(GWorldPtr world);
// A port for recording pictures (one pixel, wide-open clip), and its disposal.
CGrafPtr CreateNewPort();
void DisposePort(CGrafPtr port);
void GetPortBounds(CGrafPtr port, Rect* bounds);  // in local coordinates
void SetOrigin(int16_t h, int16_t v);
void LocalToGlobal(Point* p);
void GlobalToLocal(Point* p);

// --- Clip and regions -----------------------------------------------------------------
void ClipRect(const Rect& r);
void GetClip(RgnHandle region);
void SetClip(RgnHandle region);

RgnHandle NewRgn();
void DisposeRgn(RgnHandle region);
void CopyRgn(RgnHandle from, RgnHandle to);
void SetEmptyRgn(RgnHandle region);
void RectRgn(RgnHandle region, const Rect& r);
void SetRectRgn(RgnHandle region, int16_t left, int16_t top, int16_t right, int16_t bottom);
void OffsetRgn(RgnHandle region, int16_t dh, int16_t dv);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle result);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle result);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle result);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle result);
bool EmptyRgn(RgnHandle region);
bool EqualRgn(RgnHandle a, RgnHandle b);
bool PtInRgn(Point p, RgnHandle region);
bool RectInRgn(const Rect& r, RgnHandle region);
void GetRegionBounds(RgnHandle region, Rect* bounds);
// Region recording: between OpenRgn and CloseRgn the pen draws nothing; the closed
// outlines of the lines drawn (and the shapes framed) make the region, with even-odd
// filling.
void OpenRgn();
void CloseRgn(RgnHandle region);

// --- Pen and colours ------------------------------------------------------------------
void PenNormal();  // 1x1, patCopy, black pattern
void PenSize(int16_t width, int16_t height);
void PenMode(int16_t mode);
void PenPat(const Pattern* pattern);
void PenPixPat(PixPatHandle pattern);  // a colour pen pattern until the next PenPat
void BackPat(const Pattern* pattern);
void GetPenState(PenState* state);
void SetPenState(const PenState* state);
void HidePen();
void ShowPen();
void GetPen(Point* p);
void MoveTo(int16_t h, int16_t v);
void Move(int16_t dh, int16_t dv);
void LineTo(int16_t h, int16_t v);
void Line(int16_t dh, int16_t dv);

void RGBForeColor(const RGBColor* c);
void RGBBackColor(const RGBColor* c);
void GetForeColor(RGBColor* c);
void GetBackColor(RGBColor* c);
void ForeColor(int32_t classic);  // blackColor, whiteColor, redColor ...
void BackColor(int32_t classic);
void GetCPixel(int16_t h, int16_t v, RGBColor* c);  // white outside the port
void SetCPixel(int16_t h, int16_t v, const RGBColor* c);

PixPatHandle NewPixPat();
void DisposePixPat(PixPatHandle pattern);

// --- Shapes ---------------------------------------------------------------------------
void FrameRect(const Rect& r);
void PaintRect(const Rect& r);
void EraseRect(const Rect& r);
void InvertRect(const Rect& r);
void FillRect(const Rect& r, const Pattern* pattern);
void FillCRect(const Rect& r, PixPatHandle pattern);

void FrameOval(const Rect& r);
void PaintOval(const Rect& r);
void EraseOval(const Rect& r);
void InvertOval(const Rect& r);
void FillOval(const Rect& r, const Pattern* pattern);
void FillCOval(const Rect& r, PixPatHandle pattern);

void FrameRoundRect(const Rect& r, int16_t ovalWidth, int16_t ovalHeight);
void PaintRoundRect(const Rect& r, int16_t ovalWidth, int16_t ovalHeight);
void EraseRoundRect(const Rect& r, int16_t ovalWidth, int16_t ovalHeight);
void InvertRoundRect(const Rect& r, int16_t ovalWidth, int16_t ovalHeight);
void FillRoundRect(const Rect& r, int16_t ovalWidth, int16_t ovalHeight, const Pattern* pattern);
void FillCRoundRect(const Rect& r, int16_t ovalWidth, int16_t ovalHeight, PixPatHandle pattern);

void FrameArc(const Rect& r, int16_t startAngle, int16_t arcAngle);
void PaintArc(const Rect& r, int16_t startAngle, int16_t arcAngle);
void EraseArc(const Rect& r, int16_t startAngle, int16_t arcAngle);
void InvertArc(const Rect& r, int16_t startAngle, int16_t arcAngle);
void FillArc(const Rect& r, int16_t startAngle, int16_t arcAngle, const Pattern* pattern);
void FillCArc(const Rect& r, int16_t startAngle, int16_t arcAngle, PixPatHandle pattern);

// Polygon recording: between OpenPoly and ClosePoly the pen draws nothing and every
// LineTo adds a point (the first MoveTo gives the start).
PolyHandle OpenPoly();
void ClosePoly();
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv);
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void ErasePoly(PolyHandle poly);
void InvertPoly(PolyHandle poly);
void FillPoly(PolyHandle poly, const Pattern* pattern);
void FillCPoly(PolyHandle poly, PixPatHandle pattern);

void FrameRgn(RgnHandle region);
void PaintRgn(RgnHandle region);
void EraseRgn(RgnHandle region);
void InvertRgn(RgnHandle region);
void FillRgn(RgnHandle region, const Pattern* pattern);
void FillCRgn(RgnHandle region, PixPatHandle pattern);

// The highlight mode of the next inversion; the layer's highlight is an inversion, so
// drawing a highlight twice removes it.
void LMSetHiliteMode(uint8_t mode);

// --- Pixels ---------------------------------------------------------------------------
// Copies srcRect of one port (its local coordinates) into dstRect of another, scaling
// when the sizes differ, within the destination's clip and the mask region (destination
// local coordinates) when one is given. Modes: srcCopy, srcOr (non-white source pixels),
// srcXor (inverts under non-white source pixels), srcBic (back colour under non-white
// source pixels), notSrcCopy, transparent. With a fore colour other than black or a back
// colour other than white, black source pixels take the fore colour and white ones the
// back colour.
void CopyBits(const LPort* src, LPort* dst, const Rect& srcRect, const Rect& dstRect,
              int16_t mode, RgnHandle maskRgn);
// Moves the pixels of r (inside the clip) by (dh, dv), erases what was uncovered with the
// back colour and returns it in updateRgn (local coordinates) when one is given.
void ScrollRect(const Rect& r, int16_t dh, int16_t dv, RgnHandle updateRgn);

// --- Savers ---------------------------------------------------------------------------
class StClipRgnState {
 public:
  StClipRgnState();
  explicit StClipRgnState(const Rect& clip);  // saves, then clips to the rectangle
  ~StClipRgnState();
  StClipRgnState(const StClipRgnState&) = delete;
  StClipRgnState& operator=(const StClipRgnState&) = delete;

 private:
  LPort* mPort;
  QRegion mSaved;
};

class StColorState {
 public:
  StColorState();
  ~StColorState();
  StColorState(const StColorState&) = delete;
  StColorState& operator=(const StColorState&) = delete;
  static void Normalize();  // black fore colour, white back colour

 private:
  LPort* mPort;
  QColor mFore, mBack;
};

class StPenState {
 public:
  StPenState();
  ~StPenState();
  StPenState(const StPenState&) = delete;
  StPenState& operator=(const StPenState&) = delete;

 private:
  LPort* mPort;
  PenState mSaved;
};

class StTextState {
 public:
  StTextState();
  ~StTextState();
  StTextState(const StTextState&) = delete;
  StTextState& operator=(const StTextState&) = delete;

 private:
  LPort* mPort;
  int16_t mFont, mSize, mFace, mMode;
};

class StGWorldSaver {
 public:
  StGWorldSaver() : mPort(GetQDPort()) {}
  ~StGWorldSaver() { SetPort(mPort); }
  StGWorldSaver(const StGWorldSaver&) = delete;
  StGWorldSaver& operator=(const StGWorldSaver&) = delete;

 private:
  LPort* mPort;
};

// --- For the rest of the layer ----------------------------------------------------------
namespace qd {
// The port drawing goes to; throws err_NilPointer when none is current.
LPort& CurrentPort();
// What can show of drawing on a port: its clip within its pixels, in local coordinates.
QRect VisibleLocal(const LPort& port);
// The local rectangle outside of which a drawing call on a port has no effect: what shows
// while its pen draws, and the frame of a picture it records (colour fills and copied
// pixels are recorded as pixels). Glyph, shape and pixel work is cut to it before it is
// rasterised (widened where a pixel depends on its neighbours, as in a frame or an
// outline), so that its cost follows what can show, not the size asked for.
QRect DrawReach(const LPort& port);
// Nearest-pixel scaling: pixel i of a destination run of dstLength pixels shows pixel
// SampleIndex(i, srcLength, dstLength) of a source run of srcLength, the one under its
// centre. Scaling by a whole factor repeats each source pixel exactly that often.
inline int SampleIndex(int64_t i, int srcLength, int dstLength) {
  return int(((2 * i + 1) * srcLength) / (2 * int64_t(dstLength)));
}
// The union of many rectangles, taken pairwise so that it costs n log n, not n squared.
QRegion UnionOfRects(const std::vector<QRect>& rects);
// Converts a region between local and port coordinates of a port.
QRegion LocalToPortRegion(const LPort& port, const QRegion& local);
QRegion PortToLocalRegion(const LPort& port, const QRegion& portRegion);
// The pixels of the shapes, in local coordinates. With a reach, only the pixels inside it
// are sure to be there (and only they are worked out); without, all of them.
QRegion RectPixels(const Rect& r);
QRegion OvalPixels(const Rect& r, const QRect* reach = nullptr);
QRegion RoundRectPixels(const Rect& r, int ovalWidth, int ovalHeight, const QRect* reach = nullptr);
// The pixels of `shape` in the arc's angle; its work follows the shape's pixels, so the
// caller cuts the shape to what matters first.
QRegion ArcPixels(const QRegion& shape, const Rect& r, int startAngle, int arcAngle);
QRegion FramePixels(const QRegion& shape, int penWidth, int penHeight,
                    const QRect* reach = nullptr);
QRegion LinePixels(Point from, Point to, Point penSize, const QRect* reach = nullptr);
// Even-odd filling; a pixel is inside when its top-left corner is, or lies on a left or
// top edge (the edges lie between pixels).
QRegion PolyPixels(const MacPolygon& poly, const QRect* reach = nullptr);
// Paints the pixels of a local region with a pattern in a pattern mode, or with a colour
// pattern, inside the clip (pen hidden or not: the caller decides).
void PaintPattern(LPort& port, const QRegion& local, const Pattern& pattern, int mode,
                  const PixPat* colourPattern = nullptr);
// Copies srcRect of an image (its own coordinates) to dstLocal in a port, scaling, in a
// source transfer mode, within the clip and the mask (local coordinates) when given.
void CopyImage(const QImage& src, const QRect& srcRect, LPort& dst, const Rect& dstLocal,
               int mode, const QRegion* maskLocal);
}  // namespace qd
