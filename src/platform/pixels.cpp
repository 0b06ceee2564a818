// Pixel access over the three port formats.
#include "platform/pixels.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/port.h"

// Reads, writes, fills and copies pixels of port images, going through 32-bit colours where
// formats differ. The table built here ties 8-bit images to colours: NearestColorIndex searches
// it, and WritePixel, FillImageRegion and FromRgb32 store the index it gives. Its order is
// therefore part of the pixel data: white is 0, pure red 35, the ramps fill 215 to 254 and black
// is 255. Table and lookups are built on first use and kept. Single-pixel calls do no bounds check
// of their own, while the region calls cut their area to the image first.
const QList<QRgb>& StandardColorTable() {
  static const QList<QRgb> table = [] {
    QList<QRgb> t;
    // The 6x6x6 cube from white down, without black.
    for (int r = 5; r >= 0; --r)
      for (int g = 5; g >= 0; --g)
        for (int b = 5; b >= 0; --b)
          if (r + g + b != 0) t.append(qRgb(r * 0x33, g * 0x33, b * 0x33));
    // Ramps of red, green, blue and grey between the cube's steps, then black.
    const int ramp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    for (int v : ramp) t.append(qRgb(v, 0, 0));
    for (int v : ramp) t.append(qRgb(0, v, 0));
    for (int v : ramp) t.append(qRgb(0, 0, v));
    for (int v : ramp) t.append(qRgb(v, v, v));
    t.append(qRgb(0, 0, 0));
    return t;
  }();
  return table;
}

uint8_t NearestColorIndex(QRgb colour) {
  static const QHash<QRgb, uint8_t> exact = [] {
    QHash<QRgb, uint8_t> h;
    const auto& t = StandardColorTable();
    // Inserted from the end, so that the lowest index would win if a colour stood in the table
    // twice.
    for (int i = int(t.size()) - 1; i >= 0; --i) h.insert(t[i] | 0xFF000000u, uint8_t(i));
    return h;
  }();
  // One cell for each combination of the top five bits of red, green and blue. Empty is -1 because
  // 0 is a real index, white.
  static std::vector<int16_t> cache(32768, -1);
  QRgb c = colour | 0xFF000000u;
  auto it = exact.find(c);
  if (it != exact.end()) return it.value();
  // For FE0000 red gives 31, so the key is 31 << 10 = 31744. The search then finds FF0000 at a
  // squared distance of 1 and stores index 35, which later colours with the same top bits get
  // without a search.
  int key = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
  if (cache[size_t(key)] < 0) {
    const auto& t = StandardColorTable();
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < int(t.size()); ++i) {
      long dr = qRed(t[i]) - qRed(c), dg = qGreen(t[i]) - qGreen(c), db = qBlue(t[i]) - qBlue(c);
      long d = dr * dr + dg * dg + db * db;
      // The strict comparison keeps the lower index when two entries are equally near.
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    cache[size_t(key)] = int16_t(best);
  }
  return uint8_t(cache[size_t(key)]);
}

QRgb ReadPixel(const QImage& image, int x, int y) {
  if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] | 0xFF000000u;
  return image.pixel(x, y) | 0xFF000000u;
}

void WritePixel(QImage& image, int x, int y, QRgb colour) {
  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour | 0xFF000000u;
      break;
    case QImage::Format_Indexed8:
      image.scanLine(y)[x] = NearestColorIndex(colour);
      break;
    default:
      image.setPixel(x, y, colour | 0xFF000000u);
  }
}

void FillImageRegion(QImage& image, const QRegion& area, QRgb colour) {
  // The raw pointer writes below rely on this cut: without it a rectangle past an edge would write
  // outside the pixels.
  QRegion cut = area.intersected(image.rect());
  if (cut.isEmpty()) return;
  const QImage::Format format = image.format();
  if (format == QImage::Format_Indexed8 || format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) {
    // The pixels reached once for the whole region: a scan line asked for per row costs
    // more than filling it when the rectangles are short.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    if (format == QImage::Format_Indexed8) {
      const uint8_t index = NearestColorIndex(colour);
      for (const QRect& r : cut)
        for (int y = r.top(); y <= r.bottom(); ++y) std::fill_n(bits + y * stride + r.left(), r.width(), index);
    } else {
      const QRgb opaque = colour | 0xFF000000u;
      for (const QRect& r : cut)
        for (int y = r.top(); y <= r.bottom(); ++y)
          std::fill_n(reinterpret_cast<QRgb*>(bits + y * stride) + r.left(), r.width(), opaque);
    }
    return;
  }
  for (const QRect& r : cut)
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) WritePixel(image, x, y, colour);
}

void CopyImageArea(QImage& dst, QPoint dstPoint, const QImage& src, const QRect& srcRect,
                   const QRegion& clip) {
  QRect from = srcRect.intersected(src.rect());
  if (from.isEmpty()) return;
  // Taken from the uncut srcRect, so pixels keep their places when the source is cut. With srcRect
  // starting at x = -2 and dstPoint at x = 5 the shift is 7, and source column 0 lands in column
  // 7.
  QPoint shift = dstPoint - srcRect.topLeft();
  QRegion area = clip.intersected(from.translated(shift)).intersected(dst.rect());
  if (area.isEmpty()) return;
  QImage copy = src.copy(from);  // the source may be the destination
  QPoint copyOrigin = from.topLeft() + shift;
  bool sameFormat = copy.format() == dst.format();
  int bytes = dst.depth() / 8;
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      int sy = y - copyOrigin.y();
      // Rows of one format are copied raw; for indexed images that means the indexes, whatever the
      // colour tables hold. Depths under 8 bits give 0 bytes and take the pixel route.
      if (sameFormat && bytes > 0) {
        std::memcpy(dst.scanLine(y) + r.left() * bytes,
                    copy.constScanLine(sy) + (r.left() - copyOrigin.x()) * bytes,
                    size_t(r.width() * bytes));
      } else {
        for (int x = r.left(); x <= r.right(); ++x)
          WritePixel(dst, x, y, ReadPixel(copy, x - copyOrigin.x(), sy));
      }
    }
  }
}

QImage ToRgb32(const QImage& image) {
  if (image.format() == QImage::Format_RGB32) return image;
  return image.convertToFormat(QImage::Format_RGB32);
}

QImage FromRgb32(const QImage& rgb, QImage::Format format) {
  if (format == QImage::Format_Indexed8) {
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(StandardColorTable());
    for (int y = 0; y < rgb.height(); ++y) {
      // The rows are read as 32-bit pixels, so this branch needs a 32-bit image as input.
      const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      uint8_t* o = out.scanLine(y);
      for (int x = 0; x < rgb.width(); ++x) o[x] = NearestColorIndex(in[x]);
    }
    return out;
  }
  return rgb.convertToFormat(format);
}

QRegion AlphaRegion(const QImage& argb, QPoint offset) { return AlphaRegion(argb, offset, 0, argb.height()); }

QRegion AlphaRegion(const QImage& argb, QPoint offset, int firstRow, int endRow) {
  QImage image = argb.format() == QImage::Format_ARGB32 ? argb : argb.convertToFormat(QImage::Format_ARGB32);
  std::vector<QRect> rows;
  // The sizes read once: the loop runs for every pixel of every glyph drawn.
  const int width = image.width();
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, image.height());
  for (int y = firstRow; y < endRow; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int start = -1;
    // Goes one step past the row so that a run touching the right edge is closed: with width 6 and
    // ink from 3 to 5, the step at x = 6 adds a run of 3.
    for (int x = 0; x <= width; ++x) {
      bool ink = x < width && qAlpha(line[x]) >= 128;
      if (ink && start < 0) start = x;
      if (!ink && start >= 0) {
        rows.emplace_back(start + offset.x(), y + offset.y(), x - start, 1);
        start = -1;
      }
    }
  }
  QRegion r;
  // setRects needs rectangles sorted by row, then by column, that neither overlap nor touch
  // sideways. The scan order gives that, as a clear pixel parts two runs of a row.
  r.setRects(rows.data(), int(rows.size()));
  return r;
}
