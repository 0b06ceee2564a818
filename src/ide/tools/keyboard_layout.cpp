#include "ide/tools/keyboard_layout.h"

namespace kova {

namespace {

constexpr uint32_t K(int code, int16_t width = 0) { return layout_key(code, width); }
constexpr uint32_t R = layout_row_end;
constexpr uint32_t E = layout_table_end;

// Where the first key sits, the gap between keys and rows, the margin past the last.
constexpr int kFirstKeyAt = 11;
constexpr int kKeyGap = 3;
constexpr int kPictureMargin = 8;

}  // namespace

const std::array<uint32_t, keyboard_UK_words> keyboard_UK = {
    // The number row: the ISO key left of 1, the digits, - = and Delete.
    K(10), K(18), K(19), K(20), K(21), K(23), K(22), K(26), K(28), K(25), K(29), K(27), K(24), K(51, 23), R,
    // Tab, Q to ], and the top of Return.
    K(48, 16), K(12), K(13), K(14), K(15), K(17), K(16), K(32), K(34), K(31), K(35), K(33), K(30),
    K(36, layout_return_width), R,
    // Caps Lock, A to ' and the ISO key left of Return.
    K(57, 19), K(0), K(1), K(2), K(3), K(5), K(4), K(38), K(40), K(37), K(41), K(39), K(42), R,
    // Shift, the ISO key right of it, Z to /, Shift.
    K(56, 13), K(50), K(6), K(7), K(8), K(9), K(11), K(45), K(46), K(43), K(47), K(44), K(56, 31), R,
    // Control, Option, Command, the space bar, Command, Option, Control.
    K(59, 15), K(58, 11), K(55, 15), K(49, 78), K(55, 16), K(58, 11), K(59, 15), R,
    E};

key_metrics key_metrics_for(int cx, int cy) {
  key_metrics m;
  m.w = cx + cx / 5;
  m.h = cy + cy / 5;
  m.key_height = 2 * m.h + 6;
  m.unit_width = 2 * m.w + 12;
  m.half_width = m.unit_width >> 1;
  m.half_height = m.key_height >> 1;
  m.shift = {4, 2};
  m.option_shift = {m.w + 8, 2};
  m.plain = {4, m.h + 4};
  m.option = {m.w + 8, m.h + 4};
  return m;
}

int layout_key_width(uint32_t word, const key_metrics& m) {
  const int16_t field = layout_width_field(word);
  if (field == 0) return m.unit_width;
  if (field > 0) return field * m.unit_width / 10;
  return int(m.unit_width * 1.6 + 3.0);  // the two-row Return key (and any other negative field)
}

picture_extent layout_key_rects(const uint32_t* layout, const key_metrics& m, key_rect* rects) {
  for (int i = 0; i < layout_max_words; ++i) rects[i] = key_rect{};
  int x = kFirstKeyAt, y = kFirstKeyAt, widest = 0;
  for (int slot = 0; slot < layout_max_words; ++slot) {
    const uint32_t word = layout[slot];
    if (word == layout_table_end) break;
    if (word == layout_row_end) {
      y += m.key_height + kKeyGap;
      if (x > widest) widest = x;
      x = kFirstKeyAt;
      continue;
    }
    if (layout_is_separator(word)) continue;
    const int width = layout_key_width(word, m);
    rects[slot] = key_rect{x, y, x + width - 1, y + m.key_height - 1};
    x += width + kKeyGap;
  }
  return picture_extent{widest + kPictureMargin, y + kPictureMargin};
}

int layout_key_at(const uint32_t* layout, const key_rect* rects, int x, int y) {
  for (int slot = 0; slot < layout_max_words && layout[slot] != layout_table_end; ++slot) {
    if (layout_is_separator(layout[slot])) continue;
    if (rects[slot].contains(x, y)) return slot;
  }
  return -1;
}

int layout_editable_key_at(const uint32_t* layout, const key_rect* rects, int x, int y) {
  const int slot = layout_key_at(layout, rects, x, y);
  return slot >= 0 && layout_key_editable(layout[slot]) ? slot : -1;
}

int key_quadrant_at(const key_rect& key, const key_metrics& m, int x, int y) {
  return (x > key.left + m.half_width ? 1 : 0) + (y > key.top + m.half_height ? 2 : 0);
}

key_rect key_quadrant_rect(const key_rect& key, const key_metrics& m, int q) {
  key_rect r = key;
  if (q & 1) r.left = key.left + m.half_width;
  else r.right = key.left + m.half_width;
  if (q >= quadrant_plain) r.top = key.top + m.half_height;
  else r.bottom = key.top + m.half_height;
  return r;
}

uint8_t& key_quadrant_char(key_chars& key, int q) {
  switch (q) {
    case quadrant_shift:
      return key.shift;
    case quadrant_option_shift:
      return key.option_shift;
    case quadrant_plain:
      return key.plain;
    default:
      return key.option;
  }
}

uint8_t key_quadrant_char(const key_chars& key, int q) { return key_quadrant_char(const_cast<key_chars&>(key), q); }

}  // namespace kova
