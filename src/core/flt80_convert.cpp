// Conversions between the extended working value and integers or doubles.
#include "core/flt80_convert.h"

namespace kova {

uint32_t fltint(uint32_t hi, uint32_t lo, uint16_t se, int32_t& i) {
  int32_t e = (se & 0x7FFF) - 16383;
  if (e <= -47) {
    i = 0;
    return 4;
  }
  // Round the low word into the high word; what stays in the low word must
  // be close to zero for the value to count as whole.
  uint64_t t = uint64_t{lo} + 0x7FFFF;
  if (t >> 32) {
    if (hi == 0xFFFFFFFFu) {
      hi = 0x80000000u;
      e += 1;
    } else {
      hi += 1;
    }
  }
  if ((t & 0xFFFFFFFFu) >= 0x100000) return 0;

  bool negative = se & 0x8000;
  if (e > 31 || (e == 31 && !negative)) return 0;
  if (e < 0) return 0;  // the leading one itself lies below the point
  if (e < 31 && (hi << (e + 1)) != 0) return 0;
  int64_t v = hi >> (31 - e);
  if (negative) v = -v;
  if (v < INT32_MIN) return 0;
  i = static_cast<int32_t>(v);
  return 4;
}

uint16_t fltdbl(uint32_t& hi, uint32_t& lo) {
  uint16_t sign = static_cast<uint16_t>((hi >> 16) & 0x8000);
  int32_t e = (hi >> 20) & 0x7FF;
  uint64_t f = (uint64_t{hi & 0xFFFFF} << 32) | lo;
  if (e == 0 && f == 0) {
    hi = lo = 0;
    return 0;
  }
  uint64_t m;
  if (e == 0) {  // subnormal: scale 2^-1022 with no hidden bit
    m = f << 11;
    e = 1;
    while (!(m >> 63)) {
      m <<= 1;
      --e;
    }
  } else {
    m = (uint64_t{1} << 63) | (f << 11);
  }
  hi = static_cast<uint32_t>(m >> 32);
  lo = static_cast<uint32_t>(m);
  return static_cast<uint16_t>(sign | (e + 15360));
}

}  // namespace kova
