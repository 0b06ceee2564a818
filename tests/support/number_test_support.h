// Shared by the number tests: a workspace ready for a token line, and text
// in the internal character set.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/clear.h"
#include "core/errors.h"
#include "core/system_variable_store.h"
#include "eval/token_line.h"
#include "core/workspace.h"

namespace kova {

namespace testing_support {

// A clear workspace with ⎕PP 10, ready for a token line.
struct number_ws {
  explicit number_ws(uint32_t size = 1u << 20) : ctx(size), w(ctx.block()) {
    clear_ws(w);
    set_sysvar_number(w, sysv::qpp, 10);
    w->stack_mark = w->sp;
  }
  ws_context ctx;
  ws* w;
};

// UTF-8 test text to the internal character set: digits, blank, point and
// the other ASCII marks keep their codes, capitals go to 97-122, small
// letters to 225-250, ¯ to 64.
inline std::vector<uint8_t> internal(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xAF) {
      out.push_back(64);
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<uint8_t>(97 + c - 'A'));
    } else if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<uint8_t>(225 + c - 'a'));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The other way, for the characters numbers are shown with.
inline std::string external(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = p[i];
    if (c == 64) s += "¯";
    else if (c == 101) s += "E";
    else s += static_cast<char>(c);
  }
  return s;
}

}  // namespace testing_support
}  // namespace kova
