// The stamped time and date as text on the session output, in the styles
// that )TIME chose: the time-format byte (header 474; its top bit puts the
// date first, bit 0 of the rest gives ":" instead of ".", 2 and more a
// 12-hour clock) and the date-format byte (475). The stamp is the pair of
// words `save_time` (milliseconds since midnight) and `save_date` (month ×
// 10000 + day × 100 + two-digit year). ⎕TIME, the function listings and the
// commands write through these.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void fmttd(ws* w);       // both, a blank between them
void print_time(ws* w);  // the time alone
void print_date(ws* w);  // the date alone

// ⎕TIME: the clock read into the stamp, then `fmttd` as a character vector.
void sftime(ws* w);

}  // namespace kova
