// Conversion between the stored 80-bit extended value and double.
#include "core/flt80.h"

#include <bit>

namespace kova {

flt80 flt80_from_double(double d) {
  const uint64_t bits = std::bit_cast<uint64_t>(d);
  const uint16_t sign = (bits >> 63) ? flt80_sign : 0;
  const uint32_t e = static_cast<uint32_t>(bits >> 52) & 0x7ff;
  const uint64_t f = bits & ((uint64_t{1} << 52) - 1);
  if (e == 0x7ff) return make_flt80(sign | flt80_exp_mask, (uint64_t{1} << 63) | (f << 11));
  if (e == 0) {
    if (f == 0) return make_flt80(sign, 0);
    // Denormal: f × 2^-1074, normalised so that the integer bit is set.
    const int top = 63 - std::countl_zero(f);
    return make_flt80(static_cast<uint16_t>(sign | (top - 1074 + flt80_bias)), f << (63 - top));
  }
  return make_flt80(static_cast<uint16_t>(sign | (e - 1023 + flt80_bias)), (uint64_t{1} << 63) | (f << 11));
}

namespace {
// Round m right by `shift` bits (1..64), to nearest with ties to even.
uint64_t round_shift(uint64_t m, int shift) {
  if (shift >= 64) {
    const uint64_t half = uint64_t{1} << 63;
    return shift == 64 && m > half ? 1 : 0;
  }
  const uint64_t keep = m >> shift;
  const uint64_t rem = m & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  return keep + ((rem > half || (rem == half && (keep & 1))) ? 1 : 0);
}
}  // namespace

double flt80_to_double(const flt80& x) {
  const uint64_t sign = static_cast<uint64_t>(x.se >> 15) << 63;
  const int e = x.se & flt80_exp_mask;
  uint64_t m = flt80_significand(x);
  constexpr uint64_t inf = uint64_t{0x7ff} << 52;
  if (e == flt80_exp_mask) {
    if ((m << 1) == 0) return std::bit_cast<double>(sign | inf);
    return std::bit_cast<double>(sign | inf | (uint64_t{1} << 51) | ((m << 1) >> 12));
  }
  if (m == 0) return std::bit_cast<double>(sign);
  // Value = m × 2^(x - 63); normalise so that bit 63 of m is set.
  int xe = (e == 0 ? 1 : e) - flt80_bias;
  const int lz = std::countl_zero(m);
  m <<= lz;
  xe -= lz;
  if (xe > 1023) return std::bit_cast<double>(sign | inf);
  if (xe >= -1022) {
    uint64_t keep = round_shift(m, 11);  // 53 bits, or 2^53 after a carry
    if (keep >> 53) { keep >>= 1; ++xe; }
    if (xe > 1023) return std::bit_cast<double>(sign | inf);
    return std::bit_cast<double>(sign | (uint64_t(xe + 1023) << 52) | (keep & ((uint64_t{1} << 52) - 1)));
  }
  // Denormal result: a count of 2^-1074 units; a carry into bit 52 gives
  // the smallest normal, which the same bit pattern expresses.
  return std::bit_cast<double>(sign | round_shift(m, -1011 - xe));
}

}  // namespace kova
