// Extended-precision multiply and divide on the working values.
#include "scalar/flt80_arith.h"

#include <bit>
#include <cstring>
#include <utility>

#include "core/errors.h"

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

const x80 _one{0x3FFF, x80_top};
const x80 _onehlf{0x3FFE, x80_top};

namespace {

// The exponent without its bias; a zero exponent word counts as 0.
int32_t unbiased(x80 v) {
  int32_t e = v.se & flt80_exp_mask;
  return e == 0 ? 0 : e - flt80_bias;
}

bool fits16(int32_t v) { return v >= -32768 && v <= 32767; }

// Sign, unbiased exponent and significand as a value. The exponent must fit
// the 15-bit field (a biased exponent of 0 would read as the value zero), or
// the operation fails.
bool make_result(uint16_t sign, int32_t e, uint64_t m, x80& z) {
  if (!fits16(e)) return false;
  int32_t biased = e + flt80_bias;
  if (!fits16(biased) || biased < 1) return false;
  z = {static_cast<uint16_t>(sign | biased), m};
  return true;
}

uint32_t to_z(bool ok, x80 z, ws* w) {
  if (!ok) return 0;
  wrx80(w, wv::result, z);
  return 4;
}

}  // namespace

int x80_compare_magnitude(x80 a, x80 b) {
  const uint16_t ea = a.se & flt80_exp_mask, eb = b.se & flt80_exp_mask;
  if (ea != eb) return ea < eb ? -1 : 1;
  if (ea == 0 || a.m == b.m) return 0;
  return a.m < b.m ? -1 : 1;
}

int x80_compare(x80 a, x80 b) {
  const bool na = x80_negative(a), nb = x80_negative(b);
  if (na != nb) return na ? -1 : 1;
  const int c = x80_compare_magnitude(a, b);
  return na ? -c : c;
}

// Both significands lose their two lowest bits, which leaves room for a
// carry and a sign; the smaller operand's shifted-out bits are dropped.
bool x80_add(x80 a, x80 b, x80& z) {
  if (x80_compare_magnitude(a, b) < 0) std::swap(a, b);
  z = a;
  if (x80_zero(b)) return true;
  const int32_t d = (a.se & flt80_exp_mask) - (b.se & flt80_exp_mask);
  if (d > 61) return true;
  int64_t m1 = static_cast<int64_t>(a.m >> 2), m2 = static_cast<int64_t>(b.m >> 2);
  if (x80_negative(a)) m1 = -m1;
  if (x80_negative(b)) m2 = -m2;
  int64_t sum = m1 + (m2 >> d);
  uint16_t sign = 0;
  if (sum < 0) {
    sum = -sum;
    sign = flt80_sign;
  }
  if (sum == 0) {
    z = {};
    return true;
  }
  // The first operand's leading one now sits in bit 61.
  const auto u = static_cast<uint64_t>(sum);
  const int top = 63 - std::countl_zero(u);
  const int32_t e = (a.se & flt80_exp_mask) + (top - 61);
  if (e < 1 || e > flt80_exp_mask) return false;
  z = {static_cast<uint16_t>(sign | e), u << (63 - top)};
  return true;
}

bool x80_mult(x80 l, x80 r, x80& z) {
  // The top half of the 128-bit product, from four 32 x 32 products.
  uint64_t a1 = l.m >> 32, a0 = l.m & 0xFFFFFFFFu;
  uint64_t b1 = r.m >> 32, b0 = r.m & 0xFFFFFFFFu;
  uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);

  if (hi == 0) {
    z = {};
    return true;
  }
  int32_t e = unbiased(l) + unbiased(r);
  if (!fits16(e)) return false;
  if (hi >> 63) {
    e += 1;
  } else {
    hi <<= 1;
  }
  return make_result((l.se ^ r.se) & flt80_sign, e, hi, z);
}

bool x80_div(x80 l, x80 r, x80& z) {
  if (x80_zero(r) || r.m == 0) return false;
  if (l.m == 0) {
    z = {};
    return true;
  }

  // The 64 quotient bits of the halved significands, truncated: what a
  // restoring division of them bit by bit gives, floor(a x 2^63 / d) (the
  // divisor has its top bit set, so the quotient fits).
  const uint64_t a = l.m >> 1, d = r.m >> 1;
  uint64_t q = static_cast<uint64_t>((static_cast<unsigned __int128>(a) << 63) / d);

  int32_t e = unbiased(l) - unbiased(r);
  if (!(q >> 63)) {
    q <<= 1;
    e -= 1;
  }
  if (q == 0) {
    z = {};
    return true;
  }
  return make_result((l.se ^ r.se) & flt80_sign, e, q, z);
}

x80 xadd(x80 a, x80 b, ws* w) {
  x80 z;
  if (!x80_add(a, b, z)) domner(w);
  return z;
}
x80 xsub(x80 a, x80 b, ws* w) { return xadd(a, x80_negate(b), w); }
x80 xmul(x80 a, x80 b, ws* w) {
  x80 z;
  if (!x80_mult(a, b, z)) domner(w);
  return z;
}
x80 xdiv(x80 a, x80 b, ws* w) {
  x80 z;
  if (!x80_div(a, b, z)) domner(w);
  return z;
}

uint32_t fmult(ws* w) {
  x80 z;
  return to_z(x80_mult(rdx80(w, wv::left), rdx80(w, wv::right), z), z, w);
}

uint32_t fdiv(ws* w) {
  x80 z;
  return to_z(x80_div(rdx80(w, wv::left), rdx80(w, wv::right), z), z, w);
}

// --- Moves ---------------------------------------------------------------------

namespace {
void move(uint32_t to, uint32_t from, ws* w) { std::memmove(w->at(to), w->at(from), 10); }
}  // namespace

uint8_t* store_zero(uint8_t* x) {
  std::memset(x, 0, 10);
  return x + 10;
}

void neg(ws* w) { wrx80(w, wv::right, x80_negate(rdx80(w, wv::right))); }

// --- Kernels -------------------------------------------------------------------

uint16_t plusd(ws* w) {
  const x80 z = xadd(rdx80(w, wv::left), rdx80(w, wv::right), w);
  wrx80(w, wv::result, z);
  return z.se;
}

void minusd(ws* w) {
  neg(w);
  plusd(w);
}

void multd(ws* w) {
  if (!fmult(w)) domner(w);
}

void divdd(ws* w) {
  if (x80_zero(rdx80(w, wv::right))) {
    if (!x80_zero(rdx80(w, wv::left))) domner(w);
    wrx80(w, wv::result, _one);
    return;
  }
  if (!fdiv(w)) domner(w);
}

void maxd(ws* w) {
  const x80 l = rdx80(w, wv::left), r = rdx80(w, wv::right);
  wrx80(w, wv::result, x80_compare(l, r) >= 0 ? l : r);
}

void mind(ws* w) {
  const x80 l = rdx80(w, wv::left), r = rdx80(w, wv::right);
  wrx80(w, wv::result, x80_compare(l, r) <= 0 ? l : r);
}

void sfillo(ws* w) { store_zero(w->at(wv::result)); }

void reciprocal_extended(ws* w) {
  wrx80(w, wv::left, _one);
  divdd(w);
}

void minusm(ws* w) {
  neg(w);
  move(wv::result, wv::right, w);
}

void multm(ws* w) {
  const x80 r = rdx80(w, wv::right);
  if ((r.se & flt80_exp_mask) && (r.m >> 32))
    wrx80(w, wv::result, {static_cast<uint16_t>(_one.se | (r.se & flt80_sign)), _one.m});
}

void resm(ws* w) {
  wrx80(w, wv::right, x80_abs(rdx80(w, wv::right)));
  move(wv::result, wv::right, w);
}

void sfillo_monadic(ws* w) { store_zero(w->at(wv::result)); }

namespace {
// The whole part of z's magnitude, and whether a fraction was cut off.
x80 truncated_magnitude(x80 z, bool& fraction) {
  const uint16_t e = z.se & flt80_exp_mask;
  fraction = false;
  if (e == 0) return {};
  if (e >= 16446) return x80_abs(z);
  fraction = true;
  if (e < flt80_bias) return {};
  const int fraction_bits = 16446 - e;
  const uint64_t mask = fraction_bits == 0 ? 0 : ~uint64_t{0} >> (64 - fraction_bits);
  fraction = (z.m & mask) != 0;
  return {e, z.m & ~mask};
}
}  // namespace

x80 x80_floor(x80 z, bool& fraction, ws* w) {
  x80 whole = truncated_magnitude(z, fraction);
  if (!x80_negative(z)) return whole;
  if (fraction) whole = xadd(whole, _one, w);
  return x80_negate(whole);
}

uint32_t x80_units_bit(x80 a) {
  const uint16_t e = a.se & flt80_exp_mask;
  if (e < flt80_bias || e > 16446) return 0;
  return static_cast<uint32_t>(a.m >> (16446 - e)) & 1;
}

x80 x80_poly(const x80* table, uint32_t n, x80 x, ws* w) {
  x80 z = xmul(table[0], x, w);
  for (uint32_t i = 1; i < n; ++i) {
    z = xadd(z, table[i], w);
    if (i + 1 < n) z = xmul(z, x, w);
  }
  return z;
}

}  // namespace kova
