// Small helpers shared by the typed scalar loops: the attention countdown,
// packed-boolean access and the check every stored double passes.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/workspace.h"
#include "scalar/loop_services.h"

namespace kova::loops {

// Bits of the loop flag word.
constexpr uint32_t right_single = 0x80;
constexpr uint32_t left_single = 0x8000;
constexpr uint32_t booleans_only = 0x20000;  // call flag 0x02: ∧ ∨ ⍲ ⍱ ~

// One step of the 16-bit attention countdown.
inline void attention_tick(ws* w) {
  const uint16_t c = w->attn_count;
  w->attn_count = static_cast<uint16_t>(c - 1);
  if (c == 0) check_attention(w);
}

// The poll of an element loop: the countdown is stepped at the elements
// where the number still to do, less one, has its low 16 bits zero (the
// last element and every 65536th before it).
struct element_poll {
  explicit element_poll(uint32_t count) : left(static_cast<uint16_t>(count - 1)) {}
  void step(ws* w) {
    if (left == 0) attention_tick(w);
    --left;
  }
  uint16_t left;
};

// The same poll for a loop given its elements in pieces: run(k) does the
// next k, at most 65536 (whole words of booleans), and the countdown is
// stepped after each piece, as often as element_poll steps it. A run that
// returns non-zero ends the loop with that value.
template <class Run>
int32_t in_polled_pieces(uint32_t count, ws* w, Run run) {
  for (uint32_t left = count; left > 0;) {
    const uint32_t k = left < 65536 ? left : 65536;
    if (const int32_t rc = run(k)) return rc;
    attention_tick(w);
    left -= k;
  }
  return 0;
}

// The same poll for a loop that takes 32 elements per step.
struct word_poll {
  explicit word_poll(uint32_t count) : until((count - 1) & 0xFFFF) {}
  void step(ws* w) {  // before the 32 elements of one word
    if (until < 32) {
      attention_tick(w);
      until += 65536;
    }
    until -= 32;
  }
  uint32_t until;
};

inline uint32_t load_word(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline void store_word(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline int32_t load_int(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline void store_int(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
inline double load_double(const uint8_t* p) { double v; std::memcpy(&v, p, 8); return v; }
inline void store_double(uint8_t* p, double v) { std::memcpy(p, &v, 8); }

// 32 copies of the first bit of a boolean array.
inline uint32_t spread_first_bit(const uint8_t* p) {
  return static_cast<uint32_t>(static_cast<int32_t>(load_word(p)) >> 31);
}
inline uint32_t words_for(uint32_t bits) { return static_cast<uint32_t>((uint64_t{bits} + 31) / 32); }

// Reads the bits of a boolean argument one at a time, most significant
// first; a single item gives its one bit every time. A word is loaded only
// when its first bit is wanted, so nothing past the last element's word is
// read, and the pointer moves to the next word once all 32 bits of a word
// are taken: after n elements it stands n ÷ 32 words further, at the word
// that holds the next element.
struct bit_reader {
  bit_reader(const uint8_t* p, bool single) : p(p), single(single) {
    if (single) word = load_word(p) >> 31 ? ~0u : 0u;
  }
  uint32_t next() {
    if (single) return word & 1;
    if (bits == 0) {
      word = load_word(p);
      bits = 32;
    }
    const uint32_t b = word >> 31;
    word <<= 1;
    if (--bits == 0) p += 4;
    return b;
  }
  const uint8_t* p;  // the word of the next element
  bool single;
  uint32_t word = 0;
  uint32_t bits = 0;
};

// Element sources that give each element as a double, for the loops that
// compute in floating point: booleans, or integers (T = int32_t) or doubles
// step bytes apart (a step of 0 gives one element every time). end() is the
// caller's data pointer after the elements taken.
struct bits_as_double {
  bits_as_double(const uint8_t* p, uint32_t step, bool single) : r(p, single || step == 0) {}
  double next() { return r.next() ? 1.0 : 0.0; }
  uint8_t* end() const { return const_cast<uint8_t*>(r.p); }
  bit_reader r;
};
template <class T>
struct numbers_as_double {
  numbers_as_double(const uint8_t* p, uint32_t step, bool) : p(p), step(step) {}
  double next() {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += step;
    return static_cast<double>(v);
  }
  uint8_t* end() const { return const_cast<uint8_t*>(p); }
  const uint8_t* p;
  uint32_t step;
};
using ints_as_double = numbers_as_double<int32_t>;
using doubles = numbers_as_double<double>;

// Gathers result bits into words, most significant first.
struct bit_writer {
  explicit bit_writer(uint8_t* p) : p(p) {}
  void put(uint32_t b) {
    acc = (acc << 1) | b;
    if (--room == 0) {
      store_word(p, acc);
      p += 4;
      acc = 0;
      room = 32;
    }
  }
  // Stores a partly filled last word, its remaining bits zero.
  void finish() {
    if (room != 32) {
      store_word(p, acc << room);
      p += 4;
      acc = 0;
      room = 32;
    }
  }
  uint8_t* p;
  uint32_t acc = 0;
  uint32_t room = 32;
};

// A double as it may enter an array: negative zero becomes +0, an infinity
// or a NaN is DOMAIN ERROR.
inline double checked(double d, ws* w) { return checked_double(d, w); }

// The integer kernel of an element-op code of _prims_scalar_dyadic_i_ii,
// or null for a code that has none.
using int_kernel = uint32_t(int32_t* a, int32_t b, ws* w);
inline int_kernel* find_integer_kernel(uint32_t code) { return int_dyadic_kernel_for(code); }

}  // namespace kova::loops
