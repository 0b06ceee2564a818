// The draggable bars that move the border between panes (the splitter, the resize handle):
// their look, and the drag itself, an outline of the bar drawn in XOR in the port while
// the mouse is polled, along one axis and between two limits.
#pragma once

#include <cstdint>

#include "platform/types.h"

class LPane;

// Draws a bar into its local frame in the current port: erased in grey 3 of the ramp, its
// two long edges in grey 7 with a 1 x 1 pen (the left and right - 1 columns of a `tall`
// bar, else the top and bottom - 1 rows). With `toFullEdges` the lines run to the right or
// bottom edge itself, else they stop at right - 1 or bottom - 1. Colour and pen are kept.
void DrawDragBar(const Rect& localFrame, bool tall, bool toFullEdges);

// Follows the mouse from `start` (the pane's local coordinates) while the button is held:
// the across coordinate keeps its start value, the along one (h when `alongH`, else v) is
// raised to `lo` and then lowered to `hi`. At each new point an outline of the pane's
// local frame, moved by the distance from the start, is framed in XOR mode, the previous
// one erased first; the outline is drawn through the pane's superview, so that it shows
// outside the pane. After the release the last outline is erased. The polling also ends
// when the real button is up or the window stops being active. Returns the last point.
Point TrackDragBar(LPane& pane, Point start, bool alongH, int32_t lo, int32_t hi);
