// Text between the host and the internal character set.
#include "host/host_text.h"

#include <algorithm>

#include "host/charset.h"

namespace kova {

namespace {
constexpr uint8_t question_mark = 81;
}

std::vector<uint8_t> host_text_to_internal(std::string_view utf8) {
  std::vector<uint8_t> out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const utf8_conversion c = utf8_to_internal(utf8);
    out.insert(out.end(), c.text.begin(), c.text.end());
    if (c.ok) break;
    out.push_back(question_mark);
    // At least one byte goes in each round, so the loop ends. For a three-byte character refused
    // at offset 1, skip starts at 2, passes two continuation bytes and stops at 4, giving a single
    // ?.
    size_t skip = c.error_offset + 1;
    while (skip < utf8.size() && (static_cast<uint8_t>(utf8[skip]) & 0xC0) == 0x80) ++skip;
    utf8.remove_prefix(std::min(skip, utf8.size()));
  }
  return out;
}

}  // namespace kova
