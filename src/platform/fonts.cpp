// The font registry and text drawing: glyphs are rendered without antialiasing into a
// mask, whose pixels the text mode then paints in the port.
#include "platform/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "host/charset.h"
#include "platform/pictures.h"
#include "platform/pixels.h"
#include "platform/quickdraw.h"

const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

namespace {

struct FontEntry {
  int16_t number;
  std::string name;
  QString family;
  FontEncoding encoding;
};

// The fixed fonts: the system and application fonts, and the APL display fonts.
std::vector<FontEntry>& Fonts() {
  static std::vector<FontEntry> fonts = {
      {systemFont, "System Font", kTextFamily, FontEncoding::MacRoman},
      {applFont, "Application Font", kTextFamily, FontEncoding::MacRoman},
      {2000, "KOVA Mac", kAplFamily, FontEncoding::AplDisplay},
      {2001, "KOVA Bitmapped", kAplFamily, FontEncoding::AplDisplay},
      {2002, "KOVA Mac Unicode", kAplFamily, FontEncoding::AplDisplay},
      {2003, "KOVA Upright", kAplFamily, FontEncoding::AplDisplay},
  };
  return fonts;
}

int16_t sNextInstalled = 1024;

const FontEntry* Find(int16_t number) {
  for (const FontEntry& f : Fonts())
    if (f.number == number) return &f;
  return nullptr;
}

const FontEntry& EntryOrSystem(int16_t number) {
  const FontEntry* f = Find(number);
  return f != nullptr ? *f : Fonts()[0];
}

// What drawing with one font, size and face needs.
struct FaceMetrics {
  QFont font;
  int ascent = 0, descent = 0, leading = 0, widMax = 0;
  int extra = 0;  // pixels added to every advance by condense, extend, outline, shadow
  std::array<int16_t, 256> widths{};
  const uint8_t* layout = nullptr;  // the translation pair the widths were made with
  // Upright glyphs drawn once each, black on clear, `glyphPad` pixels of room around the
  // advance and the line (made on first use).
  mutable std::array<QImage, 256> glyphs;
  mutable std::array<int16_t, 256> glyphInkTop{}, glyphInkEnd{};  // the rows of g holding ink
  // Whether every pixel of the glyph is wholly clear or wholly opaque: such glyphs put
  // together leave ink exactly where any of them has it.
  mutable std::array<bool, 256> glyphSolid{};
  mutable int glyphPad = 0;
};

std::map<std::tuple<int16_t, int16_t, int16_t>, std::unique_ptr<FaceMetrics>> sMetrics;

const FaceMetrics& Metrics(int16_t number, int16_t size, int16_t face) {
  // Keyed by what is drawn: unknown numbers draw the system font, and sizes of 0 or less
  // the default size. The cache is emptied when it grows large, so that text in many sizes
  // (a picture from outside may ask for any) cannot fill memory; no caller holds an entry
  // across a call for another key.
  number = EntryOrSystem(number).number;
  if (size <= 0) size = kDefaultFontSize;
  auto key = std::make_tuple(number, size, int16_t(face & 0x7F));
  if (sMetrics.size() >= 512 && sMetrics.count(key) == 0) sMetrics.clear();
  auto& slot = sMetrics[key];
  if (slot && slot->layout == kova::font_to_internal) return *slot;
  auto m = std::make_unique<FaceMetrics>();
  m->layout = kova::font_to_internal;
  m->font = FontRegistry::QtFont(number, size, face);
  QFontMetricsF fm(m->font);
  m->ascent = int(std::ceil(fm.ascent()));
  m->descent = int(std::ceil(fm.descent()));
  m->leading = std::max(0, int(std::round(fm.leading())));
  m->extra = ((face & extend) ? 1 : 0) - ((face & condense) ? 1 : 0) + ((face & outline) ? 1 : 0) +
             ((face & shadow) ? 2 : 0);
  const auto& table = FontRegistry::ByteTable(number);
  int widest = 0;
  for (int b = 0; b < 256; ++b) {
    QChar ch(table[size_t(b)]);
    int w = int(std::lround(fm.horizontalAdvance(ch))) + m->extra;
    m->widths[size_t(b)] = int16_t(std::clamp(w, 0, 32767));
    widest = std::max(widest, int(m->widths[size_t(b)]));
  }
  m->widMax = widest;
  slot = std::move(m);
  return *slot;
}

const FaceMetrics& PortMetrics(const LPort& port) {
  const QDPortState& st = port.State();
  return Metrics(st.txFont, st.txSize, st.txFace);
}

QRegion Dilate(const QRegion& r) {
  return r.united(r.translated(1, 0)).united(r.translated(-1, 0)).united(r.translated(0, 1)).united(
      r.translated(0, -1));
}

// One upright glyph, black on clear, its baseline's left end `glyphPad` pixels in from the
// left and `glyphPad` + ascent down; the room is larger than any glyph's overhang.
const QImage& UprightGlyph(const FaceMetrics& m, uint8_t byte, QChar ch) {
  if (m.glyphPad == 0) m.glyphPad = m.font.pixelSize() + 3;
  QImage& g = m.glyphs[byte];
  if (!g.isNull()) return g;
  const int pad = m.glyphPad;
  g = QImage(std::max(int(m.widths[byte]), 1) + 2 * pad, m.ascent + m.descent + 2 * pad, QImage::Format_ARGB32);
  g.fill(Qt::transparent);
  QPainter p(&g);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setFont(m.font);
  p.setPen(Qt::black);
  p.drawText(QPointF(double(pad), double(pad + m.ascent)), QString(ch));
  p.end();
  int top = g.height(), end = 0;
  bool solid = true;
  for (int y = 0; y < g.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(g.constScanLine(y));
    bool inked = false;
    for (int x = 0; x < g.width(); ++x) {
      const int a = qAlpha(line[x]);
      if (a != 0 && a != 255) solid = false;
      if (a >= 128) inked = true;
    }
    if (inked) {
      top = std::min(top, y);
      end = y + 1;
    }
  }
  m.glyphInkTop[byte] = int16_t(std::min(top, end));
  m.glyphInkEnd[byte] = int16_t(end);
  m.glyphSolid[byte] = solid;
  return g;
}

bool sPaintedGlyphMasks = false;

// Outline and shadow faces: the pixels around the ink instead of the ink.
QRegion Outlined(QRegion ink, int16_t face) {
  if (face & (outline | shadow)) {
    QRegion hollow = Dilate(ink).subtracted(ink);
    if (face & shadow) hollow = hollow.united(Dilate(ink).translated(1, 1).subtracted(ink));
    ink = hollow;
  }
  return ink;
}


// The ink of upright solid glyphs placed in a mask of `width` × `height` pixels whose
// top-left is `cut` (local): the pixels and rectangles that painting the glyphs' images
// into a clear image and taking its opaque pixels gives, without a painter per string.
QRegion SolidGlyphPixels(const FaceMetrics& m, const std::array<char16_t, 256>& table, const uint8_t* bytes,
                         size_t count, Point origin, QPoint cut, int width, int height, int pad) {
  static std::vector<uint8_t> mask;  // drawing, like the metrics cache, is on one thread
  mask.assign(size_t(width) * size_t(height), 0);
  int inkTop = INT32_MAX, inkEnd = 0;
  const int gy = int(origin.v - cut.y()) - m.ascent - m.glyphPad;
  int64_t pen = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    const int64_t gx = int64_t(origin.h) - cut.x() + pen - m.glyphPad;
    const int w = m.widths[b];
    // A glyph wholly left or right of the cut (by the string's pad) is left out.
    const bool inside = origin.h + pen + w + pad > cut.x() && origin.h + pen - pad < int64_t(cut.x()) + width;
    pen += w;
    if (table[b] < 32 || !inside || m.glyphInkEnd[b] <= m.glyphInkTop[b]) continue;
    const QImage& g = m.glyphs[b];
    if (gx >= width || gx + g.width() <= 0) continue;
    const int x0 = int(std::max<int64_t>(0, -gx)), x1 = int(std::min<int64_t>(g.width(), width - gx));
    const int y0 = std::max<int>(m.glyphInkTop[b], -gy), y1 = std::min<int>(m.glyphInkEnd[b], height - gy);
    // The rows the painter would have scanned: the glyph's inked rows, cut to the mask or not.
    inkTop = std::min(inkTop, gy + m.glyphInkTop[b]);
    inkEnd = std::max(inkEnd, gy + m.glyphInkEnd[b]);
    for (int y = y0; y < y1; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(g.constScanLine(y));
      uint8_t* out = mask.data() + size_t(gy + y) * size_t(width) + size_t(gx + x0);
      for (int px = x0; px < x1; ++px) *out++ |= uint8_t(qAlpha(line[px]) >= 128);
    }
  }
  inkTop = std::max(inkTop, 0);
  inkEnd = std::min(inkEnd, height);
  if (inkEnd <= inkTop) return {};
  std::vector<QRect> rows;
  for (int y = inkTop; y < inkEnd; ++y) {
    const uint8_t* line = mask.data() + size_t(y) * size_t(width);
    int start = -1;
    for (int px = 0; px <= width; ++px) {
      const bool ink = px < width && line[px] != 0;
      if (ink && start < 0) start = px;
      if (!ink && start >= 0) {
        rows.emplace_back(start + cut.x(), y + cut.y(), px - start, 1);
        start = -1;
      }
    }
  }
  QRegion r;
  r.setRects(rows.data(), int(rows.size()));
  return r;
}

// The glyph pixels of a string drawn with its baseline's left end at `origin` (local), as
// far as they fall inside `reach` (local): only that part is rasterised, so that a huge
// size or a long string costs what the port can show, not what was asked for.
QRegion GlyphPixels(const FaceMetrics& m, int16_t font, int16_t face, const uint8_t* bytes,
                    size_t count, Point origin, const QRect& reach, int32_t angleTenths = 0) {
  const auto& table = FontRegistry::ByteTable(font);
  int64_t width = 0;
  for (size_t i = 0; i < count; ++i) width += m.widths[bytes[i]];
  // Italic and bold glyphs reach beyond their advance; the pad takes them in.
  int pad = m.font.pixelSize() / 2 + 3;
  int64_t extent = width + m.ascent + m.descent + 2 * pad;
  int64_t boxW = angleTenths == 0 ? width + 2 * pad : 2 * extent;
  int64_t boxH = angleTenths == 0 ? m.ascent + m.descent + 2 * pad : 2 * extent;
  int64_t anchorX = angleTenths == 0 ? pad : extent;
  int64_t anchorY = angleTenths == 0 ? pad + m.ascent : extent;
  // Outline and shadow look two pixels beyond the ink, so two more pixels are drawn.
  QRect wanted = reach.adjusted(-2, -2, 2, 2);
  int64_t left = std::max<int64_t>(origin.h - anchorX, wanted.left());
  int64_t top = std::max<int64_t>(origin.v - anchorY, wanted.top());
  int64_t right = std::min<int64_t>(origin.h - anchorX + boxW, int64_t(wanted.right()) + 1);
  int64_t bottom = std::min<int64_t>(origin.v - anchorY + boxH, int64_t(wanted.bottom()) + 1);
  if (right <= left || bottom <= top) return {};
  const QPoint cut{int(left), int(top)};
  if (angleTenths == 0 && !sPaintedGlyphMasks) {
    bool solid = true;
    for (size_t i = 0; i < count && solid; ++i)
      if (table[bytes[i]] >= 32) solid = (UprightGlyph(m, bytes[i], QChar(table[bytes[i]])), m.glyphSolid[bytes[i]]);
    if (solid) return Outlined(SolidGlyphPixels(m, table, bytes, count, origin, cut, int(right - left), int(bottom - top), pad), face);
  }
  // The mask's rows that glyphs inked (upright text: the rest stay clear).
  int inkTop = angleTenths == 0 ? INT32_MAX : 0, inkEnd = angleTenths == 0 ? 0 : int(bottom - top);
  QImage mask(int(right - left), int(bottom - top), QImage::Format_ARGB32);
  if (mask.isNull()) return {};
  mask.fill(Qt::transparent);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(m.font);
    p.setPen(Qt::black);
    p.translate(origin.h - cut.x(), origin.v - cut.y());
    if (angleTenths != 0) p.rotate(-angleTenths / 10.0);
    int64_t x = 0;
    for (size_t i = 0; i < count; ++i) {
      QChar ch(table[bytes[i]]);
      int w = m.widths[bytes[i]];
      // Upright, a glyph wholly left or right of the cut leaves no pixel in it.
      bool inside = angleTenths != 0 ||
                    (origin.h + x + w + pad > left && origin.h + x - pad < right);
      if (ch.unicode() >= 32 && inside) {
        if (angleTenths == 0) {
          // The glyph's pixels as drawn at the pen's place: the same as drawing it there,
          // without laying the text out again for every character.
          const QImage& g = UprightGlyph(m, bytes[i], ch);
          const int gy = -m.ascent - m.glyphPad;
          p.drawImage(QPoint(int(x) - m.glyphPad, gy), g);
          if (m.glyphInkEnd[bytes[i]] > m.glyphInkTop[bytes[i]]) {
            const int maskY = int(origin.v - cut.y()) + gy;
            inkTop = std::min(inkTop, maskY + m.glyphInkTop[bytes[i]]);
            inkEnd = std::max(inkEnd, maskY + m.glyphInkEnd[bytes[i]]);
          }
        } else {
          p.drawText(QPointF(double(x), 0), QString(ch));
        }
      }
      x += w;
    }
  }
  return Outlined(inkEnd > inkTop ? AlphaRegion(mask, cut, inkTop, inkEnd) : QRegion(), face);
}

}  // namespace

void SetPaintedGlyphMasks(bool painted) { sPaintedGlyphMasks = painted; }

// --- The registry -----------------------------------------------------------------------

int16_t FontRegistry::Number(const std::string& name) {
  if (name.empty()) return 0;
  QString wanted = QString::fromStdString(name);
  for (const FontEntry& f : Fonts())
    if (QString::fromStdString(f.name).compare(wanted, Qt::CaseInsensitive) == 0) return f.number;
  for (const QString& family : QFontDatabase::families()) {
    if (family.compare(wanted, Qt::CaseInsensitive) != 0) continue;
    int16_t n = sNextInstalled++;
    Fonts().push_back({n, family.toStdString(), family, FontEncoding::MacRoman});
    return n;
  }
  return 0;
}

std::string FontRegistry::Name(int16_t number) {
  const FontEntry* f = Find(number);
  return f != nullptr ? f->name : std::string();
}

bool FontRegistry::Known(int16_t number) { return Find(number) != nullptr; }

FontEncoding FontRegistry::Encoding(int16_t number) { return EntryOrSystem(number).encoding; }

const std::array<char16_t, 256>& FontRegistry::ByteTable(int16_t number) {
  static std::array<char16_t, 256> macRoman = [] {
    std::array<char16_t, 256> t{};
    for (int i = 0; i < 128; ++i) t[size_t(i)] = char16_t(i);
    for (int i = 0; i < 128; ++i) t[size_t(128 + i)] = kMacRomanHigh[i];
    return t;
  }();
  static std::array<char16_t, 256> apl{};
  static const uint8_t* aplLayout = nullptr;
  if (Encoding(number) != FontEncoding::AplDisplay) return macRoman;
  if (aplLayout != kova::font_to_internal) {
    for (int b = 0; b < 256; ++b) apl[size_t(b)] = kova::convert_to_unicode(kova::fontin(uint8_t(b)));
    aplLayout = kova::font_to_internal;
  }
  return apl;
}

QFont FontRegistry::QtFont(int16_t number, int16_t size, int16_t face) {
  const FontEntry& entry = EntryOrSystem(number);
  QFont font(entry.family);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setPixelSize(size > 0 ? size : kDefaultFontSize);
  font.setBold((face & bold) != 0);
  font.setItalic((face & italic) != 0);
  font.setUnderline((face & underline) != 0);
  return font;
}

bool FontRegistry::HasGlyph(int16_t number, char32_t ch) {
  QRawFont raw = QRawFont::fromFont(QtFont(number, kDefaultFontSize, 0));
  return raw.isValid() && raw.supportsCharacter(uint(ch));
}

QString FontBytesToUnicode(int16_t font, const uint8_t* bytes, size_t count) {
  const auto& table = FontRegistry::ByteTable(font);
  QString s;
  s.reserve(qsizetype(count));
  for (size_t i = 0; i < count; ++i) s.append(QChar(table[bytes[i]]));
  return s;
}

void GetFNum(const unsigned char* name, int16_t* number) {
  *number = FontRegistry::Number(std::string(reinterpret_cast<const char*>(name + 1), name[0]));
}

void GetFontName(int16_t number, unsigned char* name) {
  std::string n = FontRegistry::Name(number).substr(0, 255);
  name[0] = uint8_t(n.size());
  std::memcpy(name + 1, n.data(), n.size());
}

// --- Text state and drawing ---------------------------------------------------------------

void TextFont(int16_t font) { qd::CurrentPort().State().txFont = font; }
void TextFace(int16_t face) { qd::CurrentPort().State().txFace = face; }
void TextMode(int16_t mode) { qd::CurrentPort().State().txMode = mode; }
void TextSize(int16_t size) { qd::CurrentPort().State().txSize = size; }

void GetFontInfo(FontInfo* info) {
  const FaceMetrics& m = PortMetrics(qd::CurrentPort());
  info->ascent = int16_t(m.ascent);
  info->descent = int16_t(m.descent);
  info->widMax = int16_t(m.widMax);
  info->leading = int16_t(m.leading);
}

int16_t CharWidth(uint8_t byte) { return PortMetrics(qd::CurrentPort()).widths[byte]; }

int16_t TextWidth(const void* text, int16_t firstByte, int16_t byteCount) {
  if (text == nullptr || byteCount <= 0) return 0;
  const FaceMetrics& m = PortMetrics(qd::CurrentPort());
  const uint8_t* bytes = static_cast<const uint8_t*>(text) + firstByte;
  int w = 0;
  for (int i = 0; i < byteCount; ++i) w += m.widths[bytes[i]];
  return int16_t(std::min(w, 32767));
}

int16_t StringWidth(const unsigned char* pstring) { return TextWidth(pstring, 1, pstring[0]); }

void DrawText(const void* text, int16_t firstByte, int16_t byteCount) {
  if (text == nullptr || byteCount <= 0) return;
  LPort& port = qd::CurrentPort();
  QDPortState& st = port.State();
  const uint8_t* bytes = static_cast<const uint8_t*>(text) + firstByte;
  Point at = st.pen.pnLoc;
  if (QDPictureRecorder* rec = port.Recorder()) rec->Text(port, at, bytes, size_t(byteCount));
  const FaceMetrics& m = PortMetrics(port);
  int width = TextWidth(bytes, 0, byteCount);
  if (st.pnVis >= 0) {
    QRegion ink = GlyphPixels(m, st.txFont, st.txFace, bytes, size_t(byteCount), at,
                              qd::VisibleLocal(port));
    switch (st.txMode) {
      case srcCopy:
      case notSrcCopy:
        qd::PaintPattern(port, QRegion(at.h, at.v - m.ascent, width, m.ascent + m.descent),
                         kWhitePattern, patCopy);
        qd::PaintPattern(port, ink, kBlackPattern, patOr);
        break;
      case srcXor:
      case notSrcXor:
        qd::PaintPattern(port, ink, kBlackPattern, patXor);
        break;
      case srcBic:
      case notSrcBic:
        qd::PaintPattern(port, ink, kBlackPattern, patBic);
        break;
      case grayishTextOr: {
        QColor fore = port.GetForeColor(), back = port.GetBackColor();
        port.SetForeColor(QColor((fore.red() + back.red()) / 2, (fore.green() + back.green()) / 2,
                                 (fore.blue() + back.blue()) / 2));
        qd::PaintPattern(port, ink, kBlackPattern, patOr);
        port.SetForeColor(fore);
        break;
      }
      default:
        qd::PaintPattern(port, ink, kBlackPattern, patOr);
    }
  }
  st.pen.pnLoc.h = int16_t(at.h + width);
}

void DrawChar(uint8_t byte) { DrawText(&byte, 0, 1); }

void DrawString(const unsigned char* pstring) { DrawText(pstring, 1, pstring[0]); }

void DrawRotatedText(const void* text, int16_t byteCount, int32_t angleTenths) {
  if (text == nullptr || byteCount <= 0) return;
  LPort& port = qd::CurrentPort();
  const QDPortState& st = port.State();
  if (st.pnVis < 0) return;
  const FaceMetrics& m = PortMetrics(port);
  QRegion ink = GlyphPixels(m, st.txFont, st.txFace, static_cast<const uint8_t*>(text),
                            size_t(byteCount), st.pen.pnLoc, qd::VisibleLocal(port),
                            angleTenths == 0 ? 3600 : angleTenths);
  qd::PaintPattern(port, ink, kBlackPattern, patOr);
}
