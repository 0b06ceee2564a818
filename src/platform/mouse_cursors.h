// Cursors (SysBeep is in ticks.h). A cursor is a 16x16 one-bit image with a mask and a hot spot
// (the 'CURS' resource layout), or one of the standard theme cursors; the current one
// is shown over every window of the application.
#pragma once

#include <QCursor>
#include <cstdint>

#include "platform/types.h"

struct Cursor {
  uint16_t data[16] = {};
  uint16_t mask[16] = {};
  Point hotSpot;
};
using CursPtr = Cursor*;

enum ThemeCursor : int32_t {
  kThemeArrowCursor = 0,
  kThemeCopyArrowCursor = 1,
  kThemeIBeamCursor = 4,
  kThemeCrossCursor = 5,
  kThemePlusCursor = 6,
  kThemeWatchCursor = 7,
  kThemeClosedHandCursor = 8,
  kThemeOpenHandCursor = 9,
  kThemePointingHandCursor = 10,
  kThemeResizeLeftRightCursor = 17,
  kThemeNotAllowedCursor = 18,
};

void InitCursor();  // the arrow, shown
void SetCursor(const Cursor* cursor);
void SetThemeCursor(ThemeCursor cursor);
// A 'CURS' resource of the application (68 bytes: data, mask, hot spot v and h, all
// big-endian) into `out`; false when it is missing or too short.
bool GetCursor(ResIDT id, Cursor* out);
void HideCursor();  // nests: as many ShowCursor calls show it again
void ShowCursor();
void ObscureCursor();  // hidden until the mouse moves (here: until the next SetCursor)

// The cursor shown now (Qt::BlankCursor while hidden).
QCursor CurrentCursor();
QCursor QtCursorOf(const Cursor& cursor);
