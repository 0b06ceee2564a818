// Cursors over Qt's application override cursor.
#include "platform/mouse_cursors.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>

#include "platform/resources.h"

namespace {

// Made on first use: a cursor needs the application object.
QCursor& Chosen() {
  static QCursor cursor(Qt::ArrowCursor);
  return cursor;
}
// Hiding calls not yet matched by ShowCursor; never below 0.
int sHidden = 0;
bool sObscured = false;
bool sOverridden = false;

void Apply() {
  QCursor shown = (sHidden > 0 || sObscured) ? QCursor(Qt::BlankCursor) : Chosen();
  // setOverrideCursor pushes onto Qt's stack of cursors, so it runs once and later calls replace
  // the top entry. Otherwise the stack would grow with each change.
  if (!sOverridden) {
    QGuiApplication::setOverrideCursor(shown);
    sOverridden = true;
  } else {
    QGuiApplication::changeOverrideCursor(shown);
  }
}

}  // namespace

QCursor QtCursorOf(const Cursor& cursor) {
  QImage bits(16, 16, QImage::Format_Mono), mask(16, 16, QImage::Format_Mono);
  bits.setColor(0, qRgb(255, 255, 255));
  bits.setColor(1, qRgb(0, 0, 0));
  mask.setColor(0, qRgb(255, 255, 255));
  mask.setColor(1, qRgb(0, 0, 0));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      bits.setPixel(x, y, (cursor.data[y] >> (15 - x)) & 1);
      // The leftmost pixel is the highest bit: x = 0 reads bit 15 and x = 15 reads bit 0. Adding
      // the data bits to the mask makes a black pixel outside the mask plain black, as Qt gives a
      // set bit without its mask no portable meaning.
      mask.setPixel(x, y, ((cursor.mask[y] | cursor.data[y]) >> (15 - x)) & 1);
    }
  return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), cursor.hotSpot.h,
                 cursor.hotSpot.v);
}

void InitCursor() {
  Chosen() = QCursor(Qt::ArrowCursor);
  sHidden = 0;
  sObscured = false;
  Apply();
}

void SetCursor(const Cursor* cursor) {
  if (cursor == nullptr) return;
  Chosen() = QtCursorOf(*cursor);
  // A new cursor ends the obscuring but not the hiding: while sHidden is above 0 the choice is
  // only remembered.
  sObscured = false;
  Apply();
}

void SetThemeCursor(ThemeCursor cursor) {
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (cursor) {
    case kThemeIBeamCursor: shape = Qt::IBeamCursor; break;
    case kThemeCrossCursor: shape = Qt::CrossCursor; break;
    case kThemePlusCursor: shape = Qt::CrossCursor; break;
    case kThemeWatchCursor: shape = Qt::WaitCursor; break;
    case kThemeClosedHandCursor: shape = Qt::ClosedHandCursor; break;
    case kThemeOpenHandCursor: shape = Qt::OpenHandCursor; break;
    case kThemePointingHandCursor: shape = Qt::PointingHandCursor; break;
    case kThemeResizeLeftRightCursor: shape = Qt::SizeHorCursor; break;
    case kThemeNotAllowedCursor: shape = Qt::ForbiddenCursor; break;
    case kThemeCopyArrowCursor: shape = Qt::DragCopyCursor; break;
    // A theme cursor without a case here shows as the arrow.
    default: break;
  }
  Chosen() = QCursor(shape);
  sObscured = false;
  Apply();
}

bool GetCursor(ResIDT id, Cursor* out) {
  const LResourceStore::Resource* r = LResourceStore::Application().Find(FourCC("CURS"), id);
  // 32 bytes of data, 32 of mask and 4 of hot spot make 68. On failure the output is left
  // untouched.
  if (r == nullptr || r->data.size() < 68) return false;
  // High byte first: the bytes 1 and 44 give 256 + 44 = 300.
  auto u16 = [&](size_t at) { return uint16_t(r->data[at] << 8 | r->data[at + 1]); };
  for (int i = 0; i < 16; ++i) {
    out->data[i] = u16(size_t(2 * i));
    out->mask[i] = u16(size_t(32 + 2 * i));
  }
  out->hotSpot = Point{int16_t(u16(64)), int16_t(u16(66))};
  return true;
}

void HideCursor() {
  ++sHidden;
  Apply();
}

void ShowCursor() {
  // A surplus call is ignored, so it cannot cancel a later HideCursor.
  if (sHidden > 0) --sHidden;
  Apply();
}

void ObscureCursor() {
  sObscured = true;
  Apply();
}

QCursor CurrentCursor() {
  return (sHidden > 0 || sObscured) ? QCursor(Qt::BlankCursor) : Chosen();
}
