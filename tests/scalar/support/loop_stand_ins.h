// Stand-ins for what the scalar loops call and no merged code defines yet:
// the error raisers, the attention poll and roll. They are weak, so that the real ones
// win once they are linked in; remove each with the code that replaces it.
//
// Include in exactly one source file of a test binary.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/errors.h"
#include "core/flt80.h"
#include "core/workspace.h"
#include "scalar/loop_services.h"

namespace kova {

inline int attention_checks = 0;

namespace standin {
[[noreturn]] inline void raise(uint16_t code, uint16_t major, uint16_t minor, ws* w) {
  w->et_major = major;
  w->et_minor = minor;
  w->err_code = code;
  throw apl_error{code};
}
}  // namespace standin
// The error raisers (the cursor and application code calls the others).
[[gnu::weak]] void domner(ws* w) { standin::raise(err::domain, 5, 4, w); }
[[gnu::weak]] void synter(ws* w) { standin::raise(err::syntax, 2, 4, w); }
[[gnu::weak]] void synter_noarray(ws* w) { standin::raise(err::syntax, 2, 1, w); }
[[gnu::weak]] void synter_class(ws* w) { standin::raise(err::syntax, 2, 3, w); }
[[gnu::weak]] void ranker(ws* w) { standin::raise(err::rank, 5, 2, w); }
[[gnu::weak]] void lener(ws* w) { standin::raise(err::length, 5, 3, w); }
[[gnu::weak]] void valer(ws* w) { standin::raise(err::value, 3, 2, w); }
[[gnu::weak]] void valence_error(ws* w) { standin::raise(err::valence, 5, 1, w); }
[[gnu::weak]] void axis_error(ws* w) { standin::raise(err::axis, 5, 6, w); }
[[gnu::weak]] void error(uint32_t code, ws* w) { standin::raise(static_cast<uint16_t>(code & ~3u), 0, 0, w); }
[[gnu::weak]] void check_attention(ws* w) {
  ++attention_checks;
  w->attn_count = w->attn_reload;
}
[[gnu::weak]] void fast_roll(int32_t* x, ws* w) {
  if (*x < 1) domner(w);
  *x = 1 + (*x > 1 ? 1 : 0);  // deterministic: 1, or 2 when x > 1
}

[[gnu::weak]] void slow_roll(ws* w) {
  int32_t x = static_cast<int32_t>(flt80_to_double(w->right.value));
  fast_roll(&x, w);
  fltdb(w->rslt.value, x);
}

}  // namespace kova
