// The mouse as the layer's polling loops see it (drags, tracking): each poll gives the
// mouse position while the button is held. A script replaces the real mouse for tests:
// its points are given one per poll, and the poll after the last reports the release.
// A loop also ends when the real button is up (a lost release never hangs it) or when the
// window it runs in stops being active.
#pragma once

#include <vector>

#include "platform/types.h"

class LWindow;

namespace UMousePolling {
// Replaces the real mouse for the next polls: the points are global positions.
void Script(std::vector<Point> points);
bool IsScripted();
void ClearScript();
// The next position while the button is held: true and the global point; false once the
// button is released (the position is then the last one known), or when `window` is not
// null and no longer active.
bool Poll(Point& global, const LWindow* window = nullptr);
// Polls until the mouse is more than 2 pixels away from the start (true) or the button is
// released (false).
bool WaitMoved(Point startGlobal, const LWindow* window = nullptr);
// The latest position known to the polling (the script's last point, else the real mouse).
Point CurrentPosition();
}  // namespace UMousePolling
