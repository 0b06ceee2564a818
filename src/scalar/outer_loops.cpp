/*
 * Runs one row of an outer product by passing it to the dyadic loop that the code names. Operands,
 * steps and the loop's return code go through unchanged, except where a boolean-result loop for a
 * boolean and an integer operand meets a single boolean: that bit is widened to an integer and
 * xdyiib does the row.
 */
#include "scalar/outer_loops.h"

#include "core/runtime_helpers.h"
#include "scalar/dispatch.h"
#include "scalar/dyadic_loops.h"
#include "scalar/float_loops.h"
#include "scalar/loop_services.h"

namespace kova {

// The data pointers are handed on by address, so the chosen loop works on the caller's own
// pointers.
int32_t scalar_optimised_dyadic(uint16_t code, uint32_t flags, uint32_t offset, uint8_t** z, uint8_t** l,
                                uint8_t** r, uint32_t ls, uint32_t rs, uint32_t n, ws* w) {
  switch (code) {
    case loop::xdybbb: return xdybbb(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdybbi: return xdybbi(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyibi: return xdyibi(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyiii: return xdyiii(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyfalse: return xdyfalse(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyccb: return xdyccb(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdybii: return xdybii(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyiib: return xdyiib(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdybib:
      // A single boolean on the right is compared as the integer 0 or 1.
      if (rs == 0) {
        // The held word is 32 copies of the bit, so its top bit is enough: all ones gives 1, zero
        // gives 0.
        int32_t bit = static_cast<int32_t>(rd32(*r) >> 31);
        uint8_t* p = reinterpret_cast<uint8_t*>(&bit);
        // The loop gets the address of a local pointer to a local integer, valid only during this
        // call, and the caller's right pointer stays where it is.
        return xdyiib(flags, offset, z, l, &p, ls, 0, n, w);
      }
      return xdybib(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyxxb: return xdyxxb(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyibb:
      // The single boolean on the left as the integer 0 or 1.
      if (ls == 0) {
        int32_t bit = static_cast<int32_t>(rd32(*l) >> 31);
        uint8_t* p = reinterpret_cast<uint8_t*>(&bit);
        return xdyiib(flags, offset, z, &p, r, 0, rs, n, w);
      }
      return xdyibb(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyiif: return xdyiif(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyiff: return xdyiff(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyfif: return xdyfif(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyfff: return xdyfff(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdybbf: return xdybbf(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdybif: return xdybif(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdybff: return xdybff(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyibf: return xdyibf(flags, offset, z, l, r, ls, rs, n, w);
    case loop::xdyfbf: return xdyfbf(flags, offset, z, l, r, ls, rs, n, w);
    // No value is returned after the trap, so it must not come back.
    default: _tmk_flow_error_trap(w);
  }
}

}  // namespace kova
