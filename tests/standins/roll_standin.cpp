// Stand-in for roll until the random-number unit arrives: ?n is DOMAIN
// ERROR below 1 and otherwise gives 1, the first value of ⍳n.
#include <cstdint>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/flt80.h"
#include "core/workspace.h"

namespace kova {

void fast_roll(int32_t* n, ws* w) {
  if (*n < 1) domner(w);
  *n = 1;
}

void slow_roll(ws* w) {
  int32_t n = static_cast<int32_t>(flt80_to_double(w->right.value));
  fast_roll(&n, w);
  fltdb(w->rslt.value, n);
}

}  // namespace kova
