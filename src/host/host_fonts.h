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

}  // namespace kova
