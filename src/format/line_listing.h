// Listing of token lines back to text.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Lists the token line at block offset `line` through `cdisp`, ending with a
// carriage return. When it writes the token whose number equals `tok_index`
// it stores the output column in `caret_col` and the line count in
// `caret_line`.
void ldis(uint32_t line, ws* w);

}  // namespace kova
