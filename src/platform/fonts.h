// Fonts and text drawing. Fonts are known by number (0 the system font) and by name;
// text reaches the layer as bytes in its font's encoding, and each font maps its 256
// bytes to Unicode: the APL display fonts through the system's translation tables, the
// others as Mac Roman. Glyphs are drawn without antialiasing, one character at a time at
// whole-pixel advances, so that a monospace string is exactly its length times the cell.
#pragma once

#include <QFont>
#include <array>
#include <cstdint>
#include <string>

#include "platform/qd_types.h"

constexpr int16_t systemFont = 0;
constexpr int16_t applFont = 1;
constexpr int16_t kDefaultFontSize = 12;  // the size a font of size 0 is drawn at

// The family every APL display font is drawn with: one cell wide, with every APL glyph.
inline constexpr const char* kAplFamily = "DejaVu Sans Mono";
inline constexpr const char* kTextFamily = "DejaVu Sans";

enum class FontEncoding { MacRoman, AplDisplay };

// The font registry. Numbers 0 and 1 and the APL display fonts are fixed; the families
// installed on the system get numbers from 1024 up as they are first asked for.
class FontRegistry {
 public:
  // The number of a font name (exact), or 0 when no font of that name exists.
  static int16_t Number(const std::string& name);
  // The name of a font number; empty when unknown.
  static std::string Name(int16_t number);
  static bool Known(int16_t number);
  static FontEncoding Encoding(int16_t number);
  // Byte to Unicode for a font (unknown fonts: Mac Roman).
  static const std::array<char16_t, 256>& ByteTable(int16_t number);
  // The Qt font for a number, size (0: the default) and face; no antialiasing.
  static QFont QtFont(int16_t number, int16_t size, int16_t face);
  // Whether the face drawing a font has a glyph for a character.
  static bool HasGlyph(int16_t number, char32_t ch);
};

// The Mac Roman bytes 128-255 as Unicode.
extern const char16_t kMacRomanHigh[128];

// Length-prefixed names, as the toolbox takes them.
void GetFNum(const unsigned char* name, int16_t* number);
void GetFontName(int16_t number, unsigned char* name);  // room for 256 bytes

// --- Text state and drawing in the current port ---------------------------------------
void TextFont(int16_t font);
void TextFace(int16_t face);
void TextMode(int16_t mode);  // srcCopy, srcOr, srcXor, srcBic, grayishTextOr
void TextSize(int16_t size);
void GetFontInfo(FontInfo* info);
int16_t CharWidth(uint8_t byte);
int16_t TextWidth(const void* text, int16_t firstByte, int16_t byteCount);
int16_t StringWidth(const unsigned char* pstring);
// Draws bytes with the baseline's left end at the pen location, then moves the pen by
// their width. srcCopy paints the text's cell (ascent to descent) in the back colour
// first; srcOr draws the glyphs in the fore colour; srcXor inverts under them; srcBic
// paints them in the back colour; grayishTextOr draws them half way to the back colour.
void DrawText(const void* text, int16_t firstByte, int16_t byteCount);
void DrawChar(uint8_t byte);
void DrawString(const unsigned char* pstring);
// Text turned by an angle in tenths of a degree, counter-clockwise, about the pen
// location (the baseline's left end); the pen does not move. Glyph pixels only.
void DrawRotatedText(const void* text, int16_t byteCount, int32_t angleTenths);

// Upright text whose glyphs are wholly clear or opaque has its ink put together from the
// glyphs' cached pixels; with `painted`, every string is painted into a mask instead, as
// text of other glyphs is. Both give the same pixels.
void SetPaintedGlyphMasks(bool painted);

// The Unicode form of bytes in a font's encoding.
QString FontBytesToUnicode(int16_t font, const uint8_t* bytes, size_t count);
