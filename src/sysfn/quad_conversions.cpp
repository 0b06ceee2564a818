// ⎕UCS, ⎕AF, ⎕VI and ⎕FI.
#include "sysfn/quad_conversions.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/values.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Converts between characters and numbers, and reads numbers out of text. The first two functions
// choose a direction by the argument's type: characters go through a 256-entry table, numbers
// through a mapping that may refuse a value. The other two share one routine that splits the text
// at blanks and gives one result element for each field. An allocation can move the argument, so
// the conversions find it again through the workspace's right cursor, and the field reader works
// on a copy.
constexpr uint8_t question_mark = 81;

// Code points of the internal characters, and the internal character of
// every code point below 65536.
const std::array<int32_t, 256>& to_unicode() {
  // Built on the first call and kept, so later conversions are plain lookups.
  static const std::array<int32_t, 256> t = [] {
    std::array<int32_t, 256> a{};
    for (int i = 0; i < 256; ++i) a[i] = convert_to_unicode(static_cast<uint8_t>(i));
    return a;
  }();
  return t;
}
const std::vector<uint8_t>& from_unicode() {
  static const std::vector<uint8_t> t = [] {
    std::vector<uint8_t> a(65536);
    // The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 65535 to 0 and
    // the loop would never end.
    for (uint32_t p = 0; p < 65536; ++p) a[p] = convert_from_unicode(static_cast<uint16_t>(p));
    return a;
  }();
  return t;
}

bool numeric(uint8_t t) {
  return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::progression;
}

// A result of the argument's shape and the given type; returns its data.
uint8_t* same_shape(uint32_t right, uint8_t type, uint64_t n, ws* w) {
  const uint32_t rank4 = arr_rank4(w, right);
  // The element count is passed to oprslt as a signed 32-bit number, so a larger one goes to
  // xwsfll before the cast.
  if (n > 0x7FFFFFFF) xwsfll(w);
  uint8_t* p = oprslt(static_cast<int32_t>(n), rank4, type, 0, w);
  // The argument is located again after the allocation, because its old offset may no longer hold.
  // Its shape, rank4 bytes long, is then copied in front of the data.
  const uint32_t r = cursor_block(&w->right, w);
  std::memcpy(p, w->at(r + arr::shape), rank4);
  return p + rank4;
}

// Numbers to characters through `map`, which gives the character of a whole
// number or -1 for one it refuses (DOMAIN ERROR).
template <typename Map>
void numbers_to_chars(uint32_t right, Map map, ws* w) {
  const uint8_t t = arr_type(w, right);
  const uint64_t n = arr_count(w, right);
  // A float that is not a whole number fails before anything is made.
  if (t == ty::floating) {
    const uint8_t* d = w->at(arr_data(w, right));
    for (uint64_t i = 0; i < n; ++i) {
      const double v = rdf64(d + 8 * i);
      // The range test is written negated so that a NaN, for which every comparison is false,
      // fails too. It also keeps the later cast to 32 bits defined; 2.5 passes the range but fails
      // the trunc comparison.
      if (!(v >= -2147483648.0 && v <= 2147483647.0) || v != std::trunc(v)) domner(w);
    }
  }
  uint8_t* z = same_shape(right, ty::character, n, w);
  const uint32_t r = cursor_block(&w->right, w);
  const uint8_t* d = w->at(arr_data(w, r));
  switch (t) {
    case ty::integer:
      for (uint64_t i = 0; i < n; ++i) {
        const int c = map(rdi32(d + 4 * i));
        if (c < 0) domner(w);
        z[i] = static_cast<uint8_t>(c);
      }
      break;
    case ty::boolean:
      for (uint64_t i = 0; i < n; ++i) {
        // Booleans are packed 32 to a word with the first element in the top bit: element 33 is
        // bit 30 of the second word.
        const int c = map(static_cast<int32_t>((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1));
        if (c < 0) domner(w);
        z[i] = static_cast<uint8_t>(c);
      }
      break;
    case ty::progression:
      for (uint64_t i = 0; i < n; ++i) {
        // A progression stores its first number and not its elements, so element i is that number
        // plus i: from 5, element 2 is 7. The sum is formed in 64 bits so that the addition cannot
        // overflow.
        const int c = map(static_cast<int32_t>(rdi32(d) + static_cast<int64_t>(i)));
        if (c < 0) domner(w);
        z[i] = static_cast<uint8_t>(c);
      }
      break;
    case ty::floating:
      for (uint64_t i = 0; i < n; ++i) {
        const int c = map(static_cast<int32_t>(rdf64(d + 8 * i)));
        if (c < 0) domner(w);
        z[i] = static_cast<uint8_t>(c);
      }
      break;
  }
}

template <typename Table>
void chars_to_numbers(uint32_t right, const Table& table, ws* w) {
  const uint64_t n = arr_count(w, right);
  uint8_t* z = same_shape(right, ty::integer, n, w);
  // Taken only after same_shape has allocated, since an address from before could point at the
  // argument's old place.
  const uint8_t* d = w->at(arr_data(w, cursor_block(&w->right, w)));
  for (uint64_t i = 0; i < n; ++i) wri32(z + 4 * i, table[d[i]]);
}

}  // namespace

void sfucs_monadic(uint32_t right, ws* w) {
  const uint8_t t = arr_type(w, right);
  if (t == ty::character) return chars_to_numbers(right, to_unicode(), w);
  if (!numeric(t)) domner(w);
  const uint8_t* table = from_unicode().data();
  // The unsigned cast turns a negative number into a very large one, so one comparison covers both
  // ends. A code point outside the table becomes a question mark and not an error, so this mapping
  // never refuses a value.
  numbers_to_chars(
      right, [table](int32_t v) { return static_cast<uint32_t>(v) < 65536 ? int{table[v]} : int{question_mark}; }, w);
}

void sfaf_monadic(uint32_t right, ws* w) {
  const uint8_t t = arr_type(w, right);
  if (t == ty::character) {
    // The identity table: each character gives its own internal code, with no Unicode mapping.
    static const std::array<int32_t, 256> codes = [] {
      std::array<int32_t, 256> a{};
      for (int i = 0; i < 256; ++i) a[i] = i;
      return a;
    }();
    return chars_to_numbers(right, codes, w);
  }
  if (!numeric(t)) domner(w);
  // Only 0 to 255 are internal codes; 256 or ¯1 maps to -1, which numbers_to_chars turns into a
  // DOMAIN ERROR.
  numbers_to_chars(right, [](int32_t v) { return static_cast<uint32_t>(v) < 256 ? int{v} : -1; }, w);
}

// ⎕VI and ⎕FI ----------------------------------------------------------------------------

namespace {

bool field_blank(uint8_t c) { return c == ch::blank || c == ch::tab; }
bool is_digit(uint8_t c) { return c >= ch::digit_0 && c <= ch::digit_0 + 9; }
constexpr uint8_t capital_e = ch::capital_a + 4;
constexpr uint8_t small_e = ch::small_a + 4;

// Reads one number of APL input syntax that fills the field [p, end):
// ¯ for a negative sign, digits with at most one point, an exponent E or e
// with its own ¯. False when the field is not one number.
bool read_number(const uint8_t* p, const uint8_t* end, double& value, bool& needs_float) {
  // The field is rewritten in the host's character set for strtod, since its digits and its high
  // minus have internal codes.
  std::string s;
  needs_float = false;
  if (p < end && *p == ch::high_minus) {
    s += '-';
    ++p;
  }
  bool digits = false;
  while (p < end && is_digit(*p)) {
    s += static_cast<char>('0' + (*p - ch::digit_0));
    digits = true;
    ++p;
  }
  if (p < end && *p == ch::dot) {
    // A point asks for floating point even when the value is whole, so 3.0 is not stored as an
    // integer.
    needs_float = true;
    s += '.';
    ++p;
    while (p < end && is_digit(*p)) {
      s += static_cast<char>('0' + (*p - ch::digit_0));
      digits = true;
      ++p;
    }
  }
  // At least one digit is needed on either side of the point: .5 and 5. are accepted, a lone point
  // or ¯ is not.
  if (!digits) return false;
  if (p < end && (*p == capital_e || *p == small_e)) {
    needs_float = true;
    s += 'e';
    ++p;
    if (p < end && *p == ch::high_minus) {
      s += '-';
      ++p;
    }
    bool exp_digits = false;
    while (p < end && is_digit(*p)) {
      s += static_cast<char>('0' + (*p - ch::digit_0));
      exp_digits = true;
      ++p;
    }
    // An exponent mark needs digits after it, so 1E and 1E¯ are refused.
    if (!exp_digits) return false;
  }
  // Anything left over makes the whole field invalid, as in 12A or 1.2.3.
  if (p != end) return false;
  value = std::strtod(s.c_str(), nullptr);
  // An exponent too large for a double, as in 1E400, gives infinity and is refused.
  if (!std::isfinite(value)) return false;
  // A whole number beyond 32 bits is kept as floating point.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) needs_float = true;
  return true;
}

}  // namespace

// Both results have one element per field, so they line up: for 12 AB 3.5 the validity vector is 1
// 0 1 and the numbers are 12 0 3.5. With fix false the bits are pushed, with fix true the numbers.
void sfvi_common(bool fix, uint32_t right, ws* w) {
  if (arr_type(w, right) != ty::character) domner(w);
  if (arr_rank(w, right) > 1) ranker(w);
  const uint64_t n = arr_count(w, right);
  const uint8_t* d = w->at(arr_data(w, right));
  // Copied out of the workspace, so the fields can be read without depending on where the argument
  // lies.
  const std::vector<uint8_t> text(d, d + n);
  std::vector<double> values;
  std::vector<bool> valid;
  bool any_float = false;
  for (uint64_t i = 0; i < n;) {
    while (i < n && field_blank(text[i])) ++i;
    if (i == n) break;
    const uint64_t start = i;
    while (i < n && !field_blank(text[i])) ++i;
    double v = 0;
    bool fl = false;
    const bool ok = read_number(text.data() + start, text.data() + i, v, fl);
    valid.push_back(ok);
    values.push_back(ok ? v : 0.0);
    // The flag counts only for a valid field, because read_number may set it before it fails:
    // 1.2.3 must not turn the whole result into floating point.
    if (ok && fl) any_float = true;
  }
  const uint32_t count = static_cast<uint32_t>(values.size());
  if (!fix) {
    uint8_t* p = oprslt(static_cast<int32_t>(count), 4, ty::boolean, 0, w);
    wr32(p, count);
    uint8_t* bits = p + 4;
    // The words are cleared first because the loop only sets bits, and leaves the bit of an
    // invalid field alone.
    std::memset(bits, 0, data_size(ty::boolean, count));
    for (uint32_t i = 0; i < count; ++i)
      if (valid[i]) {
        uint8_t* q = bits + 4 * (i / 32);
        // Sets the bit in the same top-first order that numbers_to_chars reads: for i = 33 it is
        // 0x40000000 in the second word.
        wr32(q, rd32(q) | (0x80000000u >> (i % 32)));
      }
    return;
  }
  const uint8_t type = any_float ? ty::floating : ty::integer;
  uint8_t* p = oprslt(static_cast<int32_t>(count), 4, type, 0, w);
  wr32(p, count);
  for (uint32_t i = 0; i < count; ++i) {
    // One floating field makes every element eight bytes wide. Otherwise each value is known to be
    // whole and within 32 bits, so the integer cast loses nothing.
    if (any_float) wrf64(p + 4 + 8 * i, values[i]);
    else wri32(p + 4 + 4 * i, static_cast<int32_t>(values[i]));
  }
}

void sfvi_monadic(uint32_t right, ws* w) { sfvi_common(false, right, w); }
void sffi_monadic(uint32_t right, ws* w) { sfvi_common(true, right, w); }

}  // namespace kova
