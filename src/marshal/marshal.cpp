// The marshalling library (see the header).
#include "marshal/marshal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/primitives.h"
#include "core/workspace.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Builds and reads array blocks made of a 12-byte header, one word per axis and then the data. The
// builders go through `start`, which writes the header and hands back the place where the shape
// words begin. The readers go through `view_of`, which turns the header into a type, a rank and
// two pointers, and they check shape and type before `number_at` or a text copy touches the data.
// Items of a nested array are found by byte offsets from the start of the array that holds them,
// with 0 meaning no item. The `error_alert` pointer and the static text of `format_flt` outlive a
// call.
constexpr uint32_t head = 12;  // first word, length, type and rank
constexpr uint8_t cr = 13, lf = 10;
// `report_error` may write this many bytes, 255 characters and the NUL, so a buffer passed to it
// must be at least this large.
constexpr size_t message_size = 256;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
uint32_t round4(uint32_t n) { return (n + 3) & ~3u; }

// --- Building -------------------------------------------------------------------------

// The header of an array of `rank` axes whose data take `data` bytes; the
// shape words follow it.
uint8_t* start(uint8_t* b, uint8_t type, uint32_t rank, uint32_t data) {
  wr32(b, 0);
  wr32(b + 4, head + 4 * rank + data);
  // Clears the whole word first, so that byte 9, which neither the type nor the rank write covers,
  // is 0 as well.
  wr32(b + 8, 0);
  b[8] = type;
  // The rank is kept as the byte size of the shape, so a matrix stores 8.
  wr16(b + 10, static_cast<uint16_t>(4 * rank));
  // For an array with axes this is where the caller writes the shape; for a scalar, which has no
  // shape words, it is already the data.
  return b + head;
}

// A character vector of n bytes from `text`, each through `put`.
template <typename Put>
void char_vector(uint8_t* b, uint32_t n, Put put) {
  uint8_t* p = start(b, ty::character, 1, round4(n));
  wr32(p, n);
  p += 4;
  for (uint32_t i = 0; i < n; ++i) p[i] = put(i);
  // Clears the padding of the last word: for n = 5 that is 3 bytes, and for a multiple of 4 none.
  std::memset(p + n, 0, round4(n) - n);
}

// --- Reading --------------------------------------------------------------------------

struct view {
  uint8_t type;
  uint32_t rank;
  // Both pointers lead into the viewed block, so a view is of use only while that block stays in
  // place.
  const uint8_t* shape;
  const uint8_t* data;
  uint32_t axis(uint32_t a) const { return rd32(shape + 4 * a); }
  // A scalar has one element because the product over no axes is 1; a zero axis makes it 0. The
  // product is taken in 64 bits, since two 32-bit axes can exceed 32 bits.
  uint64_t elements() const {
    uint64_t n = 1;
    for (uint32_t a = 0; a < rank; ++a) n *= axis(a);
    return n;
  }
};

// For a matrix the u16 at +10 is 8, so the rank is 2, the shape starts at +12 and the data at +20.
// Nothing is checked here: the block must already hold a sound header.
view view_of(const uint8_t* obj) {
  view v;
  v.type = obj[8];
  v.rank = rd16(obj + 10) / 4;
  v.shape = obj + head;
  v.data = v.shape + 4 * v.rank;
  return v;
}

// The element count of an argument taken as a list: 0 or 16.
int list_count(const view& v, uint32_t& n) {
  // An empty vector passes with n = 0, but a matrix of 0 rows is a rank error like one of 2 rows.
  // On that error n is left as it was.
  if (v.rank == 0) n = 1;
  else if (v.rank == 1) n = v.axis(0);
  else if (v.rank == 2 && v.axis(0) == 1) n = v.axis(1);
  else return mcode::rank;
  return mcode::ok;
}

// A scalar, a one-element vector or a 1 by 1 matrix.
bool single(const view& v) {
  return v.rank == 0 || (v.rank == 1 && v.axis(0) == 1) || (v.rank == 2 && v.axis(0) == 1 && v.axis(1) == 1);
}

// The gate before `number_at`: callers test the type here first, because any type not listed there
// is read as 8-byte floats.
bool numeric(uint8_t type) {
  return type == ty::boolean || type == ty::integer || type == ty::floating || type == ty::progression;
}

// Element i of a numeric array, as it is stored.
struct number {
  bool is_float;
  int32_t i;
  double d;
};

number number_at(const view& v, uint64_t i) {
  switch (v.type) {
    // Bits are packed from the top of each 32-bit word. Element 0 is bit 31 of word 0; element 33
    // is in word 1, shifted down by 30.
    case ty::boolean: return {false, static_cast<int32_t>((rd32(v.data + 4 * (i / 32)) >> (31 - i % 32)) & 1), 0};
    case ty::integer: return {false, rdi32(v.data + 4 * i), 0};
    // A progression stores its first value and each element is one more than the one before: with
    // 5 stored, element 7 is 12. The sum is made in 64 bits so that it cannot overflow a signed
    // 32-bit integer on the way.
    case ty::progression: return {false, static_cast<int32_t>(rdi32(v.data) + static_cast<int64_t>(i)), 0};
    default: {
      double d;
      // Copied rather than read through a double pointer, because the data need not be 8-byte
      // aligned: in a scalar they start at +12.
      std::memcpy(&d, v.data + 8 * i, 8);
      return {true, 0, d};
    }
  }
}

bool as_integer(const number& x, int32_t& out) {
  if (!x.is_float) {
    out = x.i;
    return true;
  }
  // A float such as 2.5 fails here and leaves `out` unchanged.
  return near_integer(x.d, &out);
}

double as_double(const number& x) { return x.is_float ? x.d : static_cast<double>(x.i); }

// Item n of a nested array, when it holds a single element of a simple type.
bool single_item(const uint8_t* obj, const view& v, uint64_t n, view& item) {
  // The offset counts from the start of `obj`, the enclosing array, not from its data. An item
  // that is itself nested is refused, so callers never descend more than one level.
  const uint32_t offset = rd32(v.data + 4 * n);
  if (offset == 0) return false;
  item = view_of(obj + offset);
  return single(item) && item.type != ty::nested;
}

// The text of a character argument: its bytes and count, or the error.
// `empty_any`: an empty vector of any type is the empty text.
int text_of(const uint8_t* obj, bool empty_any, const uint8_t*& text, uint32_t& n) {
  const view v = view_of(obj);
  if (v.type != ty::character) {
    // Tested before the type error, so an empty numeric vector can stand for an empty text. An
    // empty matrix of another type does not get this treatment.
    if (empty_any && v.rank == 1 && v.axis(0) == 0) {
      n = 0;
      text = v.data;
      return mcode::ok;
    }
    return mcode::domain;
  }
  if (list_count(v, n) != 0) return mcode::rank;
  text = v.data;
  return mcode::ok;
}

// `translate` does two jobs: it sends the bytes through `fontout`, and it lets `text_of` accept an
// empty vector of another type. The length is checked before the first write, so a text that is
// too long leaves the buffer untouched.
int get_text(const uint8_t* obj, char* buffer, uint32_t maximum, bool translate) {
  const uint8_t* text = nullptr;
  uint32_t n = 0;
  if (const int code = text_of(obj, translate, text, n)) return code;
  if (n > maximum) return mcode::length;
  for (uint32_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(translate ? fontout(text[i]) : text[i]);
  buffer[n] = 0;
  return mcode::ok;
}

template <typename T, typename Convert>
int get_n(const uint8_t* obj, T* values, uint32_t maximum, uint32_t* count, Convert convert) {
  const view v = view_of(obj);
  *count = 0;
  // Tested before shape and type, so a 0 by 5 matrix or an empty character vector succeeds with a
  // count of 0 instead of giving an error.
  if (v.elements() == 0) return mcode::ok;
  uint32_t n = 0;
  if (const int code = list_count(v, n)) return code;
  if (n > maximum) return mcode::length;
  if (!numeric(v.type)) return mcode::domain;
  // Values are stored as they are converted. If the third of four elements is 2.5 and integers are
  // wanted, the first two are already in `values` when the domain error returns, while `*count` is
  // still 0.
  for (uint32_t i = 0; i < n; ++i)
    if (!convert(number_at(v, i), values[i])) return mcode::domain;
  *count = n;
  return mcode::ok;
}

template <typename T, typename Convert>
int get_indexed(const uint8_t* obj, T* value, uint32_t index, Convert convert) {
  const view v = view_of(obj);
  uint32_t n = 0;
  if (const int code = list_count(v, n)) return code;
  // The type is judged before the index, so a character vector gives a domain error even when the
  // index is also out of range.
  if (!numeric(v.type)) return mcode::domain;
  if (index >= n) return mcode::length;
  return convert(number_at(v, index), *value) ? mcode::ok : mcode::domain;
}

int get_one(const uint8_t* obj, int32_t* value) {
  const view v = view_of(obj);
  // Shape and type faults share one code here: a two-element vector is a domain error, not a rank
  // or length error.
  if (!single(v) || !numeric(v.type)) return mcode::domain;
  return as_integer(number_at(v, 0), *value) ? mcode::ok : mcode::domain;
}

// --- Numbers as text ----------------------------------------------------------------

// The end of a mantissa or fixed text without its trailing fraction zeros
// and a bare point.
char* trimmed(char* begin, char* end) {
  // Without a point the zeros at the end belong to the number, as in 100, and must stay. With one,
  // the loop below stops at the point at the latest: 12.5000 becomes 12.5, and 3.0000 becomes 3.
  if (std::find(begin, end, '.') == end) return end;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  return end;
}

// Rewrites the library's exponent in place. For 0.00000015 `to_chars` gives 1.5000000000e-07; the
// mantissa is trimmed to 1.5, the exponent loses its leading zero, and the result is 1.5E-7.
size_t exponent_form(double v, char* out) {
  char* const end = std::to_chars(out, out + number_text_room, v, std::chars_format::scientific, 10).ptr;
  char* const e = std::find(out, end, 'e');
  const bool negative = e[1] == '-';
  const char* digits = e + 2;
  while (digits + 1 < end && *digits == '0') ++digits;
  char* p = trimmed(out, e);
  *p++ = 'E';
  if (negative) *p++ = '-';
  const size_t n = static_cast<size_t>(end - digits);
  // The digits move left within the same buffer and the ranges can overlap: with an untrimmed
  // mantissa and exponent +100, three digits move by one place.
  std::memmove(p, digits, n);
  return static_cast<size_t>(p + n - out);
}

size_t fixed_form(double v, char* out) {
  // A whole number is its digits, as "%.10f" trimmed gives them ("-0" keeps its sign
  // through the general path).
  if (std::fabs(v) <= 1e9 && v != 0) {
    // The bound of 1e9 above keeps this conversion within the 32-bit range. A value with a
    // fraction fails the comparison that follows and goes on to the general path.
    const auto whole = static_cast<int32_t>(v);
    if (static_cast<double>(whole) == v)
      return static_cast<size_t>(std::to_chars(out, out + number_text_room, whole).ptr - out);
  }
  // Below 2^18 a double lies within 2^-36 of its shortest decimal form, so
  // when that form has at most ten decimals it is what "%.10f" rounds to.
  constexpr double exact_below = 262144.0;
  if (std::fabs(v) < exact_below) {
    char* const end = std::to_chars(out, out + number_text_room, v, std::chars_format::fixed).ptr;
    // The distance counts the point itself, so 11 means ten decimals; it is 0 when there is no
    // point. 0.1 is returned at once, while a third, with more decimals, is formatted again below
    // as 0.3333333333.
    if (end - std::find(out, end, '.') <= 11) return static_cast<size_t>(end - out);
  }
  char* const end = std::to_chars(out, out + number_text_room, v, std::chars_format::fixed, 10).ptr;
  return static_cast<size_t>(trimmed(out, end) - out);
}

char* translate_string(const uint8_t* table, const char* source, char* destination, size_t size) {
  // Byte i is read before it is written, which is what lets source and destination be the same
  // buffer. The test of `size > 1` comes first so that `size - 1` cannot wrap at 0; with size 0
  // nothing is written, not even the NUL.
  size_t i = 0;
  for (; size > 1 && i < size - 1 && source[i] != 0; ++i)
    destination[i] = static_cast<char>(table[static_cast<uint8_t>(source[i])]);
  if (size > 0) destination[i] = 0;
  return destination;
}

void default_alert(const char* text) { std::fprintf(stderr, "KOVA Error: %s\n", text); }

// The ordering of `sort_nested_strings`: a merge sort, which stays in bounds
// whatever the comparison answers (items that are not character vectors are
// equal to everything, so the order is not a strict one).
void merge_sort(std::vector<const uint8_t*>& items) {
  std::vector<const uint8_t*> scratch(items.size());
  for (size_t width = 1; width < items.size(); width *= 2) {
    for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
      // Both bounds are cut to the item count, so a short last run is merged or simply copied.
      // With 5 items the widths are 1, 2 and 4, and in the last pass the fifth item is merged with
      // the first four.
      const size_t mid = std::min(lo + width, items.size()), hi = std::min(lo + 2 * width, items.size());
      size_t a = lo, b = mid, k = lo;
      while (a < mid && b < hi) scratch[k++] = sub_compare(items[b], items[a]) < 0 ? items[b++] : items[a++];
      while (a < mid) scratch[k++] = items[a++];
      while (b < hi) scratch[k++] = items[b++];
    }
    // Each pass leaves its result in `scratch`; the swap makes it the input of the next pass and,
    // after the last one, the caller's result. Ties take the left item, so equal items keep their
    // order.
    items.swap(scratch);
  }
}

// Goes down through nested items, using each item's own length word at +4. Recursion ends below
// depth 100, and deeper items are left as they are.
void clear_references(uint8_t* block, uint32_t length, int depth) {
  if (depth > 100 || length < head) return;
  const view v = view_of(block);
  const uint64_t n = v.elements();
  // The view's pointer is const; the same position is worked out again from `block` to get a
  // writable one.
  uint8_t* data = block + (v.data - block);
  if (v.type == ty::object_ref) {
    std::memset(data, 0, 4 * n);
  } else if (v.type == ty::nested) {
    // Slot 0 is visited even when the array has no elements, so an empty nested array must still
    // have that slot, holding 0 or the offset of an item.
    for (uint64_t i = 0; i < std::max<uint64_t>(n, 1); ++i) {
      const uint32_t item = rd32(data + 4 * i);
      if (item != 0) clear_references(block + item, rd32(block + item + 4), depth + 1);
    }
  }
}

}  // namespace

// --- Result builders -------------------------------------------------------------------

int return_empty_matrix(uint8_t* buffer) {
  uint8_t* p = start(buffer, ty::integer, 2, 0);
  wr32(p, 0);
  wr32(p + 4, 0);
  return mcode::ok;
}

int return_empty_vector(uint8_t* buffer) {
  wr32(start(buffer, ty::integer, 1, 0), 0);
  return mcode::ok;
}

int return_boolean_scalar(uint8_t* buffer, uint8_t flag) {
  // Element 0 of a boolean array is the top bit of its first word, the bit `number_at` reads for i
  // = 0.
  wr32(start(buffer, ty::boolean, 0, 4), flag != 0 ? 0x80000000u : 0);
  return mcode::ok;
}

int return_integer_scalar(uint8_t* buffer, int32_t value) {
  wri32(start(buffer, ty::integer, 0, 4), value);
  return mcode::ok;
}

int return_float_scalar(uint8_t* buffer, double value) {
  std::memcpy(start(buffer, ty::floating, 0, 8), &value, 8);
  return mcode::ok;
}

int return_n_floats(uint8_t* buffer, const double* values, uint32_t count, uint32_t capacity) {
  if (values == nullptr) count = 0;
  // Computed in 64 bits so that a large count cannot wrap and pass. Three floats take 40 bytes: a
  // capacity of 40 is refused and 41 is accepted.
  if (uint64_t{16} + uint64_t{8} * count >= capacity) return mcode::ws_full;
  uint8_t* p = start(buffer, ty::floating, 1, 8 * count);
  wr32(p, count);
  if (count != 0) std::memcpy(p + 4, values, size_t{8} * count);
  return mcode::ok;
}

int return_translated_text(uint8_t* buffer, const char* text, uint32_t capacity) {
  const size_t length = text ? std::strlen(text) : 0;
  if (capacity < 16 || length > capacity || 16 + round4(static_cast<uint32_t>(length)) > capacity)
    return mcode::ws_full;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  const auto n = static_cast<uint32_t>(length);
  // Only an adjacent pair escapes `fontin`, and each half looks at its neighbour in the source
  // text to know it. A lone carriage return or line feed is translated like any other byte.
  char_vector(buffer, n, [&](uint32_t i) {
    if (t[i] == cr && i + 1 < n && t[i + 1] == lf) return cr;
    if (t[i] == lf && i > 0 && t[i - 1] == cr) return lf;
    return fontin(t[i]);
  });
  return mcode::ok;
}

int return_raw_text(uint8_t* buffer, const char* text, uint32_t capacity) {
  // A null text is treated as empty and gives a 16-byte array. Five characters need 12 + 4 + 8 =
  // 24 bytes.
  const size_t length = text ? std::strlen(text) : 0;
  // The padding of the last word is part of the array: it must fit too.
  if (capacity < 16 || length > capacity - 16 || 16 + round4(static_cast<uint32_t>(length)) > capacity)
    return mcode::ws_full;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  char_vector(buffer, static_cast<uint32_t>(length), [&](uint32_t i) { return t[i]; });
  return mcode::ok;
}

// --- Argument readers --------------------------------------------------------------------

void clear_object_references(uint8_t* block, uint32_t length) { clear_references(block, length, 0); }

bool near_integer(double d, int32_t* value) {
  // Written as a negated range test so that a NaN, for which both comparisons are false, is
  // refused too. The range also keeps the steps of one below within 32 bits.
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) return false;
  const double whole = std::trunc(d);
  const double f = d - whole;
  const auto i = static_cast<int64_t>(whole);
  // Truncation goes towards zero, so a value just short of a whole number shows up as a fraction
  // near 1: 2.9999995 gives 2 and 0.9999995, hence 3, and -2.9999995 gives -3 through the next
  // branch.
  if (f > 0.999999) *value = static_cast<int32_t>(i + 1);
  else if (f < -0.999999) *value = static_cast<int32_t>(i - 1);
  else if (f >= -0.000001 && f <= 0.000001) *value = static_cast<int32_t>(i);
  else return false;
  return true;
}

int get_translated_text(const uint8_t* object, char* buffer, uint32_t maximum) {
  return get_text(object, buffer, maximum, true);
}

int get_raw_text(const uint8_t* object, char* buffer, uint32_t maximum) {
  return get_text(object, buffer, maximum, false);
}

int keep_translated_text(const uint8_t* object, char** result) {
  *result = nullptr;
  const view v = view_of(object);
  const uint8_t* text = nullptr;
  uint32_t n = 0;
  // The code from `text_of` is replaced, not passed on: a character array of rank 3, a rank error
  // there, becomes a domain error here.
  if (text_of(object, true, text, n) != 0)
    return v.type == ty::character && v.rank == 2 && v.axis(0) > 1 ? mcode::rank : mcode::domain;
  // The sum is made in `size_t`, and the two extra bytes are both set to 0 after the text.
  auto* block = static_cast<char*>(std::malloc(size_t{n} + 2));
  if (block == nullptr) return mcode::no_memory;
  for (uint32_t i = 0; i < n; ++i) block[i] = static_cast<char>(fontout(text[i]));
  block[n] = 0;
  block[n + 1] = 0;
  *result = block;
  return mcode::ok;
}

int get_one_integer(const uint8_t* object, int32_t* value) { return get_one(object, value); }

int get_one_boolean(const uint8_t* object, int32_t* value) {
  if (const int code = get_one(object, value)) return code;
  // `*value` has already been stored by `get_one`, so a 2 is left there although the answer is a
  // domain error.
  return *value == 0 || *value == 1 ? mcode::ok : mcode::domain;
}

int get_n_integers(const uint8_t* object, int32_t* values, uint32_t maximum, uint32_t* count) {
  return get_n(object, values, maximum, count, [](const number& x, int32_t& out) { return as_integer(x, out); });
}

int get_n_floats(const uint8_t* object, double* values, uint32_t maximum, uint32_t* count) {
  return get_n(object, values, maximum, count, [](const number& x, double& out) {
    out = as_double(x);
    return true;
  });
}

int get_indexed_integer(const uint8_t* object, int32_t* value, uint32_t index) {
  return get_indexed(object, value, index, [](const number& x, int32_t& out) { return as_integer(x, out); });
}

int get_indexed_float(const uint8_t* object, double* value, uint32_t index) {
  return get_indexed(object, value, index, [](const number& x, double& out) {
    out = as_double(x);
    return true;
  });
}

int get_matrix_integer(const uint8_t* object, int32_t* value, uint32_t row, uint32_t column) {
  const view v = view_of(object);
  if (v.rank != 2) return mcode::domain;
  if (row >= v.axis(0) || column >= v.axis(1)) return mcode::length;
  // Rows are stored one after another: in a 2 by 3 matrix row 1, column 2 is element 1 × 3 + 2 =
  // 5. The product is made in 64 bits.
  const uint64_t at = uint64_t{row} * v.axis(1) + column;
  if (v.type == ty::nested) {
    const uint32_t offset = rd32(v.data + 4 * at);
    if (offset == 0) return mcode::domain;
    const view item = view_of(object + offset);
    // Stricter than `single_item`: a one-element vector as an item is a rank error here.
    if (item.rank != 0) return mcode::rank;
    if (!numeric(item.type)) return mcode::domain;
    return as_integer(number_at(item, 0), *value) ? mcode::ok : mcode::domain;
  }
  if (!numeric(v.type)) return mcode::domain;
  return as_integer(number_at(v, at), *value) ? mcode::ok : mcode::domain;
}

// Since success does not clear `*failed`, a caller can read several elements and test the flag
// once, provided it was set to 0 beforehand.
double get_nth_float(uint32_t n, const uint8_t* object, uint8_t* failed) {
  const view v = view_of(object);
  if (n < v.elements()) {
    if (numeric(v.type)) return as_double(number_at(v, n));
    view item;
    if (v.type == ty::nested && single_item(object, v, n, item) && numeric(item.type))
      return as_double(number_at(item, 0));
  }
  *failed = 1;
  return 0.0;
}

int32_t get_nth_arg(uint32_t n, const uint8_t* object, int wanted, uint8_t* failed) {
  *failed = 0;
  const view v = view_of(object);
  // For a simple array `e` and `at` stay the argument and n. For a nested one they become the item
  // and 0, so the type checks below serve both cases.
  view e = v;  // the array the element is taken from
  uint64_t at = n;
  bool ok = n < v.elements();
  if (ok && v.type == ty::boolean) ok = v.rank <= 1;
  if (ok && v.type == ty::nested) {
    ok = single_item(object, v, n, e);
    at = 0;
  }
  if (ok) {
    if (wanted == ty::character) {
      if (e.type == ty::character) return e.data[at];
    } else if ((wanted == ty::integer || wanted == ty::boolean) && numeric(e.type)) {
      int32_t value = 0;
      // Floats pass through the near-integer rule before the boolean test, so 1.0 is accepted as
      // boolean 1 while 2 is refused.
      if (as_integer(number_at(e, at), value) && (wanted == ty::integer || value == 0 || value == 1)) return value;
    }
  }
  *failed = 1;
  return 0;
}

// --- Text helpers ------------------------------------------------------------------------

char* string_internal_to_font(const char* source, char* destination, size_t size) {
  return translate_string(internal_to_font, source, destination, size);
}

char* string_font_to_internal(const char* source, char* destination, size_t size) {
  return translate_string(font_to_internal, source, destination, size);
}

void strip_crlf_from_charvec(uint8_t* object, int all) {
  const view v = view_of(object);
  if (v.type != ty::character || v.rank != 1) return;
  const uint32_t n = v.axis(0);
  uint8_t* p = object + head + 4;
  uint32_t k = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    // Looking back at `p[i - 1]` is sound although the vector is edited in place: k never passes
    // i, so that byte is either untouched or was rewritten with its own value.
    if (all ? (c == cr || c == lf) : (c == lf && i > 0 && p[i - 1] == cr)) continue;
    p[k++] = c;
  }
  // The freed tail is cleared as far as the old padding before the shape and length are reduced.
  // With 5 characters and one removed, k is 4, 4 bytes are cleared and the length word goes from
  // 24 to 20.
  std::memset(p + k, 0, round4(n) - k);
  wr32(object + head, k);
  wr32(object + 4, head + 4 + round4(k));
}

int sub_compare(const uint8_t* a, const uint8_t* b) {
  const view x = view_of(a), y = view_of(b);
  if (x.type != ty::character || x.rank != 1 || y.type != ty::character || y.rank != 1) return 0;
  const uint32_t m = x.axis(0), n = y.axis(0);
  for (uint32_t i = 0; i < m && i < n; ++i) {
    // Both sides lie in 0 to 127 after the mask, so the difference gives the order directly and
    // cannot overflow.
    const int d = (x.data[i] & 0x7F) - (y.data[i] & 0x7F);
    if (d != 0) return d;
  }
  return m < n ? -1 : m > n ? 1 : 0;
}

void sort_nested_strings(uint8_t* object) {
  const view v = view_of(object);
  if (v.type != ty::nested || v.rank != 1) return;
  uint8_t* slots = object + head + 4;
  const uint32_t n = v.axis(0);
  std::vector<const uint8_t*> items;
  items.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t offset = rd32(slots + 4 * i);
    // The slots are first written after the sort, so leaving here changes nothing.
    if (offset == 0) return;  // a vector under construction: nothing to order
    items.push_back(object + offset);
  }
  merge_sort(items);
  // The items stay where they are in the block; only their offsets are put in the new order, again
  // counted from the start of `object`.
  for (uint32_t i = 0; i < n; ++i) wr32(slots + 4 * i, static_cast<uint32_t>(items[i] - object));
}

int check_valid_name_for_symbol(const char* name, int dots) {
  const auto* s = reinterpret_cast<const uint8_t*>(name);
  const size_t n = std::strlen(name);
  if (n == 0) return 0;
  for (size_t i = 0; i < n; ++i) {
    // The top bit is dropped before the tests, so two codes that differ by 128 are judged alike.
    const uint8_t c = s[i] & 0x7F;
    if (c >= ch::A && c <= ch::delta) continue;
    if (c == ch::dollar) {
      // A dollar sign takes the next two bytes with it without looking at them, and they must
      // exist: with n = 3 it can stand only at index 0.
      if (i + 2 >= n) return 0;
      i += 2;
      continue;
    }
    if (i > 0 && (c == ch::high_minus || c == ch::underbar || ch::is_digit(c))) continue;
    if (c == ch::dot && dots != 0 && i > 0 && i + 1 < n) continue;
    return 0;
  }
  return 1;
}

// Called without a null test by `report_error`, so a replacement must be a real function. It
// receives the message as given, not passed through `fontin`.
void (*error_alert)(const char* text) = default_alert;

void report_error(const char* message, char* buffer) {
  if (buffer == nullptr) {
    error_alert(message);
    return;
  }
  size_t n = 0;
  for (; message[n] != 0 && n < message_size - 1; ++n)
    buffer[n] = static_cast<char>(fontin(static_cast<uint8_t>(message[n])));
  buffer[n] = 0;
}

size_t format_number_text(double v, char* out) {
  const double a = std::fabs(v);
  // The limits themselves take the fixed form: 1e9 is written 1000000000, while 2.5e9 becomes
  // 2.5E9. Zero is excepted from the lower limit.
  return a > 1e9 || (a < 1e-6 && a != 0) ? exponent_form(v, out) : fixed_form(v, out);
}

const char* format_flt(double value) {
  // One buffer serves every call, so two results cannot be held at once: copy the first before
  // asking for the second. The extra byte is for the NUL that `format_number_text` does not write.
  static char text[number_text_room + 1];
  const size_t n = format_number_text(value, text);
  for (size_t i = 0; i < n; ++i)
    if (text[i] == '-') text[i] = static_cast<char>(fontout(ch::high_minus));
  text[n] = 0;
  return text;
}

int qmount_width() { return 255; }

void get_quadai(int32_t* block) {
  // The block must have room for seven 32-bit words, 28 bytes.
  for (int i = 0; i < 7; ++i) block[i] = 0;
  block[4] = 700;
}


}  // namespace kova
