// External calls through libffi (see the header).
#include "session/external_call.h"

#include <ffi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

#include "core/errors.h"
#include "core/frame.h"
#include "core/primitives.h"
#include "core/values.h"
#include "core/workspace.h"
#include "session/external_descriptor.h"
#include "host/charset.h"
#include "host/library_loader.h"
#include "marshal/marshal.h"

namespace kova {

namespace {

// Calls routines in shared libraries on behalf of the interpreter, as a descriptor text tells it
// to. A descriptor is parsed and prepared for libffi once, then found again by its text until the
// workspace is replaced. Each call works inside the one space the caller hands over: input and
// output buffers are taken from its top downward, and the answer is built from its bottom upward
// after the function returns. The length reckoned at preparation keeps the two ends apart, so the
// sizing functions and the converting functions must agree. Errors travel back as the codes below,
// 0 means an answer stands at the start of the space, and 1 means there is none.
constexpr char unit[] = "aplextcl";
constexpr int guard_line = 1;

constexpr int32_t ws_full = 4;
constexpr int32_t domain_error = 12;
constexpr int32_t rank_error = 16;
constexpr int32_t length_error = 20;
constexpr int32_t nonce_error = 24;
constexpr int32_t component_not_in_file = 44;
constexpr int32_t unit_not_found = 88;
constexpr int32_t valence = 92;

constexpr uint64_t reserve = 100;  // bytes kept free between the answer and the buffers
constexpr uint32_t guard_size = 8;
// None of these bytes is zero, so even a lone terminating zero written one past a buffer changes
// the pattern and shows in the comparison after the call.
constexpr uint8_t guard[guard_size] = {0xA5, 0x5A, 0xC3, 0x3C, 0x96, 0x69, 0xF0, 0x0F};
constexpr uint32_t head = 12;  // first word, length, type and rank
constexpr uint32_t max_buffers = 32;
constexpr uint32_t unsized_string = 256;  // a P result without a count holds this much

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
uint64_t round4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// --- Elements of the right argument ------------------------------------------------------
// Element k in ravel order, by the marshalling library's rules: a nested
// array's element is its item k, which must hold one element; an integer
// may be given as a float within 0.000001 of it.

bool nth_float(const uint8_t* a, uint64_t k, double& v) {
  uint8_t failed = 0;
  v = get_nth_float(static_cast<uint32_t>(k), a, &failed);
  return failed == 0 && k <= UINT32_MAX;
}

// The library takes a 32-bit index, so a larger k is cut for the lookup and then reported as a
// failure. Callers note the failure in call::failed and carry on, so v is used even when this
// returns false.
bool nth_int(const uint8_t* a, uint64_t k, int32_t& v) {
  uint8_t failed = 0;
  v = get_nth_arg(static_cast<uint32_t>(k), a, ty::integer, &failed);
  return failed == 0 && k <= UINT32_MAX;
}

bool nth_char(const uint8_t* a, uint64_t k, uint8_t& c) {
  uint8_t failed = 0;
  c = static_cast<uint8_t>(get_nth_arg(static_cast<uint32_t>(k), a, ty::character, &failed));
  return failed == 0 && k <= UINT32_MAX;
}

// --- Types --------------------------------------------------------------------------------

ffi_type* value_type(uint8_t t) {
  // Width and signedness must match the word member that marshal fills for the same type, because
  // libffi reads exactly that many bytes from the word and extends them by this type.
  switch (t) {
    case nat::u1: case nat::c: case nat::cu: return &ffi_type_uint8;
    case nat::i1: return &ffi_type_sint8;
    case nat::u2: case nat::w: return &ffi_type_uint16;
    case nat::i2: return &ffi_type_sint16;
    case nat::u4: return &ffi_type_uint32;
    case nat::i4: return &ffi_type_sint32;
    case nat::u8: return &ffi_type_uint64;
    case nat::i8: return &ffi_type_sint64;
    case nat::f4: return &ffi_type_float;
    case nat::f8: return &ffi_type_double;
    default: return &ffi_type_pointer;
  }
}

// A count of 0 is an array as well; only a plain count of 1 without a star is a single element.
bool is_array(const na_argument& a) { return a.star || a.count != 1; }

// The bytes an output's item holds for the function to write into (the
// data of an output item), and the length of that item.
uint64_t output_data(uint8_t t, uint64_t n) {
  if (na_is_float(t)) return 8 * n;
  if (t == nat::c || t == nat::cu || na_is_string(t)) return round4(n + 1);
  if (t == nat::w) return round4(2 * n + 2);
  return 4 * n;
}

// The length of the nested item of a structure's fields.
uint64_t structure_item(const na_argument& a) {
  // The 16 bytes are the head of the nested vector, followed by one offset slot per field. An item
  // without fields still has one slot, just as put_structure lays it out.
  uint64_t n = 16 + 4 * std::max<uint64_t>(a.fields.size(), 1);
  for (const na_field& f : a.fields) n += output_data(f.type, f.count) + 16;
  return n;
}

// The length the result item takes before the call.
uint64_t result_item(const na_descriptor& d) {
  const uint8_t t = d.result;
  // By value the result is a scalar: a 12-byte head and then 8 bytes for a float or 4 for anything
  // else.
  if (!d.pointer_result) return na_is_float(t) ? 20 : 16;
  if (d.result_counted) {
    if (na_is_char(t) || na_is_string(t)) return round4(d.result_count) + 16;
    return (na_is_float(t) ? 8 : 4) * uint64_t{d.result_count} + 16;
  }
  if (na_is_string(t)) return unsized_string + 16;
  // Either an empty vector or text ended by a zero, whose length is unknown until the function has
  // returned. Only the head is counted here; put_result checks the real length against the room
  // left.
  return 16;
}

// --- Building array images ----------------------------------------------------------------

uint8_t* put_head(uint8_t* at, uint8_t type, bool vector, uint32_t n, uint64_t length) {
  wr32(at, 0);
  wr32(at + 4, static_cast<uint32_t>(length));
  at[arr::type] = type;
  at[9] = 0;
  wr16(at + arr::rank4, vector ? 4 : 0);
  if (vector) wr32(at + arr::shape, n);
  return at + (vector ? 16 : 12);
}

// Converts n elements of `type` at `source` (the function's layout) into
// an item at `at`; returns the item's length, or 0 for a type that cannot
// come back (NONCE ERROR).
uint32_t put_converted(uint8_t* at, const uint8_t* source, uint32_t n, uint8_t type) {
  switch (type) {
    case nat::u1: case nat::i1: case nat::u2: case nat::i2: case nat::u4: case nat::i4: {
      uint8_t* d = put_head(at, ty::integer, true, n, 16 + 4 * uint64_t{n});
      for (uint32_t i = 0; i < n; ++i) {
        int32_t v = 0;
        switch (type) {
          case nat::u1: v = source[i]; break;
          case nat::i1: v = static_cast<int8_t>(source[i]); break;
          // Copied with memcpy because `source` may be a pointer the function returned, with no
          // promise of alignment.
          case nat::u2: { uint16_t x; std::memcpy(&x, source + 2 * i, 2); v = x; break; }
          case nat::i2: { int16_t x; std::memcpy(&x, source + 2 * i, 2); v = x; break; }
          default: std::memcpy(&v, source + 4 * i, 4); break;
        }
        wri32(d + 4 * i, v);
      }
      return 16 + 4 * n;
    }
    case nat::f4: case nat::f8: {
      uint8_t* d = put_head(at, ty::floating, true, n, 16 + 8 * uint64_t{n});
      for (uint32_t i = 0; i < n; ++i) {
        double v;
        if (type == nat::f4) {
          float f;
          std::memcpy(&f, source + 4 * i, 4);
          v = f;
        } else {
          std::memcpy(&v, source + 8 * i, 8);
        }
        wrf64(d + 8 * i, v);
      }
      return 16 + 8 * n;
    }
    // Text ends at its first zero or after n elements, and strings take their length from the
    // first byte, limited to n. The head is therefore written last, once the count is known. Five
    // characters give round4(5) + 16 = 24 bytes, with 3 zeros of padding.
    case nat::c: case nat::cu: case nat::w: case nat::p: case nat::pu: {
      uint8_t* d = at + 16;
      uint32_t taken = 0;
      if (type == nat::w) {
        for (; taken < n; ++taken) {
          uint16_t u;
          std::memcpy(&u, source + 2 * taken, 2);
          if (u == 0) break;
          d[taken] = convert_from_unicode(u);
        }
      } else if (type == nat::c || type == nat::cu) {
        for (; taken < n && source[taken] != 0; ++taken) d[taken] = type == nat::c ? fontin(source[taken]) : source[taken];
      } else {
        const uint32_t m = std::min<uint32_t>(source[0], n);
        for (; taken < m; ++taken) d[taken] = type == nat::p ? fontin(source[1 + taken]) : source[1 + taken];
      }
      const uint32_t length = static_cast<uint32_t>(round4(taken) + 16);
      std::memset(d + taken, 0, length - 16 - taken);
      put_head(at, ty::character, true, taken, length);
      return length;
    }
    default: return 0;
  }
}

// An empty vector of the kind a result of `type` has.
uint32_t put_empty(uint8_t* at, uint8_t type) {
  const uint8_t t = na_is_char(type) || na_is_string(type) ? ty::character : na_is_float(type) ? ty::floating : ty::integer;
  put_head(at, t, true, 0, 16);
  return 16;
}

// --- Prepared calls -----------------------------------------------------------------------

struct prepared {
  na_descriptor d;
  ffi_cif cif{};
  ffi_type* types[na_limits::arguments] = {};
  // Null until the first call that gets past its arguments; find_function fills it in.
  void* function = nullptr;
  uint64_t fixed = 0;  // the answer's length before the call
};

// One argument word as libffi reads it through its address. The member written must be the one
// that matches value_type, or `p` for an argument passed by address.
union word {
  uint8_t u8;
  int8_t i8;
  uint16_t u16;
  int16_t i16;
  uint32_t u32;
  int32_t i32;
  uint64_t u64;
  float f;
  double d;
  void* p;
};

struct buffer {
  uint8_t* at = nullptr;
  // The length asked for, without the guard, so the guard starts at `at + length`.
  uint32_t length = 0;
};

// One call in progress: the space, the buffers taken from its end, the
// words handed to the function.
struct call {
  const prepared& p;
  const uint8_t* right;
  uint8_t* base;
  uint8_t* top;
  // Conversion failures are only noted here while marshalling goes on. An error code returned for
  // a later argument therefore wins over the DOMAIN ERROR this leads to.
  bool failed = false;  // an element could not be converted
  word words[na_limits::arguments] = {};
  void* values[na_limits::arguments] = {};
  buffer buffers[na_limits::arguments] = {};  // per argument: its buffer
  buffer all[max_buffers] = {};
  uint32_t taken = 0;

  // A zeroed buffer of n bytes, 8-byte aligned, its guard after it; null
  // when the answer and the buffers would no longer leave the reserve.
  uint8_t* take(uint64_t n) {
    const uintptr_t low = reinterpret_cast<uintptr_t>(base) + p.fixed + reserve;
    const uintptr_t high = reinterpret_cast<uintptr_t>(top);
    if (high < low || high - low < n + guard_size || taken == max_buffers) return nullptr;
    // Aligning downward leaves any gap after the guard. With top at address 1000 and n = 5, (1000
    // - 5 - 8) rounded down to 8 is 984: the buffer is 984 to 988, the guard 989 to 996, and top
    // becomes 984.
    const uintptr_t at = (high - n - guard_size) & ~uintptr_t{7};
    if (at < low) return nullptr;
    top = reinterpret_cast<uint8_t*>(at);
    std::memset(top, 0, n);
    std::memcpy(top + n, guard, guard_size);
    all[taken++] = buffer{top, static_cast<uint32_t>(n)};
    return top;
  }
};

// The array that argument k (or a structure's array field) takes: item k of
// a nested right argument, else the whole of it; a vector.
int32_t select_array(const uint8_t* from, uint64_t k, const uint8_t*& a) {
  if (sub_type(from) == ty::nested) {
    // A nested scalar has only item 0, so any other k is a RANK ERROR; a nested vector with too
    // few items is a LENGTH ERROR. A right argument that isn't nested skips this and is taken
    // whole for whatever k is asked.
    const uint32_t rank = sub_rank4(from) / 4;
    if (rank == 0) {
      if (k != 0) return rank_error;
    } else if (rank != 1) {
      return rank_error;
    } else if (k >= sub_count(from)) {
      return length_error;
    }
    from = sub_item(from, k);
  }
  // Whatever was chosen must itself be a vector; a scalar item is refused even where one element
  // would do.
  if (sub_rank4(from) != 4) return rank_error;
  a = from;
  return 0;
}

// One element k of `from` written at `to` as `type` (count 1, by address).
int32_t put_single(call& c, uint8_t* to, const uint8_t* from, uint64_t k, uint8_t type) {
  int32_t v = 0;
  uint8_t ch = 0;
  switch (type) {
    case nat::u1: case nat::i1:
      // On a failed conversion whatever came back is still stored. That does no harm, since the
      // noted failure stops the call before the function runs.
      if (!nth_int(from, k, v)) c.failed = true;
      to[0] = static_cast<uint8_t>(v);
      return 0;
    case nat::u2: case nat::i2: {
      if (!nth_int(from, k, v)) c.failed = true;
      const uint16_t u = static_cast<uint16_t>(v);
      std::memcpy(to, &u, 2);
      return 0;
    }
    case nat::u4: case nat::i4:
      if (!nth_int(from, k, v)) c.failed = true;
      std::memcpy(to, &v, 4);
      return 0;
    case nat::c: case nat::cu: case nat::w: case nat::p: case nat::pu: {
      if (!nth_char(from, k, ch)) c.failed = true;
      if (type == nat::w) {
        const uint16_t u = convert_to_unicode(ch);
        std::memcpy(to, &u, 2);
      } else if (na_is_string(type)) {
        // A string of one character: the length byte, then the character. This takes the 2 bytes
        // that marshal reserves for it.
        to[0] = 1;
        to[1] = type == nat::p ? fontout(ch) : ch;
      } else {
        to[0] = type == nat::c ? fontout(ch) : ch;
      }
      return 0;
    }
    default: return nonce_error;  // F4, F8, U8, I8 alone by address
  }
}

// The elements of the vector `a` written at `to` as an array of `count`
// elements of `type`; `star` passes all of them and a terminator.
int32_t put_array(call& c, uint8_t* to, const uint8_t* a, uint8_t type, uint32_t count, bool star, bool in_structure) {
  const uint64_t length = sub_count(a);
  // Without a star, extra elements are dropped, and missing ones stay zero because take cleared
  // the buffer.
  uint64_t n = star ? length : std::min<uint64_t>(count, length);
  switch (type) {
    case nat::u1: case nat::i1: case nat::u2: case nat::i2: case nat::u4: case nat::i4: {
      const uint32_t size = size_of(type);
      for (uint64_t i = 0; i < n; ++i) {
        int32_t v = 0;
        if (!nth_int(a, i, v)) c.failed = true;
        // There is no range check: 300 passed as U1 arrives as 300 - 256 = 44.
        std::memcpy(to + size * i, &v, size);  // the low bytes: little-endian
      }
      return 0;
    }
    case nat::f4: case nat::f8:
      for (uint64_t i = 0; i < n; ++i) {
        double v = 0;
        if (!nth_float(a, i, v)) c.failed = true;
        if (type == nat::f4) {
          const float f = static_cast<float>(v);
          std::memcpy(to + 4 * i, &f, 4);
        } else {
          std::memcpy(to + 8 * i, &v, 8);
        }
      }
      return 0;
    case nat::c: case nat::cu: case nat::w: {
      // With a count of 5, five characters are cut to four so that a zero ends them, while four
      // pass unchanged. A structure's field may be filled to its full count, without a terminator.
      // With a star nothing is cut, since the buffer was sized from the actual length plus one.
      if (!star && !in_structure && n == count && n > 0) --n;  // room for the terminator
      for (uint64_t i = 0; i < n; ++i) {
        uint8_t ch = 0;
        if (!nth_char(a, i, ch)) c.failed = true;
        if (type == nat::w) {
          const uint16_t u = convert_to_unicode(ch);
          std::memcpy(to + 2 * i, &u, 2);
        } else {
          to[i] = type == nat::c ? fontout(ch) : ch;
        }
      }
      // Fewer than the count: the buffer's zeros end the text.
      return 0;
    }
    case nat::p: case nat::pu: {
      // The length byte takes one place of the count, in a structure as well: a count of 5 holds
      // at most 4 characters.
      if (!star && n == count && n > 0) --n;
      n = std::min<uint64_t>(n, 255);  // what the length byte can say
      to[0] = static_cast<uint8_t>(n);
      for (uint64_t i = 0; i < n; ++i) {
        uint8_t ch = 0;
        if (!nth_char(a, i, ch)) c.failed = true;
        to[1 + i] = type == nat::p ? fontout(ch) : ch;
      }
      return 0;
    }
    default: return nonce_error;  // U8, I8
  }
}

// The bytes a buffer of an array argument given by address needs.
uint64_t input_bytes(uint8_t t, uint64_t n) {
  if (t == nat::c || t == nat::cu || na_is_string(t)) return n + 1;
  if (t == nat::w) return 2 * n + 2;
  if (t == nat::f8) return 8 * n;
  return 4 * n;
}

// A structure's fields from its APL item `s`.
int32_t fill_structure(call& c, uint8_t* to, const na_argument& arg, const uint8_t* s) {
  // Field j is matched with element j of `s` by position. A count of 1 reads that element
  // directly, while a larger count needs item j to be a vector, or takes the whole of `s` when it
  // isn't nested.
  for (size_t j = 0; j < arg.fields.size(); ++j) {
    const na_field& f = arg.fields[j];
    if (f.count == 1) {
      if (f.type == nat::u8 || f.type == nat::i8 || na_is_float(f.type)) return nonce_error;
      if (const int32_t r = put_single(c, to + f.offset, s, j, f.type); r != 0) return r;
      continue;
    }
    if (f.type == nat::u8 || f.type == nat::i8) return nonce_error;
    const uint8_t* a = nullptr;
    if (const int32_t r = select_array(s, j, a); r != 0) return r;
    if (const int32_t r = put_array(c, to + f.offset, a, f.type, f.count, false, true); r != 0) return r;
  }
  return 0;
}

// Argument k into the call's words and buffers.
int32_t marshal(call& c, uint32_t k) {
  const na_argument& arg = c.p.d.arguments[k];
  word& wd = c.words[k];
  c.values[k] = &wd;
  if (arg.direction == nadir::value) {
    int32_t v = 0;
    uint8_t ch = 0;
    double d = 0;
    switch (arg.type) {
      case nat::u1: case nat::i1: case nat::u2: case nat::i2: case nat::u4: case nat::i4:
        if (!nth_int(c.right, k, v)) c.failed = true;
        if (arg.type == nat::u1) wd.u8 = static_cast<uint8_t>(v);
        else if (arg.type == nat::i1) wd.i8 = static_cast<int8_t>(v);
        else if (arg.type == nat::u2) wd.u16 = static_cast<uint16_t>(v);
        else if (arg.type == nat::i2) wd.i16 = static_cast<int16_t>(v);
        else wd.i32 = v;
        return 0;
      case nat::c: case nat::cu: case nat::w:
        if (!nth_char(c.right, k, ch)) c.failed = true;
        if (arg.type == nat::w) wd.u16 = convert_to_unicode(ch);
        else wd.u8 = arg.type == nat::c ? fontout(ch) : ch;
        return 0;
      case nat::f4: case nat::f8:
        if (!nth_float(c.right, k, d)) c.failed = true;
        if (arg.type == nat::f4) wd.f = static_cast<float>(d);
        else wd.d = d;
        return 0;
      default: return nonce_error;  // U8, I8, P, PU by value
    }
  }

  // By address: the buffer the function reads or writes.
  uint64_t bytes;
  if (arg.type == nat::structure) {
    // Rounds the size up to the alignment, as a C compiler pads a structure: size 10 with
    // alignment 4 gives 12.
    bytes = (arg.struct_size + arg.struct_align - 1) / arg.struct_align * arg.struct_align;
  } else if (arg.out()) {
    if (arg.type == nat::u8 || arg.type == nat::i8) return nonce_error;
    // put_single has no case for floats, so a single float that goes in as well as out is refused
    // before a buffer is taken. One that only comes out is allowed.
    if (!is_array(arg) && arg.in() && (na_is_float(arg.type))) return nonce_error;
    bytes = output_data(arg.type, arg.count);
  } else if (!is_array(arg)) {
    if (arg.type == nat::u8 || arg.type == nat::i8 || na_is_float(arg.type)) return nonce_error;
    // Room for one character and its zero, or for a length byte and one character; the 4 covers a
    // wide character with its terminator as well as an integer of any accepted width.
    bytes = arg.type == nat::c || arg.type == nat::cu || na_is_string(arg.type) ? 2 : 4;
  } else {
    if (arg.type == nat::u8 || arg.type == nat::i8) return nonce_error;
    uint64_t n = arg.count;
    if (arg.star) {
      const uint8_t* a = nullptr;
      if (c.right == nullptr) return valence;
      if (const int32_t r = select_array(c.right, k, a); r != 0) return r;
      // With a star the size comes from the argument itself, so the array must be selected before
      // its buffer can be taken, and again later to be copied.
      n = sub_count(a);
    }
    bytes = input_bytes(arg.type, n);
  }
  uint8_t* b = c.take(bytes);
  if (b == nullptr) return ws_full;
  c.buffers[k] = buffer{b, static_cast<uint32_t>(bytes)};
  wd.p = b;
  // An output that takes nothing in reaches the function as zeros, and the right argument isn't
  // looked at for it.
  if (!arg.in()) return 0;

  if (arg.type == nat::structure) {
    if (sub_type(c.right) != ty::nested) return domain_error;
    const uint8_t* s = nullptr;
    if (const int32_t r = select_array(c.right, k, s); r != 0) return r;
    return fill_structure(c, b, arg, s);
  }
  if (!is_array(arg)) return put_single(c, b, c.right, k, arg.type);
  const uint8_t* a = nullptr;
  if (const int32_t r = select_array(c.right, k, a); r != 0) return r;
  return put_array(c, b, a, arg.type, arg.count, arg.star, false);
}

// The nested item of a structure's fields, from its buffer.
uint32_t put_structure(uint8_t* at, const na_argument& arg, const uint8_t* from) {
  const uint32_t n = static_cast<uint32_t>(arg.fields.size());
  const uint32_t slots = std::max<uint32_t>(n, 1);
  // Offsets count from the start of this item, not from the whole answer. With two fields the
  // first lies at 16 + 8 = 24; if it is a single I4, it comes back as a one-element vector of 20
  // bytes and the second lies at 44.
  uint32_t length = 16 + 4 * slots;
  std::memset(at + 16, 0, 4 * slots);
  for (uint32_t j = 0; j < n; ++j) {
    const na_field& f = arg.fields[j];
    const uint32_t item = put_converted(at + length, from + f.offset, f.count, f.type);
    if (item == 0) return 0;
    wr32(at + 16 + 4 * j, length);
    length += item;
  }
  put_head(at, ty::nested, true, n, length);
  return length;
}

class ffi_calls final : public external_calls {
 public:
  ~ffi_calls() override { drop(); }

  void workspace_replaced() override { drop(); }

  int32_t execute_external(const uint8_t* left, const uint8_t* right, const uint8_t* descriptor, uint32_t length,
                           uint8_t* space, uint32_t size, ws* w) override {
    (void)left;
    prepared* p = nullptr;
    if (int32_t r = find_prepared(descriptor, length, p); r != 0) return r;
    const na_descriptor& d = p->d;
    const uint32_t count = static_cast<uint32_t>(d.arguments.size());
    // This test lets the later steps read the right argument of any input without checking for
    // null each time.
    if (right == nullptr && std::any_of(d.arguments.begin(), d.arguments.end(), [](const na_argument& a) { return a.in(); }))
      return valence;
    if (size < reserve || p->fixed + reserve > size) return ws_full;

    // The length check above must come first: take and build_answer both rely on the space holding
    // the fixed part and the reserve.
    call c{*p, right, space, space + size};
    for (uint32_t k = 0; k < count; ++k)
      if (const int32_t r = marshal(c, k); r != 0) return r;
    if (c.failed) return domain_error;

    // The library is loaded only after the arguments have been accepted, so a bad argument is
    // reported before a missing library or routine.
    if (p->function == nullptr)
      if (const int32_t r = find_function(*p); r != 0) return r;

    word result{};
    // libffi widens an integer result narrower than a register to a full ffi_arg, so a smaller
    // variable would be overrun. Floats are stored in their own width and need the matching member
    // of `result` instead.
    ffi_arg raw = 0;
    void* rvalue = &raw;
    if (d.result == nat::f4 && !d.pointer_result) rvalue = &result.f;
    if (d.result == nat::f8 && !d.pointer_result) rvalue = &result.d;
    ffi_call(&p->cif, FFI_FN(p->function), rvalue, c.values);

    // Runs before the answer is built, so an overrun is caught before any output is read back.
    for (uint32_t i = 0; i < c.taken; ++i)
      if (std::memcmp(c.all[i].at + c.all[i].length, guard, guard_size) != 0) sup_syser(unit, guard_line, w);

    return build_answer(c, raw, result, w);
  }

 private:
  void drop() {
    // Prepared calls hold addresses inside the libraries and last_ points into calls_, so both
    // must be forgotten when the libraries are unloaded.
    calls_.clear();
    last_ = nullptr;
    last_key_.clear();
    for (auto& [name, handle] : libraries_) host_unload_library(handle);
    libraries_.clear();
  }

  int32_t find_prepared(const uint8_t* descriptor, uint32_t length, prepared*& out) {
    const std::string_view key(reinterpret_cast<const char*>(descriptor), length);
    // Repeating the same call, as in a loop, is settled by one comparison without building a
    // string or hashing. The key is the raw text, so two spellings of the same descriptor are
    // prepared separately.
    if (last_ != nullptr && key == last_key_) {
      out = last_;
      return 0;
    }
    auto it = calls_.find(std::string(key));
    if (it == calls_.end()) {
      auto p = std::make_unique<prepared>();
      // A descriptor that fails to parse isn't kept and is parsed again the next time.
      if (const int32_t r = parse_descriptor(descriptor, length, p->d); r != 0) return r;
      const na_descriptor& d = p->d;
      const uint32_t count = static_cast<uint32_t>(d.arguments.size());
      for (uint32_t k = 0; k < count; ++k)
        p->types[k] = d.arguments[k].direction == nadir::value ? value_type(d.arguments[k].type) : &ffi_type_pointer;
      ffi_type* rtype = d.result == nat::nothing ? &ffi_type_void
                        : d.pointer_result           ? &ffi_type_pointer
                                                     : value_type(d.result);
      if (ffi_prep_cif(&p->cif, FFI_DEFAULT_ABI, count, rtype, p->types) != FFI_OK) return nonce_error;
      // Adds up the largest answer that can be foreseen. An I4 result by value and an I4 output of
      // count 3 give 16 + (12 + 16), plus 16 + 8 for the nested head when there are two items: 68
      // bytes.
      uint64_t fixed = 0;
      const uint32_t items = d.items();
      if (d.result != nat::nothing) fixed += result_item(d);
      for (const na_argument& a : d.arguments) {
        if (!a.out()) continue;
        fixed += a.type == nat::structure ? structure_item(a) : output_data(a.type, a.count) + 16;
      }
      if (items > 1) fixed += 16 + 4 * uint64_t{items};
      p->fixed = fixed;
      it = calls_.emplace(std::string(key), std::move(p)).first;
    }
    out = last_ = it->second.get();
    last_key_.assign(key);
    return 0;
  }

  int32_t find_function(prepared& p) {
    // The lookup creates an empty entry when the library is new. It is removed again if loading
    // fails, so that a later call tries afresh and drop never meets a null handle.
    LibraryHandle*& handle = libraries_[p.d.library];
    if (handle == nullptr) handle = host_load_library(p.d.library.c_str());
    if (handle == nullptr) {
      libraries_.erase(p.d.library);
      return unit_not_found;
    }
    // When the routine is missing the library stays loaded and `function` stays null, so the next
    // call looks for it again.
    p.function = host_find_routine(handle, p.d.function.c_str());
    return p.function == nullptr ? component_not_in_file : 0;
  }

  // The result item at `at` from what the function returned; its length, or
  // 0 for WS FULL (more than `room`) or a type that cannot come back.
  static int32_t put_result(const na_descriptor& d, uint8_t* at, uint64_t room, ffi_arg raw, const word& value,
                            uint32_t& length) {
    const uint8_t t = d.result;
    if (!d.pointer_result) {
      if (t == nat::f4 || t == nat::f8) {
        uint8_t* data = put_head(at, ty::floating, false, 0, 20);
        wrf64(data, t == nat::f4 ? static_cast<double>(value.f) : value.d);
        length = 20;
        return 0;
      }
      const uint64_t v = raw;
      if (na_is_char(t)) {
        uint8_t* data = put_head(at, ty::character, false, 0, 16);
        std::memset(data, 0, 4);
        data[0] = t == nat::w ? convert_from_unicode(static_cast<uint16_t>(v))
                  : t == nat::c ? fontin(static_cast<uint8_t>(v))
                                : static_cast<uint8_t>(v);
        length = 16;
        return 0;
      }
      int32_t i;
      switch (t) {
        case nat::u1: i = static_cast<uint8_t>(v); break;
        case nat::i1: i = static_cast<int8_t>(v); break;
        case nat::u2: i = static_cast<uint16_t>(v); break;
        case nat::i2: i = static_cast<int16_t>(v); break;
        // Keeps the low 32 bits as a signed integer, so a U4 of 4294967295 comes back as -1.
        default: i = static_cast<int32_t>(static_cast<uint32_t>(v)); break;
      }
      wri32(put_head(at, ty::integer, false, 0, 16), i);
      length = 16;
      return 0;
    }

    // Through a pointer: a null one is never read.
    const auto* from = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(raw));
    if (t == nat::u8 || t == nat::i8) return nonce_error;
    if (from == nullptr) {
      length = put_empty(at, t);
      return 0;
    }
    uint64_t n;
    if (d.result_counted) {
      n = d.result_count;
    } else if (t == nat::c || t == nat::cu) {
      n = std::strlen(reinterpret_cast<const char*>(from));
    } else if (t == nat::w) {
      n = 0;
      for (uint16_t u = 1;; ++n) {
        std::memcpy(&u, from + 2 * n, 2);
        if (u == 0) break;
      }
    } else if (na_is_string(t)) {
      // The length byte can't say more than 255, so this limit never shortens the string; it only
      // makes the room check below ask for the full size.
      n = unsized_string;
    } else {
      // Numbers behind a pointer without a count have no known length, so the answer is an empty
      // vector of their kind.
      length = put_empty(at, t);
      return 0;
    }
    // The item's length is worked out before anything is written, because text of unforeseen
    // length could otherwise run up into the buffers.
    const uint64_t most = na_is_float(t) ? 8 * n + 16 : na_is_char(t) || na_is_string(t) ? round4(n) + 16 : 4 * n + 16;
    if (n > UINT32_MAX || most >= room) return ws_full;
    length = put_converted(at, from, static_cast<uint32_t>(n), t);
    return length == 0 ? nonce_error : 0;
  }

  int32_t build_answer(call& c, ffi_arg raw, const word& value, ws* w) {
    (void)w;
    const na_descriptor& d = c.p.d;
    const uint32_t items = d.items();
    if (items == 0) return 1;
    // The answer may grow up to the lowest buffer, less the reserve.
    const uint64_t room = static_cast<uint64_t>(c.top - c.base) - reserve;
    uint8_t* at = c.base;
    uint64_t used = 0;
    if (items > 1) {
      // Items start after the head and the table of offsets. With two items the first lies at 24,
      // and if it takes 16 bytes the second lies at 40. A single item becomes the answer itself,
      // without a nested vector around it.
      used = 16 + 4 * uint64_t{items};
      std::memset(at + 16, 0, 4 * items);
    }
    uint32_t item = 0;
    auto place = [&](uint32_t length) {
      if (items > 1) wr32(c.base + 16 + 4 * item, static_cast<uint32_t>(used));
      used += length;
      ++item;
    };
    if (d.result != nat::nothing) {
      uint32_t length = 0;
      if (const int32_t r = put_result(d, c.base + used, room - used, raw, value, length); r != 0) return r;
      place(length);
    }
    for (size_t k = 0; k < d.arguments.size(); ++k) {
      const na_argument& a = d.arguments[k];
      if (!a.out()) continue;
      // The largest length the item can take, by the same rule as in find_prepared. Text that ends
      // early takes less, and the next item follows directly after it.
      const uint64_t need = a.type == nat::structure ? structure_item(a) : output_data(a.type, a.count) + 16;
      if (used + need >= room) return ws_full;
      const uint32_t length = a.type == nat::structure ? put_structure(c.base + used, a, c.buffers[k].at)
                                                       : put_converted(c.base + used, c.buffers[k].at, a.count, a.type);
      if (length == 0) return nonce_error;
      place(length);
    }
    // Written last because the total length is known only now.
    if (items > 1) put_head(c.base, ty::nested, true, items, used);
    return 0;
  }

  std::unordered_map<std::string, std::unique_ptr<prepared>> calls_;
  std::unordered_map<std::string, LibraryHandle*> libraries_;
  prepared* last_ = nullptr;
  std::string last_key_;
};

}  // namespace

std::unique_ptr<external_calls> make_external_calls() { return std::make_unique<ffi_calls>(); }

void install_external_calls(ws* w) {
  auto& slot = context_of(w).externals;
  // Replaces only an object of exactly the base class, so a second call keeps the prepared calls
  // and loaded libraries of the first. The slot must already hold an object, since typeid looks
  // through it.
  if (typeid(*slot) == typeid(external_calls)) slot = make_external_calls();
}

}  // namespace kova
