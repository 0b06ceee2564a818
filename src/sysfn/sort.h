// Sorting the rows of a character matrix, and the byte-string comparison of
// the name listings.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Widest row that is sorted; wider rows are left in their order.
constexpr uint32_t sort_row_limit = 100;

// Sorts `rows` rows of `width` characters at `data` in place, comparing whole
// rows as unsigned bytes. Nothing is done for fewer than two rows or rows
// wider than `sort_row_limit`.
void shell_sort(uint32_t rows, uint32_t width, uint8_t* data, ws* w);

// 1 when the first `length` bytes of a are not less than those of b (as
// unsigned bytes), else 0; `greater` tells whether they are greater.
int compare_strings(uint16_t length, const uint8_t* a, const uint8_t* b, uint8_t* greater);

}  // namespace kova
