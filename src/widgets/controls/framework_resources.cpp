/*
 * Builds the framework's cursors and icon from character pictures and registers them in the
 * application's resource store. AddFrameworkResources passes a builder for each type and number,
 * which runs only if the store lacks that entry. Cursors are packed by hand into bytes, while the
 * icon is drawn pixel by pixel into a bitmap and converted from there.
 */
#include "widgets/controls/framework_resources.h"

#include <cstdint>
#include <vector>

#include "platform/quickdraw.h"
#include "platform/resources.h"
#include "widgets/controls/graphics.h"

namespace {

using Picture = char const* [16];

// '#' black pixels; the mask is the black pixels and their eight neighbours, so that each
// cursor has a white rim.
constexpr Picture kLeftRight = {
    "                ", "      #  #      ", "      #  #      ", "      #  #      ",
    "      #  #      ", "   #  #  #  #   ", "  ##  #  #  ##  ", " ############## ",
    "  ##  #  #  ##  ", "   #  #  #  #   ", "      #  #      ", "      #  #      ",
    "      #  #      ", "      #  #      ", "      #  #      ", "                ",
};
// Only the outline is inked, so inner pixels more than one step from it, such as row 7, column 7,
// are in neither data nor mask and let the screen show through.
constexpr Picture kMarkerDrag = {
    "                ", "      #         ", "      ##        ", "      # #       ",
    "      #  #      ", "  #####   #     ", "  #        #    ", "  #         #   ",
    "  #        #    ", "  #####   #     ", "      #  #      ", "      # #       ",
    "      ##        ", "      #         ", "                ", "                ",
};
// 'k' black, 'g' green, 'w' white; blanks are transparent.
constexpr Picture kMarkerIcon = {
    "                ", "       k        ", "       kk       ", "       kwk      ",
    "       kgwk     ", " kkkkkkkggwk    ", " kwwwwwwgggwk   ", " kgggggggggggk  ",
    " kgggggggggggk  ", " kgggggggggggk  ", " kkkkkkkgggk    ", "       kggk     ",
    "       kgk      ", "       kk       ", "       k        ", "                ",
};

// The range test comes before the index because the neighbour scan asks for rows and columns -1
// and 16, which count as blank.
bool Ink(Picture const& p, int v, int h) { return v >= 0 && v < 16 && h >= 0 && h < 16 && p[v][h] == '#'; }

// Layout: 16 data rows, 16 mask rows, then the hot spot, all as big-endian 16-bit words with the
// leftmost pixel in the high bit. Row 7 of kLeftRight has columns 1 to 14 inked, so bytes 14-15
// hold 7F FE and mask bytes 46-47 hold FF FF.
std::vector<uint8_t> CursorResource(Picture const& p, bool transpose, int16_t hotV, int16_t hotH) {
  auto at = [&](int v, int h) { return transpose ? Ink(p, h, v) : Ink(p, v, h); };
  std::vector<uint8_t> bytes(68, 0);
  for (int v = 0; v < 16; ++v) {
    uint16_t data = 0, mask = 0;
    for (int h = 0; h < 16; ++h) {
      bool near = false;
      for (int dv = -1; dv <= 1; ++dv)
        for (int dh = -1; dh <= 1; ++dh) near = near || at(v + dv, h + dh);
      if (at(v, h)) data |= uint16_t(0x8000 >> h);
      if (near) mask |= uint16_t(0x8000 >> h);
    }
    bytes[size_t(2 * v)] = uint8_t(data >> 8);
    bytes[size_t(2 * v + 1)] = uint8_t(data);
    bytes[size_t(32 + 2 * v)] = uint8_t(mask >> 8);
    bytes[size_t(33 + 2 * v)] = uint8_t(mask);
  }
  bytes[64] = uint8_t(hotV >> 8);
  bytes[65] = uint8_t(hotV);
  bytes[66] = uint8_t(hotH >> 8);
  bytes[67] = uint8_t(hotH);
  return bytes;
}

// The icon drawn in a bitmap, whose bottom-left pixel (a blank) becomes the transparent
// colour of the icon.
std::vector<uint8_t> IconResource(Picture const& p) {
  Graphics::TBitmap bitmap(32);
  Rect bounds = MakeRect(0, 0, 16, 16);
  bitmap.SetBoundsRect(bounds);
  {
    // The inner scope ends the redirected drawing before the bitmap is converted below.
    StGWorldSaver saver;
    SetGWorld(bitmap.GetGWorldPtr(), nullptr);
    for (int v = 0; v < 16; ++v)
      for (int h = 0; h < 16; ++h) {
        RGBColor c{0xFFFF, 0x0000, 0xFFFF};  // magenta: the transparent colour
        switch (p[v][h]) {
          case 'k': c = RGBColor{0, 0, 0}; break;
          case 'g': c = RGBColor{0x0000, 0xA000, 0x2000}; break;
          case 'w': c = RGBColor{0xFFFF, 0xFFFF, 0xFFFF}; break;
          default: break;
        }
        // SetCPixel takes the column first, the reverse of the picture's row-first index.
        SetCPixel(int16_t(h), int16_t(v), &c);
      }
  }
  return bitmap.MakeColourIconData(0, 1);
}

}  // namespace

void AddFrameworkResources() {
  LResourceStore& store = LResourceStore::Application();
  auto add = [&](OSType type, ResIDT id, auto make) {
    // An entry already in the store wins, so repeated calls add no duplicates.
    if (store.Find(type, id) != nullptr) return;
    std::vector<uint8_t> bytes = make();
    if (!bytes.empty()) store.Add(type, id, std::move(bytes));
  };
  add(FourCC("CURS"), 128, [] { return CursorResource(kLeftRight, false, 7, 7); });
  // Swapping rows and columns gives the up-down cursor; the hot spot is not swapped, but 7,7 lies
  // on the diagonal and stays right.
  add(FourCC("CURS"), 129, [] { return CursorResource(kLeftRight, true, 7, 7); });
  add(FourCC("CURS"), 130, [] { return CursorResource(kMarkerDrag, false, 7, 7); });
  add(FourCC("cicn"), 134, [] { return IconResource(kMarkerIcon); });
}
