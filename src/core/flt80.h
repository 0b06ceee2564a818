// Conversion between the stored 80-bit extended value and double.
//
// Only the layout and the two conversions live here; extended arithmetic is
// done elsewhere, in software, on the same layout.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

constexpr uint16_t flt80_bias = 16383;
constexpr uint16_t flt80_exp_mask = 0x7fff;
constexpr uint16_t flt80_sign = 0x8000;

// The 64-bit significand (explicit integer bit at bit 63).
inline uint64_t flt80_significand(const flt80& x) { return (uint64_t{x.hi} << 32) | x.lo; }
inline flt80 make_flt80(uint16_t se, uint64_t significand) {
  return flt80{se, static_cast<uint32_t>(significand >> 32), static_cast<uint32_t>(significand)};
}

// Read and write the 10 stored bytes at p.
inline flt80 rdflt80(const void* p) { flt80 v; std::memcpy(&v, p, sizeof v); return v; }
inline void wrflt80(void* p, const flt80& v) { std::memcpy(p, &v, sizeof v); }

// Exact: every double is an extended value (denormals come out normalised).
flt80 flt80_from_double(double d);
// Rounded to nearest, ties to even; too large gives infinity, too small
// a denormal or zero; NaN stays NaN.
double flt80_to_double(const flt80& x);

}  // namespace kova
