// L ⎕FMT R: the columns of a simple array of rank 2 or less laid out as a
// character matrix by a format string of phrases separated by commas.
// Data phrases (A E F G I) each format one column, with a repetition count,
// qualifiers (B C K L Z), decorations (M N P Q R) and symbol substitutions
// (S); layout phrases (T X and texts between delimiters) move the position
// or insert text. A short format string is used again for the columns that
// remain. A value that does not fit its field fills it with the overflow
// symbol; every fault of the format string is a DOMAIN ERROR.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// The dyadic handler of ⎕FMT: `left` and `right` are the arguments' blocks,
// the argument cursors are loaded. Leaves the result on the value stack.
void qfmt_dyadic(uint32_t left, uint32_t right, ws* w);

}  // namespace kova
