// Extended-precision multiply and divide on the working values.
#include "scalar/flt80_arith.h"

namespace kova {

const tentab_entry _tentab[8] = {
    {200, {0x4297, 0xA738C6BEBB12D162}},
    {100, {0x414B, 0x924D692CA61BE754}},
    {50, {0x40A5, 0x88D8762BF324CD0E}},
    {25, {0x4052, 0x84595161401484A0}},
    {10, {0x4020, 0x9502F90000000000}},
    {5, {0x400F, 0xC350000000000000}},
    {2, {0x4005, 0xC800000000000000}},
    {1, {0x4002, 0xA000000000000000}},
};

namespace {

// The exponent without its bias; a zero exponent word counts as 0.
int32_t unbiased(x80 v) {
  int32_t e = v.se & flt80_exp_mask;
  return e == 0 ? 0 : e - flt80_bias;
}

bool fits16(int32_t v) { return v >= -32768 && v <= 32767; }

// Stores sign, unbiased exponent and significand in Z. The exponent must fit
// the 15-bit field (a biased exponent of 0 would read as the value zero), or
// the operation fails and Z is left alone.
uint32_t store_result(ws* w, uint16_t sign, int32_t e, uint64_t m) {
  if (!fits16(e)) return 0;
  int32_t biased = e + flt80_bias;
  if (!fits16(biased) || biased < 1) return 0;
  wrx80(w, wv::result, {static_cast<uint16_t>(sign | biased), m});
  return 4;
}

}  // namespace

uint32_t fmult(ws* w) {
  x80 l = rdx80(w, wv::left);
  x80 r = rdx80(w, wv::right);

  // The top half of the 128-bit product, from four 32 x 32 products.
  uint64_t a1 = l.m >> 32, a0 = l.m & 0xFFFFFFFFu;
  uint64_t b1 = r.m >> 32, b0 = r.m & 0xFFFFFFFFu;
  uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);

  if (hi == 0) {
    wrx80(w, wv::result, {});
    return 4;
  }
  int32_t e = unbiased(l) + unbiased(r);
  if (!fits16(e)) return 0;
  if (hi >> 63) {
    e += 1;
  } else {
    hi <<= 1;
  }
  return store_result(w, (l.se ^ r.se) & flt80_sign, e, hi);
}

uint32_t fdiv(ws* w) {
  x80 l = rdx80(w, wv::left);
  x80 r = rdx80(w, wv::right);
  if (l.m == 0) {
    wrx80(w, wv::result, {});
    return 4;
  }

  // Restoring division of the halved significands: 64 quotient bits.
  uint64_t rem = l.m >> 1, d = r.m >> 1, q = 0;
  for (int i = 0; i < 64; ++i) {
    q <<= 1;
    if (rem >= d) {
      rem -= d;
      q |= 1;
    }
    rem <<= 1;
  }

  int32_t e = unbiased(l) - unbiased(r);
  if (!(q >> 63)) {
    q <<= 1;
    e -= 1;
  }
  if (q == 0) {
    wrx80(w, wv::result, {});
    return 4;
  }
  return store_result(w, (l.se ^ r.se) & flt80_sign, e, q);
}

}  // namespace kova
