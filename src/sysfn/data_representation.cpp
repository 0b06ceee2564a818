// Dyadic ⎕DR.
#include "sysfn/data_representation.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/values.h"

namespace kova {

namespace {

// Converts the right argument to the type named by the left one, either value by value with a byte
// width or by reading the same bits as another type. sfdr_dyadic has decode_left build a request,
// lets check_width clear a width that means the plain conversion, and then picks one routine. Each
// routine allocates through make_result and must call source_data after it, because an address
// taken earlier is not to be used past the allocation. Without a width, dr_byte_pass chooses the
// byte rearrangement and dr_copy applies it.
constexpr uint32_t max_width = 100;
constexpr double single_limit = 1e38;

// The base-2 logarithm of an element's bits.
int log2_bits(uint8_t t) {
  switch (t) {
    case ty::boolean: return 0;
    case ty::character: return 3;
    case ty::integer: return 5;
    default: return 6;
  }
}

// A progression is not among these, so sfdr_dyadic gives DOMAIN ERROR for one as its right
// argument.
bool simple_type(uint8_t t) {
  return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::character;
}

// A width of 0 means no width was asked for or the plain conversion applies. With a width, order 0
// puts the most significant byte first and order 1 the least significant.
struct request {
  uint8_t target = 0;
  uint32_t width = 0;
  int order = 0;
};

// One element of the left argument as a whole number; DOMAIN ERROR when it
// is not one.
int64_t whole_element(uint32_t b, uint64_t i, ws* w) {
  const uint8_t* d = w->at(arr_data(w, b));
  switch (arr_type(w, b)) {
    case ty::boolean: return (rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1;
    case ty::integer: return rdi32(d + 4 * i);
    case ty::floating: {
      const double v = rdf64(d + 8 * i);
      // The comparison is negated so that NaN, for which it is false, also ends in DOMAIN ERROR.
      if (!(std::fabs(v) < 2147483648.0) || v != std::trunc(v)) domner(w);
      return static_cast<int64_t>(v);
    }
    default: domner(w);
  }
}

request decode_left(uint32_t left, uint8_t source, ws* w) {
  if (arr_type(w, left) == ty::character) domner(w);
  if (arr_rank(w, left) > 1) ranker(w);
  const uint64_t n = arr_count(w, left);
  if (n < 1 || n > 3) lener(w);
  const int64_t code = whole_element(left, 0, w);
  const int64_t width = n > 1 ? whole_element(left, 1, w) : 0;
  const int64_t order = n > 2 ? whole_element(left, 2, w) : 0;
  // An order of 1 and one of 2 are both accepted and mean the same from here on.
  if (width < 0 || order < 0 || order > 2) domner(w);
  request r;
  r.order = order == 0 ? 0 : 1;
  // Widths above 100 become 101, which check_width rejects once the type code has been examined.
  r.width = static_cast<uint32_t>(width > max_width ? max_width + 1 : width);
  int64_t c = code;
  // A negative code is the positive one with order 1 forced: -2 asks for integers with the low
  // byte first, whatever the third item says.
  if (c < 0) {
    c = -c;
    r.order = 1;
  }
  if (c <= 4) {
    static constexpr uint8_t types[] = {0, ty::boolean, ty::integer, ty::floating, ty::character};
    if (c == 0) domner(w);
    r.target = types[c];
  } else {
    // These larger codes imply their own width and order, so a second or third item is a LENGTH
    // ERROR.
    if (n > 1) lener(w);
    r.order = 1;
    switch (c) {
      case 7: r.target = ty::integer, r.width = 8; break;
      case 11: r.target = ty::boolean; break;
      case 82:
        r.target = ty::character;
        // For booleans, order 0 makes dr_byte_pass reverse the bytes of each word, where order 1
        // would leave them as they are.
        if (source == ty::boolean) r.order = 0;
        break;
      case 83: r.target = ty::integer, r.width = 1; break;
      case 163: r.target = ty::integer, r.width = 2; break;
      case 323: r.target = ty::integer; break;
      case 325: r.target = ty::floating, r.width = 4; break;
      case 643: r.target = ty::integer, r.width = 8; break;
      case 645: r.target = ty::floating; break;
      default: domner(w);
    }
  }
  return r;
}

// The width checked against the pair and normalised (4 for integers and 8
// for floats are the plain conversion).
void check_width(request& r, uint8_t source, ws* w) {
  if (r.width == 0) return;
  if (r.width > max_width) domner(w);
  const bool int_char = (r.target == ty::integer && source == ty::character) ||
                        (r.target == ty::character && source == ty::integer);
  const bool float_char = (r.target == ty::floating && source == ty::character) ||
                          (r.target == ty::character && source == ty::floating);
  if (int_char) {
    // Clearing the width also changes how uneven rows are treated: the plain conversion completes
    // a row of characters with zeros, while chars_to_ints gives LENGTH ERROR.
    if (r.width == 4) r.width = 0;
  } else if (float_char) {
    if (r.width == 8) r.width = 0;
    else if (r.width != 4) domner(w);
  } else {
    // A width has a meaning only between characters and numbers, so integers to floats with a
    // width, for example, end here.
    domner(w);
  }
}

// The result: the argument's shape (a scalar as a one-element vector) with
// a new last axis; returns the address of its data. The argument is found
// again through the right cursor afterwards.
uint8_t* make_result(uint8_t type, uint64_t last, ws* w) {
  const uint32_t r = cursor_block(&w->right, w);
  const uint32_t rank = arr_rank(w, r);
  uint64_t n = last;
  // Written as a + 1 < rank because rank - 1 would wrap around for a scalar.
  for (uint32_t a = 0; a + 1 < rank; ++a) n *= arr_shape(w, r, a);
  if (n > 0x7FFFFFFF || last > 0x7FFFFFFF) xwsfll(w);
  const uint32_t out_rank = rank == 0 ? 1 : rank;
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4 * out_rank, type, 0, w);
  const uint32_t src = cursor_block(&w->right, w);
  for (uint32_t a = 0; a + 1 < out_rank; ++a) wr32(p + 4 * a, arr_shape(w, src, a));
  wr32(p + 4 * (out_rank - 1), static_cast<uint32_t>(last));
  return p + 4 * out_rank;
}

const uint8_t* source_data(ws* w) {
  const uint32_t b = cursor_block(&w->right, w);
  return w->at(arr_data(w, b));
}

bool get_bit(const uint8_t* d, uint64_t i) { return (rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1; }
// Can set a bit but not clear one, so the target must be zeroed beforehand.
void set_bit(uint8_t* d, uint64_t i) {
  uint8_t* word = d + 4 * (i / 32);
  wr32(word, rd32(word) | uint32_t{1} << (31 - i % 32));
}

// --- With a width ---------------------------------------------------------------------------

// Characters to integers, `width` bytes each.
void chars_to_ints(uint64_t rows, uint64_t length, uint32_t width, int order, ws* w) {
  if (length % width != 0) lener(w);
  const uint64_t per_row = length / width;
  uint8_t* z = make_result(ty::integer, per_row, w);
  const uint8_t* d = source_data(w);
  const uint64_t n = rows * per_row;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* g = d + i * width;
    // The bytes most significant first.
    auto byte = [&](uint32_t k) { return order == 0 ? g[k] : g[width - 1 - k]; };
    uint32_t value = 0;
    if (width < 4) {
      const bool negative = byte(0) & 0x80;
      // Starting from all ones extends the sign of a negative value: with width 2, the bytes FF FE
      // shift in to give FFFFFFFE, which is -2.
      value = negative ? 0xFFFFFFFFu : 0;
      for (uint32_t k = 0; k < width; ++k) value = value << 8 | byte(k);
    } else {
      // The four least significant bytes make the value and the ones above must merely repeat its
      // sign. With width 8 and order 0, 00 00 00 01 00 00 00 00 gives the value 0, but the byte 01
      // differs from the fill, so it is a DOMAIN ERROR.
      const uint32_t extra = width - 4;
      for (uint32_t k = 0; k < 4; ++k) value = value << 8 | byte(extra + k);
      const uint8_t fill = (value & 0x80000000u) ? 0xFF : 0;
      for (uint32_t k = 0; k < extra; ++k)
        if (byte(k) != fill) domner(w);
    }
    wr32(z + 4 * i, value);
  }
}

// Integers to characters, `width` bytes each.
void ints_to_chars(uint64_t count, uint64_t length, uint32_t width, int order, ws* w) {
  const uint8_t* d = source_data(w);
  // The check is a pass of its own before make_result, so a failing item ends the call before a
  // result is allocated. From width 4 on no byte is dropped and no check is needed.
  if (width < 4) {
    for (uint64_t i = 0; i < count; ++i) {
      const int32_t v = rdi32(d + 4 * i);
      const int32_t high = v >> (8 * width);  // what the dropped bytes hold, sign-extended
      if (high != (v < 0 ? -1 : 0)) domner(w);
    }
  }
  uint8_t* z = make_result(ty::character, length * width, w);
  d = source_data(w);
  for (uint64_t i = 0; i < count; ++i) {
    // Held in 64 bits so that shifts of up to 56 are valid and bring in copies of the sign.
    const int64_t v = rdi32(d + 4 * i);
    uint8_t* g = z + i * width;
    for (uint32_t k = 0; k < width; ++k) {
      // Byte k from the least significant end, sign-extended past 4.
      const uint8_t b = k < 8 ? static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k)) : (v < 0 ? 0xFF : 0);
      g[order == 0 ? width - 1 - k : k] = b;
    }
  }
}

void floats_to_singles(uint64_t count, uint64_t length, int order, ws* w) {
  const uint8_t* d = source_data(w);
  for (uint64_t i = 0; i < count; ++i) {
    const double v = rdf64(d + 8 * i);
    // The limit lies below the largest single, about 3.4e38, so the cast further down cannot
    // overflow.
    if (v < -single_limit || v > single_limit) domner(w);
  }
  uint8_t* z = make_result(ty::character, length * 4, w);
  d = source_data(w);
  for (uint64_t i = 0; i < count; ++i) {
    // The value is rounded to the nearest single. In order 0, 1.0 has the bits 3F800000 and
    // becomes the bytes 3F 80 00 00.
    const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(rdf64(d + 8 * i)));
    for (uint32_t k = 0; k < 4; ++k)
      z[4 * i + (order == 0 ? 3 - k : k)] = static_cast<uint8_t>(bits >> (8 * k));
  }
}

void singles_to_floats(uint64_t rows, uint64_t length, int order, ws* w) {
  if (length % 4 != 0) lener(w);
  uint8_t* z = make_result(ty::floating, length / 4, w);
  const uint8_t* d = source_data(w);
  const uint64_t n = rows * (length / 4);
  for (uint64_t i = 0; i < n; ++i) {
    uint32_t bits = 0;
    // Collects the bytes most significant first in either order. Widening the single to a double
    // is then exact.
    for (uint32_t k = 0; k < 4; ++k) bits = bits << 8 | d[4 * i + (order == 0 ? k : 3 - k)];
    wrf64(z + 8 * i, static_cast<double>(std::bit_cast<float>(bits)));
  }
}

// --- Without a width --------------------------------------------------------------------------

// Target elements larger than source elements: each row is packed to a
// whole number of target elements, completed with zeros.
void widen(const request& r, uint8_t source, uint64_t rows, uint64_t length, int k, dr_pass pass, ws* w) {
  const uint64_t per = uint64_t{1} << -k;  // source elements per target element
  // Rounds up to whole target elements: 40 booleans to integers have 32 per element and give 2,
  // the second completed with 24 zero bits.
  const uint64_t last = (length + per - 1) / per;
  uint8_t* z = make_result(r.target, last, w);
  const uint8_t* d = source_data(w);
  const uint64_t out_bytes = data_size(r.target, rows * last);
  // dr_copy rearranges whole words, so the byte count is rounded up: 8 booleans make one
  // character, but the whole source word has to be reversed to bring the right byte to the front.
  const uint64_t words = (out_bytes + 3) / 4 * 4;
  // With no row to complete, the source and target rows lie end to end in the same way and one
  // copy does them all.
  if (length % per == 0) {
    dr_copy(z, d, words, pass);
    return;
  }
  // The copies below leave gaps at the row ends, and set_bit does not clear, so the zeros must be
  // there first.
  std::memset(z, 0, words);
  if (source == ty::boolean) {
    const uint64_t row_bits = last * per;
    for (uint64_t row = 0; row < rows; ++row)
      for (uint64_t i = 0; i < length; ++i)
        if (get_bit(d, row * length + i)) set_bit(z, row * row_bits + i);
  } else {
    const uint32_t size = elem_size(source);
    const uint64_t in_row = length * size, out_row = last * per * size;
    for (uint64_t row = 0; row < rows; ++row) std::memcpy(z + row * out_row, d + row * in_row, in_row);
  }
  // Rearranged only after the rows are laid out, and in place, which works because dr_copy loads
  // each unit fully before storing it.
  dr_copy(z, z, words, pass);
}

}  // namespace

dr_pass dr_byte_pass(uint8_t target, uint8_t source, int order) {
  // By target, then source (boolean, integer, float, character): the steps
  // of order 0 and of order 1, 1 for reversing the words' bytes, 2 for
  // exchanging the halves of 8-byte units.
  static constexpr uint8_t steps[4][4][2] = {
      {{0, 0}, {0, 1}, {2, 1}, {1, 1}},  // boolean
      {{0, 1}, {0, 0}, {2, 0}, {1, 0}},  // integer
      {{2, 1}, {2, 0}, {0, 0}, {3, 0}},  // float
      {{1, 0}, {1, 0}, {3, 0}, {0, 0}},  // character
  };
  auto index = [](uint8_t t) { return t == ty::boolean ? 0 : t == ty::integer ? 1 : t == ty::floating ? 2 : 3; };
  // Integers to characters in order 0, for example, give step 1: the bytes of each word are
  // reversed. Step 3 asks for both rearrangements.
  const uint8_t s = steps[index(target)][index(source)][order == 0 ? 0 : 1];
  return dr_pass{(s & 2) != 0, (s & 1) != 0};
}

void dr_copy(uint8_t* to, const uint8_t* from, uint64_t bytes, dr_pass pass) {
  if (pass.swap_halves) {
    // A tail shorter than 8 bytes would not be copied. The table asks for this exchange just where
    // one side is a float, so the data comes in whole 8-byte units.
    for (uint64_t i = 0; i + 8 <= bytes; i += 8) {
      uint64_t v;
      std::memcpy(&v, from + i, 8);
      // Reversing both words and exchanging them is the same as reversing all 8 bytes: 1 2 3 4 5 6
      // 7 8 becomes 8 7 6 5 4 3 2 1. The exchange alone gives 5 6 7 8 1 2 3 4.
      v = pass.reverse ? __builtin_bswap64(v) : std::rotl(v, 32);
      std::memcpy(to + i, &v, 8);
    }
  } else if (pass.reverse) {
    for (uint64_t i = 0; i + 4 <= bytes; i += 4) {
      uint32_t v;
      std::memcpy(&v, from + i, 4);
      v = __builtin_bswap32(v);
      std::memcpy(to + i, &v, 4);
    }
  } else if (to != from) {
    std::memmove(to, from, bytes);
  }
}

void sfdr_dyadic(uint32_t left, uint32_t right, ws* w) {
  const uint8_t source = arr_type(w, right);
  if (source == ty::nested || source == ty::object_ref) domner(w);
  // Decoded before the simple_type check, so a bad left argument is reported ahead of an
  // unsupported right type, though after a nested one.
  request r = decode_left(left, source, w);
  if (!simple_type(source)) domner(w);
  check_width(r, source, w);
  const uint32_t rank = arr_rank(w, right);
  const uint64_t count = arr_count(w, right);
  const uint64_t length = rank == 0 ? 1 : arr_shape(w, right, rank - 1);
  // An empty last axis gives no rows, which also avoids dividing by zero.
  const uint64_t rows = length == 0 ? 0 : count / length;

  if (r.width != 0) {
    // check_width has left four possible pairs, each with characters on one side, so these tests
    // are enough to tell them apart.
    if (r.target == ty::integer) return chars_to_ints(rows, length, r.width, r.order, w);
    if (source == ty::integer) return ints_to_chars(count, length, r.width, r.order, w);
    if (source == ty::floating) return floats_to_singles(count, length, r.order, w);
    return singles_to_floats(rows, length, r.order, w);
  }
  // The difference of the logarithms is a shift: floats to characters give 3, so each item makes
  // 8, and characters to integers give -2, so 4 items make one.
  const int k = log2_bits(source) - log2_bits(r.target);
  const dr_pass pass = dr_byte_pass(r.target, source, r.order);
  if (k < 0 && length != 0) return widen(r, source, rows, length, k, pass, w);
  const uint64_t last = k < 0 ? 0 : length << k;
  uint8_t* z = make_result(r.target, last, w);
  // Rounded up to whole words for dr_copy: 5 characters to booleans copy 8 bytes, and the 40
  // result bits take two words as well.
  const uint64_t bytes = (data_size(source, count) + 3) / 4 * 4;
  const uint8_t* d = source_data(w);
  // With the same type on both sides the items are copied unchanged whatever the order, though a
  // scalar still becomes a one-element vector.
  if (k == 0 && r.target == source) {
    std::memcpy(z, d, bytes);
    return;
  }
  dr_copy(z, d, bytes, pass);
}

}  // namespace kova
