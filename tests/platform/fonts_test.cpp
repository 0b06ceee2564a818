// Fonts and text: the APL display encoding through the translation tables, widths,
// font information and the text modes, checked on offscreen pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <string>

#include "host/charset.h"
#include "platform/fonts.h"
#include "platform/quickdraw.h"
#include "platform_test_support.h"

namespace {

class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(NewGWorld(&mWorld, 32, MakeRect(0, 0, 200, 40)), noErr);
    SetGWorld(mWorld, nullptr);
    mApl = FontRegistry::Number("KOVA Mac");
    ASSERT_NE(mApl, 0);
  }
  void TearDown() override { DisposeGWorld(mWorld); }
  GWorldPtr mWorld = nullptr;
  int16_t mApl = 0;
};

// The display-encoding bytes of a UTF-8 text, through the system's tables.
std::string DisplayBytes(const char* utf8) {
  kova::utf8_conversion c = kova::utf8_to_internal(utf8);
  std::string out;
  for (uint8_t code : c.text) out.push_back(char(kova::fontout(code)));
  return out;
}

TEST_F(FontsTest, AplDisplayBytesDrawTheGlyphsOfTheirUnicodeCharacters) {
  const char* text = "⍳⍴←⌽⍋∊⎕⍝ A{}";
  std::string bytes = DisplayBytes(text);
  QString unicode = QString::fromUtf8(text);
  ASSERT_EQ(qsizetype(bytes.size()), unicode.size());
  EXPECT_EQ(FontBytesToUnicode(mApl, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            unicode);

  TextFont(mApl);
  TextSize(14);
  MoveTo(2, 20);
  DrawText(bytes.data(), 0, int16_t(bytes.size()));

  // The same characters drawn straight from Unicode with the APL face, one cell each.
  QImage expected(mWorld->Image().size(), QImage::Format_RGB32);
  expected.fill(Qt::white);
  QFont face(kAplFamily);
  face.setPixelSize(14);
  face.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
  face.setHintingPreference(QFont::PreferFullHinting);
  EXPECT_EQ(QFontInfo(face).family(), QString(kAplFamily));
  int cell = CharWidth(uint8_t(bytes[0]));
  {
    QPainter p(&expected);
    p.setFont(face);
    p.setPen(Qt::black);
    for (qsizetype i = 0; i < unicode.size(); ++i)
      p.drawText(QPointF(2 + i * cell, 20), QString(unicode[i]));
  }
  EXPECT_EQ(mWorld->Image(), expected);
  // Something was drawn, and no glyph is a blank box of the same pixels as another.
  EXPECT_NE(mWorld->Image(), QImage(expected.size(), QImage::Format_RGB32));
}

TEST_F(FontsTest, TheAplFaceHasEveryCharacterOfTheInternalSet) {
  for (int code = 0; code < 256; ++code) {
    char16_t point = kova::unicode_table[code];
    if (point < 32 || (point >= 127 && point < 160)) continue;
    EXPECT_TRUE(FontRegistry::HasGlyph(mApl, point)) << std::hex << int(point);
  }
}

TEST_F(FontsTest, MonospaceTextWidthIsLengthTimesTheCell) {
  TextFont(mApl);
  for (int16_t size : {9, 12, 14, 20}) {
    TextSize(size);
    std::string bytes = DisplayBytes("⍳⍴ ABC xyz←⌽⎕");
    int cell = CharWidth('A');
    EXPECT_GT(cell, 0);
    EXPECT_EQ(TextWidth(bytes.data(), 0, int16_t(bytes.size())), int(bytes.size()) * cell);
    for (char b : bytes) EXPECT_EQ(CharWidth(uint8_t(b)), cell);
    // Drawing moves the pen by exactly that width.
    MoveTo(0, 30);
    DrawText(bytes.data(), 0, int16_t(bytes.size()));
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, int(bytes.size()) * cell);
  }
  // Condense and extend take a pixel from, or add one to, every character.
  TextSize(12);
  int plain = CharWidth('A');
  TextFace(condense);
  EXPECT_EQ(CharWidth('A'), plain - 1);
  TextFace(extend);
  EXPECT_EQ(CharWidth('A'), plain + 1);
}

TEST_F(FontsTest, FontInfoAndNames) {
  TextFont(mApl);
  TextSize(12);
  FontInfo info;
  GetFontInfo(&info);
  EXPECT_GT(info.ascent, 0);
  EXPECT_GT(info.descent, 0);
  EXPECT_GE(info.leading, 0);
  EXPECT_EQ(info.widMax, CharWidth('A'));
  TextSize(24);
  FontInfo big;
  GetFontInfo(&big);
  EXPECT_GT(big.ascent, info.ascent);

  unsigned char name[256];
  GetFontName(mApl, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "KOVA Mac");
  int16_t n = -1;
  GetFNum(name, &n);
  EXPECT_EQ(n, mApl);
  const unsigned char unknown[] = "\x0bNo Such One";
  GetFNum(unknown, &n);
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(FontRegistry::Name(systemFont).empty());
  // An installed family gets a number of its own and keeps it.
  int16_t dejavu = FontRegistry::Number("DejaVu Sans");
  EXPECT_GE(dejavu, 1024);
  EXPECT_EQ(FontRegistry::Number("DejaVu Sans"), dejavu);
  // Fonts outside the APL set read their bytes as Mac Roman.
  const uint8_t bullet = 0xA5;
  EXPECT_EQ(FontBytesToUnicode(systemFont, &bullet, 1), QString(QChar(0x2022)));
}

TEST_F(FontsTest, TextModesPaintTheCellOrOnlyTheGlyphs) {
  RGBColor red{0xFFFF, 0, 0};
  RGBBackColor(&red);
  TextFont(mApl);
  TextSize(14);
  FontInfo info;
  GetFontInfo(&info);
  const char* text = "I";
  // srcOr leaves the background; srcCopy paints the cell in the back colour.
  TextMode(srcOr);
  MoveTo(0, 20);
  DrawText(text, 0, 1);
  RGBColor c;
  GetCPixel(0, int16_t(20 - info.ascent), &c);
  EXPECT_EQ(c, (RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));
  TextMode(srcCopy);
  MoveTo(50, 20);
  DrawText(text, 0, 1);
  GetCPixel(50, int16_t(20 - info.ascent), &c);
  EXPECT_EQ(c, red);
  GetCPixel(50, int16_t(20 + info.descent), &c);  // just below the cell
  EXPECT_EQ(c, (RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));
  // srcXor drawn twice leaves nothing; grayishTextOr draws lighter than the fore colour.
  ForeColor(blackColor);
  BackColor(whiteColor);
  QImage before = mWorld->Image().copy();
  TextMode(srcXor);
  for (int i = 0; i < 2; ++i) {
    MoveTo(100, 20);
    DrawText("APL", 0, 3);
  }
  EXPECT_EQ(mWorld->Image(), before);
  TextMode(grayishTextOr);
  MoveTo(150, 20);
  DrawText("W", 0, 1);
  bool grey = false;
  for (int v = 0; v < 40; ++v)
    for (int h = 150; h < 170; ++h) {
      GetCPixel(int16_t(h), int16_t(v), &c);
      EXPECT_NE(c, (RGBColor{0, 0, 0}));
      grey = grey || c.red == 0x7F7F;
    }
  EXPECT_TRUE(grey);
}

TEST_F(FontsTest, RotatedTextTurnsCounterClockwise) {
  TextFont(mApl);
  TextSize(14);
  MoveTo(100, 35);
  DrawRotatedText("IIII", 4, 900);  // reads upwards from the pen
  QRect ink;
  for (int v = 0; v < 40; ++v)
    for (int h = 0; h < 200; ++h) {
      RGBColor c;
      GetCPixel(int16_t(h), int16_t(v), &c);
      if (c.red == 0) ink = ink.united(QRect(h, v, 1, 1));
    }
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GT(ink.height(), ink.width());
  EXPECT_LE(ink.bottom(), 35);
  EXPECT_LT(ink.right(), 100);  // the glyphs' tops face left
}

}  // namespace

// Upright strings of solid glyphs have their ink put together from the cached glyphs
// instead of being painted into a mask: the port's pixels are the same, in every text
// mode, face and size, for text cut by the port's edges and overhanging glyphs.
TEST_F(FontsTest, GlyphInkPutTogetherMatchesPaintedMasks) {
  struct Case {
    const char* font;
    int16_t size;
    int16_t face;
    int16_t mode;
  };
  const Case cases[] = {
      {"KOVA Mac", 10, normal, srcCopy},
      {"KOVA Mac", 14, bold, srcOr},
      {"KOVA Mac Unicode", 10, italic, srcCopy},
      {"KOVA Mac Unicode", 12, short(bold | italic), srcXor},
      {"KOVA Mac", 24, underline, srcBic},
      {"KOVA Mac", 12, outline, srcOr},
      {"KOVA Mac", 11, shadow, srcCopy},
      {"System Font", 12, normal, srcCopy},
      {"Application Font", 9, italic, grayishTextOr},
      {"System Font", 18, short(condense | bold), srcOr},
      {"Application Font", 13, extend, srcXor},
  };
  const std::string apl = DisplayBytes("Z←A BIG B;X ⍝ ⍳⍴⌽{}'x' 3.5E¯2");
  const std::string roman = "Wavy fjords, quirky jabs ~ 0123 \xA5\xD0";
  const Point places[] = {{4, 22}, {-9, 12}, {150, 38}, {60, 2}};
  for (const Case& c : cases) {
    const int16_t font = FontRegistry::Number(c.font);
    ASSERT_TRUE(FontRegistry::Known(font)) << c.font;
    const std::string& text = FontRegistry::Encoding(font) == FontEncoding::AplDisplay ? apl : roman;
    QImage pictures[2];
    for (int painted = 0; painted < 2; ++painted) {
      SetPaintedGlyphMasks(painted != 0);
      mWorld->Image().fill(QColor(0x33, 0x99, 0xCC));
      TextFont(font);
      TextSize(c.size);
      TextFace(c.face);
      TextMode(c.mode);
      RGBColor fore{0xDDDD, 0x0808, 0x0606}, back{0xFFFF, 0xFFFF, 0xCCCC};
      RGBForeColor(&fore);
      RGBBackColor(&back);
      for (Point at : places) {
        MoveTo(at.h, at.v);
        DrawText(text.data(), 0, int16_t(text.size()));
        for (char ch : text.substr(0, 6)) DrawChar(uint8_t(ch));
      }
      pictures[painted] = mWorld->Image().copy();
    }
    SetPaintedGlyphMasks(false);
    EXPECT_TRUE(pictures[0] == pictures[1]) << c.font << " " << c.size << " face " << c.face << " mode " << c.mode;
  }
  TextFace(normal);
  TextMode(srcOr);
}
