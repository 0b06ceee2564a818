// Dyadic scalar slow path helpers: one table look-up and one kernel call.
#include "scalar/slow_path.h"

#include "core/runtime_helpers.h"
#include "scalar/ext_circular.h"
#include "scalar/ext_compare.h"
#include "scalar/ext_factorial.h"
#include "scalar/ext_power.h"
#include "scalar/flt80_arith.h"
#include "scalar/int_kernels.h"
#include "core/frame.h"

namespace kova {

// Element-op tables of the scalar dispatch (defined with the other tables).
extern const uint32_t _prims_scalar_dyadic_b_bb[128];
extern const uint32_t _prims_scalar_relational_integer[128];
extern const uint32_t _prims_scalar_dyadic_slow[128];

namespace {
inline uint32_t entry(const uint32_t (&table)[128], uint32_t offset) { return table[(offset >> 2) & 127]; }
}  // namespace

slow_kernel dyadic_slow_kernel_for(uint32_t code) {
  switch (code) {
    case 4394: return nequalo;
    case 4417: return stard;
    case 4418: return minusd;
    case 4419: return [](ws* w) { plusd(w); };
    case 4421: return divdd;
    case 4422: return equalo;
    case 4423: return resd;
    case 4424: return sfillo;
    case 4425: return multd;
    case 4426: return oro;
    case 4427: return nando;
    case 4428: return ando;
    case 4429: return noro;
    case 4430: return gteo;
    case 4431: return lto;
    case 4432: return gto;
    case 4433: return lteo;
    case 4434: return maxd;
    case 4435: return mind;
    case 4436: return logd;
    case 4437: return bc;
    case 4438: return circld;
    default: return nullptr;
  }
}

slow_kernel monadic_slow_kernel_for(uint32_t code) {
  switch (code) {
    case 4108: return rtoz;
    case 4420: return divd_4;
    case 4439: return sfillo_monadic;
    case 4440: return multm;
    case 4441: return minusm;
    case 4442: return noto;
    case 4443: return maxm;
    case 4444: return minm;
    case 4445: return log_4;
    case 4446: return star_4;
    case 4447: return resm;
    case 4448: return fact_4;
    case 4449: return circlm;
    default: return nullptr;
  }
}

void dyadic_slow_kernel(uint32_t code, ws* w) {
  const slow_kernel k = dyadic_slow_kernel_for(code);
  if (!k) _tmk_trapcc(code, w);
  k(w);
}

void monadic_slow_kernel(uint32_t code, ws* w) {
  const slow_kernel k = monadic_slow_kernel_for(code);
  if (!k) _tmk_trapcc(code, w);
  k(w);
}

uint32_t bool_word_kernel_apply(uint32_t code, uint32_t x, uint32_t y, ws* w) {
  const bool_word_kernel k = bool_word_kernel_for(code);
  if (!k) _tmk_trapcc(code, w);
  k(&y, x, w);
  return y;
}

void int_rel_kernel_apply(uint32_t code, int32_t L, int32_t R, ws* w) {
  const int_rel_kernel k = int_rel_kernel_for(code);
  if (!k) _tmk_trapcc(code, w);
  k(L, R, w);
}

void scalar_prim_dyadic_slow(uint32_t offset, ws* w) {
  dyadic_slow_kernel(entry(_prims_scalar_dyadic_slow, offset), w);
}

uint32_t scalar_opt_b_bb(uint32_t offset, uint32_t x, uint32_t y, ws* w) {
  return bool_word_kernel_apply(entry(_prims_scalar_dyadic_b_bb, offset), x, y, w);
}

void scalar_rel_i_ii(uint32_t offset, int32_t L, int32_t R, ws* w) {
  int_rel_kernel_apply(entry(_prims_scalar_relational_integer, offset), L, R, w);
}

}  // namespace kova
