// Temporary double-precision element kernels on the working values.
#include "scalar/interim_kernels.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "core/flt80.h"
#include "scalar/flt80_arith.h"
#include "scalar/float_kernels.h"
#include "scalar/int_kernels.h"

namespace kova {

namespace {

// Cursor type bytes just before each working value.
constexpr uint32_t left_type = 512;
constexpr uint32_t right_type = 556;
constexpr uint8_t type_float = 9;
constexpr uint8_t type_char = 11;
constexpr uint8_t type_object = 14;

double get_l(ws* w) { return flt80_to_double(rdflt80(w->at(wv::left))); }
double get_r(ws* w) { return flt80_to_double(rdflt80(w->at(wv::right))); }
void put_z(double d, ws* w) { wrflt80(w->at(wv::result), flt80_from_double(checked_double(d, w))); }
void put_z_bool(bool v, ws* w) {
  if (v)
    set_z_one(w);
  else
    std::memset(w->at(wv::result), 0, 10);
}

// Factorial through the gamma function; a negative whole number is DOMAIN ERROR.
double factorial(double x, ws* w) {
  if (x < 0 && x == std::floor(x)) domner(w);
  if (x == std::floor(x) && x <= 170) {
    double p = 1;
    for (double c = 2; c <= x; ++c) p *= c;
    return p;
  }
  errno = 0;
  const double r = std::tgamma(x + 1);
  if (errno == EDOM) domner(w);
  return checked_double(r, w);
}

// Parities of the numerator and denominator of x as a fraction p/q, by the
// continued-fraction expansion (both odd when it does not end in ten steps).
void fraction_parities(double x, double ct, bool& p_odd, bool& q_odd) {
  constexpr double base_ct = 1E-13;
  double t = base_ct;
  unsigned p_prev = 1, q_prev = 0, p = 0, q = 1;
  for (int counter = 10;;) {
    if (gteff(t, x, ct)) { p_odd = p & 1; q_odd = q & 1; return; }
    if (--counter == 0) { p_odd = q_odd = true; return; }
    const double y = 1 / x;
    const double a = std::floor(y);
    const unsigned a_odd = std::fmod(a, 2) != 0;
    const unsigned np = (a_odd * p + p_prev) & 1, nq = (a_odd * q + q_prev) & 1;
    p_prev = p; q_prev = q; p = np; q = nq;
    x = y - a;
    t = t * y * y + base_ct;
  }
}

// Exact numbers (booleans and integers) compare exactly; a float on either
// side makes the comparison tolerant. Characters and object references are
// equal only to their own kind with the same code.
bool equal_values(ws* w) {
  const uint8_t lt = *w->at(left_type), rt = *w->at(right_type);
  if (lt == type_char || rt == type_char)
    return lt == rt && *w->at(wv::left) == *w->at(wv::right);
  if (lt == type_object || rt == type_object)
    return lt == rt && rd32(w->at(wv::left)) == rd32(w->at(wv::right));
  const double l = get_l(w), r = get_r(w);
  if (lt != type_float && rt != type_float) return l == r;
  return equalff(l, r, get_qct(w));
}

// L >= R, tolerant when either is a float.
bool greater_or_equal(ws* w) {
  const uint8_t lt = *w->at(left_type), rt = *w->at(right_type);
  const double l = get_l(w), r = get_r(w);
  if (lt != type_float && rt != type_float) return l >= r;
  return gteff(l, r, get_qct(w));
}

// Tolerant floor and ceiling of R, for a float only.
double ceiling_of(double x, ws* w) {
  return *w->at(right_type) == type_float ? tolerant_ceiling(x, get_qct(w)) : x;
}
double floor_of(double x, ws* w) {
  return *w->at(right_type) == type_float ? tolerant_floor(x, get_qct(w)) : x;
}

}  // namespace

double power_double_interim(double a, double b, ws* w) {
  if (a == 0) {
    if (b < 0) domner(w);
    return b > 0 ? 0.0 : 1.0;
  }
  const double mag = std::fabs(b);
  if (mag < 0x1p-46) return 1.0;
  if (mag < 0x1p31 && mag == std::floor(mag)) {
    double z = 1, base = a;
    for (uint32_t n = static_cast<uint32_t>(mag);;) {
      if (n & 1) z = checked_double(z * base, w);
      n >>= 1;
      if (n == 0) break;
      base = base * base;  // an infinite square is only used if a later bit needs it
    }
    if (b < 0) {
      if (z == 0) domner(w);
      z = 1 / z;
    }
    return checked_double(z, w);
  }
  errno = 0;
  if (a < 0) {
    bool p_odd, q_odd;
    fraction_parities(mag, get_qct(w), p_odd, q_odd);
    if (!q_odd) domner(w);
    const double r = checked_double(std::pow(-a, b), w);
    return p_odd ? -r : r;
  }
  return checked_double(std::pow(a, b), w);
}

// --- Dyadic --------------------------------------------------------------------

void plusd_double_interim(ws* w) { put_z(get_l(w) + get_r(w), w); }
void minusd_double_interim(ws* w) { put_z(get_l(w) - get_r(w), w); }
void multd_double_interim(ws* w) { put_z(get_l(w) * get_r(w), w); }
void divdd_double_interim(ws* w) {
  const double l = get_l(w), r = get_r(w);
  if (r == 0) {
    if (l != 0) domner(w);
    put_z(1.0, w);
    return;
  }
  put_z(l / r, w);
}
void maxd_double_interim(ws* w) { put_z(std::fmax(get_l(w), get_r(w)), w); }
void mind_double_interim(ws* w) { put_z(std::fmin(get_l(w), get_r(w)), w); }

void resd_double_interim(ws* w) {
  const double a = get_l(w), b = get_r(w);
  if (a == 0 || b == 0) { put_z(b, w); return; }
  const double q = checked_double(b / a, w);
  const double ct = get_qct(w);
  const double t = tolerant_floor(q, ct), u = tolerant_ceiling(q, ct);
  put_z(t == u ? 0.0 : b - a * t, w);
}

void stard_double_interim(ws* w) { put_z(power_double_interim(get_l(w), get_r(w), w), w); }

void logd_double_interim(ws* w) {
  const double a = get_l(w), b = get_r(w);
  if (!(b > 0) || !(a > 0)) domner(w);
  const double lb = std::log(b), la = std::log(a);
  if (la == 0) {
    if (lb != 0) domner(w);
    put_z(1.0, w);
    return;
  }
  put_z(lb / la, w);
}

void circld_double_interim(ws* w) { put_z(circlffd(get_l(w), get_r(w), w), w); }

void bc_double_interim(ws* w) {
  const double a = get_l(w), b = get_r(w), d = b - a;
  auto whole = [](double x) { return x == std::floor(x); };
  auto neg_whole = [&](double x) { return x < 0 && whole(x); };
  if (neg_whole(b) && !whole(a)) domner(w);
  if ((neg_whole(a) && neg_whole(b) && neg_whole(d)) || (!neg_whole(b) && (neg_whole(a) || neg_whole(d)))) {
    put_z(0.0, w);
    return;
  }
  if (!(whole(a) && whole(b))) {
    const double fa = factorial(a, w), fd = factorial(d, w), fb = factorial(b, w);
    put_z(fb / checked_double(fa * fd, w), w);
    return;
  }
  double k = std::fabs(a) < std::fabs(d) ? std::fabs(a) : std::fabs(d);
  double p = 1, n = b;
  for (; k != 0; --k, --n) p = checked_double(p * (n / k), w);
  put_z(std::round(p), w);
}

void sfillo_double_interim(ws* w) { std::memset(w->at(wv::result), 0, 10); }
void equalo_double_interim(ws* w) { put_z_bool(equal_values(w), w); }
void nequalo_double_interim(ws* w) { put_z_bool(!equal_values(w), w); }
void gteo_double_interim(ws* w) { put_z_bool(greater_or_equal(w), w); }
void lto_double_interim(ws* w) { put_z_bool(!greater_or_equal(w), w); }

// The mirrored relations exchange L and R (with their types) and back.
namespace {
bool reversed_gte(ws* w) {
  // The type byte, the flag byte and the ten-byte value of each cursor.
  constexpr size_t n = 12;
  uint8_t l[n], r[n];
  std::memcpy(l, w->at(left_type), n);
  std::memcpy(r, w->at(right_type), n);
  std::memcpy(w->at(left_type), r, n);
  std::memcpy(w->at(right_type), l, n);
  const bool ge = greater_or_equal(w);
  std::memcpy(w->at(left_type), l, n);
  std::memcpy(w->at(right_type), r, n);
  return ge;
}
}  // namespace
void gto_double_interim(ws* w) { put_z_bool(!reversed_gte(w), w); }
void lteo_double_interim(ws* w) { put_z_bool(reversed_gte(w), w); }

// --- Monadic -------------------------------------------------------------------

void rtoz_double_interim(ws* w) { std::memcpy(w->at(wv::result), w->at(wv::right), 10); }
void divd_4_double_interim(ws* w) {
  const double x = get_r(w);
  if (x == 0) domner(w);
  put_z(1 / x, w);
}
void sfillo_monadic_double_interim(ws* w) { std::memset(w->at(wv::result), 0, 10); }
void multm_double_interim(ws* w) {
  const double x = get_r(w);
  put_z(x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0, w);
}
void minusm_double_interim(ws* w) { put_z(-get_r(w), w); }
void maxm_double_interim(ws* w) { put_z(ceiling_of(get_r(w), w), w); }
void minm_double_interim(ws* w) { put_z(floor_of(get_r(w), w), w); }
void log_4_double_interim(ws* w) { put_z(logffm(get_r(w), w), w); }
void star_4_double_interim(ws* w) { put_z(starffm(get_r(w), w), w); }
void resm_double_interim(ws* w) { put_z(std::fabs(get_r(w)), w); }
void fact_4_double_interim(ws* w) { put_z(factorial(get_r(w), w), w); }
void circlm_double_interim(ws* w) { put_z(circlffm(get_r(w), w), w); }

}  // namespace kova
