// Stand-in for the whole-array scalar loops: element by element on the
// working values, + - × in double precision, every other primitive NONCE
// ERROR. Enough for the session's first lines (1+2, -3, 2×3 4). Weak, so
// that the real loops win wherever their source file lands.
#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80.h"
#include "scalar/array_dispatch.h"

namespace kova {

namespace {

void kernel(bool dyadic, ws* w) {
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

uint32_t element_path(bool dyadic, ws* w) {
  for (;;) {
    if (dyadic) xopftc(&w->left, w);
    xopftc(&w->right, w);
    kernel(dyadic, w);
    const uint32_t r = stuff_value(w);
    if (r == 4) return 0;
    if (r != 0) return 4;
  }
}

}  // namespace

[[gnu::weak]] uint32_t xdy_scalar(ws* w) {
  if ((w->left.shape_flags | w->right.shape_flags) & cf::empty) return 0;
  return element_path(true, w);
}

[[gnu::weak]] uint32_t xmn_scalar(ws* w) {
  if (w->right.shape_flags & cf::empty) return 0;
  return element_path(false, w);
}

}  // namespace kova
