// The one-pass integer scan of + × ⌊ ⌈ over an integer or boolean argument
// seen as A × n × B (n items along the axis, B the product of the lengths
// after it): result item k along the axis is item k-1's result combined
// with argument item k. Returns 0 when the result is complete, -1 for a
// primitive it does not handle (nothing written) and int_overflow when an
// integer result does not fit (the caller redoes the scan in floating
// point).
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

int32_t xscii(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg, bool bits);

}  // namespace kova

namespace kova {

// + scan of an integer or boolean argument with a float result, along any axis: exact
// 64-bit running sums, each cut to a double on storing as the extended-precision pass
// stores them. -1 for any other primitive.
int32_t xscif(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg, bool bits);

// Whether the + scan along the last axis (B = 1) of an integer argument has
// a running sum outside 32 bits: one reading pass of exact 64-bit sums that
// stops at the first block where one leaves them, so that the result is
// built once in the type it needs. A row whose first items do not point to
// an overflow is not read through (false: the integer scan's own overflow
// exit remains). false for any other primitive, geometry or a boolean
// argument (whose sums always fit).
bool xscovf(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, const uint8_t* arg, bool bits);

// + scan of a float argument with a float result: the extended running sums of the
// element path, each cut to a double on storing as the element path stores it (a zero
// sum as +0), bit for bit. false for any other primitive, or where a sum leaves the
// extended or the double range, maybe with part of the result written: the caller then
// takes the element path, which writes every item and raises the error.
bool xscff(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg);

// The loops the float + scan can run, from the portable one (one exact step per item)
// to blocks of eight items a vector; the best the processor has is chosen at start.
// Every kernel gives the same result.
enum class scan_kernel : uint8_t { portable, avx2, avx512 };
scan_kernel best_scan_kernel();
// The float + scan uses k from now on (the best one at most); returns the one it used.
scan_kernel use_scan_kernel(scan_kernel k);

// +/ along the last axis of an integer argument: the exact 64-bit sum of
// each of the A cells of n items into `sums`, and n times the largest
// magnitude (a bound on every partial sum) into `magnitudes`; false when
// some partial sum could reach 2^53, where a fold in doubles would round.
bool xrdsum(uint32_t A, uint32_t n, const uint8_t* arg, int64_t* sums, uint64_t* magnitudes);

}  // namespace kova

namespace kova {

// ∧ ∨ ≠ = scan of a boolean argument with a boolean result, along any axis; false (nothing
// written) for any other primitive.
bool xscbb(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg);

// ⌈ ⌊ scan of a float argument with a float result, along any axis, each item as the
// element path stores it (a zero as +0); false (nothing written) for any other primitive,
// or where an item is not zero or a normal finite double (the element path takes those).
bool xscfm(uint32_t A, uint32_t n, uint32_t B, uint32_t offset, uint8_t* res, const uint8_t* arg);

}  // namespace kova
