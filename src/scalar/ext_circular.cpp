// Circular, hyperbolic and Pythagorean functions on the extended working values.
#include "scalar/ext_circular.h"

#include <bit>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80_convert.h"
#include "scalar/ext_power.h"

namespace kova {

const x80 _onepi{0x4000, 0xC90FDAA22168C22E};
const x80 _pid2{0x3FFF, 0xC90FDAA22168C22E};
const x80 _twopi{0x4001, 0xC90FDAA22168C22E};
const x80 _twodpi{0x3FFE, 0xA2F9836E4E441526};

const x80 _sinp[9] = {
    {0x3FD9, 0xCE43A2ED891F05B6},  //  5.86238129562999999886E¯12
    {0xBFE0, 0xB7BA3BAACB5C1BA9},  // ¯6.68396652867859999821E¯10
    {0x3FE6, 0xF4799D8085B4EAC6},  //  5.69212854701113799785E¯8
    {0xBFEC, 0xF183A6AB14AFA1CC},  // ¯3.59884294727735192859E¯6
    {0x3FF2, 0xA83C1A41FA6B7133},  //  1.60441184674380220806E¯4
    {0xBFF7, 0x996966731241B354},  // ¯4.68175413529264007607E¯3
    {0x3FFB, 0xA335E33BAD4FBB08},  //  7.96926262461637915772E¯2
    {0xBFFE, 0xA55DE7312DF288A2},  // ¯0.645964097506246068725
    {0x3FFF, 0xC90FDAA22168C214},  //  1.57079632679489661568
};

// A relative minimax fit of arctan(t)/t in t² on [0, 1]; its error is about
// 1.3E¯20 of the result.
const x80 _arctp[9] = {
    {0x3FFB, 0xAE094C9F57FEEDDA},  // 0.0849786745193336874794
    {0x4002, 0xD347B925FC72EE54},  // 13.2050105556328919061
    {0x4007, 0x99AD8F0CA97FC20A},  // 307.355928023112497560
    {0x400A, 0x9D13C907815E9EA4},  // 2513.23657942328456102
    {0x400C, 0x917665D075E3F42B},  // 9309.59942802623576601
    {0x400D, 0x850E3A59556B4577},  // 17031.1139628117987132
    {0x400C, 0xEA2F18635BF52B30},  // 14987.7738165253056624
    {0x400B, 0x9E0E0F89FC2E3605},  // 5057.75758740440392325
    {},
};
const x80 _arctq[9] = {
    {0x3FFF, 0x8000000000000000},  // 1
    {0x4004, 0xD50BFA0F67F48A26},  // 53.2616960913848151091
    {0x4008, 0xC01110B4F583458E},  // 768.266644706495832717
    {0x400B, 0x913D833BA40A4154},  // 4647.68907859951301931
    {0x400C, 0xD907898D935483C7},  // 13889.8843291302045544
    {0x400D, 0xA892EB94569BAAD0},  // 21577.4601161065124017
    {0x400D, 0x824362D282FE6F5F},  // 16673.6930123267736108
    {0x400B, 0x9E0E0F89FC2E3605},  // 5057.75758740440392325
    {},
};

namespace {

using u128 = unsigned __int128;

uint16_t exponent(x80 v) { return v.se & flt80_exp_mask; }

// Angles are reduced in fixed point with 124 fraction bits, so that the
// multiple of 2π taken from an argument as large as 2^52 is exact to far
// beyond the 64 bits of the result.
constexpr int fx_point = 124;
constexpr u128 fixed(uint64_t hi, uint64_t lo) { return (u128{hi} << 64) | lo; }
constexpr u128 fx_one = u128{1} << fx_point;
constexpr u128 fx_two_pi = fixed(0x6487ED5110B4611A, 0x62633145C06E0E69);
constexpr u128 fx_pi = fixed(0x3243F6A8885A308D, 0x313198A2E0370734);
constexpr u128 fx_half_pi = fixed(0x1921FB54442D1846, 0x9898CC51701B839A);

// The fixed-point value as an extended one, truncated to 64 bits.
x80 from_fixed(u128 r) {
  if (r == 0) return {};
  const uint64_t hi = static_cast<uint64_t>(r >> 64), lo = static_cast<uint64_t>(r);
  const int top = hi ? 127 - std::countl_zero(hi) : 63 - std::countl_zero(lo);
  const uint64_t m = top >= 63 ? static_cast<uint64_t>(r >> (top - 63)) : static_cast<uint64_t>(r << (63 - top));
  return {static_cast<uint16_t>(top - fx_point + flt80_bias), m};
}

// a (not negative, below 2^52), plus a quarter turn for the cosine, reduced
// to 0 ≤ y ≤ π/2 with sin a = ±sin y; `negate` flips when the angle lies in
// the lower half turn.
x80 reduce_angle(x80 a, bool quarter, bool& negate) {
  u128 r = 0;
  const int e = exponent(a) - flt80_bias;
  if (!x80_zero(a) && e >= 63 - fx_point) {
    const int fraction_bits = 63 - e;  // 12 to 124
    const uint64_t whole = fraction_bits >= 64 ? 0 : a.m >> fraction_bits;
    const uint64_t fraction = fraction_bits >= 64 ? a.m : a.m & ((uint64_t{1} << fraction_bits) - 1);
    for (int bit = 63 - std::countl_zero(whole); bit >= 0; --bit) {
      r <<= 1;
      if ((whole >> bit) & 1) r += fx_one;
      while (r >= fx_two_pi) r -= fx_two_pi;
    }
    r += u128{fraction} << (fx_point - fraction_bits);
    if (r >= fx_two_pi) r -= fx_two_pi;
  }
  if (quarter) {
    r += fx_half_pi;
    if (r >= fx_two_pi) r -= fx_two_pi;
  }
  if (r > fx_pi) {
    negate = !negate;
    r -= fx_pi;
  }
  if (r > fx_half_pi) r = fx_pi - r;
  return from_fixed(r);
}

// sin y for 0 ≤ y ≤ π/2.
x80 quarter_sine(x80 y, ws* w) {
  const x80 u = xmul(y, _twodpi, w);
  return xmul(u, x80_poly(_sinp, 9, xmul(u, u, w), w), w);
}

// Sines of arguments of 2^52 or more have no meaningful value.
x80 trig_magnitude(x80 x, ws* w) {
  if (exponent(x) > 16434) domner(w);
  return x80_abs(x);
}

// arctan t for 0 ≤ t ≤ 1.
x80 unit_arctan(x80 t, ws* w) {
  const x80 w2 = xmul(t, t, w);
  return xmul(t, xdiv(x80_poly(_arctp, 8, w2, w), x80_poly(_arctq, 8, w2, w), w), w);
}

// arctan(num ÷ den) for num, den ≥ 0, not both zero: the smaller over the
// larger, so that a zero denominator gives π/2.
x80 arctan_ratio(x80 num, x80 den, ws* w) {
  if (x80_compare_magnitude(num, den) <= 0) return unit_arctan(den == _one ? num : xdiv(num, den, w), w);
  return xsub(_pid2, unit_arctan(xdiv(den, num, w), w), w);
}

x80 with_sign_of(x80 v, x80 x) { return x80_negative(x) ? x80_negate(v) : v; }
x80 square_root(x80 x, ws* w) { return x80_power(x, _onehlf, w); }
bool beyond_one(x80 a) { return x80_compare_magnitude(a, _one) > 0; }
// (1 - a)(1 + a) and (a - 1)(a + 1): differences of squares without the
// cancellation of 1 - a².
x80 one_minus_square(x80 a, ws* w) { return xmul(xsub(_one, a, w), xadd(_one, a, w), w); }
x80 square_minus_one(x80 a, ws* w) { return xmul(xsub(a, _one, w), xadd(a, _one, w), w); }
x80 from_int(int32_t i) { return to_x80(intflt(i)); }

// Below 2^-32 in magnitude the odd series of arcsine and the inverse
// hyperbolic functions are x to the last bit.
bool negligible_cube(x80 a) { return exponent(a) < flt80_bias - 32; }
// Below a quarter the hyperbolic sine and the inverse functions are summed as
// series, which keeps the small results exact to the last bits where
// exponentials and logarithms near 1 would cancel.
bool below_quarter(x80 a) { return exponent(a) < flt80_bias - 2; }

// Σ term_k with term_0 = x and term_(k+1) = term_k × x² × num(k) ÷ den(k), to
// the last bit of the sum. The tail is summed from its smallest term up and
// added to x last, so that each addition's lost low bits are those of a
// value much smaller than the result.
template <class Num, class Den>
x80 odd_series(x80 x, Num num, Den den, ws* w) {
  const x80 x2 = xmul(x, x, w);
  x80 terms[64];
  int32_t count = 0;
  for (x80 term = x; count < 64;) {
    term = xdiv(xmul(xmul(term, x2, w), from_int(num(count)), w), from_int(den(count)), w);
    if (x80_zero(term) || exponent(x) - exponent(term) > 66) break;
    terms[count++] = term;
  }
  x80 tail{};
  while (count > 0) tail = xadd(tail, terms[--count], w);
  return xadd(x, tail, w);
}

// From 32 on, e^-|x| is below 2^-92 of e^|x|: sinh and cosh are ±e^(|x| - ln 2)
// (which stays finite up to about 710.47, as the double results do), and
// 1 - tanh x is below the last bit of 1.
bool exponential_dominates(x80 x) { return exponent(x) >= flt80_bias + 5; }
x80 half_exponential(x80 a, ws* w) { return x80_exp(xsub(a, xmul(_ln2d2, from_int(2), w), w), w); }

x80 sinh_value(x80 x, ws* w) {
  if (below_quarter(x)) return odd_series(x, [](int32_t) { return 1; }, [](int32_t k) { return (2 * k + 2) * (2 * k + 3); }, w);
  if (exponential_dominates(x)) return with_sign_of(half_exponential(x80_abs(x), w), x);
  const x80 ep = x80_exp(x, w), em = x80_exp(x80_negate(x), w);
  return xmul(xsub(ep, em, w), _onehlf, w);
}

x80 cosh_value(x80 x, ws* w) {
  if (exponential_dominates(x)) return half_exponential(x80_abs(x), w);
  const x80 ep = x80_exp(x, w), em = x80_exp(x80_negate(x), w);
  return xmul(xadd(ep, em, w), _onehlf, w);
}

x80 tanh_value(x80 x, ws* w) {
  if (exponential_dominates(x)) return with_sign_of(_one, x);
  return xdiv(sinh_value(x, w), cosh_value(x, w), w);
}

x80 asinh_value(x80 x, ws* w) {
  const x80 a = x80_abs(x);
  if (below_quarter(a))
    return odd_series(x, [](int32_t k) { return -(2 * k + 1) * (2 * k + 1); },
                      [](int32_t k) { return (2 * k + 2) * (2 * k + 3); }, w);
  return with_sign_of(x80_ln(xadd(a, square_root(xadd(_one, xmul(a, a, w), w), w), w), w), x);
}

x80 acosh_value(x80 x, ws* w) {
  if (x80_compare(x, _one) < 0) domner(w);
  // arccosh x = arcsinh √(x² - 1).
  return asinh_value(square_root(square_minus_one(x, w), w), w);
}

x80 atanh_value(x80 x, ws* w) {
  const x80 a = x80_abs(x);
  if (x80_compare_magnitude(a, _one) >= 0) domner(w);
  if (below_quarter(a)) {
    // x + x³/3 + x⁵/5 + …: term_(k+1) = term_k × x² × (2k+1) ÷ (2k+3).
    return odd_series(x, [](int32_t k) { return 2 * k + 1; }, [](int32_t k) { return 2 * k + 3; }, w);
  }
  return xmul(_onehlf, x80_ln(xdiv(xadd(_one, x, w), xsub(_one, x, w), w), w), w);
}

x80 arcsin_value(x80 x, ws* w) {
  const x80 a = x80_abs(x);
  if (beyond_one(a)) domner(w);
  if (negligible_cube(a)) return x;
  return with_sign_of(arctan_ratio(a, square_root(one_minus_square(a, w), w), w), x);
}

x80 arccos_value(x80 x, ws* w) {
  const x80 a = x80_abs(x);
  if (beyond_one(a)) domner(w);
  const x80 z = arctan_ratio(square_root(one_minus_square(a, w), w), a, w);
  return x80_negative(x) ? xsub(_onepi, z, w) : z;
}

x80 right_value(ws* w) { return rdx80(w, wv::right); }
void set_result(x80 z, ws* w) { wrx80(w, wv::result, z); }

}  // namespace

x80 x80_sin(x80 x, ws* w) {
  const x80 a = trig_magnitude(x, w);
  bool negate = x80_negative(x);
  const x80 y = exponent(a) < flt80_bias ? a : reduce_angle(a, false, negate);
  const x80 z = quarter_sine(y, w);
  return negate ? x80_negate(z) : z;
}

x80 x80_cos(x80 x, ws* w) {
  const x80 a = trig_magnitude(x, w);
  bool negate = false;
  const x80 z = quarter_sine(reduce_angle(a, true, negate), w);
  return negate ? x80_negate(z) : z;
}

x80 x80_arctan(x80 x, ws* w) { return with_sign_of(arctan_ratio(x80_abs(x), _one, w), x); }

x80 x80_circle(int32_t n, x80 x, ws* w) {
  switch (n) {
    case 0:
      if (beyond_one(x)) domner(w);
      return square_root(one_minus_square(x80_abs(x), w), w);
    case 1: return x80_sin(x, w);
    case 2: return x80_cos(x, w);
    case 3: {
      const x80 s = x80_sin(x, w), c = x80_cos(x, w);
      if (x80_zero(c)) domner(w);
      return xdiv(s, c, w);
    }
    case 4: return square_root(xadd(_one, xmul(x, x, w), w), w);
    case 5: return sinh_value(x, w);
    case 6: return cosh_value(x, w);
    case 7: return tanh_value(x, w);
    case -1: return arcsin_value(x, w);
    case -2: return arccos_value(x, w);
    case -3: return x80_arctan(x, w);
    case -4: {
      const x80 a = x80_abs(x);
      if (x80_compare_magnitude(a, _one) < 0) domner(w);
      return square_root(square_minus_one(a, w), w);
    }
    case -5: return asinh_value(x, w);
    case -6: return acosh_value(x, w);
    case -7: return atanh_value(x, w);
    default: domner(w);
  }
}

void circlm(ws* w) { set_result(xmul(_onepi, right_value(w), w), w); }

void circld(ws* w) {
  const x80 l = rdx80(w, wv::left);
  int32_t n;
  if (fltint(static_cast<uint32_t>(l.m >> 32), static_cast<uint32_t>(l.m), l.se, n) != 4 || n < -7 || n > 7)
    domner(w);
  set_result(x80_circle(n, right_value(w), w), w);
}

}  // namespace kova
