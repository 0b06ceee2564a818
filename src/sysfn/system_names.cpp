// The system-name table.
#include "sysfn/system_names.h"

#include <algorithm>
#include <cstring>

#include "host/charset_codes.h"

namespace kova {

namespace {
// Expands the one list in system_names.def into parallel tables of texts, flags and handler codes,
// all indexed by the system name's number. They agree because each expansion walks the list in the
// same order. The same list is expanded twice more into constant rows that are checked while
// compiling, so a malformed entry stops the build. At run time find_system_name folds the given
// bytes to capitals and searches the texts, and the number it returns is the index into the other
// tables.
constexpr uint8_t case_bit = 0x80;
}  // namespace

// Spells out indexes 0 to 11, so it must be changed together with sf::name_size. Past the end of a
// text sf_text_byte gives 0, which supplies the padding.
#define KOVA_SF_TEXT_BYTES(t)                                                                      \
  {sf_text_byte(t, 0), sf_text_byte(t, 1), sf_text_byte(t, 2), sf_text_byte(t, 3), sf_text_byte(t, 4),  \
   sf_text_byte(t, 5), sf_text_byte(t, 6), sf_text_byte(t, 7), sf_text_byte(t, 8), sf_text_byte(t, 9),  \
   sf_text_byte(t, 10), sf_text_byte(t, 11)}

const uint8_t sftab[sf::count][sf::name_size] = {
#define KOVA_SYSNAME(name, text, flags, niladic, monadic, dyadic) KOVA_SF_TEXT_BYTES(text),
#include "sysfn/system_names.def"
};
#undef KOVA_SF_TEXT_BYTES

// The lambda opens namespace sf for one expression, so the list can write its flags unqualified
// without bringing those names into kova.
const uint16_t sfflags[sf::count] = {
#define KOVA_SYSNAME(name, text, flags, niladic, monadic, dyadic) static_cast<uint16_t>([] { using namespace sf; return flags; }()),
#include "sysfn/system_names.def"
};

const uint32_t sftab_monadic[sf::count] = {
#define KOVA_SYSNAME(name, text, flags, niladic, monadic, dyadic) sfh::monadic,
#include "sysfn/system_names.def"
};

const uint32_t sftab_dyadic[sf::count] = {
#define KOVA_SYSNAME(name, text, flags, niladic, monadic, dyadic) sfh::dyadic,
#include "sysfn/system_names.def"
};

const uint32_t sftab_niladic[sf::count] = {
#define KOVA_SYSNAME(name, text, flags, niladic, monadic, dyadic) sfh::niladic,
#include "sysfn/system_names.def"
};

// The list's own checks: every text a system name can hold, every code
// declared once, and every column holding a code of its valence.
namespace {
enum class sf_valence { niladic, monadic, dyadic, any };
struct sf_code_row {
  uint32_t code;
  sf_valence valence;
};
constexpr sf_code_row sf_codes[] = {
#define KOVA_SF_FN(name, code, valence, function) {sfh::name, sf_valence::valence},
#define KOVA_SF_VIA(name, code, valence, target) {sfh::name, sf_valence::valence},
#define KOVA_SF_ENTERED(name, code, valence) {sfh::name, sf_valence::valence},
#define KOVA_SF_ANSWER(name, code, valence, raiser) {sfh::name, sf_valence::valence},
#include "sysfn/system_names.def"
};
struct sf_name_row {
  const char* text;
  uint32_t niladic, monadic, dyadic;
};
constexpr sf_name_row sf_names[] = {
#define KOVA_SYSNAME(name, text, flags, niladic, monadic, dyadic) {text, sfh::niladic, sfh::monadic, sfh::dyadic},
#include "sysfn/system_names.def"
};

// Handlers are searched by code and the first match wins, so a second declaration of a code could
// never be reached.
constexpr bool codes_once() {
  for (uint32_t i = 0; i < std::size(sf_codes); ++i)
    for (uint32_t j = 0; j < i; ++j)
      if (sf_codes[i].code == sf_codes[j].code) return false;
  return true;
}
// A code that is not declared at all fails too, which catches a column naming a code with no row
// of its own.
constexpr bool of_valence(uint32_t code, sf_valence v) {
  for (const sf_code_row& r : sf_codes)
    if (r.code == code) return r.valence == v || r.valence == sf_valence::any;
  return false;
}
constexpr bool names_well_formed() {
  for (const sf_name_row& r : sf_names) {
    // A text must start with the ⎕ and have at least one character after it.
    if (sf_text_byte(r.text, 0) != ch::quad || sf_text_byte(r.text, 1) == 0) return false;
    for (uint32_t k = 1; k < sf::name_size; ++k)
      if (sf_text_byte(r.text, k) == 0xFF || sf_text_byte(r.text, k) == ch::quad) return false;
    // The byte at index 12 must be past the end, which limits a name to the ⎕ and 11 characters.
    if (sf_text_byte(r.text, sf::name_size) != 0) return false;
    if (!of_valence(r.niladic, sf_valence::niladic) || !of_valence(r.monadic, sf_valence::monadic) ||
        !of_valence(r.dyadic, sf_valence::dyadic))
      return false;
  }
  return true;
}
static_assert(codes_once());
static_assert(names_well_formed());
}  // namespace

int find_system_name(const uint8_t* name, uint32_t length) {
  if (length == 0 || length > sf::name_size) return -1;
  // The zero padding takes part in the comparison of all 12 bytes, so a shorter name cannot match
  // as the beginning of a longer one.
  uint8_t key[sf::name_size] = {};
  std::memcpy(key, name, length);
  const bool small_a_name = length == 2 && key[0] == ch::quad && key[1] == ch::a;
  // Clearing the bit leaves the padding zero, so the whole key can be folded without regard to
  // length.
  if (!small_a_name)
    for (uint8_t& c : key) c &= static_cast<uint8_t>(~case_bit);
  for (uint32_t i = 0; i < sf::count; ++i)
    if (std::equal(key, key + sf::name_size, sftab[i])) return static_cast<int>(i);
  return -1;
}

}  // namespace kova
