// The keyboard the keyboard windows draw (an ISO keyboard of five rows) and the
// geometry of its keys and key quadrants, measured from the letter "M" of the
// picture's font.
//
// Rectangles are inclusive: a key's right and bottom are its last column and row of
// pixels, in drawing and in hit tests alike.
#pragma once

#include <array>
#include <cstdint>

#include "ide/shell/keymaps.h"

namespace kova {

// The layout table of the keyboard drawn: five rows, each ended by layout_row_end, the
// whole ended by layout_table_end. Shift, Command, Option and Control appear twice
// (left and right) under one key code.
constexpr int keyboard_UK_words = 67;
extern const std::array<uint32_t, keyboard_UK_words> keyboard_UK;

// Key metrics of a font whose "M" measures cx by cy pixels.
struct key_metrics {
  int w = 0, h = 0;           // the extent of "M" grown by a fifth
  int key_height = 0;         // H = 2h + 6
  int unit_width = 0;         // W = 2w + 12
  int half_width = 0;         // W / 2
  int half_height = 0;        // H / 2
  struct origin {
    int x = 0, y = 0;
  };
  // Where each character is drawn, from the key's top-left corner.
  origin shift, option_shift, plain, option;
};
key_metrics key_metrics_for(int cx, int cy);

// A key's rectangle, right and bottom inclusive.
struct key_rect {
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  bool operator==(const key_rect&) const = default;
};

// The width in pixels of a key word's key.
int layout_key_width(uint32_t word, const key_metrics& m);

// The size of the keyboard picture.
struct picture_extent {
  int width = 0, height = 0;
  bool operator==(const picture_extent&) const = default;
};

// The rectangle of every key slot of `layout` (rects has layout_max_words slots; the
// slots of separators and those past the end are left empty), and the picture's size:
// keys from (11, 11), 3 pixels apart, rows H + 3 apart; 8 pixels of margin past the
// widest row and the last.
picture_extent layout_key_rects(const uint32_t* layout, const key_metrics& m, key_rect* rects);

// Whether the slot's key may be given symbols: its width field is 0 (wide keys and the
// bottom row are not).
inline bool layout_key_editable(uint32_t word) { return !layout_is_separator(word) && layout_width_field(word) == 0; }

// The first key slot, in table order, whose rectangle holds the point; -1 for none.
int layout_key_at(const uint32_t* layout, const key_rect* rects, int x, int y);

// The editable key slot under the point: -1 over a wide key or no key.
int layout_editable_key_at(const uint32_t* layout, const key_rect* rects, int x, int y);

// Quadrants of a key: 0 top-left (Shift), 1 top-right (Option+Shift), 2 bottom-left
// (plain), 3 bottom-right (Option).
enum key_quadrant : int {
  quadrant_shift = 0,
  quadrant_option_shift = 1,
  quadrant_plain = 2,
  quadrant_option = 3,
};
constexpr int key_quadrants = 4;

// The quadrant of a key under a point: right of the half width adds 1, below the half
// height adds 2.
int key_quadrant_at(const key_rect& key, const key_metrics& m, int x, int y);

// The rectangle of quadrant q of a key.
key_rect key_quadrant_rect(const key_rect& key, const key_metrics& m, int q);

// The character a quadrant holds.
uint8_t& key_quadrant_char(key_chars& key, int q);
uint8_t key_quadrant_char(const key_chars& key, int q);

}  // namespace kova
