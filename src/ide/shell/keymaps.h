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
#include <string>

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


// --- Keyboard layout tables ---------------------------------------------------------------
// A layout table is a run of 32-bit words, row by row from the top. A key word holds
// the virtual key code in its low 16 bits and a signed width field in its high 16
// bits: 0 one key unit, n > 0 n tenths of a unit, -1 the two-row Return key. A row
// ends with layout_row_end, the table with layout_table_end. A table has at most
// layout_max_words words, and the keyboard windows keep one slot per word.
constexpr uint32_t layout_row_end = 0x80000001u;
constexpr uint32_t layout_table_end = 0x80000000u;
constexpr int layout_max_words = 256;
constexpr int16_t layout_return_width = -1;

// (The Return key's word has its top bit set too: only these two words separate.)
constexpr bool layout_is_separator(uint32_t word) { return word == layout_row_end || word == layout_table_end; }
constexpr int layout_key_code(uint32_t word) { return int(word & 0xFFFFu); }
constexpr int16_t layout_width_field(uint32_t word) { return int16_t(uint16_t(word >> 16)); }
constexpr uint32_t layout_key(int code, int16_t width = 0) {
  return (uint32_t(uint16_t(width)) << 16) | uint32_t(uint16_t(code));
}

// The four characters a key shows, in the display font's encoding (0: none).
struct key_chars {
  uint8_t plain = 0;
  uint8_t shift = 0;
  uint8_t option = 0;
  uint8_t option_shift = 0;
  bool operator==(const key_chars&) const = default;
};

// --- Keymap files as the keymap editor reads and writes them ------------------------------
// Clears chars[0 .. layout_max_words) and fills the slot of every key word of `layout`
// whose code is at most 78 from keymap file `path`: bytes 0, 1, 3 and 4 of the key's
// record through fontout. False when the file cannot be read or holds fewer than
// keymap_size bytes (the keys are then left empty); bytes past keymap_size are ignored.
bool read_keymap_file(const std::string& path, const uint32_t* layout, key_chars* chars);

// The keymap of the keys: for each code 0 to 78 the first slot of `layout` with that
// code gives the record fontin of plain, Shift, Shift, Option, Option+Shift,
// Option+Shift; a code the layout does not show has six zero bytes.
std::array<uint8_t, keymap_size> keymap_from_keys(const uint32_t* layout, const key_chars* chars);

// Writes keymap_from_keys as the file `path` (write_keymap_bytes).
bool write_keymap_file(const std::string& path, const uint32_t* layout, const key_chars* chars);

// Makes `size` bytes the whole of file `path`: written to a temporary file in the same
// folder, which then replaces `path`. False when it could not be done: `path` is then
// as it was and no temporary file is left.
bool write_keymap_bytes(const std::string& path, const uint8_t* data, size_t size);

// --- The keymap files delivered with the program ------------------------------------------
// The folder below the program's folder that holds them, and their names (null-ended).
constexpr const char* shipped_keymaps_folder = "keymaps";
constexpr int shipped_keymap_count = 8;
extern const char* const shipped_keymaps[shipped_keymap_count + 1];

// The full name of a delivered keymap file.
std::string shipped_keymap_path(const char* name);

// Whether `path` is one of the delivered keymap files, however it is spelled: through
// links, "." and ".." it reaches the same file as a delivered name. Empty: false.
bool is_shipped_keymap(const std::string& path);

// The name proposed for a new keymap file: "kova_keyboard_std.mkm" for the standard
// kind, "kova_keyboard_uni.mkm" for the unified one.
std::string new_keymap_file_name(bool standard);

}  // namespace kova
