// Factorial, gamma, binomial, residue, floor and ceiling on the extended
// working values.
#include "scalar/ext_factorial.h"

#include "core/cursors.h"
#include "core/errors.h"
#include "core/primitives.h"

namespace kova {

// An absolute minimax fit of Γ(2 + f) on [0, 1); its error is about 4.4E¯20.
const x80 _gamp[9] = {
    {0x3FFA, 0xCE75F4DD56EA59D9},  // 0.0504054608367661918161
    {0x3FFD, 0xE9AA190FE1311866},  // 0.456375868977007384518
    {0x4001, 0x92019DAEBF4750D9},  // 4.56269725923832867817
    {0x4003, 0xDBCB8738C2F05735},  // 27.4743790087214097928
    {0x4006, 0x98B28F7046F41BDE},  // 152.697501199076313115
    {0x4008, 0x95EA13F74E2579D1},  // 599.657468630137285211
    {0x4009, 0xFC5946AC794C83BD},  // 2018.78987716380299103
    {0x400B, 0x8667B9A022385094},  // 4300.96563746198996552
    {0x400B, 0xD454719584CD744A},  // 6794.55546096565243364
};
const x80 _gamq[9] = {
    {0x3FFF, 0x8000000000000000},  // 1
    {0xC003, 0x84A07B2578AB4113},  // ¯16.5783598830652470265
    {0x4005, 0xA7509CEA29810DE0},  // 83.6574471641220289718
    {0x4004, 0xA7FB9087D5B86BF2},  // 41.9956685280031755735
    {0xC009, 0xACEB7FB65595A428},  // ¯1383.35933987346391399
    {0x4009, 0xB28AB0545FE8FC5E},  // 1428.33402460796777314
    {0x400B, 0xD454719584CD744A},  // 6794.55546096565243364
    {},
    {},
};

namespace {

x80 qct(ws* w) { return to_x80(w->qct); }
x80 right_value(ws* w) { return rdx80(w, wv::right); }
void set_result(x80 z, ws* w) { wrx80(w, wv::result, z); }

// Γ(1 + f) × p = P(f)/Q(f) ÷ (1 + f) × p.
x80 gamma_times(x80 f, x80 p, ws* w) {
  const x80 ratio = xdiv(x80_poly(_gamp, 9, f, w), x80_poly(_gamq, 7, f, w), w);
  return xmul(xdiv(ratio, xadd(f, _one, w), w), p, w);
}

uint16_t classify(x80 v, ws* w) {
  bool fraction;
  x80_floor(v, fraction, w);
  if (fraction) return class_fraction;
  return x80_negative(v) ? class_negative_whole : class_whole;
}

// A!B for whole A and B with B - A = D, neither zero nor a domain error: the
// running product over the smaller of |A| and |D|.
x80 whole_binomial(x80 a, x80 b, x80 d, ws* w) {
  x80 k = x80_compare_magnitude(a, d) <= 0 ? x80_abs(a) : x80_abs(d);
  x80 p = _one;
  while (!x80_zero(k)) {
    p = xmul(p, xdiv(b, k, w), w);
    k = xsub(k, _one, w);
    b = xsub(b, _one, w);
  }
  return p;
}

// Beyond this many steps the running product of a non-negative B has
// overflowed; that of a negative B can stay small (1E12!¯1 is 1) and would
// run for as many steps, so it is reflected to the form with fewer steps.
constexpr int32_t long_product = 1 << 14;

x80 reflected_binomial(x80 a, x80 b, x80 d, ws* w) {
  // With B < 0 whole, one of A and D is whole and ≥ 0: call it n. Then
  // A!B = D!B, and n!B = ¯1*n × n!(n - B - 1), whose own running product
  // goes over min(n, -B - 1) steps.
  const x80 n = x80_negative(a) ? d : a;
  const x80 b2 = xsub(xsub(n, b, w), _one, w);
  const x80 p = whole_binomial(n, b2, xsub(b2, n, w), w);
  return x80_units_bit(n) ? x80_negate(p) : p;
}

}  // namespace

x80 x80_factorial(x80 x, ws* w) {
  bool fraction;
  const x80 whole = x80_floor(x, fraction, w);
  const x80 f = xsub(x, whole, w);
  const bool negative = x80_negative(x);
  if (negative && x80_zero(f)) domner(w);
  wrx80(w, fslot::fraction, f);
  // x ≥ 0: p = (f+1)(f+2)…x; x < 0: p = (x+1)(x+2)…(f-1). The stop test
  // is by value, so that an inexact step can never run past it.
  x80 c = xadd(negative ? x : f, _one, w);
  const x80 stop = negative ? f : xadd(x, _one, w);
  x80 p = _one;
  while (x80_compare(c, stop) < 0) {
    p = xmul(p, c, w);
    c = xadd(c, _one, w);
  }
  if (!negative) {
    if (x80_zero(f)) return p;
    wrx80(w, fslot::product, p);
    return gamma_times(f, p, w);
  }
  p = xdiv(_one, p, w);
  wrx80(w, fslot::product, p);
  return xdiv(gamma_times(f, p, w), f, w);
}

void factorial_extended(ws* w) { set_result(x80_factorial(right_value(w), w), w); }

const uint8_t* bcsub(const uint8_t* x, uint8_t*& out, ws* w) {
  wr16(out, classify(rdx80(x), w));
  out += 2;
  return x + 10;
}

x80 x80_binomial(x80 a, x80 b, ws* w) {
  const x80 d = xsub(b, a, w);
  uint8_t values[30];
  wrx80(values, a);
  wrx80(values + 10, b);
  wrx80(values + 20, d);
  uint8_t* out = w->at(fslot::classes);
  for (const uint8_t* x = values; x < values + 30;) x = bcsub(x, out, w);
  const uint16_t ca = rd16(w->at(fslot::classes)), cb = rd16(w->at(fslot::classes + 2)),
                 cd = rd16(w->at(fslot::classes + 4));
  const bool a_neg = ca == class_negative_whole, b_neg = cb == class_negative_whole,
             d_neg = cd == class_negative_whole;
  if (b_neg && ca == class_fraction) domner(w);
  if ((a_neg && b_neg && d_neg) || (!b_neg && (a_neg || d_neg))) return {};
  if (ca == class_fraction || cb == class_fraction) {
    const x80 fa = x80_factorial(a, w);
    const x80 fd = x80_factorial(d, w);
    const x80 fb = x80_factorial(b, w);
    return xdiv(fb, xmul(fa, fd, w), w);
  }
  const x80 k = x80_compare_magnitude(a, d) <= 0 ? x80_abs(a) : x80_abs(d);
  if (b_neg && x80_compare(k, to_x80(intflt(long_product))) > 0)
    return reflected_binomial(a, b, d, w);
  return whole_binomial(a, b, d, w);
}

void bc(ws* w) { set_result(x80_binomial(rdx80(w, wv::left), right_value(w), w), w); }

uint32_t frelct(uint8_t* out, ws* w, uint32_t& whole) {
  const x80 x = right_value(w);
  set_result({}, w);
  if (x80_compare_magnitude(qct(w), x80_abs(x)) >= 0) return 0;
  wrx80(out, x);
  bool fraction;
  const x80 f = x80_floor(x, fraction, w);
  wrx80(w, wv::right, f);
  set_result(f, w);
  whole = fraction ? 0 : 1;
  return 4;
}

namespace {
// The common first steps of the tolerant floor and ceiling: Z <- x; true when
// Z is then final (x is no float, lies within ⎕CT of zero, or is whole);
// otherwise R holds ⌊x⌋.
bool settled_by_class(x80 x, ws* w) {
  set_result(x, w);
  if (w->right.type != ty::floating) return true;
  uint8_t saved[10];
  uint32_t whole;
  if (frelct(saved, w, whole) == 0) return true;
  if (whole) set_result(x, w);
  return whole != 0;
}
}  // namespace

void maxm(ws* w) {
  const x80 x = right_value(w);
  if (settled_by_class(x, w)) return;
  const x80 f = right_value(w);
  const x80 b = xadd(f, xmul(qct(w), x80_abs(f), w), w);
  set_result(x80_compare(x, b) < 0 ? f : xadd(f, _one, w), w);
}

void minm(ws* w) {
  const x80 x = right_value(w);
  if (settled_by_class(x, w)) return;
  const x80 f = right_value(w);
  const x80 c = xadd(f, _one, w);
  const x80 b = xsub(c, xmul(qct(w), x80_abs(c), w), w);
  set_result(x80_compare(x, b) >= 0 ? c : f, w);
}

void resd(ws* w) {
  const x80 a = rdx80(w, wv::left), b = right_value(w);
  if (x80_zero(a) || x80_zero(b)) {
    set_result(b, w);
    return;
  }
  const x80 q = xdiv(b, a, w);
  uint8_t* type = &w->right.type;
  const uint8_t saved_type = *type;
  *type = ty::floating;
  wrx80(w, wv::right, q);
  minm(w);
  const x80 t = rdx80(w, wv::result);
  wrx80(w, wv::right, q);
  maxm(w);
  const x80 u = rdx80(w, wv::result);
  *type = saved_type;
  // The residue is 0 when the quotient is tolerantly whole: its tolerant
  // floor reaches its tolerant ceiling (beyond 1÷⎕CT the floor can even
  // pass it). A quotient within ⎕CT of zero counts, so 1E20|1 is 0.
  if (x80_compare(t, u) >= 0) {
    set_result({}, w);
    return;
  }
  // The result keeps the sign of A and stays short of it (this matters with
  // a small ⎕CT): a floor one too high leaves the other sign, and a B of
  // the other sign too small to show beside A leaves A itself, whose
  // residue is 0.
  x80 z = xsub(b, xmul(a, t, w), w);
  if (!x80_zero(z) && x80_negative(z) != x80_negative(a)) z = xadd(z, a, w);
  if (x80_compare_magnitude(z, a) >= 0) z = {};
  set_result(z, w);
}

}  // namespace kova
