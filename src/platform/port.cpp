// Ports over QImage.
#include "platform/port.h"

#include <QPainter>

#include "platform/window.h"

// Keeps the pixels of a port in an image and draws into it at once, telling the window which area
// changed. Callers use local coordinates; subtracting the origin gives port coordinates, in which
// the image and the clip are held.
LPort* LPort::sCurrent = nullptr;

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

Rect FromQRect(const QRect& r) {
  // QRect::right() is left + width - 1, so the exclusive edge is computed from the width: columns
  // 10 to 29 give right = 30.
  return MakeRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

LPort::LPort(LWindow* window, int width, int height)
    : mWindow(window), mImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32) {
  mImage.fill(Qt::white);
  mClip = QRegion(mImage.rect());
}

LPort::~LPort() {
  // Keeps GetCurrent from returning a destroyed port.
  if (sCurrent == this) sCurrent = nullptr;
}

void LPort::Resize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == mImage.width() && height == mImage.height()) return;
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.drawImage(0, 0, mImage);
  }
  mImage = image;
  // A real change of size drops the clip that was set; the early return above keeps it.
  mClip = QRegion(mImage.rect());
}

void LPort::LocalToPort(Point& p) const {
  p.h = int16_t(p.h - mOrigin.h);
  p.v = int16_t(p.v - mOrigin.v);
}

void LPort::PortToLocal(Point& p) const {
  p.h = int16_t(p.h + mOrigin.h);
  p.v = int16_t(p.v + mOrigin.v);
}

void LPort::GlobalToLocal(Point& p) const {
  // Without a window the point is taken as port coordinates already.
  if (mWindow != nullptr) mWindow->GlobalToPortPoint(p);
  PortToLocal(p);
}

void LPort::FillRect(const Rect& local, QColor colour) {
  QRect r = ToQRect(local).translated(-mOrigin.h, -mOrigin.v);
  QRegion area = mClip.intersected(r).intersected(mImage.rect());
  if (area.isEmpty()) return;
  {
    QPainter p(&mImage);
    p.setClipRegion(area);
    p.fillRect(r, colour);
  }
  Changed(area.boundingRect());
}

QRegion LPort::ScrollPortRect(const Rect& port, int dh, int dv) {
  QRect r = ToQRect(port).intersected(mImage.rect());
  if (r.isEmpty()) return {};
  QImage copy = mImage.copy(r);
  {
    QPainter p(&mImage);
    p.setClipRect(r);
    p.drawImage(r.topLeft() + QPoint(dh, dv), copy);
  }
  Changed(r);
  // These pixels still show their old content: moving a rectangle 100 wide by dh = 10 returns its
  // first 10 columns.
  return QRegion(r).subtracted(QRegion(r.translated(dh, dv)));
}

void LPort::Changed(const QRect& portRect) {
  if (mWindow != nullptr) mWindow->PortChanged(portRect);
}
