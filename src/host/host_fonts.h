// The installed font families, from fontconfig.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova {

// The names of the installed font families (UTF-8), each once, sorted
// without regard to case, leaving out every name that begins with a full
// stop. False when the font list cannot be read.
bool font_family_names(std::vector<std::string>& names);

// Builds at `result` a nested vector in the array-object layout (a first
// word 0, the length, the type 15 and rank 1, the shape, one item offset per
// item from the start of the vector, then the items: character vectors of
// the family names in the internal set, their data rounded up to a word).
// Returns 0; 4 when it does not fit in `capacity` bytes; 68 when the font
// list cannot be read.
int get_font_list(uint8_t* result, uint32_t capacity);

}  // namespace kova
