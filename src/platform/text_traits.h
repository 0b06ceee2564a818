// Text traits: named sets of font, size, face, mode, justification and colour that panes
// draw their text with. Set 0 is the system font at its default size; the others are
// 'Txtr' resources of the application (size, style, justification, mode, colour red,
// green and blue, font number, font name as a length-prefixed string; all big-endian).
// A set whose resource is missing or cut short gives the system font's set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/qd_types.h"

constexpr OSType ResType_TextTraits = FourCC("Txtr");
constexpr ResIDT Txtr_SystemFont = 0;

struct TextTraitsRecord {
  int16_t size = 0;           // 0: the font's default size
  int16_t style = 0;          // face bits
  int16_t justification = 0;  // 0 flush default, 1 centre, -1 flush right
  int16_t mode = srcOr;       // text transfer mode
  RGBColor color;             // black
  int16_t fontNumber = 0;
  std::string fontName;       // at most 255 bytes; when not empty, it names the font
  bool operator==(const TextTraitsRecord&) const = default;
};

// The font of a toolbox control: which fields apply, then the fields.
enum : int16_t {
  kControlUseFontMask = 0x0001,
  kControlUseFaceMask = 0x0002,
  kControlUseSizeMask = 0x0004,
  kControlUseForeColorMask = 0x0008,
  kControlUseBackColorMask = 0x0010,
  kControlUseModeMask = 0x0020,
  kControlUseJustMask = 0x0040,
};

struct ControlFontStyleRec {
  int16_t flags = 0;
  int16_t font = 0;
  int16_t size = 0;
  int16_t style = 0;
  int16_t mode = 0;
  int16_t just = 0;
  RGBColor foreColor;
  RGBColor backColor;
  bool operator==(const ControlFontStyleRec&) const = default;
};

namespace UTextTraits {
// Fills the record from set `id` (0 and missing sets: the system font). A font name that
// names a known font gives its number.
void LoadTextTraits(TextTraitsRecord& record, ResIDT id);
// Font, size, face, mode and fore colour of the current port from a record.
void SetPortTextTraits(const TextTraitsRecord& record);
// The bytes of a 'Txtr' resource.
std::vector<uint8_t> MakeTextTraitsResource(const TextTraitsRecord& record);
}  // namespace UTextTraits
