// The tracking loops the control panes share: the mouse in a pane's local coordinates
// while the button is held, and a press in a stepping part (an arrow, a page area), which
// acts at once, again after 30 ticks held in the part, then every 3 ticks. Every loop ends
// on the release, when the real button is up, or when the pane's window stops being active.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/types.h"

class LPane;

namespace UControlTracking {

constexpr uint32_t kFirstRepeatTicks = 30;  // a part held this long starts repeating
constexpr uint32_t kRepeatTicks = 3;

// The mouse's next position in the pane's local coordinates: true while the button is
// held; false at the end of the loop (the position is then the last one known).
bool PollLocal(const LPane& pane, Point& local);

// Tracks a press at localPt in `part`: partAt gives the part under a local point, pressed
// is told each time the mouse goes into or out of the part (once at the start), step runs
// each action while the mouse is in the part. The result: the release was inside.
bool TrackStepper(const LPane& pane, int16_t part, Point localPt,
                  const std::function<int16_t(Point)>& partAt,
                  const std::function<void(bool)>& pressed, const std::function<void()>& step);

}  // namespace UControlTracking
