// Format by example: L⍕R with a character L formats the numbers of R by a
// picture. Digits in L mark digit positions (and steer zero fill, floating
// decorations, the fill character and the field ends), "." and "," stand for
// ⎕FC[1] and ⎕FC[2], and every other character is copied around the number.
#pragma once

#include "core/workspace.h"

namespace kova {

// The character-L branch of `fmt_dyadic`: the arguments are in the left and
// right cursors; the result is pushed.
void format_by_example(ws* w);

}  // namespace kova
