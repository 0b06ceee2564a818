// What the two database drivers share (see the header).
#include "drivers/driver_support.h"

#include <atomic>
#include <cstring>

#include "core/byte_order.h"

namespace kova::sqldrv {

namespace {

// Text being built in the internal encoding needs this code, since the ASCII value of the
// character would stand for something else there.
constexpr uint8_t question_mark = 81;  // internal code of ?

uint32_t round4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

// Emits at most three bytes, so p must not exceed 0xFFFF; the callers pass 16-bit values.
void put_utf8(std::string& out, uint32_t p) {
  if (p < 0x80) {
    out += static_cast<char>(p);
  } else if (p < 0x800) {
    out += static_cast<char>(0xC0 | (p >> 6));
    out += static_cast<char>(0x80 | (p & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (p >> 12));
    out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (p & 0x3F));
  }
}

// The next code point of `s` from `i` (moved past it); U+FFFD for a byte
// that starts no well-formed sequence.
uint32_t next_point(std::string_view s, size_t& i) {
  const auto b = static_cast<uint8_t>(s[i++]);
  if (b < 0x80) return b;
  int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
  if (more < 0) return 0xFFFD;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // following bytes. E2 82 AC starts with 2 and grows to 0x82, then 0x20AC.
  uint32_t p = b & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    // The byte that breaks the sequence is not consumed, so the next call reads it as a possible
    // start.
    if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    p = (p << 6) | (static_cast<uint8_t>(s[i++]) & 0x3F);
  }
  const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, values past the Unicode range and surrogate halves; the whole sequence
  // is already consumed and yields a single U+FFFD.
  if (p < least[more] || p > 0x10FFFF || (p >= 0xD800 && p < 0xE000)) return 0xFFFD;
  return p;
}

// The rank field holds four times the rank, which is also the byte size of the shape. A scalar has
// no extents and counts as 1.
uint32_t element_count(const uint8_t* b) {
  const uint32_t rank = rd16(b + KOVA_OBJ_RANK4) / 4;
  uint64_t n = 1;
  for (uint32_t a = 0; a < rank; ++a) n *= rd32(b + KOVA_OBJ_SHAPE + 4 * a);
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}
const uint8_t* elements(const uint8_t* b) { return b + KOVA_OBJ_SHAPE + rd16(b + KOVA_OBJ_RANK4); }

// Returns the address just past the fixed fields, where the extents go, or the data itself when
// the rank is 0.
uint8_t* header(uint8_t* p, uint32_t length, uint8_t type, uint32_t rank) {
  wr32(p, 0);
  wr32(p + KOVA_OBJ_LENGTH, length);
  p[KOVA_OBJ_TYPE] = type;
  p[KOVA_OBJ_TYPE + 1] = 0;
  wr16(p + KOVA_OBJ_RANK4, static_cast<uint16_t>(4 * rank));
  return p + KOVA_OBJ_SHAPE;
}

// Does no bounds checks: build compares built_length with the capacity first, so both functions
// must agree on the size of each kind.
void write(const value& v, uint8_t* p) {
  switch (v.k) {
    case value::kind::integer:
      wr32(header(p, 16, KOVA_TYPE_INTEGER, 0), static_cast<uint32_t>(v.i));
      return;
    case value::kind::real:
      std::memcpy(header(p, 20, KOVA_TYPE_FLOAT, 0), &v.d, 8);
      return;
    case value::kind::null:
      // Null is an integer vector whose one extent is 0, the form read_parameter turns back into
      // null.
      wr32(header(p, 16, KOVA_TYPE_INTEGER, 1), 0);
      return;
    case value::kind::text: {
      const auto n = static_cast<uint32_t>(v.chars.size());
      uint8_t* q = header(p, 16 + round4(n), KOVA_TYPE_CHARACTER, 1);
      wr32(q, n);
      if (n) std::memcpy(q + 4, v.chars.data(), n);
      // Zeroes the padding up to the word boundary: five characters take eight bytes, the last
      // three of them 0.
      std::memset(q + 4 + n, 0, round4(n) - n);
      return;
    }
    case value::kind::bytes: {
      const auto n = static_cast<uint32_t>(v.chars.size());
      uint8_t* q = header(p, 16 + 4 * n, KOVA_TYPE_INTEGER, 1);
      wr32(q, n);
      // Each byte widens to a 32-bit integer; the unsigned cast makes 0xFF 255 and not -1.
      for (uint32_t k = 0; k < n; ++k) wr32(q + 4 + 4 * k, static_cast<uint8_t>(v.chars[k]));
      return;
    }
    case value::kind::nested: {
      const auto rank = static_cast<uint32_t>(v.shape.size());
      const bool empty = v.items.empty();
      // With no items there are no slots: the block is a character array that keeps only its
      // shape.
      uint8_t* q = header(p, built_length(v), empty ? KOVA_TYPE_CHARACTER : KOVA_TYPE_NESTED, rank);
      for (uint32_t a = 0; a < rank; ++a) wr32(q + 4 * a, v.shape[a]);
      if (empty) return;
      uint8_t* slots = q + 4 * rank;
      // Offsets count from the start of this block, and the children follow the slots. For a
      // vector of an integer and the text abc, the slots end at 24, so the children lie at 24 and
      // 40 and the total is 60.
      uint32_t at = static_cast<uint32_t>(slots - p) + 4 * static_cast<uint32_t>(v.items.size());
      for (size_t k = 0; k < v.items.size(); ++k) {
        wr32(slots + 4 * k, at);
        write(v.items[k], p + at);
        at += built_length(v.items[k]);
      }
      return;
    }
  }
}

}  // namespace

value value::integer(int32_t v) {
  value r;
  r.k = kind::integer;
  r.i = v;
  return r;
}
value value::real(double v) {
  value r;
  r.k = kind::real;
  r.d = v;
  return r;
}
value value::whole(int64_t v) {
  // Numbers outside the 32-bit range become doubles, which are exact only up to 2^53 in magnitude.
  return v >= INT32_MIN && v <= INT32_MAX ? integer(static_cast<int32_t>(v)) : real(static_cast<double>(v));
}
value value::text(std::string internal) {
  value r;
  r.k = kind::text;
  r.chars = std::move(internal);
  return r;
}
value value::bytes(std::string raw) {
  value r;
  r.k = kind::bytes;
  r.chars = std::move(raw);
  return r;
}
value value::vector(std::vector<value> items) {
  value r;
  r.k = kind::nested;
  r.shape = {static_cast<uint32_t>(items.size())};
  r.items = std::move(items);
  return r;
}
// The shape is stored as given and not compared with the items, so the caller must pass rows times
// columns of them.
value value::matrix(uint32_t rows, uint32_t columns, std::vector<value> items) {
  value r;
  r.k = kind::nested;
  r.shape = {rows, columns};
  r.items = std::move(items);
  return r;
}

uint32_t built_length(const value& v) {
  switch (v.k) {
    case value::kind::integer: case value::kind::null: return 16;
    case value::kind::real: return 20;
    case value::kind::text: return 16 + round4(v.chars.size());
    case value::kind::bytes: {
      const uint64_t n = 16 + 4 * uint64_t{v.chars.size()};
      // Clamped, because a wrapped length would look small to the capacity check in build.
      return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
    }
    case value::kind::nested: {
      uint64_t n = 12 + 4 * v.shape.size();
      if (v.items.empty()) return static_cast<uint32_t>(n);
      n += 4 * v.items.size();
      for (const value& i : v.items) n += built_length(i);
      return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
    }
  }
  return 0;
}

int build(const value& v, uint8_t* data, uint32_t capacity) {
  // Nothing is written to data when the value does not fit.
  if (built_length(v) > capacity) return 4;
  write(v, data);
  return 0;
}

std::string font_to_utf8(const kova_exports* x, const char* font) {
  std::string out;
  for (const char* c = font; c && *c; ++c) {
    // Goes through the internal encoding, as only that has a conversion to Unicode; a result of 0
    // becomes a question mark.
    const uint16_t p = x->convert_to_unicode(x->fontin(static_cast<uint8_t>(*c)));
    put_utf8(out, p ? p : '?');
  }
  return out;
}

std::string internal_to_utf8(const kova_exports* x, std::string_view internal) {
  std::string out;
  out.reserve(internal.size());
  for (char c : internal) {
    const uint16_t p = x->convert_to_unicode(static_cast<uint8_t>(c));
    put_utf8(out, p ? p : '?');
  }
  return out;
}

std::string utf8_to_internal(const kova_exports* x, std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const uint32_t p = next_point(utf8, i);
    // The conversion takes 16 bits, so a higher code point would be truncated to an unrelated
    // character.
    out += static_cast<char>(p > 0xFFFF ? question_mark : x->convert_from_unicode(static_cast<uint16_t>(p)));
  }
  return out;
}

void failed(const kova_exports* x, char* message, int32_t* status, int32_t code, std::string_view utf8) {
  status[0] = 1;
  status[1] = code;
  // Line ends and trailing blanks of a database's message go; what stays is
  // put into the font encoding and cut to the buffer.
  while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ')) utf8.remove_suffix(1);
  // Trimming comes before this conversion because it compares ASCII characters, which have other
  // codes internally.
  const std::string internal = utf8_to_internal(x, utf8);
  size_t n = 0;
  for (char c : internal) {
    // Keeps the last byte of the buffer for the terminating zero.
    if (n + 1 >= KOVA_SQL_MESSAGE_SIZE) break;
    const auto b = static_cast<uint8_t>(c);
    const uint8_t f = x->fontout(b);
    // A zero here would end the message early.
    message[n++] = static_cast<char>(f ? f : '?');
  }
  message[n] = 0;
}

// The items are pointers into the block, which must outlive them. A null or non-nested block
// leaves the list empty.
arguments::arguments(const uint8_t* block) {
  if (block == nullptr || block[KOVA_OBJ_TYPE] != KOVA_TYPE_NESTED) return;
  const uint32_t n = element_count(block);
  const uint8_t* slots = elements(block);
  items_.reserve(n);
  for (uint32_t k = 0; k < n; ++k) items_.push_back(block + (rd32(slots + 4 * k) & 0x7FFFFFFFu));
}

bool read_text(const kova_exports* x, const uint8_t* item, std::string& utf8) {
  if (item[KOVA_OBJ_TYPE] != KOVA_TYPE_CHARACTER) return false;
  const uint32_t rank = rd16(item + KOVA_OBJ_RANK4) / 4;
  // Accepts a scalar, a vector or a one-row matrix: 1 by 5 gives five characters, 2 by 5 is
  // refused.
  if (rank > 2 || (rank == 2 && rd32(item + KOVA_OBJ_SHAPE) != 1)) return false;
  const uint32_t n = element_count(item);
  utf8 = internal_to_utf8(x, std::string_view(reinterpret_cast<const char*>(elements(item)), n));
  return true;
}

parameter read_parameter(const kova_exports* x, const uint8_t* item) {
  parameter r;
  const uint8_t type = item[KOVA_OBJ_TYPE];
  if (type == KOVA_TYPE_CHARACTER) {
    if (read_text(x, item, r.utf8)) r.k = parameter::kind::text;
    return r;
  }
  const uint32_t n = element_count(item);
  const uint8_t* e = elements(item);
  const bool numeric = type == KOVA_TYPE_BOOLEAN || type == KOVA_TYPE_INTEGER || type == KOVA_TYPE_FLOAT ||
                       type == 19;  // a compact index-generator vector
  // Character arrays were handled above, so an empty text stays a text and does not become null.
  if (n == 0 && type != KOVA_TYPE_NESTED) {
    r.k = parameter::kind::null;
    return r;
  }
  // The field is 4 for rank 1, so a one-element integer vector is a one-byte blob, while a scalar
  // goes on to become a number.
  if (rd16(item + KOVA_OBJ_RANK4) == 4 && (type == KOVA_TYPE_INTEGER || type == KOVA_TYPE_BOOLEAN)) {
    // A vector of whole numbers: a blob, each element one byte.
    r.utf8.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
      // Booleans are packed 32 to a word from the top bit down: element 33 is bit 30 of word 1.
      const int32_t b = type == KOVA_TYPE_BOOLEAN ? (rd32(e + 4 * (k / 32)) >> (31 - k % 32)) & 1
                                                  : static_cast<int32_t>(rd32(e + 4 * k));
      if (b < 0 || b > 255) {
        // One element out of byte range rejects the whole vector; the kind stays as constructed
        // and the partial bytes are dropped.
        r.utf8.clear();
        return r;
      }
      r.utf8[k] = static_cast<char>(b);
    }
    r.k = parameter::kind::bytes;
    return r;
  }
  if (!numeric || n != 1) return r;
  switch (type) {
    case KOVA_TYPE_BOOLEAN: r.k = parameter::kind::integer; r.i = rd32(e) >> 31; break;
    case KOVA_TYPE_FLOAT: r.k = parameter::kind::real; std::memcpy(&r.d, e, 8); break;
    default: r.k = parameter::kind::integer; r.i = static_cast<int32_t>(rd32(e)); break;
  }
  return r;
}

std::string bad_value(int k) {
  return "Value " + std::to_string(k + 1) + " is not a number, a text, a blob or an empty vector";
}

void transactions::finish(const char* sql, bool manual) {
  // If the statement fails, no new transaction is begun.
  if (open() && !run(sql)) return;
  if (manual && !open()) run("BEGIN");
}

// A negative flag only asks for the mode, answering 1 for autocommit; 0 and 1 switch it, and a
// flag matching the current mode does nothing.
int transactions::autocommit(bool& manual, int32_t flag, uint8_t* data, uint32_t capacity) {
  if (flag < 0) return build(value::integer(manual ? 0 : 1), data, capacity);
  if (flag == 0 && !manual) {
    if (!open() && !run("BEGIN")) return 0;
    // Set only once a transaction is open, so a failed BEGIN leaves the mode unchanged.
    manual = true;
  } else if (flag == 1 && manual) {
    // Pending work is committed, not dropped, on the way back to autocommit.
    if (open() && !run("COMMIT")) return 0;
    manual = false;
  }
  return 0;
}

int32_t next_handle() {
  // Atomic, so concurrent callers get different handles; the first is 1.
  static std::atomic<int32_t> last{0};
  return ++last;
}

void wipe(std::string& s) {
  // Volatile keeps the compiler from removing the stores as dead; they must precede clear, which
  // sets the size to 0.
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

}  // namespace kova::sqldrv
