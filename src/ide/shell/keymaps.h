// The APL keymaps: for each virtual key code 0 to 78 a record of six
// internal characters (plain, Shift, Caps Lock, Option, Option+Shift and a
// sixth byte nothing reads), 474 bytes in all, the layout of a keymap file.
//
// Two keymaps are in force, the standard and the unified one. Each is the
// built-in table of its kind or the contents of the keymap file its setting
// (std_keymap, unified_keymap) names, as `load_keymaps` last found them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kova {

constexpr int keymap_keys = 79;         // key codes 0 to 78
constexpr int keymap_record_size = 6;
constexpr size_t keymap_size = size_t(keymap_keys) * keymap_record_size;  // 474

// The bytes of a record.
enum keymap_column : int {
  keymap_plain = 0,
  keymap_shift = 1,
  keymap_caps_lock = 2,
  keymap_option = 3,
  keymap_option_shift = 4,
  keymap_spare = 5,
};

// The built-in keymaps, and the names the rest of the system reaches them by.
extern const std::array<uint8_t, keymap_size> mac_std_key_map;
extern const std::array<uint8_t, keymap_size> mac_uni_key_map;
extern const uint8_t* const default_apl_kb_table;
extern const uint8_t* const default_uni_kb_table;

// The keymaps in force: at least keymap_size bytes each, or null for none.
// The built-in tables until `load_keymaps` runs.
extern const uint8_t* std_key_map;
extern const uint8_t* uni_key_map;

// (Re)loads both keymaps from the settings: a setting naming a file that
// exists and reads as at least keymap_size bytes makes that file's contents
// the keymap (extra bytes are kept and never read); any other setting, or a
// shorter file, leaves the built-in table. The blocks loaded before are freed.
void load_keymaps();

// The record of a key code in a keymap; null beyond 78 or without a keymap.
inline const uint8_t* keymap_record(const uint8_t* keymap, int key_code) {
  if (keymap == nullptr || key_code < 0 || key_code >= keymap_keys) return nullptr;
  return keymap + size_t(key_code) * keymap_record_size;
}

}  // namespace kova
