// Texts in the display encoding the editor windows work in, made from UTF-8
// and read back as UTF-8, for the editor tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/charset.h"

namespace kova::editor_testing {

inline std::string display(const std::string& utf8) {
  std::string out;
  for (uint8_t c : utf8_to_internal(utf8).text) out += static_cast<char>(fontout(c));
  return out;
}

inline std::string readable(const std::string& bytes) {
  std::vector<uint8_t> codes;
  for (char b : bytes) codes.push_back(fontin(static_cast<uint8_t>(b)));
  return internal_to_utf8(codes);
}

}  // namespace kova::editor_testing
