// The keymap editor's symbol palette and the rules of its drag and drop, as plain
// functions over the editor's per-key arrays so that they can be reasoned about alone.
//
// The palette shows the 206 symbols of `apl_symbols` in 25 columns by 9 rows; a symbol
// that some key types is drawn blue. The symbol-key index lists, for each internal
// character code, up to four key slots that type it. A drop puts the selected symbol on
// one quadrant of an editable key; a drag that began on a key empties its source (or,
// with Control held, swaps the two symbols).
//
// The per-key characters and the quadrants are those of the keyboard windows
// (keyboard_layout.h).
#pragma once

#include <array>
#include <cstdint>

#include "host/apl_symbols.h"
#include "ide/tools/keyboard_layout.h"
#include "platform/qd_types.h"
#include "platform/types.h"

namespace kova::keymap_edit {

constexpr int kPaletteColumns = 25;
constexpr int kPaletteRows = 9;
constexpr int kPaletteSymbols = apl_symbol_count;  // 206
constexpr int kSymbolKeySlots = 4;                 // keys the index keeps per symbol
constexpr int kNoSlot = -1;

// The colour a quadrant's drop-target outline is drawn in: the colour of the position
// it holds (Shift red, Option+Shift blue, plain black, Option green).
RGBColor QuadrantColour(int quadrant);

// The cell size of the palette from the extent of "M" in its font.
struct PaletteGeometry {
  int cellWidth = 0;
  int cellHeight = 0;
  int rows = kPaletteRows;
  int Width() const { return kPaletteColumns * cellWidth; }
  int Height() const { return rows * cellHeight; }
};
PaletteGeometry PaletteGeometryFor(int mWidth, int mHeight);
// The top-left corner of symbol i's cell.
Point PaletteCell(PaletteGeometry const& g, int i);
// The palette row (symbol) under a point, or -1: none beyond the last symbol, beyond 25
// columns, at negative coordinates or on a row whose code is 0.
int PaletteSymbolAt(PaletteGeometry const& g, int x, int y);
// The first row of `apl_symbols` with the internal code, or -1.
int SymbolRowOf(uint8_t code);
// The row that places a blank (the last one).
constexpr int kBlankSymbolRow = kPaletteSymbols - 1;

// The symbol-key index: for each internal code up to four slots (kNoSlot: none).
using SymbolKeyIndex = std::array<std::array<int32_t, kSymbolKeySlots>, 256>;
// Rebuilds it from the layout table (ended by its end word; separators skipped) and the
// per-slot characters: in table order, for each position in the order plain, Shift,
// Option, Option+Shift, each character but the blank takes the first free entry of its
// internal code; a fifth key is not recorded. A key with a symbol twice counts twice.
void BuildSymbolKeyIndex(SymbolKeyIndex& index, uint32_t const* layout, key_chars const* chars);
inline bool OnKeyboard(SymbolKeyIndex const& index, uint8_t code) { return index[code][0] != kNoSlot; }

// A drop of the palette row `symbol` on quadrant `quadrant` of slot `target`: the
// position takes the symbol (in display-font form); when the drag began on another key
// position (`sourceSlot` not kNoSlot), that position is emptied, or, with `control`,
// takes what the target held. Dropping on the source itself changes nothing else.
void DropSymbol(key_chars* chars, int target, int quadrant, int symbol, int sourceSlot, int sourceQuadrant,
                bool control);

// The editor's pictures: 'PICT' 130 and 131 (the images beside the palette), 'PICT' 132
// (the palette entry that places a blank) and cursor 142 (the symbol being dragged),
// added to the application's resources once.
constexpr ResIDT kPalettePicture1 = 130;
constexpr ResIDT kPalettePicture2 = 131;
constexpr ResIDT kBlankSymbolPicture = 132;
constexpr ResIDT kSymbolDragCursor = 142;
void AddKeymapEditorPictures();

}  // namespace kova::keymap_edit
