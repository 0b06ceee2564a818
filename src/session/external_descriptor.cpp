// Reading the descriptors of external functions (see the header).
#include "session/external_descriptor.h"

#include <algorithm>
#include <strings.h>

#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Each reader below hands these numbers back unchanged, with 0 for success, so a failure deep in a
// structure reaches the caller of parse_descriptor_text as it was raised.
constexpr int32_t syntax_error = 8;
constexpr int32_t nonce_error = 24;
constexpr int32_t system_limit = 104;
constexpr int32_t defn_error = 112;

const char* skip_blanks(const char* s, const char* end) {
  while (s < end && *s == ' ') ++s;
  return s;
}

bool is_prefix(char c) { return c == '<' || c == '>' || c == '='; }

// A count at the '[' of `*s`: [n] (blanks allowed inside) or [*]. Returns
// 0, or SYNTAX ERROR when no ']' closes it.
int32_t read_count(const char** s, const char* end, uint32_t& n, bool& star) {
  const char* p = skip_blanks(*s + 1, end);
  // Empty brackets pass and give a count of 0, since no digit is required before the closing
  // bracket.
  n = 0;
  star = false;
  if (p < end && *p == '*') {
    star = true;
    ++p;
  } else {
    uint64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      // Clamping at each digit keeps v * 10 well inside 64 bits, so a long run of digits cannot
      // wrap: [99999999999] reads as 4294967295.
      v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(*p - '0'), UINT32_MAX);
      ++p;
    }
    n = static_cast<uint32_t>(v);
  }
  p = skip_blanks(p, end);
  if (p == end || *p != ']') return syntax_error;
  *s = p + 1;
  return 0;
}

// The alignment that a structure's largest field asks for.
uint32_t field_alignment(uint8_t type, uint32_t a) {
  if (a < 2) return 1;
  return std::min(std::max<uint32_t>(size_of(type), 1), a);
}

// The fields of a structure, `*s` at its '{'; `*s` ends past its '}'.
int32_t read_structure(const char** s, const char* end, na_argument& arg, uint32_t a) {
  const char* p = *s + 1;
  uint32_t offset = 0;
  for (;;) {
    p = skip_blanks(p, end);
    if (p == end) return defn_error;  // never closed
    if (*p == '}') {
      ++p;
      break;
    }
    // Structures do not nest.
    if (*p == '{') return nonce_error;
    // A direction belongs to the whole structure and stands before its '{', so a field may not
    // carry one.
    if (is_prefix(*p)) return defn_error;
    na_field f;
    f.type = parse_type_string(&p, end);
    if (f.type == nat::none) return defn_error;
    p = skip_blanks(p, end);
    if (p < end && *p == '[') {
      bool star = false;
      if (const int32_t r = read_count(&p, end, f.count, star); r != 0) return r;
      // The layout is fixed while the text is read, so a field's length cannot wait for the array
      // given.
      if (star) return defn_error;
    }
    // Padding goes in before the field's offset is recorded. For {I1 F8 P[10]} with alignment 8:
    // I1 at 0, 7 bytes skipped, F8 at 8, P at 16 taking 11 bytes with its length byte, so offset
    // ends at 27. With alignment 4, F8 stands at 4 and P at 12.
    offset += align_as_required(offset, f.type, a);
    f.offset = offset;
    offset += f.count * size_of(f.type) + (na_is_string(f.type) ? 1 : 0);
    arg.struct_align = std::max(arg.struct_align, field_alignment(f.type, a));
    arg.fields.push_back(f);
  }
  // Rounded up to a multiple of 4 whatever the alignment: 27 becomes 28.
  arg.struct_size = (offset + 3) & ~3u;
  *s = p;
  return 0;
}

// The caller has skipped blanks and checked for the end, so `*s` can be read at once. `*s` moves
// only on success.
int32_t read_argument(const char** s, const char* end, na_argument& arg, uint32_t a) {
  const char* p = *s;
  if (is_prefix(*p)) {
    arg.direction = *p++;
    if (p < end && is_prefix(*p)) return defn_error;
  }
  if (p < end && *p == '{') {
    // A structure needs a direction prefix; passing one by value is not supported.
    if (arg.direction == nadir::value) return nonce_error;
    arg.type = nat::structure;
    if (const int32_t r = read_structure(&p, end, arg, a); r != 0) return r;
  } else if (p < end && *p == '[' && arg.direction == nadir::value) {
    return nonce_error;
  } else if (p < end && *p == '}') {
    return defn_error;
  } else {
    arg.type = parse_type_string(&p, end);
    if (arg.type == nat::none) return defn_error;
    if (p < end && *p == '[') {
      if (const int32_t r = read_count(&p, end, arg.count, arg.star); r != 0) return r;
      // Tells I4[1] from a plain I4, as count is 1 for both.
      arg.counted = true;
      // [*] is accepted only for arguments that are not written back, so '>' and '=' both refuse
      // it.
      if (arg.star && arg.out()) return defn_error;
    }
  }
  // An argument ends at a blank or the end of the text.
  if (p < end && *p == '}') return defn_error;
  // Unlike fields of a structure, arguments cannot run together: I4[2]I4 is refused here.
  if (p < end && *p != ' ') return defn_error;
  *s = p;
  return 0;
}

}  // namespace

uint8_t parse_type_string(const char** text, const char* end) {
  const char* s = skip_blanks(*text, end);
  if (s == end) return nat::none;
  const char first = *s++;
  // At the end of the text next is 0, which matches no second character, so the code takes its
  // default size.
  const char next = s < end ? *s : 0;
  auto take = [&](uint8_t t) {
    ++s;
    return t;
  };
  uint8_t t = nat::none;
  switch (first) {
    case 'C': t = next == 'U' ? take(nat::cu) : next == 'T' ? take(nat::c) : nat::c; break;
    case 'D': t = next == '4' ? take(nat::f4) : next == '8' ? take(nat::f8) : nat::f8; break;
    case 'F': t = next == '4' ? take(nat::f4) : next == '8' ? take(nat::f8) : nat::f4; break;
    case 'I':
      t = next == '1' ? take(nat::i1) : next == '2' ? take(nat::i2) : next == '4' ? take(nat::i4)
        : next == '8' ? take(nat::i8) : nat::i4;
      break;
    case 'U':
      t = next == '1' ? take(nat::u1) : next == '2' ? take(nat::u2) : next == '4' ? take(nat::u4)
        : next == '8' ? take(nat::u8) : nat::u4;
      break;
    case 'P': t = next == 'U' ? take(nat::pu) : next == 'T' ? take(nat::p) : nat::p; break;
    case 'W': t = nat::w; break;
    default: return nat::none;
  }
  // This check also keeps library names from being read as result codes: in CarbonLib|f the 'a'
  // after 'C' gives none, and I4|f names a library I4 because '|' does not end a code.
  if (s < end && *s != ' ' && *s != '[' && *s != '}') return nat::none;
  *text = s;
  return t;
}

uint32_t size_of(uint8_t type) {
  switch (type) {
    case nat::u1: case nat::i1: case nat::c: case nat::cu: case nat::p: case nat::pu: return 1;
    case nat::u2: case nat::i2: case nat::w: return 2;
    case nat::u4: case nat::i4: case nat::f4: return 4;
    case nat::u8: case nat::i8: case nat::f8: return 8;
    default: return 0;
  }
}

uint32_t align_as_required(uint32_t offset, uint8_t type, uint32_t a) {
  // Numbers above 15 are not element types and have no alignment.
  if (a < 2 || type > 15) return 0;
  uint32_t to = 1;
  switch (size_of(type)) {
    case 2: to = 2; break;
    case 4: to = a == 2 ? 2 : 4; break;
    case 8: to = a == 2 ? 2 : a == 4 ? 4 : 8; break;
    default: return 0;
  }
  // The outer remainder turns a full step into none: for to = 4, offset 5 gives 3 and offset 8
  // gives 0 rather than 4.
  return (to - offset % to) % to;
}

int32_t parse_descriptor_text(const std::string& text, na_descriptor& d) {
  // Clears whatever an earlier parse left, since arguments and outputs are only added to below.
  d = na_descriptor{};
  const char* s = text.data();
  const char* const end = s + text.size();
  if (s < end && (*s == '=' || *s == '>')) {
    d.pointer_result = true;
    ++s;
  }
  const char* const restart = s;
  d.result = parse_type_string(&s, end);
  if (d.result == nat::none) {
    // No result code: the text names the library from here.
    d.result = nat::nothing;
    // A prefix counts only before a result code; without one it is dropped and the library name
    // starts after it.
    d.pointer_result = false;
    s = restart;
  } else {
    if (d.pointer_result && s < end && *s == '[') {
      if (const int32_t r = read_count(&s, end, d.result_count, d.result_star); r != 0) return r;
      // Only C, CU and W results may be [*].
      if (d.result_star && !na_is_char(d.result)) return defn_error;
      d.result_counted = !d.result_star;
    }
    // A length-prefixed string can be a result only through a pointer, so P needs '=' or '>'
    // before it.
    if (na_is_string(d.result) && !d.pointer_result) return defn_error;
  }

  s = skip_blanks(s, end);
  const char* name = s;
  while (s < end && *s != '{' && *s != '|') ++s;
  if (s == end) return defn_error;
  d.library.assign(name, s);
  if (*s == '{') {
    // The form is exactly five characters, such as {A=4}, with no blanks inside; the length test
    // comes first so that s[4] can be read.
    if (end - s < 5 || (s[1] != 'A' && s[1] != 'a') || s[2] != '=' ||
        (s[3] != '1' && s[3] != '2' && s[3] != '4' && s[3] != '8') || s[4] != '}')
      return defn_error;
    d.alignment = static_cast<uint32_t>(s[3] - '0');
    s += 5;
    while (s < end && *s != '|') ++s;
    if (s == end) return defn_error;
  } else if (strcasecmp(d.library.c_str(), "CarbonLib") == 0 || strcasecmp(d.library.c_str(), "Carbon.framework") == 0) {
    // Applies only when no {A=n} was given, so an explicit alignment wins over the library's name.
    d.alignment = 2;
  }
  ++s;  // the bar
  const char* fn = s;
  while (s < end && *s != ' ') ++s;
  d.function.assign(fn, s);

  for (;;) {
    s = skip_blanks(s, end);
    if (s == end) break;
    // Tested before the next argument is read, so a seventeenth gives SYSTEM LIMIT even if it is
    // malformed.
    if (d.arguments.size() == na_limits::arguments) return system_limit;
    na_argument arg;
    if (const int32_t r = read_argument(&s, end, arg, d.alignment); r != 0) return r;
    if (arg.out()) ++d.outputs;
    d.arguments.push_back(std::move(arg));
  }
  return 0;
}

// The arrow is dropped before the length is cut, so it does not use up one of the 999 characters.
int32_t parse_descriptor(const uint8_t* text, uint32_t length, na_descriptor& d) {
  if (length > 0 && (text[0] == ch::up_arrow || text[0] == ch::down_arrow)) ++text, --length;
  length = std::min(length, na_limits::text);
  std::string font(length, '\0');
  for (uint32_t i = 0; i < length; ++i) font[i] = static_cast<char>(fontout(text[i]));
  return parse_descriptor_text(font, d);
}

}  // namespace kova
