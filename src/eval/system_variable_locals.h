// What a defined function that localises a system variable saves, and gets
// back when it ends. The call's localisation (eval/state_indicator.h) and
// the system variables' own code (eval/system_variables.h) share these
// steps; they reach nothing beyond the workspace, the heap and the
// supervisor's settings in the block, so leaving a frame links without the
// session's display.
//
// The outer value is kept in the function's local record (12 bytes at
// `record`: state byte at 0, the name token at 2, the value word at 4, the
// kind byte at 8) and, for ⎕CT and ⎕HT, in its state-indicator frame (base
// `frame_base`). The caller writes the token, value word and kind as for any
// name; these do what is particular to the system variables.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// `sysvar_localise`: ⎕LX and ⎕FC start empty inside the function (the outer
// block goes to the record, which owns it); ⎕RL is saved (state 1), ⎕CT in
// the frame at + 34 (state 2), ⎕HT's tab table (state 3): its first 22 bytes
// in the frame at + 12, its next four in the record's value word, so that
// every one of the 160 positions comes back. The others keep their value.
void sysvar_localise(uint16_t symbol, uint32_t record, uint32_t frame_base, ws* w);
// `sysvar_restore`: puts back what `sysvar_localise` saved (and the value
// word for the others), frees the function's own ⎕LX or ⎕FC block, and tells
// the supervisor of a restored ⎕PW or ⎕PR.
void sysvar_restore(uint32_t record, uint32_t frame_base, ws* w);

}  // namespace kova
