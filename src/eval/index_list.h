// Index lists: the bracket's contents built on the value stack as one
// nested vector, one item per position between semicolons, in the order of
// the text. An item is the offset (from the list's block) of a whole copy of
// the index array, or 0 for an elided position. After a primitive function
// or a reduction or scan symbol the list gives the function its axes
// (core/axis.h); otherwise it waits for the array it indexes.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Owned index list on the value stack.
constexpr int8_t tag_index_list = static_cast<int8_t>(0x89);

// Builds the index list from the entries between the top of the stack and
// the first marker entry (a closing bracket, tag 4; or a closing
// parenthesis, tag 5 with a non-zero byte 2) and leaves it in the marker's
// place. Returns 1 when a position was elided, else 0. SYNTAX ERROR for an
// entry that is neither a value nor a separator, VALUE ERROR for a value
// that is missing.
uint32_t bndx(int8_t marker, ws* w);

// Indexing, brackets and parenthesised lists.
int do_xindex(ws* w);
int do_xempty_index(ws* w);
int do_xbuild_index(ws* w);
int do_xbuild_nest(ws* w);

}  // namespace kova
