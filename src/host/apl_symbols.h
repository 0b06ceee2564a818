// The names of the APL symbols, as the keyboard editor shows them: each
// record gives an internal code, the symbol's name and what it does (empty
// for a symbol that is no function). The editor finds a record by its index.
#pragma once

#include <array>
#include <cstdint>

namespace kova {

struct apl_symbol {
  int32_t code;
  const char* name;
  const char* description;
};

constexpr int apl_symbol_count = 206;
extern const std::array<apl_symbol, apl_symbol_count> apl_symbols;

}  // namespace kova
