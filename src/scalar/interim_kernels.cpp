// Temporary double-precision element kernels on the working values.
#include "scalar/interim_kernels.h"

#include <cerrno>
#include <cmath>

#include "core/errors.h"
#include "core/flt80.h"
#include "scalar/flt80_arith.h"
#include "scalar/float_kernels.h"

namespace kova {

namespace {

// The cursor type byte just before the right working value.
constexpr uint32_t right_type = 556;
constexpr uint8_t type_float = 9;

double get_l(ws* w) { return flt80_to_double(rdflt80(w->at(wv::left))); }
double get_r(ws* w) { return flt80_to_double(rdflt80(w->at(wv::right))); }
// Every kernel here stores through this, so the check for -0, infinity and NaN is made once, just
// before widening to 80 bits.
void put_z(double d, ws* w) { wrflt80(w->at(wv::result), flt80_from_double(checked_double(d, w))); }

// Factorial through the gamma function; a negative whole number is DOMAIN ERROR.
double factorial(double x, ws* w) {
  if (x < 0 && x == std::floor(x)) domner(w);
  // The loop starts at 2, so 0 and 1 give 1. 170 is the last whole number whose factorial fits a
  // double; larger ones reach tgamma, overflow to infinity and raise DOMAIN ERROR.
  if (x == std::floor(x) && x <= 170) {
    double p = 1;
    for (double c = 2; c <= x; ++c) p *= c;
    return p;
  }
  // A library call that succeeds may leave errno alone, so an old EDOM would otherwise be taken
  // for this call's.
  errno = 0;
  const double r = std::tgamma(x + 1);
  if (errno == EDOM) domner(w);
  return checked_double(r, w);
}

// Tolerant floor and ceiling of R, for a float only.
double ceiling_of(double x, ws* w) {
  // Booleans and integers are already whole and pass unchanged.
  return *w->at(right_type) == type_float ? tolerant_ceiling(x, get_qct(w)) : x;
}
double floor_of(double x, ws* w) {
  return *w->at(right_type) == type_float ? tolerant_floor(x, get_qct(w)) : x;
}

}  // namespace

// --- Dyadic --------------------------------------------------------------------

void resd_double_interim(ws* w) {
  const double a = get_l(w), b = get_r(w);
  // Also keeps a zero a out of the division below.
  if (a == 0 || b == 0) { put_z(b, w); return; }
  const double q = checked_double(b / a, w);
  const double ct = get_qct(w);
  const double t = tolerant_floor(q, ct), u = tolerant_ceiling(q, ct);
  // Floor and ceiling agree only when the quotient is whole within ⎕CT, and the residue is then 0.
  // For 3|¯7 the quotient is ¯2.33, t is ¯3 and the result ¯7 + 9 = 2.
  put_z(t == u ? 0.0 : b - a * t, w);
}

void circld_double_interim(ws* w) { put_z(circlffd(get_l(w), get_r(w), w), w); }

void bc_double_interim(ws* w) {
  const double a = get_l(w), b = get_r(w), d = b - a;
  auto whole = [](double x) { return x == std::floor(x); };
  auto neg_whole = [&](double x) { return x < 0 && whole(x); };
  if (neg_whole(b) && !whole(a)) domner(w);
  // These cases have the value 0, such as 5!3, where d is ¯2. They must leave before the
  // factorials, which reject negative whole numbers.
  if ((neg_whole(a) && neg_whole(b) && neg_whole(d)) || (!neg_whole(b) && (neg_whole(a) || neg_whole(d)))) {
    put_z(0.0, w);
    return;
  }
  if (!(whole(a) && whole(b))) {
    const double fa = factorial(a, w), fd = factorial(d, w), fb = factorial(b, w);
    put_z(fb / checked_double(fa * fd, w), w);
    return;
  }
  // The shorter of the two equivalent products is taken: 2!5 runs 5÷2, then times 4÷1, giving 10.
  double k = std::fabs(a) < std::fabs(d) ? std::fabs(a) : std::fabs(d);
  double p = 1, n = b;
  for (; k != 0; --k, --n) p = checked_double(p * (n / k), w);
  // The quotients n / k can be inexact, while the true result is whole.
  put_z(std::round(p), w);
}

// --- Monadic -------------------------------------------------------------------

void maxm_double_interim(ws* w) { put_z(ceiling_of(get_r(w), w), w); }
void minm_double_interim(ws* w) { put_z(floor_of(get_r(w), w), w); }
void fact_4_double_interim(ws* w) { put_z(factorial(get_r(w), w), w); }
void circlm_double_interim(ws* w) { put_z(circlffm(get_r(w), w), w); }

}  // namespace kova
