/*
 * Runs one scalar primitive over the arrays that the workspace's cursors describe. Each entry
 * point tries a typed loop first and returns whatever it answers unless that is -1. Otherwise the
 * element path fetches arguments into the working values, runs a slow kernel and stores, until the
 * store reports an end.
 */
#include "scalar/array_dispatch.h"

#include "core/runtime_helpers.h"
#include "scalar/dyadic_loops.h"
#include "scalar/loop_support.h"
#include "scalar/loop_services.h"
#include "scalar/monadic_loops.h"
#include "scalar/outer_loops.h"

namespace kova {

namespace {

// The address of a cursor's next element.
uint8_t* element_pointer(ws* w, const argctl& c) { return w->at(cursor_block(&c, w) + c.next); }

int32_t run_monadic(uint16_t code, uint32_t flags, uint32_t offset, uint8_t** z, uint8_t** a, uint32_t step,
                    uint32_t n, ws* w) {
  switch (code) {
    case loop::xmnbb: return xmnbb(flags, offset, z, a, step, n, w);
    case loop::xmnbi: return xmnbi(flags, offset, z, a, step, n, w);
    case loop::xmnxb: return xmnxb(flags, offset, z, a, step, n, w);
    case loop::xmnii: return xmnii(flags, offset, z, a, step, n, w);
    case loop::xmnbf: return xmnbf(flags, offset, z, a, step, n, w);
    case loop::xmnif: return xmnif(flags, offset, z, a, step, n, w);
    case loop::xmnfi: return xmnfi(flags, offset, z, a, step, n, w);
    case loop::xmnff: return xmnff(flags, offset, z, a, step, n, w);
    // Each non-zero code in _xmnoptab has a case above and xmn_scalar screens out 0, so a loop
    // added to that table needs a case here too.
    default: _tmk_flow_error_trap(w);
  }
}

// Maps the store's report: 0 more to do, 4 done, anything else no integer.
// The count of the result's elements paces the attention poll.
template <class Step>
uint32_t element_by_element(Step step, uint32_t count, ws* w) {
  loops::element_poll poll(count);
  // Only the store's report ends this loop, never `count`, so both callers must return early for
  // empty arguments.
  for (;;) {
    poll.step(w);
    step();
    const uint32_t s = stuff_value(w);
    if (s == 0) continue;
    return s == 4 ? 0 : 4;
  }
}

// The monadic kernel of a _prims_scalar_monadic_slow id.
slow_kernel monadic_kernel(uint32_t id, ws* w) {
  if (id == eop::slow_roll) return slow_roll;
  const slow_kernel k = monadic_slow_kernel_for(id);
  if (!k) _tmk_flow_error_trap(w);
  return k;
}

}  // namespace

uint32_t xdy_scalar(ws* w) {
  const argctl& l = w->left;
  const argctl& r = w->right;
  const argctl& z = w->rslt;
  if ((l.shape_flags | r.shape_flags) & cf::empty) return 0;
  const uint32_t offset = w->prim_code;
  // The type tests must precede the lookup, which computes (type - 5) / 2 unchecked. Two integers
  // with a boolean result give 0 + 4 × 1 + 16 × 1 = 20, the entry of xdyiib.
  if (!(w->eval_flags & evb::slow_path) && is_simple_type(l.type) && is_simple_type(r.type) && is_simple_type(z.type)) {
    if (const uint16_t code = xdy_loop_code(l.type, r.type, z.type)) {
      // Right shape flags 0x02, left 0x01 and call flags 0x10 pack to 0x00100102.
      const uint32_t flags = r.shape_flags | uint32_t{l.shape_flags} << 8 | (w->call_flags & 0xFFFF) << 16;
      uint8_t* zp = element_pointer(w, z);
      uint8_t* lp = element_pointer(w, l);
      uint8_t* rp = element_pointer(w, r);
      const int32_t rc = scalar_optimised_dyadic(code, flags, offset, &zp, &lp, &rp, l.stride, r.stride, z.count, w);
      // A non-zero answer such as integer overflow also returns here: the caller retries with a
      // float result, not the element path.
      if (rc != -1) return static_cast<uint32_t>(rc);
    }
  }
  const uint32_t id = _prims_scalar_dyadic_slow[offset / 4];
  // The kernel codes of the dyadic slow table lie from ≠ to ○.
  if (id < eop::nequalo || id > eop::circld) _tmk_flow_error_trap(w);
  return element_by_element([w, offset] {
    xopftc(&w->left, w);
    xopftc(&w->right, w);
    scalar_prim_dyadic_slow(offset, w);
  }, z.count, w);
}

uint32_t xmn_scalar(ws* w) {
  const argctl& a = w->right;
  const argctl& z = w->rslt;
  if (a.shape_flags & cf::empty) return 0;
  const uint32_t offset = w->prim_code;
  if (is_simple_type(a.type) && is_simple_type(z.type)) {
    if (const uint16_t code = xmn_loop_code(a.type, z.type)) {
      // Bits 8 to 15, the left argument's place in the dyadic layout, carry the top byte of the
      // call flags here.
      const uint32_t flags = a.shape_flags | ((w->call_flags >> 24) & 0xFF) << 8 | (w->call_flags & 0xFFFF) << 16;
      uint8_t* zp = element_pointer(w, z);
      uint8_t* ap = element_pointer(w, a);
      // The monadic loops do not poll (but xmnfi, which polls as it goes):
      // they are given the elements in polled pieces.
      auto piece = [&](uint32_t k) { return run_monadic(code, flags, offset, &zp, &ap, a.stride, k, w); };
      // `piece` holds zp and ap by reference, so each piece resumes where the loop left them.
      const int32_t rc = code == loop::xmnfi ? piece(z.count) : loops::in_polled_pieces(z.count, w, piece);
      if (rc != -1) return static_cast<uint32_t>(rc);
    }
  }
  const slow_kernel kernel = monadic_kernel(_prims_scalar_monadic_slow[offset / 4], w);
  return element_by_element([w, kernel] {
    xopftc(&w->right, w);
    kernel(w);
  }, z.count, w);
}

}  // namespace kova
