// Colour icons: the 'cicn' layout (pixel map, mask and one-bit image, colour table,
// indexed pixels), plotted into the current port through their mask, normally or with
// the disabled look.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "platform/qd_types.h"

struct CIcon {
  QImage image;  // ARGB32: the colours, alpha from the mask
  Rect bounds;
};
using CIconHandle = CIcon*;

constexpr int16_t kTransformNone = 0;
constexpr int16_t kTransformDisabled = 1;
constexpr int16_t kTransformSelected = 0x4000;
constexpr int16_t kAlignNone = 0;

// From 'cicn' bytes; null when they are damaged or too short.
CIconHandle NewCIconFromData(const uint8_t* data, size_t size);
CIconHandle GetCIcon(int16_t id);  // from the application's 'cicn' resources
void DisposeCIcon(CIconHandle icon);
void PlotCIcon(const Rect& r, CIconHandle icon);
OSErr PlotCIconHandle(const Rect& r, int16_t align, int16_t transform, CIconHandle icon);
