// A drawing port: the backing image of one window, with the origin and clip that the
// focused pane set. Drawing is immediate: it changes the image, and the window's widget
// copies the changed area to the screen later.
#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>
#include <memory>
#include <optional>

#include "platform/qd_types.h"
#include "platform/types.h"

class LWindow;
class QDPictureRecorder;

// The drawing state a port carries besides its origin, clip and colours.
struct QDPortState {
  PenState pen;
  int16_t pnVis = 0;  // the pen draws while this is 0 (HidePen lowers it)
  Pattern bkPat = kWhitePattern;
  Pattern fillPat = kBlackPattern;
  const PixPat* pnPixPat = nullptr;  // a colour pen pattern (not owned), or null
  int16_t txFont = 0;
  int16_t txFace = 0;
  int16_t txMode = srcOr;
  int16_t txSize = 0;
};

class LPort {
 public:
  LPort(LWindow* window, int width, int height);
  // An offscreen port of 8, 16 or 32 bits per pixel (an 8-bit port holds indexes into a
  // fixed colour table). Its clip is wide open.
  LPort(int width, int height, int depth);
  ~LPort();
  LPort(const LPort&) = delete;
  LPort& operator=(const LPort&) = delete;

  static LPort* GetCurrent() { return sCurrent; }
  void SetCurrent() { sCurrent = this; }

  LWindow* GetWindow() const { return mWindow; }
  int Depth() const { return mDepth; }
  QDPortState& State() { return mState; }
  const QDPortState& State() const { return mState; }

  // The picture being recorded in this port, or null.
  QDPictureRecorder* Recorder() const { return mRecorder.get(); }
  void SetRecorder(std::unique_ptr<QDPictureRecorder> recorder);
  std::unique_ptr<QDPictureRecorder> TakeRecorder();
  QImage& Image() { return mImage; }
  const QImage& Image() const { return mImage; }
  void Resize(int width, int height);  // keeps the top-left pixels, the rest is white
  void Reallocate(int width, int height, int depth);  // as Resize, also changing the depth

  // Local coordinates = port coordinates + origin (the QuickDraw convention).
  void SetOrigin(int32_t h, int32_t v) { mOrigin = SPoint32{h, v}; }
  SPoint32 GetOrigin() const { return mOrigin; }
  void LocalToPort(Point& p) const;
  void PortToLocal(Point& p) const;
  void GlobalToLocal(Point& p) const;

  // In port coordinates; while the port's window draws its invalid area, every clip is
  // cut to that area, so drawing (an inverted hilite above all) reaches only what is
  // being drawn again.
  void SetClip(const QRegion& portClip) { mClip = mUpdateArea ? portClip.intersected(*mUpdateArea) : portClip; }
  const QRegion& GetClip() const { return mClip; }
  void SetUpdateArea(const QRegion* portArea) {
    mUpdateArea = portArea ? std::optional<QRegion>(*portArea) : std::nullopt;
  }

  void SetForeColor(QColor c) { mFore = c; }
  void SetBackColor(QColor c) { mBack = c; }
  QColor GetForeColor() const { return mFore; }
  QColor GetBackColor() const { return mBack; }

  // Fill a rectangle in local coordinates (within the clip).
  void FillRect(const Rect& local, QColor colour);
  void EraseRect(const Rect& local) { FillRect(local, mBack); }
  void PaintRect(const Rect& local) { FillRect(local, mFore); }

  // Moves the pixels of a port rectangle by (dh, dv); returns the uncovered part.
  QRegion ScrollPortRect(const Rect& port, int dh, int dv);

  // A rectangle (port coordinates) that changed: the window shows it on screen.
  void Changed(const QRect& portRect);

 private:
  LWindow* mWindow;
  int mDepth = 32;
  QImage mImage;
  QDPortState mState;
  std::unique_ptr<QDPictureRecorder> mRecorder;
  SPoint32 mOrigin;
  QRegion mClip;
  std::optional<QRegion> mUpdateArea;
  QColor mFore = Qt::black;
  QColor mBack = Qt::white;

  static LPort* sCurrent;
};

QRect ToQRect(const Rect& r);
Rect FromQRect(const QRect& r);

// The image format of a port depth (8: indexed with the standard table, 16: 5-5-5, 32).
QImage MakePortImage(int width, int height, int depth);
const QList<QRgb>& StandardColorTable();  // the 256 colours of 8-bit ports
// A port clip that lets everything through.
QRegion WideOpenRegion();
