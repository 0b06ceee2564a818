// Dyadic scalar slow path helpers: one table look-up and one kernel call.
#include "scalar/slow_path.h"

#include "core/runtime_helpers.h"
#include "scalar/dispatch.h"
#include "scalar/ext_circular.h"
#include "scalar/ext_compare.h"
#include "scalar/ext_factorial.h"
#include "scalar/ext_power.h"
#include "scalar/flt80_arith.h"
#include "scalar/int_kernels.h"
#include "core/frame.h"

namespace kova {

// Only selects: no working value is touched and no kernel runs, so a caller may fetch the pointer
// once and call it for each pair of a long loop. A code without a case here makes
// dyadic_slow_kernel trap, so a new dyadic element op needs its case added.
slow_kernel dyadic_slow_kernel_for(uint32_t code) {
  switch (code) {
    case eop::nequalo: return nequalo;
    case eop::stard: return stard;
    case eop::minusd: return minusd;
    // The captureless lambda converts to a plain slow_kernel pointer and passes w alone, so the
    // pointer type does not depend on plusd's exact signature.
    case eop::plusd: return [](ws* w) { plusd(w); };
    case eop::divdd: return divdd;
    case eop::equalo: return equalo;
    case eop::resd: return resd;
    case eop::sfillo: return sfillo;
    case eop::multd: return multd;
    case eop::oro: return oro;
    case eop::nando: return nando;
    case eop::ando: return ando;
    case eop::noro: return noro;
    case eop::gteo: return gteo;
    case eop::lto: return lto;
    case eop::gto: return gto;
    case eop::lteo: return lteo;
    case eop::maxd: return maxd;
    case eop::mind: return mind;
    case eop::logd: return logd;
    case eop::bc: return bc;
    case eop::circld: return circld;
    default: return nullptr;
  }
}

// Nothing here turns null into a trap as dyadic_slow_kernel does, so the caller tests the result
// before calling it. Null is also the answer for eop::slow_roll, a valid code.
slow_kernel monadic_slow_kernel_for(uint32_t code) {
  switch (code) {
    case eop::rtoz: return rtoz;
    case eop::reciprocal_extended: return reciprocal_extended;
    case eop::sfillo_monadic: return sfillo_monadic;
    case eop::multm: return multm;
    case eop::minusm: return minusm;
    case eop::noto: return noto;
    case eop::maxm: return maxm;
    case eop::minm: return minm;
    case eop::ln_extended: return ln_extended;
    case eop::exp_extended: return exp_extended;
    case eop::resm: return resm;
    case eop::factorial_extended: return factorial_extended;
    case eop::circlm: return circlm;
    default: return nullptr;
  }
}

void dyadic_slow_kernel(uint32_t code, ws* w) {
  const slow_kernel k = dyadic_slow_kernel_for(code);
  // Relies on the trap not returning: the next line would otherwise call through a null pointer.
  if (!k) _tmk_trapcc(code, w);
  k(w);
}

// Primitive code 5, for example, arrives as offset 20. Table and switch are both consulted on
// every call.
void scalar_prim_dyadic_slow(uint32_t offset, ws* w) {
  dyadic_slow_kernel(op_entry(_prims_scalar_dyadic_slow, offset), w);
}

}  // namespace kova
