// Character translation between the internal character set, Unicode and the
// 8-bit encodings of the APL display fonts.
//
// Inside the interpreter every character is one byte of the internal set:
// 256 codes in ⎕AV order. Code n stands for the character whose code point is
// entry n of `unicode_table`; the codes whose entry is 0 (0, 128, 222, 223,
// 224 and 254) stand for no character and leave as a blank.
//
// A font layout (Mac, Windows, AIX) is a pair of 256-byte tables, internal
// to font and font to internal. The two tables of a pair are not exact
// inverses. One pair is current; it starts as the Mac pair and is chosen once
// at start-up from the "charset" setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kova {

// Internal code to code point; 0 for the codes without a character.
extern const uint16_t unicode_table[256];

// The three font layouts.
extern const uint8_t mac_internal_to_font[256];
extern const uint8_t mac_font_to_internal[256];
extern const uint8_t win_internal_to_font[256];
extern const uint8_t win_font_to_internal[256];
extern const uint8_t aix_internal_to_font[256];
extern const uint8_t aix_font_to_internal[256];

// The current pair.
extern const uint8_t* internal_to_font;
extern const uint8_t* font_to_internal;

enum class font_layout { mac, windows, aix };
void set_font_layout(font_layout layout);
// Chooses the current pair from the "charset" setting: its first character,
// folded to lower case, is m (Mac), w (Windows), a or l (AIX); an empty
// setting keeps the Mac pair. Any other first character changes nothing and
// gives false (the caller reports the bad setting).
bool select_font_layout(std::string_view charset_setting);

// --- One character ---------------------------------------------------------
inline uint8_t fontout(uint8_t code) { return internal_to_font[code]; }
inline uint8_t fontin(uint8_t byte) { return font_to_internal[byte]; }

// Whether the internal code stands for a character.
inline bool has_character(uint8_t code) { return unicode_table[code] != 0; }

// Internal code to code point; the blank (32) for a code without a character.
inline uint16_t convert_to_unicode(uint8_t code) {
  uint16_t p = unicode_table[code];
  return p != 0 ? p : 32;
}

// Code point to internal code, or nothing when the character is not in the
// set. Code points below 256 go through the low table (the lowest internal
// code that carries the point), larger ones to the first code that carries
// them, and a few others to their nearest APL symbol (Greek iota to ⍳, the
// typographic quotes and dashes, the line and paragraph separators to the
// carriage return ...).
std::optional<uint8_t> unicode_to_internal(char32_t point);

// The same, with ? (81) for a character outside the set: the one-character
// conversion of text that is allowed to lose characters.
inline uint8_t convert_from_unicode(uint16_t point) {
  return unicode_to_internal(point).value_or(81);
}

// A name on its way into a menu item and back out of one; both leave it as
// it is.
inline const char* munge_name_for_menu(const char* name) { return name; }
inline const char* unmunge_name_from_menu(const char* text) { return text; }

// ⎕TR: count bytes from font bytes to internal codes (direction 1) or from
// internal codes to font bytes (direction -1) through the current pair.
// Result 0, or 12 (DOMAIN ERROR) for another direction, writing nothing.
int quadtr(const uint8_t* source, uint8_t* destination, size_t count, int direction);

// --- Whole strings, UTF-8 ----------------------------------------------------
// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t point);

// Internal text to UTF-8; a code without a character becomes a blank.
std::string internal_to_utf8(std::span<const uint8_t> text);

// UTF-8 to internal text. Conversion stops at the first character that is
// not in the set or at the first malformed sequence; `ok` is then false,
// `text` holds the codes of the characters before it, `error_offset` is its
// byte offset in the input and `error_point` its code point (`bad_sequence`
// for malformed UTF-8).
struct utf8_conversion {
  static constexpr char32_t bad_sequence = 0xFFFFFFFF;
  std::vector<uint8_t> text;
  bool ok = true;
  size_t error_offset = 0;
  char32_t error_point = 0;
};
utf8_conversion utf8_to_internal(std::string_view utf8);

}  // namespace kova
