// The symbol kinds by name (symbol_kinds.def): the kind byte of a symbol
// entry, bit 7 (`sym::localised`) aside.
#pragma once

#include <cstdint>

namespace kova::sym {
#define KOVA_SYMBOL_KIND(name, kind, syntax) inline constexpr uint8_t name = kind;
#include "core/symbol_kinds.def"
}  // namespace kova::sym
