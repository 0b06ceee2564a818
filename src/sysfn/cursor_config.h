// ⎕CC drives the session like a character terminal: text at the cursor,
// cursor moves and control codes, the cursor position, one keystroke.
// ⎕CONF reads and sets configuration values by number, each call giving
// back the previous value:
//   0 1 2  a terminal's 128-character translation table (nothing is kept)
//   3      duplex mode 0 or 1 (nothing is kept)
//   4      the print-mode character (nothing is kept)
//   5      attention enabled, the header's attention word (1 after a clear)
//   6      date style 0-4, time style 0-3, date before time 0-1: the
//          header's time-format byte (474, the flag as its top bit) and
//          date-format byte (475), copied to the supervisor area, which
//          every clear and load copies back
//   7      the workspace size in bytes of a packaged application, 0 or
//          204800 to 2147483647: the header's `app_ws_size` (offset 300),
//          saved with the workspace; 0 leaves the size to the settings
//   8      the data-space name, up to 255 characters (supervisor area)
//   9      integrity check after every line, the header's `check_ws` byte
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void qcc_monadic(uint32_t right, ws* w);
void qconf_dyadic(uint32_t left, uint32_t right, ws* w);

}  // namespace kova
