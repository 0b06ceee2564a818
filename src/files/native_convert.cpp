// Native files: the conversion codes and the conversions of ⎕NREAD and the
// writing functions.
#include "files/native_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/movement.h"
#include "core/values.h"
#include "files/native_functions.h"
#include "files/native_ties.h"
#include "host/charset.h"

namespace kova {

// Each row gives a code, its element type and its width in bits. A negative code has the type and
// width of its positive twin, so only its sign asks for reversed bytes. The row of zeros ends the
// table, so a real row must have a width other than 0.
const native_code _sfnread_codes[25] = {
    {0, 11, 8},     {1, 5, 1},      {2, 7, 32},    {3, 9, 64},    {4, 11, 8},    {5, 11, 16},   {8, 11, 8},
    {-2, 7, 32},    {-3, 9, 64},    {-5, 11, 16},  {11, 5, 1},    {82, 11, 8},   {162, 11, 16}, {163, 7, 16},
    {323, 7, 32},   {645, 9, 64},   {-162, 11, 16}, {-163, 7, 16}, {-323, 7, 32}, {-645, 9, 64}, {6, 9, 32},
    {325, 9, 32},   {-6, 9, 32},    {-325, 9, 32}, {0, 0, 0},
};

const native_code* find_native_code(int32_t code) {
  for (const native_code& c : _sfnread_codes) {
    // The end is known by the width and not by the code, because 0 is itself a valid code.
    if (c.bits == 0) break;
    if (c.code == code) return &c;
  }
  return nullptr;
}

namespace {

// Free space kept back from the read and staging areas.
constexpr uint32_t kept_back = 256;
// The smallest staging area worth converting into.
constexpr uint64_t min_staging = 999;
// Where a vector result's data begin in its block.
constexpr uint32_t vector_data = arr::shape + 4;
// Below the largest single, about 3.4e38, so narrowing a value that passes cannot overflow to
// infinity.
constexpr double single_limit = 1e38;

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

bool numeric(uint8_t t) {
  return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::progression;
}

// Element i of simple numeric data.
bool bit_at(const uint8_t* d, uint64_t i) { return (rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1; }
}  // namespace

// Answers false when the element has no int32 value; v may be used only after true.
bool native_integer_at(uint8_t type, const uint8_t* d, uint64_t i, int32_t& v) {
  switch (type) {
    case ty::boolean: v = bit_at(d, i); return true;
    case ty::integer: v = rdi32(d + 4 * i); return true;
    // A progression stores its first value and steps by 1: with 5 stored, element 3 is 8. The sum
    // is made in 64 bits so that it cannot overflow as a signed int.
    case ty::progression: v = static_cast<int32_t>(rdi32(d) + static_cast<int64_t>(i)); return true;
    case ty::floating: {
      uint64_t b;
      std::memcpy(&b, d + 8 * i, 8);
      // dblint takes the double as its high and low halves, and its answer decides whether the
      // value counts as an integer.
      return dblint(static_cast<uint32_t>(b >> 32), static_cast<uint32_t>(b), v) != 0;
    }
    default: return false;
  }
}
namespace {

// The type must be numeric: for any other, native_integer_at fails and the answer is 0.
double double_at(uint8_t type, const uint8_t* d, uint64_t i) {
  if (type == ty::floating) return rdf64(d + 8 * i);
  int32_t v = 0;
  native_integer_at(type, d, i, v);
  return v;
}

// Whether element i may be written under the target type and width.
bool element_fits(uint8_t target, int bits, uint8_t source, const uint8_t* d, uint64_t i) {
  if (target == ty::character) return source == ty::character;
  if (!numeric(source)) return false;
  if (source == ty::boolean) return true;
  switch (target) {
    case ty::boolean: {
      int32_t v;
      return native_integer_at(source, d, i, v) && (v == 0 || v == 1);
    }
    case ty::integer: {
      int32_t v;
      return native_integer_at(source, d, i, v) && (bits != 16 || (v >= -32768 && v <= 32767));
    }
    case ty::floating:
      // Only a float source can be too large for a single, since an int32 is far inside the range.
      // A NaN fails the comparison and is refused; a 64-bit target takes any float.
      return bits != 32 || source != ty::floating || std::fabs(rdf64(d + 8 * i)) <= single_limit;
    default: return false;
  }
}

// Writes the leading bytes of v, highest first, whatever the host's byte order; `bytes` may be at
// most 4.
void store_be32(uint8_t* to, uint32_t v, uint64_t bytes) {
  for (uint64_t k = 0; k < bytes; ++k) to[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// Only one of x and i is used, as the target type decides. The value must have passed
// element_fits, because the casts here do not check the range.
void store_number(uint8_t* to, int bits, uint8_t target, double x, int32_t i) {
  if (target == ty::integer) {
    if (bits == 16) {
      const int16_t s = static_cast<int16_t>(i);
      std::memcpy(to, &s, 2);
    } else {
      std::memcpy(to, &i, 4);
    }
  } else if (bits == 32) {
    const float f = static_cast<float>(x);
    std::memcpy(to, &f, 4);
  } else {
    std::memcpy(to, &x, 8);
  }
}

// UTF-8 of one internal character into `to`; answers the bytes.
int put_utf8(uint8_t* to, uint8_t c) {
  const uint16_t p = convert_to_unicode(c);
  if (p < 0x80) {
    to[0] = static_cast<uint8_t>(p);
    return 1;
  }
  if (p < 0x800) {
    to[0] = static_cast<uint8_t>(0xC0 | (p >> 6));
    to[1] = static_cast<uint8_t>(0x80 | (p & 0x3F));
    return 2;
  }
  // Three bytes are enough for any 16-bit code point: U+2374 gives E2 8D B4.
  to[0] = static_cast<uint8_t>(0xE0 | (p >> 12));
  to[1] = static_cast<uint8_t>(0x80 | ((p >> 6) & 0x3F));
  to[2] = static_cast<uint8_t>(0x80 | (p & 0x3F));
  return 3;
}

// Converts from element i on; answers the element after the last converted
// (or UINT64_MAX for a value that cannot be converted).
constexpr uint64_t refused = UINT64_MAX;
// Stops at the last unit that fits in `room` and leaves the rest to a later call that starts at
// the returned element. `produced` is not set on refusal, and the returned i is unchanged when not
// even one unit fits.
uint64_t convert_chunk(int32_t code, uint8_t stype, const uint8_t* src, uint64_t i, uint64_t total, uint8_t target,
                       int bits, uint8_t* out, uint64_t room, uint64_t& produced) {
  uint64_t o = 0;
  if (target == ty::character) {
    if (stype != ty::character) return refused;
    if (code == 4 || code == 0 || code == 82) {
      const uint64_t n = std::min(total - i, room);
      std::memcpy(out, src + i, n);
      produced = n;
      return i + n;
    }
    if (code == 8) {
      // Room for the longest form, 3 bytes, is required before each character, since its length is
      // known only once it is written. Up to 2 bytes may therefore stay unused.
      for (; i < total && room - o >= 3; ++i) o += static_cast<uint64_t>(put_utf8(out + o, src[i]));
    } else {
      for (; i < total && room - o >= 2; ++i, o += 2) {
        const uint16_t u = convert_to_unicode(src[i]);
        std::memcpy(out + o, &u, 2);
      }
    }
    produced = o;
    return i;
  }
  if (!numeric(stype)) return refused;
  if (target == ty::boolean) {
    if (stype == ty::boolean) {
      // Whole words, first element in the top bit of the first byte.
      for (; i < total && room - o >= 4;) {
        // i is a multiple of 32 here, as only the last group can be shorter. With 40 elements the
        // first pass writes 4 bytes, and the second has r = 8 and writes just the top byte of the
        // next word.
        const uint64_t r = std::min<uint64_t>(32, total - i);
        const uint64_t bytes = (r + 7) / 8;
        store_be32(out + o, rd32(src + 4 * (i / 32)), bytes);
        o += bytes;
        i += r;
      }
    } else {
      for (; i < total && o < room; ++o) {
        uint8_t byte = 0;
        // Eight elements fill a byte from the top bit down, so 1 0 1 alone gives 0xA0. Only the
        // last byte can be short, which lets a later call begin on a fresh byte.
        for (int k = 0; k < 8 && i < total; ++k, ++i) {
          int32_t v;
          if (!native_integer_at(stype, src, i, v) || (v != 0 && v != 1)) return refused;
          byte = static_cast<uint8_t>(byte | (v << (7 - k)));
        }
        out[o] = byte;
      }
    }
    produced = o;
    return i;
  }
  const uint64_t size = static_cast<uint64_t>(bits) / 8;
  if (stype == ty::boolean) {
    // 32 elements at a time.
    for (; i < total;) {
      const uint64_t r = std::min<uint64_t>(32, total - i);
      // A group is written whole or not at all. 32 doubles need 256 bytes, so a smaller `room`
      // would make no progress; min_staging keeps sfnwrite_common well above that.
      if (room - o < r * size) break;
      for (uint64_t k = 0; k < r; ++k, ++i, o += size) {
        const int32_t v = bit_at(src, i);
        store_number(out + o, bits, target, v, v);
      }
    }
    produced = o;
    return i;
  }
  // The common cases in plain copies.
  if (target == ty::floating && stype == ty::floating && bits == 64) {
    const uint64_t n = std::min(total - i, room / 8);
    std::memcpy(out, src + 8 * i, 8 * n);
    produced = 8 * n;
    return i + n;
  }
  if (target == ty::integer && stype == ty::integer && bits == 32) {
    const uint64_t n = std::min(total - i, room / 4);
    std::memcpy(out, src + 4 * i, 4 * n);
    produced = 4 * n;
    return i + n;
  }
  for (; i < total && room - o >= size; ++i, o += size) {
    // The test must come before the store, which would silently cut a value that is out of range.
    if (!element_fits(target, bits, stype, src, i)) return refused;
    int32_t v = 0;
    if (target == ty::integer) native_integer_at(stype, src, i, v);
    store_number(out + o, bits, target, double_at(stype, src, i), v);
  }
  produced = o;
  return i;
}

uint8_t* empty_vector(uint8_t type, ws* w) {
  uint8_t* p = oprslt(0, 4, type, 0, w);
  wr32(p, 0);
  return p;
}

}  // namespace

namespace {
// The values are copied through memcpy, so p need not be aligned. Answers the address after the
// last value.
template <typename T, T (*swap)(T)>
uint8_t* swap_each(uint64_t count, uint8_t* p) {
  for (uint64_t k = 0; k < count; ++k, p += sizeof(T)) {
    T v;
    std::memcpy(&v, p, sizeof v);
    v = swap(v);
    std::memcpy(p, &v, sizeof v);
  }
  return p;
}
uint32_t bswap32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t bswap64(uint64_t v) { return __builtin_bswap64(v); }
}  // namespace

uint8_t* swap_int32(uint64_t count, uint8_t* words) { return swap_each<uint32_t, bswap32>(count, words); }
uint8_t* swap_int64(uint64_t count, uint8_t* doubles) { return swap_each<uint64_t, bswap64>(count, doubles); }

// Works in place. Widths of 1 and 8 bits are left alone, and so are bytes at the end that do not
// fill an element.
void reverse_elements(int bits, uint8_t* data, uint64_t bytes) {
  switch (bits) {
    case 16:
      for (uint64_t k = 0; k + 2 <= bytes; k += 2) std::swap(data[k], data[k + 1]);
      break;
    case 32: swap_int32(bytes / 4, data); break;
    case 64: swap_int64(bytes / 8, data); break;
    default: break;
  }
}

// Converts in place, so `data` must have room for the result where elements grow, and for whole
// 32-bit words with booleans.
void convert_read(const native_code& c, uint8_t* data, uint32_t count) {
  const bool reversed = c.code < 0;
  if (c.type == ty::boolean) {
    // File bytes to packed words; bits past the count are cleared.
    const uint32_t words = (count + 31) / 32;
    const uint32_t bytes = (count + 7) / 8;
    std::memset(data + bytes, 0, size_t{words} * 4 - bytes);
    // With 10 elements, 2 bytes were read: the other 2 of the word are zeroed above, and the mask
    // 0xC0 keeps the top 2 bits of the second byte.
    if (count % 8 != 0) data[bytes - 1] &= static_cast<uint8_t>(0xFF00 >> (count % 8));
    // bit_at looks for element 0 in the top bit of a word, so the first file byte has to become
    // the word's high byte.
    swap_int32(words, data);
    return;
  }
  if (c.type == ty::character && c.bits == 16) {
    // The result shrinks, so going upwards writes only over units that have already been read.
    for (uint32_t k = 0; k < count; ++k) {
      uint16_t u;
      std::memcpy(&u, data + 2 * size_t{k}, 2);
      data[k] = convert_from_unicode(reversed ? swap16(u) : u);
    }
    return;
  }
  if (c.type == ty::integer && c.bits == 16) {
    // The result grows, so this runs from the last element down; going upwards would overwrite
    // units not yet read. The int16_t cast extends the sign: 0xFFFE becomes -2.
    for (uint32_t k = count; k-- > 0;) {
      uint16_t u;
      std::memcpy(&u, data + 2 * size_t{k}, 2);
      wri32(data + 4 * size_t{k}, static_cast<int16_t>(reversed ? swap16(u) : u));
    }
    return;
  }
  if (c.type == ty::floating && c.bits == 32) {
    // The bytes must be put in order while the elements are still 4 bytes wide, before they become
    // doubles.
    if (reversed) swap_int32(count, data);
    for (uint32_t k = count; k-- > 0;) {
      float f;
      std::memcpy(&f, data + 4 * size_t{k}, 4);
      wrf64(data + 8 * size_t{k}, static_cast<double>(f));
    }
    return;
  }
  if (reversed) reverse_elements(c.bits, data, uint64_t{count} * static_cast<uint64_t>(c.bits) / 8);
}

int convert_data(int32_t code, uint8_t source_type, const uint8_t* source, uint64_t total, uint64_t& remaining,
                 uint8_t target_type, int bits, uint8_t* staging, uint64_t staging_size, uint64_t& produced,
                 bool first) {
  produced = 0;
  uint64_t made = 0;
  const uint64_t next = convert_chunk(code, source_type, source, total - remaining, total, target_type, bits,
                                      staging, staging_size, made);
  if (next == refused) return 12;
  // On the first call the elements beyond this chunk are checked too, so a bad value late in the
  // array is reported before the caller has written anything. Later calls need no such scan.
  if (first)
    for (uint64_t i = next; i < total; ++i)
      if (!element_fits(target_type, bits, source_type, source, i)) return 12;
  remaining = total - next;
  produced = made;
  return 0;
}

void native_read(int32_t tie, int32_t code, int32_t count, int32_t start, ws* w) {
  const native_code* c = find_native_code(code);
  if (!c) domner(w);
  if (code == 11 && count > 0) {
    // Code 11 counts bytes while the read counts bits. The limit is 268435455, which times 8 still
    // fits an int32.
    if (count > INT32_MAX / 8) nat_ioerror(native_too_large(w), w);
    count *= 8;
  }
  gcol(w);
  const uint32_t free_space = w->sp - w->heap_top;
  // Checked before the subtraction below, which would wrap around in unsigned arithmetic.
  if (free_space <= kept_back + vector_data) xwsfll(w);
  uint64_t area = free_space - kept_back - vector_data;
  const auto type = static_cast<uint8_t>(c->type);
  if (count == 0) {
    empty_vector(type, w);
    return;
  }
  // Elements that grow when converted get half the area; packed booleans
  // may need up to three bytes more than were read.
  if ((type == ty::integer && c->bits == 16) || (type == ty::floating && c->bits == 32)) area /= 2;
  if (type == ty::boolean) area = area > 4 ? area - 4 : 0;
  // The read goes into free space, at the offset a vector's data would have in a block starting at
  // heap_top. The block itself is made only after the read, when the length is known, so nothing
  // may allocate in between.
  uint8_t* data = w->at(w->heap_top + vector_data);
  int32_t n = 0;
  if (const int r = nread(&n, data, area, tie, code, count, c->bits, start, w); r != 0) nat_ioerror(r, w);
  // Codes 4 and 8 keep the file's bytes as they are; UTF-8 is not decoded here.
  if (code != 4 && code != 8) convert_read(*c, data, static_cast<uint32_t>(n));
  uint8_t* p = oprslt(n, 4, type, 0, w);
  wr32(p, static_cast<uint32_t>(n));
  // Needed only when the block did not land where the data were read; the two areas may overlap,
  // hence memmove.
  if (p + 4 != data) std::memmove(p + 4, data, data_size(type, static_cast<uint64_t>(n)));
}

void sfnwrite_common(int32_t tie, int32_t start, int32_t code, ws* w) {
  const native_code* c = find_native_code(code);
  if (!c) domner(w);
  gcol(w);
  // The block and its data address are taken after gcol, so that they are not outdated by anything
  // it moves.
  const uint32_t left = cursor_block(&w->left, w);
  const uint64_t n = arr_count(w, left);
  if (n == 0) return push_empty_result(w);
  const uint8_t stype = arr_type(w, left);
  const uint8_t* src = w->at(arr_data(w, left));
  // These pairs already have the file's element form in the workspace and are written without
  // staging. A progression is excluded because its data hold only the first value, not the
  // elements.
  const bool direct = ((code == 0 || code == 82) && stype != ty::progression && stype != ty::nested &&
                       stype != ty::object_ref) ||
                      ((code == 2 || code == 323) && stype == ty::integer) ||
                      ((code == 3 || code == 645) && stype == ty::floating);
  if (direct) {
    const uint64_t bytes = stype == ty::boolean ? (n + 7) / 8 : n * elem_size(stype);
    if (const int r = nwrite(tie, code, start, bytes, const_cast<uint8_t*>(src), w); r != 0) nat_ioerror(r, w);
    return push_empty_result(w);
  }
  const uint32_t free_space = w->sp - w->heap_top;
  if (free_space <= kept_back || free_space - kept_back <= min_staging) xwsfll(w);
  const uint64_t room = free_space - kept_back;
  uint8_t* staging = w->at(w->heap_top);
  // A progression under code 0 or 82 is written as the integers it stands for.
  const bool as_integers = code == 0 || code == 82;
  const auto target = as_integers ? ty::integer : static_cast<uint8_t>(c->type);
  const int bits = as_integers ? 32 : c->bits;
  uint64_t remaining = n;
  bool first = true;
  // Each pass converts as many elements as the staging area holds and writes them; convert_data
  // lowers `remaining`, which also tells it where to resume.
  while (remaining > 0) {
    uint64_t produced = 0;
    if (convert_data(code, stype, src, n, remaining, target, bits, staging, room, produced, first) != 0) domner(w);
    // Staging holds host byte order, so reversal comes after conversion and before the write.
    if (code < 0) reverse_elements(bits, staging, produced);
    // Only the first chunk goes to the caller's start; the others pass nat::current instead, as
    // reusing `start` would aim them at the first chunk's place.
    if (const int r = nwrite(tie, code, first ? start : nat::current, produced, staging, w); r != 0)
      nat_ioerror(r, w);
    first = false;
  }
  push_empty_result(w);
}

}  // namespace kova
