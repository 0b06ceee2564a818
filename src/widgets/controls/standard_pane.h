// The default pane description of a standard control: pane id 0, visible, enabled, placed
// at 0,0 and bound to the left and top of its super view, in the class's default size.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline SPaneInfo StandardPaneInfo(int16_t width, int16_t height) {
  SPaneInfo info;
  info.width = width;
  info.height = height;
  info.bindings.left = true;
  info.bindings.top = true;
  return info;
}
