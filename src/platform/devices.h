// The screen the application shows on: the primary screen's rectangle in global
// coordinates, menu bar included.
#pragma once

#include "platform/types.h"

// The main device's rectangle; 0, 0, 0, 0 when there is no screen.
Rect GetMainDeviceRect();
