// The table of the 164 system names (⎕FX, ⎕NL, ⎕TS ...), their flags and the
// codes of their handlers, all generated from system_names.def, and the calls through which the evaluator runs a
// system function or a niladic system name.
//
// A system name's number is its row in the table; the symbol of a system
// name used in a line keeps the number times four as its value word (kind 9
// for a function, 6 for a niladic value), so the numbering is part of the
// saved workspace. The ten system variables (⎕LX ⎕IO ...) are not here: they
// are the reserved slots of the symbol table.
#pragma once

#include <cstdint>
#include <span>

#include "core/primitives.h"
#include "core/symbol_kinds.h"
#include "core/workspace.h"
#include "host/charset_codes.h"

namespace kova {

// The system names by number, and the number of names.
namespace sysname {
enum : uint32_t {
#define KOVA_SYSNAME(name, text, flags, niladic, monadic, dyadic) name,
#include "sysfn/system_names.def"
  count
};
}  // namespace sysname

namespace sf {
constexpr uint32_t count = sysname::count;
constexpr uint32_t name_size = 12;  // the ⎕ and up to 11 letters or digits, zero padded

// Flag bits (`sfflags`).
constexpr uint16_t value = 0;            // no bit: a niladic value
constexpr uint16_t function = 0x01;      // monadic, dyadic or both; clear: a niladic value
constexpr uint16_t right_nested = 0x02;  // the right argument may be nested or mixed
constexpr uint16_t left_nested = 0x04;
constexpr uint16_t right_object = 0x08;  // the right argument may be an object reference
constexpr uint16_t left_object = 0x10;
}  // namespace sf

// The handler codes, by name.
namespace sfh {
#define KOVA_SF_FN(name, code, valence, function) inline constexpr uint32_t name = code;
#define KOVA_SF_VIA(name, code, valence, target) inline constexpr uint32_t name = code;
#define KOVA_SF_ENTERED(name, code, valence) inline constexpr uint32_t name = code;
#define KOVA_SF_ANSWER(name, code, valence, raiser) inline constexpr uint32_t name = code;
#include "sysfn/system_names.def"
}  // namespace sfh

// The internal-charset byte k of a system name's text (the ⎕, capitals,
// small letters and digits; UTF-8 in the list), 0 past its end; 0xFF for a
// character a system name cannot hold.
constexpr uint8_t sf_text_byte(const char* text, uint32_t k) {
  for (uint32_t i = 0;; ++i) {
    uint8_t c = static_cast<uint8_t>(*text);
    uint8_t code;
    if (c == 0) return 0;
    if (c == 0xE2 && static_cast<uint8_t>(text[1]) == 0x8E && static_cast<uint8_t>(text[2]) == 0x95) {
      code = ch::quad;
      text += 3;
    } else {
      code = c >= 'A' && c <= 'Z'   ? static_cast<uint8_t>(ch::A + (c - 'A'))
             : c >= 'a' && c <= 'z' ? static_cast<uint8_t>(ch::a + (c - 'a'))
             : c >= '0' && c <= '9' ? ch::digit(c - '0')
                                    : 0xFF;
      text += 1;
    }
    if (i == k) return code;
  }
}

// The names in the internal character set; the flags; the handler code of
// each name by valence. All are generated from system_names.def.
extern const uint8_t sftab[sf::count][sf::name_size];
extern const uint16_t sfflags[sf::count];
extern const uint32_t sftab_monadic[sf::count];
extern const uint32_t sftab_dyadic[sf::count];
extern const uint32_t sftab_niladic[sf::count];

// The number of the system name of `length` bytes at `name` (the ⎕ and the
// word), or -1. Every byte is read as a capital (bit 7 cleared) except in the
// name ⎕a, which must match exactly; so ⎕ts is ⎕TS, ⎕b is ⎕B and ⎕y is no
// system name. More than 12 bytes is no system name.
int find_system_name(const uint8_t* name, uint32_t length);

// Symbol kind of a system name: a function, or a niladic value.
inline uint8_t system_name_kind(uint32_t number) {
  return (sfflags[number] & sf::function) ? sym::quad_function : sym::quad_variable;
}

// Handlers. An argument is given as the block offset of its array; the
// argument cursors are loaded before the handler runs. A handler leaves its
// result on the value stack and fails only by raising an error.
using sf_monadic_handler = void (*)(uint32_t right, ws* w);
using sf_dyadic_handler = void (*)(uint32_t left, uint32_t right, ws* w);
using sf_niladic_handler = void (*)(ws* w);

// The system functions served by the evaluator's library, which signals
// from the caller's line (⎕ES, ⎕ERS) or runs text as a new level (⎕EA,
// ⎕EC, ⎕TF): it fills these in as it starts; the dispatch rows call them.
struct sf_evaluator_handlers {
  sf_monadic_handler quades_monadic = nullptr;
  sf_dyadic_handler quades_dyadic = nullptr;
  sf_monadic_handler qers_monadic = nullptr;
  sf_dyadic_handler qers_dyadic = nullptr;
  sf_dyadic_handler quadea_dyadic = nullptr;
  sf_monadic_handler quadec_monadic = nullptr;
  sf_dyadic_handler quadtf_dyadic = nullptr;  // ⎕TF, which executes expression texts
  sf_monadic_handler quadnew_monadic = nullptr;  // ⎕NEW, which runs constructors
  sf_dyadic_handler quadnew_dyadic = nullptr;
};
extern sf_evaluator_handlers sf_evaluator;
// ⎕FX and ⎕EX, which fix through the evaluator's definition step and erase
// through its state indicator; filled in by the evaluator's library.
struct sf_definition_handlers {
  sf_monadic_handler quadfx_monadic = nullptr;
  sf_dyadic_handler quadfx_dyadic = nullptr;
  sf_monadic_handler quadex_monadic = nullptr;
  sf_dyadic_handler quadov_dyadic = nullptr;   // ⎕OV and dyadic ⎕1421
  sf_monadic_handler q1421_monadic = nullptr;
};
extern sf_definition_handlers sf_definition;
// ⎕SI, which the state-indicator display of the system commands gives.
extern sf_niladic_handler sf_quad_si;
// Handlers that a layer above this one enters by code (the object system's
// names, which live with the classes); the dispatch looks for a code here
// when its own rows have none. A code entered again takes the new handler.
void enter_sf_monadic(uint32_t code, sf_monadic_handler fn);
void enter_sf_dyadic(uint32_t code, sf_dyadic_handler fn);
void enter_sf_niladic(uint32_t code, sf_niladic_handler fn);
// Whether a handler has been entered for `code` (of any valence).
bool sf_code_entered(uint32_t code);

// The dispatch's own rows of each valence (generated from the handler codes
// of system_names.def; a code entered from above is not among them).
template <typename Fn>
struct sf_handler_row {
  uint32_t code;
  Fn fn;
};
std::span<const sf_handler_row<sf_monadic_handler>> sf_monadic_rows();
std::span<const sf_handler_row<sf_dyadic_handler>> sf_dyadic_rows();
std::span<const sf_handler_row<sf_niladic_handler>> sf_niladic_rows();

// Calls of system name `number` once the evaluator has checked the stack
// entries and loaded the cursors: the argument types are checked against the
// flags (DOMAIN ERROR for a nested or object argument the name does not
// take), then the code is run: the answers of system_names.def (NONCE
// ERROR, VALENCE ERROR, the monadic ⎕DESC DOMAIN ERROR, the niladic ⎕REF and
// ⎕VAL SYNTAX ERROR), otherwise the code's handler.
void sf_call_monadic(uint32_t number, uint32_t right, ws* w);
void sf_call_dyadic(uint32_t number, uint32_t left, uint32_t right, ws* w);
void sf_call_niladic(uint32_t number, ws* w);

}  // namespace kova
