// The event records that the component event operations read: a toolbox-style event
// (kind, message, time, global mouse position, modifier word) and the mouse-down event
// that wraps one with its port and local points.
#pragma once

#include <cstdint>

struct Point {
  int16_t v = 0;
  int16_t h = 0;
};

struct SPoint32 {
  int32_t h = 0;
  int32_t v = 0;
};

struct EventRecord {
  uint16_t what = 0;
  // Key events: the character code in bits 0-7, the virtual key code in bits 8-15.
  uint32_t message = 0;
  uint32_t when = 0;
  Point where;  // global coordinates
  uint16_t modifiers = 0;
};

struct SMouseDownEvent {
  Point wherePort;
  Point whereLocal;
  EventRecord macEvent;
  bool delaySelect = false;
};

// Event kinds.
inline constexpr uint16_t nullEvent = 0;
inline constexpr uint16_t mouseDown = 1;
inline constexpr uint16_t mouseUp = 2;
inline constexpr uint16_t keyDown = 3;
inline constexpr uint16_t keyUp = 4;
inline constexpr uint16_t autoKey = 5;

// Parts of a key event's message.
inline constexpr uint32_t charCodeMask = 0x000000FF;
inline constexpr uint32_t keyCodeMask = 0x0000FF00;

// Bits of the modifier word.
inline constexpr uint16_t btnState = 0x0080;
inline constexpr uint16_t cmdKey = 0x0100;
inline constexpr uint16_t shiftKey = 0x0200;
inline constexpr uint16_t alphaLock = 0x0400;
inline constexpr uint16_t optionKey = 0x0800;
inline constexpr uint16_t controlKey = 0x1000;
inline constexpr uint16_t rightShiftKey = 0x2000;
inline constexpr uint16_t rightOptionKey = 0x4000;
inline constexpr uint16_t rightControlKey = 0x8000;
