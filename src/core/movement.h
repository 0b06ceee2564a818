// Moving elements between arrays: the general element mover from an
// argument cursor into the result cursor with conversion between element
// types, the raw byte copies, conversions of doubles, and the element
// fetchers of the scalar loops.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Case codes of the element mover, one per kernel; `mv::none` marks a pair
// of types without one.
namespace mv {
enum : uint16_t {
  bb = 2062, bi, bf, bn,
  ib, ibs, ii, iis, if_, ifs, in, ins,
  fb, fbs, fi, fis, ff, ffs, fn, fns,
  cc, ccs, cn, cns,
  nn, nns,
  none,  // 2088
};
}  // namespace mv

// Rows by source type, columns by result type, both in the order boolean,
// integer, float, character, type 13, nested (index (type - 5) / 2; an
// object reference counts as an integer). `_mvtab` for a source that steps,
// `_mvtabs` for a single element that repeats.
extern const uint16_t _mvtab[6][6];
extern const uint16_t _mvtabs[6][6];

// Moves `count` elements from the source cursor (left or right) into the
// result, which is filled in order; returns 4 when the result is complete,
// else 0. `work` is working storage. Internal error for a pair of types
// without kernel, more elements than the result still takes, or a float
// that is not a whole 32-bit number moved into an integer result; WS FULL
// when the scalar items of a nested result leave less than 1000 bytes.
uint32_t movez(uint32_t count, uint32_t& work, argctl* source, ws* w);

// Byte copies that advance both pointers. `ldir` copies forwards one byte
// at a time, so that a destination overlapping the source from above
// repeats the source's first bytes; `xldir` copies areas that do
// not overlap.
void ldir(uint32_t count, uint8_t*& source, uint8_t*& dest);
void xldir(uint32_t count, uint8_t*& source, uint8_t*& dest);

// A double (high and low words) as an integer: non-zero when it is whole
// (within the conversion fuzz) and fits 32 bits.
uint32_t dblint(uint32_t high, uint32_t low, int32_t& i);

// --- Runs of bits ---------------------------------------------------------------------
// Copies n bits from bit `from` of the packed boolean words at `src` to bit
// `to` of those at `dst` (bit k in word k / 32, most significant first);
// the other bits of the destination words are kept. The areas do not
// overlap. Whole words move as block copies or, when the two bit positions
// differ within a word, as one shift per word.
void copy_bits(uint8_t* dst, uint64_t to, const uint8_t* src, uint64_t from, uint64_t n);
// The same n bits in reverse order: bit to + i of `dst` becomes bit
// from + n - 1 - i of `src`.
void reverse_bits(uint8_t* dst, uint64_t to, const uint8_t* src, uint64_t from, uint64_t n);

}  // namespace kova
