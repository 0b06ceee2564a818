// A drawing port: the backing image of one window, with the origin and clip that the
// focused pane set. Drawing is immediate: it changes the image, and the window's widget
// copies the changed area to the screen later.
#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>

#include "platform/types.h"

class LWindow;

class LPort {
 public:
  LPort(LWindow* window, int width, int height);
  ~LPort();
  LPort(const LPort&) = delete;
  LPort& operator=(const LPort&) = delete;

  static LPort* GetCurrent() { return sCurrent; }
  void SetCurrent() { sCurrent = this; }

  LWindow* GetWindow() const { return mWindow; }
  QImage& Image() { return mImage; }
  const QImage& Image() const { return mImage; }
  void Resize(int width, int height);  // keeps the top-left pixels, the rest is white

  // Local coordinates = port coordinates + origin (the QuickDraw convention).
  void SetOrigin(int32_t h, int32_t v) { mOrigin = SPoint32{h, v}; }
  SPoint32 GetOrigin() const { return mOrigin; }
  void LocalToPort(Point& p) const;
  void PortToLocal(Point& p) const;
  void GlobalToLocal(Point& p) const;

  void SetClip(const QRegion& portClip) { mClip = portClip; }  // in port coordinates
  const QRegion& GetClip() const { return mClip; }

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
  QImage mImage;
  SPoint32 mOrigin;
  QRegion mClip;
  QColor mFore = Qt::black;
  QColor mBack = Qt::white;

  static LPort* sCurrent;
};

QRect ToQRect(const Rect& r);
Rect FromQRect(const QRect& r);
