// Assignment of a value to a name.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The reducer of name←value: the arrow at sp, the value at sp + 6, the name
// token in the register. Returns the next mode.
int do_xasgn(ws* w);

// Stores the value of the stack entry at `value` in `symbol`. `member` is the
// member symbol after a dot (0 none); `slot` and `remaining` serve the list
// form (0 for a single name). Returns the next mode.
int xasgn_common(uint16_t symbol, uint16_t member, uint32_t value, uint32_t slot, uint32_t remaining, ws* w);

// The symbol entry `e`, whose kind byte was `kind` before the assignment
// (variable or no value, the localised bit kept), takes `block` as its
// value: the block's owner, the entry's use count and kind.
void set_variable_block(uint32_t e, uint8_t kind, uint32_t block, ws* w);

// The list form (A B C)←V and selective assignment (f A)←V.
int do_xasgn_list(ws* w);

}  // namespace kova
