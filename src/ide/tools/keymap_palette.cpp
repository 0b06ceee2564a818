/*
 * Supplies the parts of the keymap editor that need no window: its drawn pictures and drag cursor,
 * the palette's cell arithmetic, the index from symbols to keys, and the change a drop makes.
 * Apart from the resources added to the application's store, the functions keep no state: the
 * caller owns the geometry, the index and the key characters and passes them in. Key characters
 * are display-font bytes while the index is ordered by internal code, so fontin and fontout
 * convert between the two.
 */
#include "ide/tools/keymap_palette.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <memory>
#include <vector>

#include "host/charset.h"
#include "platform/pictures.h"
#include "platform/resources.h"

namespace kova::keymap_edit {

namespace {

constexpr uint8_t kBlank = 32;

// A resource already stored under this id is kept, so a second call adds nothing. A picture that
// cannot be made is left out silently.
void AddPicture(ResIDT id, QImage const& image) {
  auto& store = LResourceStore::Application();
  if (store.Find(FourCC("PICT"), id) != nullptr) return;
  std::unique_ptr<MacPicture> picture(PictureFromImage(image));
  if (picture) store.Add(FourCC("PICT"), id, picture->data);
}

// A keycap with a symbol dropped onto its top-right quadrant, and one being lifted off.
QImage KeycapPicture(bool dropping) {
  QImage image(48, 48, QImage::Format_RGB32);
  // QImage leaves new pixels uninitialised, so the background must be filled before drawing.
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(128, 128, 128), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(4, 12, 32, 32, 3, 3);
  p.drawLine(20, 12, 20, 44);
  p.drawLine(4, 28, 36, 28);
  p.setBrush(dropping ? QColor(0, 0, 255) : QColor(255, 0, 0));
  p.setPen(Qt::NoPen);
  const int x = dropping ? 24 : 8, y = dropping ? 16 : 16;
  p.drawRect(x, y, 8, 8);
  // The arrow: into the quadrant, or out of it.
  p.setPen(QPen(QColor(0, 0, 0), 2));
  if (dropping) {
    p.drawLine(44, 2, 30, 14);
    p.drawLine(30, 14, 36, 14);
    p.drawLine(30, 14, 30, 8);
  } else {
    p.drawLine(12, 14, 40, 2);
    p.drawLine(40, 2, 34, 2);
    p.drawLine(40, 2, 38, 8);
  }
  return image.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The blank entry: an eraser over a struck-out cell.
QImage BlankPicture() {
  QImage image(14, 14, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(128, 128, 128), 1));
  p.drawRect(1, 1, 11, 11);
  p.setPen(QPen(QColor(255, 0, 0), 2));
  p.drawLine(3, 3, 11, 11);
  p.drawLine(11, 3, 3, 11);
  return image;
}

void AddDragCursor() {
  auto& store = LResourceStore::Application();
  if (store.Find(FourCC("CURS"), kSymbolDragCursor) != nullptr) return;
  // An arrow carrying a small keycap: data, mask, hot spot (v, h), all big-endian.
  static constexpr uint16_t kData[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7800,
                                         0x4C00, 0x0C00, 0x07FC, 0x0404, 0x0544, 0x0404, 0x07FC, 0x0000};
  static constexpr uint16_t kMask[16] = {0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFC00,
                                         0xFE00, 0x1E00, 0x0FFE, 0x0FFE, 0x0FFE, 0x0FFE, 0x0FFE, 0x07FC};
  std::vector<uint8_t> bytes;
  auto put = [&](uint16_t v) {
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
  };
  for (uint16_t v : kData) put(v);
  for (uint16_t v : kMask) put(v);
  // The hot spot (1, 1) is the arrow's tip: row 1 of kData is 0x4000, whose single set bit is
  // column 1.
  put(1);  // hot spot v
  put(1);  // hot spot h
  store.Add(FourCC("CURS"), kSymbolDragCursor, std::move(bytes));
}

}  // namespace

RGBColor QuadrantColour(int quadrant) {
  switch (quadrant) {
    case quadrant_shift: return RGBColor{0xFFFF, 0, 0};
    case quadrant_option_shift: return RGBColor{0, 0, 0xFFFF};
    case quadrant_option: return RGBColor{0, 0x8080, 0};
    default: return RGBColor{0, 0, 0};
  }
}

// The additions leave a margin round the letter: an "M" of 9 by 16 gives cells 19 wide and 24
// high.
PaletteGeometry PaletteGeometryFor(int mWidth, int mHeight) {
  PaletteGeometry g;
  g.cellHeight = mHeight + 8;
  g.cellWidth = mWidth + 10;
  g.rows = kPaletteRows;
  return g;
}

// Point takes the vertical part first. With cells of 19 by 24, symbol 30 is in row 1, column 5, so
// its corner is 24 down and 95 across.
Point PaletteCell(PaletteGeometry const& g, int i) {
  return Point{int16_t((i / kPaletteColumns) * g.cellHeight), int16_t((i % kPaletteColumns) * g.cellWidth)};
}

int PaletteSymbolAt(PaletteGeometry const& g, int x, int y) {
  if (x < 0 || y < 0 || g.cellWidth <= 0 || g.cellHeight <= 0) return -1;
  const int column = x / g.cellWidth, row = y / g.cellHeight;
  // Without this test a point right of the last column would select from the next row: column 25
  // of row 0 gives index 25.
  if (column >= kPaletteColumns) return -1;
  const int index = row * kPaletteColumns + column;
  if (index >= kPaletteSymbols || (apl_symbols[size_t(index)].code & 0xFF) == 0) return -1;
  return index;
}

int SymbolRowOf(uint8_t code) {
  for (int i = 0; i < kPaletteSymbols; ++i)
    if (uint8_t(apl_symbols[size_t(i)].code) == code) return i;
  return -1;
}

// `chars` must run parallel to `layout`, one entry per table word, separators included. A null
// layout leaves the index empty. If slot 3 alone types a symbol, both plain and shifted, its entry
// becomes {3, 3, -1, -1}.
void BuildSymbolKeyIndex(SymbolKeyIndex& index, uint32_t const* layout, key_chars const* chars) {
  for (auto& entry : index) entry.fill(kNoSlot);
  if (layout == nullptr) return;
  for (int slot = 0; slot < layout_max_words && layout[slot] != layout_table_end; ++slot) {
    if (layout_is_separator(layout[slot])) continue;
    const key_chars& k = chars[slot];
    for (uint8_t c : {k.plain, k.shift, k.option, k.option_shift}) {
      const uint8_t code = fontin(c);
      if (code == kBlank) continue;
      for (int32_t& s : index[code]) {
        if (s == kNoSlot) {
          s = slot;
          break;
        }
      }
    }
  }
}

// Slots, quadrants and `symbol` are not range-checked here. Example: slot 5 Shift holds A, slot 9
// plain holds B, and A is dragged to slot 9. Slot 9 plain becomes A, and slot 5 Shift becomes 0,
// or B with Control.
void DropSymbol(key_chars* chars, int target, int quadrant, int symbol, int sourceSlot, int sourceQuadrant,
                bool control) {
  uint8_t& into = key_quadrant_char(chars[target], quadrant);
  // Saved before `into`, a reference into the array, is overwritten; the swap below needs the old
  // character.
  const uint8_t previous = into;
  into = fontout(uint8_t(apl_symbols[size_t(symbol)].code));
  if (sourceSlot == kNoSlot || (sourceSlot == target && sourceQuadrant == quadrant)) return;
  key_quadrant_char(chars[sourceSlot], sourceQuadrant) = control ? previous : 0;
}

void AddKeymapEditorPictures() {
  AddPicture(kPalettePicture1, KeycapPicture(true));
  AddPicture(kPalettePicture2, KeycapPicture(false));
  AddPicture(kBlankSymbolPicture, BlankPicture());
  AddDragCursor();
}

}  // namespace kova::keymap_edit
