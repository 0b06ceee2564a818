// The framework's small graphics values: colours, points and rectangles.
#pragma once

#include <cstdint>

#include "platform/qd_types.h"

// A colour 0x00BBGGRR (red in the low byte).
using TColor = uint32_t;

struct TPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TPoint&) const = default;
};

// Top, left, bottom, right (the order of a QuickDraw rectangle).
struct TRect {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  bool operator==(const TRect&) const = default;
};

// Each 8-bit component spread over 16 bits (0xAB becomes 0xABAB), and back by its high byte.
inline RGBColor ConvertToMacColour(TColor colour) {
  RGBColor c;
  c.red = uint16_t((colour & 0xFF) * 257);
  c.green = uint16_t(((colour >> 8) & 0xFF) * 257);
  c.blue = uint16_t(((colour >> 16) & 0xFF) * 257);
  return c;
}

inline TColor ConvertToWindowsColour(const RGBColor& c) {
  return TColor(c.red >> 8) | (TColor(c.green >> 8) << 8) | (TColor(c.blue >> 8) << 16);
}
