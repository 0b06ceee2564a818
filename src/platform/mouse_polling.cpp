// Mouse polling with an optional script.
#include "platform/mouse_polling.h"

#include <cstdlib>
#include <deque>

#include "platform/events.h"
#include "platform/window.h"

namespace {

struct ScriptState {
  bool active = false;
  std::deque<Point> points;
  Point last;
};

ScriptState& State() {
  static ScriptState s;
  return s;
}

}  // namespace

namespace UMousePolling {

void Script(std::vector<Point> points) {
  ScriptState& s = State();
  s.active = true;
  s.points.assign(points.begin(), points.end());
  // A script without points thus reports its release at the present mouse position.
  s.last = UEventQueue::sMouse;
}

bool IsScripted() { return State().active; }

void ClearScript() {
  State().active = false;
  State().points.clear();
}

bool Poll(Point& global, const LWindow* window) {
  ScriptState& s = State();
  // Checked before the script, so a poll for an inactive window uses up no point.
  if (window != nullptr && !window->IsActive()) {
    global = CurrentPosition();
    return false;
  }
  if (s.active) {
    if (s.points.empty()) {
      // The release: the script is used up.
      s.active = false;
      global = s.last;
      UEventQueue::sMouse = s.last;
      return false;
    }
    s.last = s.points.front();
    s.points.pop_front();
    // Keeps the shared mouse position in step with the script, for code that reads it directly.
    UEventQueue::sMouse = s.last;
    global = s.last;
    return true;
  }
  // Events are taken in first, so that a loop that only polls can notice the release.
  UEventQueue::PumpPlatformEvents();
  bool down = Button();
  GetGlobalMouse(global);
  return down;
}

bool WaitMoved(Point start, const LWindow* window) {
  Point p;
  while (Poll(p, window)) {
    // Either axis is enough: from 10, a move to 12 still counts as resting and 13 as moved.
    if (std::abs(p.h - start.h) > 2 || std::abs(p.v - start.v) > 2) return true;
  }
  return false;
}

Point CurrentPosition() {
  if (State().active) return State().last;
  return UEventQueue::sMouse;
}

}  // namespace UMousePolling
