// A cleared workspace for the extended-path kernels: operands go into the
// working values as the cursor fetch leaves them (types set, Z cleared), a
// kernel runs, and the result comes back as a double or as its ten bytes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/clear.h"
#include "core/flt80.h"
#include "core/primitives.h"
#include "scalar/flt80_arith.h"

namespace kova::test {


struct ExtKernels : ::testing::Test {
  ws_context ctx{min_ws_size};
  ws* w = ctx.block();
  void SetUp() override { clear_ws(w); }

  void operands(double l, double r, uint8_t lt = ty::floating, uint8_t rt = ty::floating) {
    wrflt80(w->at(wv::left), flt80_from_double(l));
    wrflt80(w->at(wv::right), flt80_from_double(r));
    w->left.type = lt;
    w->right.type = rt;
    wrx80(w, wv::result, {});
  }
  x80 z() const { return rdx80(w, wv::result); }
  double result() const { return flt80_to_double(to_flt80(z())); }
  double dyadic(void (*k)(ws*), double l, double r, uint8_t lt = ty::floating, uint8_t rt = ty::floating) {
    operands(l, r, lt, rt);
    k(w);
    return result();
  }
  double monadic(void (*k)(ws*), double r, uint8_t rt = ty::floating) {
    operands(0, r, ty::floating, rt);
    k(w);
    return result();
  }
};

// The two doubles agree to 14 significant digits (zero only with zero).
inline bool agree14(double got, double want) {
  if (want == 0) return got == 0;
  return std::fabs(got - want) <= 2E-15 * std::fabs(want);
}

// got lies within `units` units of the last place of want.
inline bool within_units(x80 got, x80 want, uint64_t units) {
  if ((got.se ^ want.se) & flt80_sign) return false;
  const int eg = got.se & flt80_exp_mask, ew = want.se & flt80_exp_mask;
  if (std::abs(eg - ew) > 1) return false;
  const unsigned __int128 g = static_cast<unsigned __int128>(got.m) << (eg > ew ? 1 : 0);
  const unsigned __int128 v = static_cast<unsigned __int128>(want.m) << (ew > eg ? 1 : 0);
  return (g > v ? g - v : v - g) <= units;
}

}  // namespace kova::test
