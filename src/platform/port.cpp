// Ports over QImage.
#include "platform/port.h"


#include "platform/pictures.h"
#include "platform/pixels.h"
#include "platform/window.h"

LPort* LPort::sCurrent = nullptr;

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

Rect FromQRect(const QRect& r) {
  return MakeRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

QImage MakePortImage(int width, int height, int depth) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  QImage image;
  if (depth == 8) {
    image = QImage(width, height, QImage::Format_Indexed8);
    image.setColorTable(StandardColorTable());
    image.fill(0);  // index 0 is white
  } else {
    image = QImage(width, height, depth == 16 ? QImage::Format_RGB555 : QImage::Format_RGB32);
    image.fill(Qt::white);
  }
  return image;
}

QRegion WideOpenRegion() { return QRegion(-32768, -32768, 65535, 65535); }

LPort::LPort(LWindow* window, int width, int height)
    : mWindow(window), mImage(MakePortImage(width, height, 32)) {
  mClip = QRegion(mImage.rect());
}

LPort::LPort(int width, int height, int depth)
    : mWindow(nullptr), mDepth(depth), mImage(MakePortImage(width, height, depth)) {
  mClip = WideOpenRegion();
}

void LPort::SetRecorder(std::unique_ptr<QDPictureRecorder> recorder) {
  mRecorder = std::move(recorder);
}

std::unique_ptr<QDPictureRecorder> LPort::TakeRecorder() { return std::move(mRecorder); }

LPort::~LPort() {
  if (sCurrent == this) sCurrent = nullptr;
}

void LPort::Resize(int width, int height) { Reallocate(width, height, mDepth); }

void LPort::Reallocate(int width, int height, int depth) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == mImage.width() && height == mImage.height() && depth == mDepth) return;
  QImage image = MakePortImage(width, height, depth);
  CopyImageArea(image, QPoint(0, 0), mImage, mImage.rect(), QRegion(image.rect()));
  mImage = image;
  mDepth = depth;
  if (mWindow != nullptr) mClip = QRegion(mImage.rect());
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
  if (mWindow != nullptr) mWindow->GlobalToPortPoint(p);
  PortToLocal(p);
}

void LPort::FillRect(const Rect& local, QColor colour) {
  QRect r = ToQRect(local).translated(-mOrigin.h, -mOrigin.v);
  QRegion area = mClip.intersected(r).intersected(mImage.rect());
  if (area.isEmpty()) return;
  FillImageRegion(mImage, area, colour.rgb());
  Changed(area.boundingRect());
}

QRegion LPort::ScrollPortRect(const Rect& port, int dh, int dv) {
  QRect r = ToQRect(port).intersected(mImage.rect());
  if (r.isEmpty()) return {};
  CopyImageArea(mImage, r.topLeft() + QPoint(dh, dv), mImage, r, QRegion(r));
  Changed(r);
  return QRegion(r).subtracted(QRegion(r.translated(dh, dv)));
}

void LPort::Changed(const QRect& portRect) {
  if (mWindow != nullptr) mWindow->PortChanged(portRect);
}
