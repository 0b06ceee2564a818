// How objects are shown as text: the display of an object reference, and a
// one-line rendering of any value.
#pragma once

#include <cstdint>
#include <vector>

#include "core/workspace.h"

namespace kova {

using display_text = std::vector<uint8_t>;  // internal characters

// The display text of object `number`: [NULL OBJECT], [OBJ 7 NO INST???],
// the ⎕DF text (unless `ignore_display_form`), {Class} for a class, [Class]
// for an instance, [DELETED CLASS], [OBJ 7 REFS:2] when nothing better is
// known. `size` is the room: under 40 is WS FULL; the text takes at most
// size − 1 characters.
display_text fmt_object(uint32_t number, uint32_t size, bool ignore_display_form, bool ask_library, ws* w);

// Appends a one-line rendering of the value in the array block `value` to
// `out`: a shape prefix before ⍴ for rank 2 and up, quotes around text,
// elements separated by blanks, nested items in parentheses; three dots once
// more than `limit` characters have been written.
void mini_format(uint32_t value, display_text& out, uint32_t limit, ws* w);

// The class name of object `number` from its display text, and its
// architecture; "null object" and -1 for no object.
int get_object_class_name(uint32_t number, display_text& name, uint32_t size, ws* w);

}  // namespace kova
