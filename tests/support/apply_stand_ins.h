// Stand-ins for routines that other parts of the interpreter provide, so
// that the primitive-application tests run before those parts are merged.
// They are weak: once the real error raisers are linked in, those win. The
// scalar loops come from the stand-in library (tests/standins) until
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
[[gnu::weak]] void error(int32_t code, ws* w) {
  w->err_code = static_cast<uint16_t>(code & ~3);
  throw apl_error{w->err_code};
}

}  // namespace kova
