// Stand-ins for routines that other parts of the interpreter provide, so
// that the primitive-application tests run before those parts are merged.
// They are weak: once the real error raisers are linked in, those win. The
// scalar dispatch stand-in goes element by element on the working values
// with + - × in double precision only; remove it (and this note) once
// xdy_scalar and xmn_scalar are in the library.
#pragma once

#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80.h"
#include "core/workspace.h"

namespace kova {

namespace stand_in {
[[noreturn]] inline void raise(uint16_t code, uint16_t major, uint16_t minor, ws* w) {
  w->et_major = major;
  w->et_minor = minor;
  w->err_code = code;
  throw apl_error{code};
}
}  // namespace stand_in

[[gnu::weak]] void synter(ws* w) { stand_in::raise(err::syntax, 2, 4, w); }
[[gnu::weak]] void synter_noarray(ws* w) { stand_in::raise(err::syntax, 2, 1, w); }
[[gnu::weak]] void synter_class(ws* w) { stand_in::raise(err::syntax, 2, 3, w); }
[[gnu::weak]] void domner(ws* w) { stand_in::raise(err::domain, 5, 4, w); }
[[gnu::weak]] void ranker(ws* w) { stand_in::raise(err::rank, 5, 2, w); }
[[gnu::weak]] void lener(ws* w) { stand_in::raise(err::length, 5, 3, w); }
[[gnu::weak]] void valer(ws* w) { stand_in::raise(err::value, 3, 2, w); }
[[gnu::weak]] void valence_error(ws* w) { stand_in::raise(err::valence, 5, 1, w); }
[[gnu::weak]] void axis_error(ws* w) { stand_in::raise(err::axis, 5, 6, w); }
[[gnu::weak]] void error(uint32_t code, ws* w) {
  w->err_code = static_cast<uint16_t>(code & ~3u);
  throw apl_error{w->err_code};
}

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
