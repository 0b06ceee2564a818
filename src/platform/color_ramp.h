// The grey ramp of the application's appearance: white, twelve greys from light to dark,
// then black, by index 0 to 13.
#pragma once

#include <cstdint>

#include "platform/qd_types.h"

enum : int16_t {
  colorRamp_White = 0,
  colorRamp_Gray1 = 1,
  colorRamp_Gray3 = 3,
  colorRamp_Gray7 = 7,
  colorRamp_Gray12 = 12,
  colorRamp_Black = 13,
};

namespace UGAColorRamp {
// The colour of a ramp index; indexes outside 0 to 13 give black.
inline RGBColor GetColor(int16_t index) {
  static constexpr uint16_t kLevels[14] = {0xFFFF, 0xEEEE, 0xDDDD, 0xCCCC, 0xBBBB, 0xAAAA, 0x9999,
                                           0x8888, 0x7777, 0x5555, 0x4444, 0x3333, 0x2222, 0x0000};
  uint16_t level = index >= 0 && index < 14 ? kLevels[index] : 0;
  return RGBColor{level, level, level};
}
}  // namespace UGAColorRamp
