// Colour icons.
#include "platform/icons.h"

#include "platform/pixels.h"
#include "platform/quickdraw.h"
#include "platform/resources.h"

CIconHandle NewCIconFromData(const uint8_t* data, size_t size) {
  auto u16 = [&](size_t at) { return uint16_t(data[at] << 8 | data[at + 1]); };
  auto s16 = [&](size_t at) { return int16_t(u16(at)); };
  // The header fields below are read at fixed offsets under 82, so this test must come before the
  // first u16 call. Words are big-endian.
  if (data == nullptr || size < 82) return nullptr;
  // The top two bits of this word are not part of the row length: 0x8010 gives 16 bytes.
  size_t pixRowBytes = u16(4) & 0x3FFF;
  int top = s16(6), left = s16(8), bottom = s16(10), right = s16(12);
  int pixelSize = u16(32);
  size_t maskRowBytes = u16(54), bmapRowBytes = u16(68);
  int w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0 || w > 1024 || h > 1024) return nullptr;
  if (pixelSize != 1 && pixelSize != 2 && pixelSize != 4 && pixelSize != 8) return nullptr;
  // Keeps the pixel loop inside its rows: 32 pixels of 4 bits need 128 bits, so at least 16 bytes.
  // The one-bit image needs no such test, as it is only stepped over.
  if (pixRowBytes * 8 < size_t(w * pixelSize) || maskRowBytes * 8 < size_t(w)) return nullptr;
  size_t at = 82;
  size_t maskAt = at;
  at += maskRowBytes * size_t(h) + bmapRowBytes * size_t(h);
  if (at + 8 > size) return nullptr;
  uint16_t flags = u16(at + 4);
  // The stored number is the last entry's index, so 15 means 16 entries.
  int n = s16(at + 6) + 1;
  if (n < 1 || n > 256) return nullptr;
  at += 8;
  if (at + size_t(n) * 8 > size) return nullptr;
  // All 256 slots start black, so a pixel whose index has no entry still reads a valid colour.
  std::vector<QRgb> table(256, qRgb(0, 0, 0));
  for (int i = 0; i < n; ++i) {
    size_t e = at + size_t(i) * 8;
    // With the top flag bit set an entry's position is its index; otherwise its first word gives
    // it.
    int index = (flags & 0x8000) != 0 ? i : u16(e);
    if (index > 255) return nullptr;
    table[size_t(index)] = qRgb(u16(e + 2) >> 8, u16(e + 4) >> 8, u16(e + 6) >> 8);
  }
  at += size_t(n) * 8;
  if (at + pixRowBytes * size_t(h) > size) return nullptr;
  auto* icon = new CIcon;
  icon->bounds = MakeRect(0, 0, w, h);
  icon->image = QImage(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int perByte = 8 / pixelSize;
      uint8_t byte = data[at + size_t(y) * pixRowBytes + size_t(x / perByte)];
      // The leftmost pixel sits in the high bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
      int index = (byte >> (8 - pixelSize * (x % perByte + 1))) & ((1 << pixelSize) - 1);
      bool opaque = (data[maskAt + size_t(y) * maskRowBytes + size_t(x / 8)] >> (7 - x % 8)) & 1;
      QRgb c = table[size_t(index)];
      icon->image.setPixel(x, y, opaque ? (c | 0xFF000000u) : (c & 0x00FFFFFFu));
    }
  return icon;
}

// The caller owns the icon and must pass it to DisposeCIcon.
CIconHandle GetCIcon(int16_t id) {
  const LResourceStore::Resource* r = LResourceStore::Application().Find(FourCC("cicn"), id);
  return r == nullptr ? nullptr : NewCIconFromData(r->data.data(), r->data.size());
}

void DisposeCIcon(CIconHandle icon) { delete icon; }

void PlotCIcon(const Rect& r, CIconHandle icon) { PlotCIconHandle(r, kAlignNone, kTransformNone, icon); }

OSErr PlotCIconHandle(const Rect& r, int16_t, int16_t transform, CIconHandle icon) {
  if (icon == nullptr || EmptyRect(r)) return paramErr;
  // Fast scaling blends no pixels, so alpha stays 0 or 255 and the mask keeps hard edges.
  QImage image = icon->image.scaled(r.Width(), r.Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // Disabled is a value of the low byte and selected a separate bit; with both set, disabled wins.
  // A red of 100 becomes 177 disabled or 50 selected.
  if ((transform & 0xFF) == kTransformDisabled || (transform & kTransformSelected) != 0) {
    bool disabled = (transform & 0xFF) == kTransformDisabled;
    for (int y = 0; y < image.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        QRgb c = line[x];
        // Disabled: half way to white; selected: darkened by half.
        int red = disabled ? (qRed(c) + 255) / 2 : qRed(c) / 2;
        int green = disabled ? (qGreen(c) + 255) / 2 : qGreen(c) / 2;
        int blue = disabled ? (qBlue(c) + 255) / 2 : qBlue(c) / 2;
        line[x] = qRgba(red, green, blue, qAlpha(c));
      }
    }
  }
  QRegion mask = AlphaRegion(image, QPoint(r.left, r.top));
  StColorState colours;
  StColorState::Normalize();
  qd::CopyImage(image, image.rect(), qd::CurrentPort(), r, srcCopy, &mask);
  return noErr;
}
