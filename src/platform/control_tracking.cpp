// Tracking loops of the control panes.
#include "platform/control_tracking.h"

#include "platform/mouse_polling.h"
#include "platform/pane.h"
#include "platform/ticks.h"

namespace UControlTracking {

// Follows a held mouse button in a pane's local coordinates: TrackStepper loops on PollLocal,
// reports moves into and out of the pressed part, and steps at once, then on a timer.
bool PollLocal(const LPane& pane, Point& local) {
  Point global;
  bool held = UMousePolling::Poll(global, pane.GetContainingWindow());
  local = global;
  pane.GlobalToPortPoint(local);
  pane.PortToLocalPoint(local);
  return held;
}

bool TrackStepper(const LPane& pane, int16_t part, Point localPt,
                  const std::function<int16_t(Point)>& partAt,
                  const std::function<void(bool)>& pressed, const std::function<void()>& step) {
  bool in = partAt(localPt) == part;
  pressed(in);
  if (in) step();
  uint32_t last = TickCount();
  bool repeating = false;
  Point local = localPt;
  while (PollLocal(pane, local)) {
    bool now = partAt(local) == part;
    if (now != in) {
      in = now;
      pressed(in);
    }
    if (!in) continue;
    uint32_t ticks = TickCount();
    // A press at tick 100 held inside steps at 100, 130, 133 and 136 if polled every tick; the
    // unsigned difference stays right when the count wraps.
    if (ticks - last < (repeating ? kRepeatTicks : kFirstRepeatTicks)) continue;
    last = ticks;
    repeating = true;
    step();
  }
  return partAt(local) == part;
}

}  // namespace UControlTracking
