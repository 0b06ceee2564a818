// The descriptor of an external function (⎕NA): a line that names the
// function's result type, its library, the function and the type of each
// argument, with the type codes' sizes and the layout of structures.
//
//   [= or >][result[count]] library[{A=n}]|function [argument ...]
//   argument: [< > =]code[count]  or  prefix{code[count] ...}
//   count:    [n] or [*]
//
// The text arrives in the internal character set and is read as the font
// encoding has it (a leading ↑ or ↓ dropped first, at most 999 characters).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova {

// Type numbers of the codes.
namespace nat {
constexpr uint8_t u1 = 0;   // U1
constexpr uint8_t i1 = 1;   // I1
constexpr uint8_t u2 = 2;   // U2
constexpr uint8_t i2 = 3;   // I2
constexpr uint8_t u4 = 4;   // U4 U
constexpr uint8_t i4 = 5;   // I4 I
constexpr uint8_t u8 = 6;   // U8
constexpr uint8_t i8 = 7;   // I8
constexpr uint8_t c = 8;    // C CT: translated characters
constexpr uint8_t cu = 9;   // CU: untranslated characters
constexpr uint8_t w = 10;   // W: 16-bit Unicode characters
constexpr uint8_t f4 = 11;  // F4 D4 F
constexpr uint8_t f8 = 12;  // F8 D8 D
constexpr uint8_t p = 13;   // P PT: length-prefixed, translated
constexpr uint8_t pu = 14;  // PU: length-prefixed, untranslated
constexpr uint8_t nothing = 16;    // the function returns nothing
constexpr uint8_t structure = 17;  // an argument that is a structure
constexpr uint8_t none = 18;       // no type code stands here
}  // namespace nat

inline bool na_is_char(uint8_t t) { return t == nat::c || t == nat::cu || t == nat::w; }
inline bool na_is_string(uint8_t t) { return t == nat::p || t == nat::pu; }
inline bool na_is_float(uint8_t t) { return t == nat::f4 || t == nat::f8; }

// Reads one code at `*text` (blanks before it skipped) and moves `*text`
// past it; nat::none, `*text` unmoved, when no code stands there or the
// character after it is not a blank, '[', '}' or the end (`end`).
uint8_t parse_type_string(const char** text, const char* end);
// The bytes of one element (1 for the string types, whose length byte is
// counted apart); 0 for a number without a size.
uint32_t size_of(uint8_t type);
// The bytes to skip before a field of `type` at `offset` in a structure of
// alignment `a` (1, 2, 4 or 8): the field is aligned to the smaller of its
// size and a.
uint32_t align_as_required(uint32_t offset, uint8_t type, uint32_t a);

// Direction prefixes of an argument.
namespace nadir {
constexpr char value = 0;     // an input passed by value
constexpr char input = '<';   // an input passed by address
constexpr char output = '>';  // written by the function and returned
constexpr char both = '=';    // passed by address, written and returned
}  // namespace nadir

struct na_field {
  uint8_t type = nat::none;
  uint32_t count = 1;
  uint32_t offset = 0;  // its place in the structure
};

struct na_argument {
  char direction = nadir::value;
  uint8_t type = nat::none;  // nat::structure for a structure
  uint32_t count = 1;
  bool counted = false;  // a count in brackets stood there
  bool star = false;     // [*]: as long as the array given
  std::vector<na_field> fields;  // a structure's
  uint32_t struct_size = 0;      // its size as the layout rule gives it
  uint32_t struct_align = 1;     // its largest field alignment
  bool out() const { return direction == nadir::output || direction == nadir::both; }
  bool in() const { return direction != nadir::output; }
};

struct na_descriptor {
  bool pointer_result = false;  // '=' or '>' before the result code
  uint8_t result = nat::nothing;
  uint32_t result_count = 0;
  bool result_counted = false;  // [n] after a pointer result
  bool result_star = false;     // [*] after a pointer result
  std::string library;          // in the font encoding
  std::string function;
  uint32_t alignment = 8;
  std::vector<na_argument> arguments;
  uint32_t outputs = 0;  // arguments with '>' or '='
  // The items of the call's answer: the result's and one per output.
  uint32_t items() const { return (result == nat::nothing ? 0 : 1) + outputs; }
};

namespace na_limits {
constexpr uint32_t arguments = 16;
constexpr uint32_t text = 999;  // characters of a descriptor that are read
}  // namespace na_limits

// Reads the descriptor of `length` internal characters. Returns 0, or the
// error code of a malformed one: 8 SYNTAX ERROR, 24 NONCE ERROR, 104 SYSTEM
// LIMIT, 112 DEFN ERROR.
int32_t parse_descriptor(const uint8_t* text, uint32_t length, na_descriptor& d);
// The same for a descriptor already in the font encoding.
int32_t parse_descriptor_text(const std::string& text, na_descriptor& d);

}  // namespace kova
