// Text between the host (UTF-8: file names, the shell, the system's
// messages) and the internal character set.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kova {

// UTF-8 to internal text; a character the internal set lacks, and each
// malformed sequence, becomes ? (code 81).
std::vector<uint8_t> host_text_to_internal(std::string_view utf8);

}  // namespace kova
