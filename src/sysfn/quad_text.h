// The value of a system name given as text, and two services for handlers
// whose results or arguments come from elsewhere.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The reader of a system variable (⎕LX ⎕IO ⎕PP ⎕PW ⎕RL ⎕CT ⎕HT ⎕FC ⎕PR ⎕CS)
// by its name token (0, 2, ... 18): a new block at the heap top, owned by
// the result slot. Set by the library that keeps the system variables.
extern uint32_t (*sf_sysvar_reader)(uint16_t symbol, ws* w);

// The value of the system variable or niladic system name whose text (the ⎕
// and the word, internal character set) is the `length` bytes at `name`.
// The value replaces the value-stack entry on top (which is freed if it
// owns a block; its old value word is handed back through `replaced`), a
// collection runs, and the value's block offset is returned; the caller
// removes the entry when it is done with it. 0, with nothing changed, for a
// text that names neither, for a function name, and for the niladic names
// that have no value here (the component-file names, the object names).
uint32_t evaluate_quad(uint32_t* replaced, const uint8_t* name, uint32_t length, ws* w);

// A handler's service has written its result as a complete array block at
// the heap top: a new value-stack entry owns it and the heap top moves past
// it. WS FULL when the entry would not fit below the block.
void fix_wsfree_result(ws* w);

}  // namespace kova
