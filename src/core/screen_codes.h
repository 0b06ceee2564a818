// The ⎕CC codes by name (screen_codes.def), and the colour of a colour code.
#pragma once

#include <cstdint>

namespace kova {

namespace cc {
#define KOVA_SCREEN_CONTROL(name, code) inline constexpr int32_t name = code;
#define KOVA_SCREEN_ANSWER(name, code) inline constexpr int32_t name = code;
#define KOVA_SCREEN_COLOUR(name, code, colour) inline constexpr int32_t name = code;
#include "core/screen_codes.def"
}  // namespace cc

// The colour of a colour code (red in the low byte), or -1 for a code that
// is no colour.
constexpr int64_t screen_colour(int32_t code) {
#define KOVA_SCREEN_COLOUR(name, code_, colour) \
  if (code == cc::name) return colour;
#include "core/screen_codes.def"
  return -1;
}

}  // namespace kova
