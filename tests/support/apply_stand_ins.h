// A stand-in for the scalar dispatch over arrays, so that the
// primitive-application tests run before it is merged: it goes element by
// element on the working values with + - × in double precision only. It is
// weak, but a library member is not pulled in for a symbol already defined:
// remove this file once xdy_scalar and xmn_scalar are in the library.
#pragma once

#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80.h"
#include "core/workspace.h"

namespace kova {

namespace stand_in {
// Z ← L f R or Z ← f R for + - ×, on doubles.
inline void kernel(bool dyadic, ws* w) {
  const double r = flt80_to_double(w->right.value);
  const double l = dyadic ? flt80_to_double(w->left.value) : 0;
  double z;
  switch (w->prim_code / 4) {
    case 45: z = dyadic ? l + r : r; break;
    case 95: z = dyadic ? l - r : -r; break;
    case 61: z = dyadic ? l * r : (r > 0) - (r < 0); break;
    default: noncer_1(w);
  }
  fltdb(w->rslt.value, z);
}
inline uint32_t element_path(bool dyadic, ws* w) {
  for (;;) {
    if (dyadic) xopftc(&w->left, w);
    xopftc(&w->right, w);
    kernel(dyadic, w);
    const uint32_t r = stuff_value(w);
    if (r == 4) return 0;
    if (r != 0) return 4;
  }
}
}  // namespace stand_in

[[gnu::weak]] uint32_t xdy_scalar(ws* w) {
  if ((w->left.shape_flags | w->right.shape_flags) & cf::empty) return 0;
  return stand_in::element_path(true, w);
}
[[gnu::weak]] uint32_t xmn_scalar(ws* w) {
  if (w->right.shape_flags & cf::empty) return 0;
  return stand_in::element_path(false, w);
}

}  // namespace kova
