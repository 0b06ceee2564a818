// Power, logarithm and exponential on the extended working values.
#include "scalar/ext_power.h"

#include <cstring>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80_convert.h"
#include "scalar/ext_compare.h"

namespace kova {

// x80_ln reuses these mantissas under another exponent: one step lower makes √2 into √½, and one
// step higher makes ln 2 ÷ 2 into ln 2.
const x80 _sq2{0x3FFF, 0xB504F333F9DE6484};
const x80 _ln2d2{0x3FFD, 0xB17217F7D1CF79AC};
const x80 _invln2{0x3FFF, 0xB8AA3B295C17F0BC};
const x80 _sqcon{0x3FFD, 0xEDFFB3491A07CC54};
const x80 _ct{0x3FD3, 0xE12E13424BB40E10};

// Coefficients run from the highest degree down, so the last pair are the constant terms. Their
// ratio is 2, matching ln s ≈ 2z near s = 1.
const x80 _lnc1[4] = {
    {0x3FFD, 0xD798C3904798653C},  // 0.421087371217979714272
    {0xC002, 0x9A33FB689240B113},  // ¯9.63769093368686592931
    {0x4003, 0xF7A88923899921C2},  // 30.9572928215376500551
    {0xC003, 0xC01C81046C108E14},  // ¯24.0139179559210509743
};
const x80 _lnc2[4] = {
    {0x3FFF, 0x8000000000000000},  // 1
    {0xC002, 0x8E93E70F61555790},  // ¯8.91110902793783123121
    {0x4003, 0x9BD904BD2C246B6F},  // 19.4809660700889730450
    {0xC002, 0xC01C81046C108DFC},  // ¯12.0069589779605254663
};
const x80 _etop1[3] = {
    {0x3FF9, 0xBD2E42AB70BDAA78},  // 0.0230933477537502336189
    {0x4003, 0xA19DD4989F60DB00},  // 20.2020656512869272170
    {0x4009, 0xBD3D047F734DBD64},  // 1513.90679905433891550
};
const x80 _etoq1[3] = {
    {0x3FFF, 0x8000000000000000},  // 1
    {0x4006, 0xE92F287AE89542B6},  // 233.184211427481623641
    {0x400B, 0x8881B17C3A652AD0},  // 4368.21166272755849747
};

namespace {

constexpr uint32_t save_l = 156, save_r = 166;

x80 from_int(int32_t i) { return to_x80(intflt(i)); }

// A whole number of magnitude below 2^31 as an integer.
int32_t to_int(x80 v) {
  int32_t i = 0;
  fltint(static_cast<uint32_t>(v.m >> 32), static_cast<uint32_t>(v.m), v.se, i);
  return i;
}

// v × 2^n for a v that is not zero; false when the exponent leaves its range.
bool scale(x80& v, int32_t n) {
  const int32_t e = (v.se & flt80_exp_mask) + n;
  if (e < 1 || e > flt80_exp_mask) return false;
  v.se = static_cast<uint16_t>((v.se & flt80_sign) | e);
  return true;
}

x80 halved(x80 v) {
  // A zero has exponent 0, and subtracting 1 from it would wrap around into the sign bit.
  if (!x80_zero(v)) v.se -= 1;
  return v;
}

// Newton's method on a positive a: four steps from a linear first guess on
// the mantissa brought to [0.5, 2) by an even power of two.
x80 square_root(x80 a, ws* w) {
  const int32_t e = a.se & flt80_exp_mask;
  // Either branch makes k even, so the root's scale k / 2 is exact. For a = 2, k is 2 and m is
  // 0.5; the root √½ is then doubled to √2.
  const int32_t k = (e & 1) ? e - flt80_bias : e - (flt80_bias - 1);
  const x80 m{static_cast<uint16_t>(e - k), a.m};
  x80 y = xadd(halved(m), _sqcon, w);
  for (int i = 0; i < 4; ++i) y = halved(xadd(y, xdiv(m, y, w), w));
  scale(y, k / 2);
  return x80_abs(y);
}

}  // namespace

x80 x80_ln(x80 x, ws* w) {
  // Read as signed, the sign and exponent word is below 1 for a zero and for a negative value
  // alike.
  if (static_cast<int16_t>(x.se) < 1) domner(w);
  // x = s × 2^k with √½ <= s < √2.
  int32_t k = x.se - (flt80_bias - 1);
  x80 s{flt80_bias - 1, x.m};
  // For x = 8, s starts as 0.5 with k = 4; being below √½ it becomes 1 with k = 3, so the result
  // is 3 × ln 2.
  if (x80_compare_magnitude(s, {flt80_bias - 1, _sq2.m}) < 0) {
    s.se = flt80_bias;
    k -= 1;
  }
  const x80 z = xdiv(xsub(s, _one, w), xadd(s, _one, w), w);
  x80 r{};
  // At s = 1 the series is skipped, so ln 1 is exactly zero, which logd tests for.
  if (!x80_zero(z)) {
    const x80 z2 = xmul(z, z, w);
    r = xmul(z, xdiv(x80_poly(_lnc1, 4, z2, w), x80_poly(_lnc2, 4, z2, w), w), w);
  }
  if (k != 0) {
    const x80 ln2{flt80_bias - 1, _ln2d2.m};
    r = xadd(xmul(from_int(k), ln2, w), r, w);
  }
  return r;
}

x80 x80_exp(x80 x, ws* w) {
  const x80 t = xmul(x, _invln2, w);
  if (x80_zero(t)) return _one;
  // This test also keeps the whole part small enough for to_int.
  if ((t.se & flt80_exp_mask) >= flt80_bias + 10) {  // |t| >= 1024
    if (!x80_negative(t)) domner(w);
    return {};
  }
  bool fraction;
  // Rounding down, not toward zero, keeps g from going negative: t = ¯1.25 gives whole = ¯2 and g
  // = 0.375.
  const x80 whole = x80_floor(t, fraction, w);
  const int32_t n = to_int(x80_abs(whole)) * (x80_negative(whole) ? -1 : 1);
  if (n > 1023) domner(w);
  if (n < -1020) return {};
  const x80 g = halved(xsub(t, whole, w));  // 0 <= g < 0.5
  const x80 g2 = xmul(g, g, w);
  const x80 gp = xmul(g, x80_poly(_etop1, 3, g2, w), w);
  const x80 q = x80_poly(_etoq1, 3, g2, w);
  const x80 h = xdiv(xadd(q, gp, w), xsub(q, gp, w), w);  // 2^g
  // Squaring undoes the halving of g: for t = 3.5, g is 0.25, h² is 2^0.5, and scaling by n = 3
  // gives 2^3.5.
  x80 z = xmul(h, h, w);
  if (!scale(z, n)) {
    if (n > 0) domner(w);
    return {};
  }
  return z;
}

namespace {
x80 general_power(x80 a, x80 b, ws* w) { return x80_exp(xmul(b, x80_ln(a, w), w), w); }
}  // namespace

uint32_t raprx(uint32_t& out, ws* w) {
  std::memmove(w->at(save_l), w->at(wv::left), 10);
  std::memmove(w->at(save_r), w->at(wv::right), 10);
  auto restore = [&] {
    std::memmove(w->at(wv::left), w->at(save_l), 10);
    std::memmove(w->at(wv::right), w->at(save_r), 10);
  };
  x80 x = rdx80(w, wv::right), t = _ct;
  // The convergents start from 1/0 and 0/1, and only their parities are kept. For 2/3 the
  // quotients are 1 and 2, giving 1/1 and then 2/3, so p is even and q is odd. An x above 1 first
  // takes a quotient of 0, which swaps the pair.
  uint32_t p_prev = 1, q_prev = 0, p = 0, q = 1;
  for (int counter = 10;;) {
    wrx80(w, wv::left, t);
    wrx80(w, wv::right, x);
    if (ckgte(w) == 0) {
      out = q;
      restore();
      return p;
    }
    if (--counter == 0) {
      out = 1;
      restore();
      return 1;
    }
    const x80 y = xdiv(_one, x, w);
    bool fraction;
    const x80 a = x80_floor(y, fraction, w);
    const uint32_t odd = x80_units_bit(a);
    // Modulo 2, the recurrence a × p + p_prev becomes an AND followed by an XOR.
    const uint32_t np = ((odd & p) ^ p_prev) & 1, nq = ((odd & q) ^ q_prev) & 1;
    p_prev = p;
    q_prev = q;
    p = np;
    q = nq;
    x = xsub(y, a, w);
    // Inverting x magnifies its error by about y², so the tolerance grows alike: with y = 2 it
    // goes from 1E¯13 to 5E¯13.
    t = xadd(xmul(xmul(t, y, w), y, w), _ct, w);
  }
}

x80 x80_power(x80 a, x80 b, ws* w) {
  if (x80_zero(a)) {
    if (x80_negative(b)) domner(w);
    return x80_zero(b) ? _one : x80{};
  }
  // A whole exponent: repeated squaring.
  int32_t n;
  // The sign of b is masked off here and applied at the end by a reciprocal: 2 to the power ¯3 is
  // computed as 8, then 1 ÷ 8. A negative base gets its sign from the multiplications.
  if (fltint(static_cast<uint32_t>(b.m >> 32), static_cast<uint32_t>(b.m), b.se & flt80_exp_mask, n) == 4) {
    x80 z = _one, base = a;
    for (auto k = static_cast<uint32_t>(n);;) {
      if (k & 1) z = xmul(z, base, w);
      k >>= 1;
      // Leaving before the next squaring avoids computing a power that is not needed and could go
      // out of range.
      if (k == 0) break;
      base = xmul(base, base, w);
    }
    if (x80_negative(b)) {
      if (x80_zero(z)) domner(w);
      z = xdiv(_one, z, w);
    }
    return z;
  }
  if (x80_negative(a)) {
    // A real root exists only for a reduced fraction with an odd denominator.
    wrx80(w, wv::right, x80_abs(b));
    uint32_t q_odd;
    const uint32_t p_odd = raprx(q_odd, w);
    // An even q has no real root, as with ¯4 to the power 0.5. With q odd, p decides the sign: ¯8
    // gives ¯2 for 1/3 but 4 for 2/3.
    if (!q_odd) domner(w);
    const x80 z = general_power(x80_abs(a), b, w);
    return p_odd ? x80_negate(z) : z;
  }
  // Negative and zero bases have already returned, as square_root requires.
  if (b == _onehlf) return square_root(a, w);
  return general_power(a, b, w);
}

void ln_extended(ws* w) { wrx80(w, wv::result, x80_ln(rdx80(w, wv::right), w)); }

void logd(ws* w) {
  // ln R must be taken first, because the next line overwrites R with L.
  const x80 lb = x80_ln(rdx80(w, wv::right), w);
  wrx80(w, wv::right, rdx80(w, wv::left));
  const x80 la = x80_ln(rdx80(w, wv::left), w);
  if (x80_zero(la)) {
    if (!x80_zero(lb)) domner(w);
    wrx80(w, wv::result, _one);
    return;
  }
  wrx80(w, wv::result, xdiv(lb, la, w));
}

void exp_extended(ws* w) { wrx80(w, wv::result, x80_exp(rdx80(w, wv::right), w)); }

void stard(ws* w) {
  // Both operands are read before the call, since x80_power may overwrite R.
  const x80 a = rdx80(w, wv::left), b = rdx80(w, wv::right);
  wrx80(w, wv::result, x80_power(a, b, w));
}

}  // namespace kova
